#pragma once

#include "ui/island/NotchIslandPresenter.h"
#include "ui/island/NotchModel.h"
#include "ui/kit/AccessibleRoles.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class Clock;
class CommuteViewModel;
class MoodBadge;
class RedrawCoalescer;
class ViewEnvironment;

// Builds the popover shown inside the expanded island (embedded form), as a child of `parent`,
// whose environment it reads.
using IslandPopoverFactory = std::function<QWidget *(CommuteViewModel &viewModel, QWidget *parent)>;

// The island: a black shape hanging from the top edge of the display in the model's look (the
// pill, the card or the popover), drawn inside `shadowMargins` where its shadow falls. It measures
// the natural width of the card's row and the height of the expanded content into the model, and
// opens the preferences and the map window through the program's own links, since it lives in a
// window of its own. Always dark, without the developer design overrides.
class NotchIslandView : public QWidget, public AccessiblePartsSource {
    Q_OBJECT
public:
    NotchIslandView(NotchModel &model, CommuteViewModel &viewModel, IslandPopoverFactory popoverFactory,
                    Clock &clock, QWidget *parent = nullptr);

    void setShadowMargins(const QMarginsF &margins);
    const QMarginsF &shadowMargins() const { return m_margins; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    bool reduceMotion() const { return m_reduceMotion; }

    // Where the island lies in this widget once any change has settled: the model's size at once,
    // so the pointer meets the island it is heading for.
    QRectF islandRect() const;
    // Where the island is drawn now, and its outline: a change of look or of display moves them
    // from where they were to the rectangle above; the new look's content is drawn inside.
    QRectF drawnIslandRect() const;
    QPainterPath drawnIslandShape() const;
    const NotchIslandFrame &drawnFrame() const { return m_frame; }
    // The room the island takes in this widget (less the shadow margins): while it moves, enough
    // for every size it passes through; at rest its size.
    QSizeF islandExtent() const { return m_extent; }
    bool isMoving() const { return m_motion != nullptr; }
    // The curve of the latest move.
    const Animation &motionCurve() const { return m_curve; }
    // The background's mood glow as drawn now (it fades into a new mood's colour).
    QColor glowColor() const { return m_glowColor; }
    const NotchIslandLook &look() const { return m_look; }
    // The embedded popover while there is one, and the mood badge of the card look.
    QWidget *popover() const { return m_popover; }
    MoodBadge *moodBadge() const { return m_badge; }
    // The natural width of the card's row, as measured at the last refresh.
    double peekRowWidth() const { return m_peekRowWidth; }

    // Runs a pending refresh at once.
    void flush();

    // What the slim looks show, as screen readers read it: the drive time and the arrival as
    // labels (and the notice of data no longer updating), where they are drawn.
    QList<AccessiblePart> accessibleParts() const override;

    QSize sizeHint() const override;

    // Opens "tolvane://" + `path` through the desktop's link handling, which hands the program's
    // own links back to it. Does nothing when that is no valid address.
    static void openDeepLink(const QString &path);
    static inline const QString kPreferencesPath = QStringLiteral("preferences");
    static inline const QString kMapPath = QStringLiteral("map");

signals:
    // A press on the pill or the card (never on the expanded popover).
    void clickedToExpand();
    // The drawn island changed its frame or its room (every step of a move).
    void islandFrameChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct GlanceRow {
        QRectF dot;
        QRectF driveTimeClip;
        QPointF driveTimeBaseline;
        QRectF arriveByClip;
        QPointF arriveByBaseline;
    };
    struct PeekRow {
        QRectF symbol;
        QRectF minutes;
        QRectF badge;
        QRectF arriveBy;
        double naturalWidth = 0;
    };

    void refresh();
    void moveTo(const NotchIslandFrame &target, bool animate);
    void showProgress(double progress);
    void settle();
    void fadeGlow(TrafficMood mood);
    NotchIslandInputs inputs() const;
    GlanceRow layoutGlanceRow(const QRectF &island) const;
    PeekRow layoutPeekRow(double islandWidth) const;
    QSizeF badgeSize() const;
    void placeChildren();
    void syncPopover();
    QSize popoverSize() const;
    void paintBackground(QPainter &painter, const QRectF &island) const;
    void paintGlance(QPainter &painter, const QRectF &island) const;
    void paintPeek(QPainter &painter, const QRectF &island) const;

    NotchModel &m_model;
    CommuteViewModel &m_viewModel;
    IslandPopoverFactory m_popoverFactory;
    Clock &m_clock;
    ViewEnvironment *m_environment;
    RedrawCoalescer *m_coalescer;
    MoodBadge *m_badge;
    QPointer<QWidget> m_popover;
    int m_popoverToken = -1;
    QMarginsF m_margins;
    bool m_reduceMotion = false;
    NotchIslandLook m_look;
    double m_peekRowWidth = 0;

    // The island's move: from, to, where it is now, and the curve it follows.
    NotchIslandFrame m_from;
    NotchIslandFrame m_to;
    NotchIslandFrame m_frame;
    QSizeF m_extent;
    Animation m_curve = Animation::none();
    double m_progress = 1;
    QPointer<QVariantAnimation> m_motion;
    // The look and display the island last moved to; only a change of these moves it.
    std::optional<NotchState> m_shownState;
    std::optional<NotchMetrics> m_shownMetrics;

    std::optional<TrafficMood> m_glowMood;
    QColor m_glowColor;
    QPointer<QVariantAnimation> m_glowFade;
};

// The embedded popover's stand-in: a quiet dark card with the drive time, until the real one is
// plugged in through the factory.
QWidget *makeIslandPopoverPlaceholder(CommuteViewModel &viewModel, QWidget *parent);

} // namespace tolvane
