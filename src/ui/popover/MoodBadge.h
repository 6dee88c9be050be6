#pragma once

#include "model/TrafficMood.h"
#include "ui/kit/EnvironmentWidget.h"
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

    // One line; a narrower badge breaks its text onto more lines and grows in height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void environmentChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QString shownText() const;
    void placeDot();
    // The text's lines at a badge width (none: one line).
    std::optional<QStringList> linesAt(double width) const;
    // The height of the first line's band, which the dot is centred on.
    double firstLineHeight() const;

    TrafficMood m_mood = TrafficMood::unknown;
    QString m_phrase;
    int m_delayMinutes = 0;
    std::optional<QString> m_explanation;
    MoodBadgeModel m_model;
    PulseDotView *m_dot;
};

} // namespace tolvane
