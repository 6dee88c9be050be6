/*
 * Answers whether windows are composited by asking an XSelectionWatch who owns the selection, and
 * passes its ownerChanged signal on as compositingChanged.
 */
#include "ui/kit/CompositorWatch.h"

#include "ui/kit/XSelectionWatch.h"

namespace tolvane {

CompositorWatch::CompositorWatch(QObject *parent)
    : QObject(parent), m_selection(new XSelectionWatch("_NET_WM_CM_S", 0, this))
{
    connect(m_selection, &XSelectionWatch::ownerChanged, this, &CompositorWatch::compositingChanged);
}

CompositorWatch::~CompositorWatch() = default;

std::optional<bool> CompositorWatch::isCompositing() const
{
    if (!m_selection->isOnX11())
        return std::nullopt;
    // Owner 0 means that nobody holds the selection.
    return m_selection->owner() != 0;
}

} // namespace tolvane
