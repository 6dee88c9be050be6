/*
 * Shows the commute's drive time, mood and engine state as three plain labels. presentStandIn()
 * turns the view model into texts without touching a widget, and StandInView writes them to its
 * labels when they differ from those last shown. Change signals of the view model and its settings
 * reach refresh() through the coalescer, so both objects must outlive the view.
 */
#include "app/StandInView.h"

#include "engine/CommuteViewModel.h"
#include "model/DurationFormat.h"
#include "settings/SettingsStore.h"
#include "ui/kit/RedrawCoalescer.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane {

// The state line names one condition, the first that holds: loading hides missing addresses, and
// missing addresses hide failures. With both addresses set, three failures and no error kind it
// reads "Last 3 updates failed (unknown)".
StandInPresentation presentStandIn(const CommuteViewModel &viewModel)
{
    StandInPresentation presentation;
    const auto fastest = viewModel.fastestRoute();
    presentation.driveTime =
        fastest ? DurationFormat::readable(DurationFormat::roundedMinutes(fastest->travelTime))
                : QStringLiteral("--");
    presentation.mood = rawValue(viewModel.mood());
    if (!viewModel.moodPhrase().isEmpty())
        presentation.mood += QStringLiteral(" \u2014 ") + viewModel.moodPhrase();

    const SettingsStore &settings = viewModel.settings();
    if (viewModel.isLoading())
        presentation.state = QStringLiteral("Updating\u2026");
    else if (!settings.effectiveHomeCoordinate() || !settings.effectiveWorkCoordinate())
        presentation.state = QStringLiteral("Home and work addresses are not set");
    else if (viewModel.consecutiveFailures() > 0)
        presentation.state = QStringLiteral("Last %1 updates failed (%2)")
                                 .arg(viewModel.consecutiveFailures())
                                 .arg(viewModel.lastErrorKind().value_or(QStringLiteral("unknown")));
    else if (const auto &updated = viewModel.lastUpdated())
        presentation.state =
            QStringLiteral("Updated ") + updated->toLocalTime().toString(QStringLiteral("HH:mm"));
    else
        presentation.state = QStringLiteral("Waiting for the first update");
    return presentation;
}

StandInView::StandInView(const QString &heading, CommuteViewModel &viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_coalescer(new RedrawCoalescer([this] { refresh(); }, this)),
      m_driveTime(new QLabel(this)), m_mood(new QLabel(this)), m_state(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(heading, this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *form = new QFormLayout();
    form->addRow(QStringLiteral("Drive time:"), m_driveTime);
    form->addRow(QStringLiteral("Mood:"), m_mood);
    form->addRow(QStringLiteral("State:"), m_state);
    layout->addLayout(form);
    layout->addStretch(1);
    m_mood->setWordWrap(true);
    m_state->setWordWrap(true);
    for (QLabel *label : {m_driveTime, m_mood, m_state})
        label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

    // Watched only now that the labels exist, since refresh() writes to them. A value newly read
    // in presentStandIn() needs its change signal in this list, or the view goes on showing the
    // old text.
    m_coalescer->watch(&viewModel, &CommuteViewModel::currentResultChanged);
    m_coalescer->watch(&viewModel, &CommuteViewModel::isLoadingChanged);
    m_coalescer->watch(&viewModel, &CommuteViewModel::consecutiveFailuresChanged);
    m_coalescer->watch(&viewModel, &CommuteViewModel::lastUpdatedChanged);
    m_coalescer->watch(&viewModel, &CommuteViewModel::moodChanged);
    m_coalescer->watch(&viewModel, &CommuteViewModel::moodPhraseChanged);
    m_coalescer->watch(&viewModel.settings(), &SettingsStore::homeCoordinateChanged);
    m_coalescer->watch(&viewModel.settings(), &SettingsStore::workCoordinateChanged);
    refresh();
}

void StandInView::refresh()
{
    const StandInPresentation next = presentStandIn(m_viewModel);
    // An unchanged presentation leaves the labels alone, which also keeps a text selection the
    // user has made. The drive time label is empty only before the first pass, so that pass writes
    // whatever the comparison says.
    if (next == m_presentation && !m_driveTime->text().isEmpty())
        return;
    m_presentation = next;
    m_driveTime->setText(next.driveTime);
    m_mood->setText(next.mood);
    m_state->setText(next.state);
}

} // namespace tolvane
