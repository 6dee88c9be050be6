#pragma once

#include "model/CommuteDirection.h"
#include "model/TrafficMood.h"
#include "ui/kit/EnvironmentWidget.h"
#include "ui/popover/PopoverHeaderPresenter.h"

class QVBoxLayout;

namespace tolvane {

class ActivityIndicator;
class GlyphLabel;
class HeroTimeView;

// The top block of the popover: which way the commute goes, how long the drive takes now (or a
// status row in its place) and when the user would arrive leaving now. It holds no state of its
// own and performs no action.
class PopoverHeader : public EnvironmentWidget {
    Q_OBJECT
public:
    using Status = PopoverHeaderStatus;

    explicit PopoverHeader(QWidget *parent = nullptr);

    void setContent(CommuteDirection direction, bool isSwitching, const Status &status, TrafficMood mood);
    const PopoverHeaderModel &model() const { return m_model; }

    // The parts, for tests and the gallery.
    GlyphLabel *directionLabel() const { return m_direction; }
    QWidget *switchingGroup() const { return m_switching; }
    GlyphLabel *statusTitle() const { return m_statusTitle; }
    GlyphLabel *statusSubtitle() const { return m_statusSubtitle; }
    HeroTimeView *heroView() const { return m_hero; }
    GlyphLabel *arriveByCaption() const { return m_caption; }
    GlyphLabel *arriveByTime() const { return m_arriveBy; }

protected:
    void environmentChanged() override;

private:
    void refresh();

    CommuteDirection m_directionValue = CommuteDirection::toWork;
    bool m_isSwitching = false;
    Status m_status;
    TrafficMood m_mood = TrafficMood::unknown;
    PopoverHeaderModel m_model;

    GlyphLabel *m_direction;
    QWidget *m_switching;
    ActivityIndicator *m_switchingIndicator;
    GlyphLabel *m_switchingText;
    QWidget *m_statusRow;
    GlyphLabel *m_statusTitle;
    GlyphLabel *m_statusSubtitle;
    HeroTimeView *m_hero;
    GlyphLabel *m_caption;
    GlyphLabel *m_arriveBy;
};

} // namespace tolvane
