/*
 * Fills a widget with one form and reports a feature use whenever the application itself shows the
 * pane. Every dependency is passed on to the form; the pane keeps only a pointer to that form.
 */
#include "ui/devtools/DeveloperPane.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/devtools/DeveloperSettingsView.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace tolvane {

DeveloperPane::DeveloperPane(CommuteViewModel &viewModel, MockTrafficProvider &mockProvider,
                             DevDesignOverrides &designOverrides, SettingsStore &settings,
                             std::shared_ptr<GeocodingService> geocoder, Clock &clock, const QTimeZone &zone,
                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The pane is the form's parent and deletes it with itself; the shared geocoder is moved on,
    // so the pane keeps no share in it.
    m_form = new DeveloperSettingsView(viewModel, mockProvider, designOverrides, settings, std::move(geocoder),
                                       clock, zone, this);
    column->addWidget(m_form);
}

void DeveloperPane::showEvent(QShowEvent *event)
{
    // A window coming back from the taskbar is not the pane coming on screen.
    if (!event->spontaneous())
        DiagnosticsService::shared().trackFeatureUsed(AnalyticsFeature::developerMode);
    QWidget::showEvent(event);
}

} // namespace tolvane
