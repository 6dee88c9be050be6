#include "diagnostics/CheckForUpdatesViewModel.h"

#include "platform/net/UpdateChecker.h"

namespace tolvane {

namespace {

// Runs `apply` with `value` on the main thread's next turn, unless `model` is gone by then.
template <typename Apply> void onMainQueue(CheckForUpdatesViewModel *model, bool value, Apply apply)
{
    QMetaObject::invokeMethod(
        model, [model, value, apply] { apply(model, value); }, Qt::QueuedConnection);
}

} // namespace

CheckForUpdatesViewModel::CheckForUpdatesViewModel(UpdateChecker *updater, QObject *parent)
    : QObject(parent), m_updater(updater)
{
    if (!updater)
        return;
    const auto applyCanCheck = [](CheckForUpdatesViewModel *model, bool value) {
        model->setCanCheckForUpdates(value);
    };
    const auto applyAutoCheck = [](CheckForUpdatesViewModel *model, bool value) {
        model->setAutomaticallyChecksForUpdates(value);
    };
    m_canCheckObservation =
        connect(updater, &UpdateChecker::canCheckForUpdatesChanged, this,
                [this, applyCanCheck](bool value) { onMainQueue(this, value, applyCanCheck); });
    m_autoCheckObservation =
        connect(updater, &UpdateChecker::automaticallyChecksForUpdatesChanged, this,
                [this, applyAutoCheck](bool value) { onMainQueue(this, value, applyAutoCheck); });
    // The initial notifications carry the current values.
    onMainQueue(this, updater->canCheckForUpdates(), applyCanCheck);
    onMainQueue(this, updater->automaticallyChecksForUpdates(), applyAutoCheck);
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool value)
{
    m_canCheckForUpdates = value;
    emit canCheckForUpdatesChanged();
}

void CheckForUpdatesViewModel::setAutomaticallyChecksForUpdates(bool value)
{
    m_automaticallyChecksForUpdates = value;
    emit automaticallyChecksForUpdatesChanged();
}

} // namespace tolvane
