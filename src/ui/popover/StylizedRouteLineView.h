#pragma once

#include "ui/popover/StylizedRouteLinePresenter.h"

#include <QPointer>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace tolvane {

// The schematic route line under a route: draws a StylizedRouteLineModel and plays its reveal
// (the line growing from the start dot to the end dot) the first time it is shown. Qt keeps
// widgets alive across redraws, so the played reveal stays with this widget until resetReveal():
// the route list keeps one widget per route identifier. Takes no clicks.
class StylizedRouteLineView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double drawProgress READ drawProgress WRITE setDrawProgress)
public:
    // Room around the drawing for the dots' shadows and the glow, on every side.
    static constexpr int kBleed = 6;

    explicit StylizedRouteLineView(QWidget *parent = nullptr);

    const StylizedRouteLineModel &model() const { return m_model; }
    // Colours and sizes change at once; a running or played reveal is kept.
    void setModel(const StylizedRouteLineModel &model);

    // Places the drawing in `frame` (parent coordinates); the widget reaches kBleed beyond it.
    void placeDrawing(const QRect &frame);

    // Share of the line revealed, 0 to 1.
    double drawProgress() const { return m_drawProgress; }
    void setDrawProgress(double progress);
    bool hasAnimated() const { return m_hasAnimated; }
    // The share drawn now: the settled, whole line in an offscreen render or while the view is not
    // on screen (a picture of a view never shown has no reveal to play); else drawProgress.
    double shownProgress() const;
    // Plays the reveal once; later calls show the whole line at once. Runs on every show.
    void reveal();
    // A new identity: the line starts hidden and plays its reveal again at the next show.
    void resetReveal();

    // Draws the model in `frame` at `progress` (also used for offscreen renders).
    static void paint(QPainter &painter, const StylizedRouteLineModel &model, const QRectF &frame,
                      double progress, double devicePixelRatio);

signals:
    // The one-time reveal begins (after its delay, when animations are on).
    void revealStarted();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void stopReveal();

    StylizedRouteLineModel m_model;
    double m_drawProgress = 0;
    bool m_hasAnimated = false;
    QPointer<QTimer> m_delay;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace tolvane
