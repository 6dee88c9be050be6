#pragma once

#include "model/TrafficMood.h"
#include "ui/popover/EnvironmentWidget.h"
#include "ui/popover/MoodBadgePresenter.h"

#include <optional>

namespace tolvane {

class PulseDotView;

// The capsule under the popover header naming the traffic mood: the pulse dot, the mood phrase
// and, when the drive is noticeably off its baseline, the delay. The explanation is its tooltip.
class MoodBadge : public EnvironmentWidget {
    Q_OBJECT
public:
    explicit MoodBadge(QWidget *parent = nullptr);

    void setContent(TrafficMood mood, const QString &phrase, int delayMinutes,
                    const std::optional<QString> &explanation);

    const MoodBadgeModel &model() const { return m_model; }
    PulseDotView *pulseDot() const { return m_dot; }
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void environmentChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QString shownText() const;
    void placeDot();

    TrafficMood m_mood = TrafficMood::unknown;
    QString m_phrase;
    int m_delayMinutes = 0;
    std::optional<QString> m_explanation;
    MoodBadgeModel m_model;
    PulseDotView *m_dot;
};

} // namespace tolvane
