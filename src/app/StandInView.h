#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvane {

class CommuteViewModel;
class RedrawCoalescer;

// The plain content a window shows until its real view exists: the drive time, the mood and the
// engine's state, in the desktop's standard widgets.
struct StandInPresentation {
    QString driveTime;
    QString mood;
    QString state;
    friend bool operator==(const StandInPresentation &, const StandInPresentation &) = default;
};

StandInPresentation presentStandIn(const CommuteViewModel &viewModel);

class StandInView : public QWidget {
    Q_OBJECT
public:
    // `heading` names what the window will show once its real view is there.
    StandInView(const QString &heading, CommuteViewModel &viewModel, QWidget *parent = nullptr);

    const StandInPresentation &presentation() const { return m_presentation; }

private:
    void refresh();

    CommuteViewModel &m_viewModel;
    RedrawCoalescer *m_coalescer;
    StandInPresentation m_presentation;
    QLabel *m_driveTime;
    QLabel *m_mood;
    QLabel *m_state;
};

} // namespace tolvane
