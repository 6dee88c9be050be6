#pragma once

#include "ui/kit/EnvironmentWidget.h"
#include "ui/popover/PopoverFooterPresenter.h"
#include "ui/popover/QuickSettingsPopup.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

class QAbstractButton;

namespace tolvane {

class ActivityIndicator;
class Clock;
class GlyphLabel;
class PeriodicTimeline;

// The popover's bottom row: a spinner while the first result loads, the age of the last update
// (kept current every minute on its own timeline while on screen, and brought up to date when it
// shows), the failure label with its help tooltip, the "DEV" badge, and at the far right the "…"
// button that opens the quick settings in a popup.
class PopoverFooter : public EnvironmentWidget {
    Q_OBJECT
public:
    // Builds the quick-settings content each time the popup opens.
    using QuickSettingsFactory = std::function<QWidget *()>;

    // The timeline reads `clock` (the real clock outside tests), which must outlive the footer.
    explicit PopoverFooter(Clock &clock, QWidget *parent = nullptr);
    ~PopoverFooter() override;

    void setInput(const PopoverFooterInput &input);
    void setQuickSettings(QuickSettingsFactory factory);

    const PopoverFooterModel &model() const { return m_model; }

    bool isQuickSettingsShown() const { return m_popup != nullptr; }
    void setQuickSettingsShown(bool shown);
    QuickSettingsPopup *quickSettingsPopup() const { return m_popup; }

    // The parts, for tests and the gallery.
    ActivityIndicator *spinner() const { return m_spinner; }
    GlyphLabel *updatedLabel() const { return m_updated; }
    GlyphLabel *errorLabel() const { return m_error; }
    GlyphLabel *devBadge() const { return m_devBadge; }
    QAbstractButton *quickSettingsButton() const { return m_button; }

    static inline const QString kQuickSettingsName = QStringLiteral("Quick Settings");

signals:
    void quickSettingsShownChanged(bool shown);

protected:
    void environmentChanged() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    Clock &m_clock;
    PopoverFooterInput m_input;
    QDateTime m_timelineDate;
    PopoverFooterModel m_model;
    QuickSettingsFactory m_factory;
    PeriodicTimeline *m_timeline;
    // Holds the spinner, the age, the failure and the badge, which wrap as one flow.
    QWidget *m_status = nullptr;
    ActivityIndicator *m_spinner;
    GlyphLabel *m_updated;
    GlyphLabel *m_error;
    GlyphLabel *m_devBadge;
    QAbstractButton *m_button;
    QPointer<QuickSettingsPopup> m_popup;
};

} // namespace tolvane
