#include "ui/kit/RedrawCoalescer.h"

namespace tolvane {

RedrawCoalescer::RedrawCoalescer(std::function<void()> refresh, QObject *parent)
    : QObject(parent), m_refresh(std::move(refresh))
{}

void RedrawCoalescer::request()
{
    if (m_pending) {
        return;
    }
    m_pending = true;
    QMetaObject::invokeMethod(this, &RedrawCoalescer::flush, Qt::QueuedConnection);
}

void RedrawCoalescer::flush()
{
    if (!m_pending) {
        return;
    }
    // Cleared first, so a change made by the refresh itself asks for one more refresh.
    m_pending = false;
    if (m_refresh) {
        m_refresh();
    }
}

} // namespace tolvane
