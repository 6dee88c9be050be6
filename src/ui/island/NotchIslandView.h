#pragma once

#include "ui/island/NotchIslandPresenter.h"
#include "ui/island/NotchModel.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>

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
class NotchIslandView : public QWidget {
    Q_OBJECT
public:
    NotchIslandView(NotchModel &model, CommuteViewModel &viewModel, IslandPopoverFactory popoverFactory,
                    Clock &clock, QWidget *parent = nullptr);

    void setShadowMargins(const QMarginsF &margins);
    const QMarginsF &shadowMargins() const { return m_margins; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    bool reduceMotion() const { return m_reduceMotion; }

    // Where the island lies in this widget.
    QRectF islandRect() const;
    // The island's outline there: square top corners where it meets a housing.
    QPainterPath islandShape() const;
    const NotchIslandLook &look() const { return m_look; }
    // The embedded popover while there is one, and the mood badge of the card look.
    QWidget *popover() const { return m_popover; }
    MoodBadge *moodBadge() const { return m_badge; }
    ViewEnvironment *islandEnvironment() const { return m_environment; }
    // The natural width of the card's row, as measured at the last refresh.
    double peekRowWidth() const { return m_peekRowWidth; }

    // Runs a pending refresh at once.
    void flush();

    QSize sizeHint() const override;

    // Opens "tolvane://" + `path` through the desktop's link handling, which hands the program's
    // own links back to it. Does nothing when that is no valid address.
    static void openDeepLink(const QString &path);
    static inline const QString kPreferencesPath = QStringLiteral("preferences");
    static inline const QString kMapPath = QStringLiteral("map");

signals:
    // A press on the pill or the card (never on the expanded popover).
    void clickedToExpand();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct PeekRow {
        QRectF symbol;
        QRectF minutes;
        QRectF badge;
        QRectF arriveBy;
        double naturalWidth = 0;
    };

    void refresh();
    NotchIslandInputs inputs() const;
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
};

// The embedded popover's stand-in: a quiet dark card with the drive time, until the real one is
// plugged in through the factory.
QWidget *makeIslandPopoverPlaceholder(CommuteViewModel &viewModel, QWidget *parent);

} // namespace tolvane
