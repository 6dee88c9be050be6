#include "platform/async/CancelToken.h"

namespace tolvane {

void CancelNotifier::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

CancelToken::CancelToken() : m_state(std::make_shared<CancelNotifier>())
{}

void CancelToken::cancel() const
{
    // Keep the state alive while listeners run: one of them may drop the last other copy.
    auto keep = m_state;
    keep->cancel();
}

bool CancelToken::isCancelled() const
{
    return m_state->isCancelled();
}

QMetaObject::Connection CancelToken::onCancel(QObject *context, std::function<void()> callback) const
{
    if (m_state->isCancelled()) {
        callback();
        return {};
    }
    return QObject::connect(m_state.get(), &CancelNotifier::cancelled, context, std::move(callback),
                            Qt::DirectConnection);
}

} // namespace tolvane
