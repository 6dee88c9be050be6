// The island moving between its looks: the frames a change passes through, a change replacing one
// on its way, the window that holds the moving island while the pointer meets its target at once,
// and the mood glow fading into a new colour.

#include "IslandFixture.h"
#include "support/SteppedAnimations.h"
#include "ui/island/NotchGeometry.h"
#include "ui/island/NotchIslandView.h"
#include "ui/island/NotchPanel.h"
#include "ui/kit/CompositorWatch.h"

#include <QScopeGuard>
#include <QtTest>
#include <QVariantAnimation>

using namespace tolvane;

Q_DECLARE_METATYPE(tolvane::Animation)

namespace {

bool between(double value, double a, double b)
{
    return value >= std::min(a, b) - 1e-9 && value <= std::max(a, b) + 1e-9;
}

// The drawn island's sizes, one per step of a move.
struct FrameLog {
    QList<QSizeF> sizes;
    QMetaObject::Connection connection;
    explicit FrameLog(NotchIslandView &view)
    {
        connection = QObject::connect(&view, &NotchIslandView::islandFrameChanged, &view,
                                      [this, &view] { sizes.append(view.drawnFrame().size); });
    }
    ~FrameLog() { QObject::disconnect(connection); }
};

// The island with its window; animations are on from `start` to the end of the test, and their
// time moves only as the test steps it.
struct MovingIsland {
    test::SteppedAnimations time;
    bool wasEnabled = Animation::enabled();
    test::IslandEngine engine;
    NotchModel model{test::plainDisplay()};
    NotchIslandView *view =
        new NotchIslandView(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
    CompositorWatch compositor;
    NotchPanel panel{model, view, compositor};

    ~MovingIsland() { Animation::setEnabled(wasEnabled); }

    // Shows `state` at once, then lets every further change move.
    void start(NotchState state)
    {
        Animation::setEnabled(false);
        change(state);
        panel.show();
        Animation::setEnabled(true);
    }

    void change(NotchState state)
    {
        model.setState(state);
        panel.place();
    }
    // Past the end of a move (the curves here take at most 0.35 s).
    bool settles()
    {
        return time.stepUntil([this] { return !view->isMoving(); });
    }
    int animations() const { return int(view->findChildren<QVariantAnimation *>().size()); }
};

} // namespace

class NotchIslandMotionTest : public QObject {
    Q_OBJECT
private slots:
    // What a spring's bounce may and may not carry past the target.
    void frames_data()
    {
        QTest::addColumn<Animation>("curve");
        QTest::addColumn<QSizeF>("from");
        QTest::addColumn<QSizeF>("to");
        QTest::addColumn<QSizeF>("extent");
        const Animation ease = Animation::easeInOut(0.22);
        QTest::newRow("an ease never passes its end: room for the larger of both")
            << ease << QSizeF(200, 24) << QSizeF(384, 70) << QSizeF(384, 70);
        QTest::newRow("shrinking: room for the start")
            << ease << QSizeF(384, 360) << QSizeF(200, 24) << QSizeF(384, 360);
        QTest::newRow("mixed: wider start, taller end")
            << ease << QSizeF(384, 24) << QSizeF(200, 70) << QSizeF(384, 70);
        QTest::newRow("the opening spring bounces a little past a growing end")
            << notchAnimation(NotchState::peek, false) << QSizeF(200, 24) << QSizeF(384, 70) << QSizeF();
    }
    void frames()
    {
        QFETCH(Animation, curve);
        QFETCH(QSizeF, from);
        QFETCH(QSizeF, to);
        QFETCH(QSizeF, extent);
        const QSizeF room = notchIslandExtent(from, to, curve);
        if (extent.isValid()) {
            QCOMPARE(room, extent);
        } else {
            QVERIFY(room.width() > to.width() &&
                    room.width() < to.width() + 0.05 * (to.width() - from.width()));
            QVERIFY(room.height() > to.height());
        }
        // Every frame of the curve fits the room; radii and opacities never leave their range.
        const NotchIslandFrame start{from, 0, 13, 0, 0, 0, 0};
        const NotchIslandFrame end{to, 13, 13, 0.4, 22, 10, 0.7};
        for (int step = 0; step <= 100; ++step) {
            const NotchIslandFrame frame =
                interpolateNotchIslandFrame(start, end, curve.progress(step / 100.0));
            QVERIFY(frame.size.width() <= room.width() + 1e-9 && frame.size.height() <= room.height() + 1e-9);
            QVERIFY(between(frame.topCornerRadius, 0, 13));
            QVERIFY(between(frame.shadowOpacity, 0, 0.4));
            QVERIFY(between(frame.glowOpacity, 0, 0.7));
        }
        QCOMPARE(interpolateNotchIslandFrame(start, end, 1), end);
    }

    // A change of look passes through sizes between the old and the new island and ends exactly
    // on the new one; meanwhile the pointer already meets the new island and the window holds
    // every size on the way.
    void changeOfLook_data()
    {
        QTest::addColumn<bool>("viewReduces");
        QTest::addColumn<bool>("desktopReduces");
        QTest::newRow("spring") << false << false;
        QTest::newRow("reduced motion") << true << false;
        QTest::newRow("the desktop asks for reduced motion") << false << true;
    }
    void changeOfLook()
    {
        QFETCH(bool, viewReduces);
        QFETCH(bool, desktopReduces);
        const bool reduceMotion = viewReduces || desktopReduces;
        Animation::setReducedMotion(desktopReduces);
        const auto restore = qScopeGuard([] { Animation::setReducedMotion(false); });
        MovingIsland island;
        island.view->setReduceMotion(viewReduces);
        island.start(NotchState::peek);
        const QSizeF card = island.model.islandSize();
        const QSizeF pill(200, island.model.metrics().menuBarHeight);

        FrameLog log(*island.view);
        island.change(NotchState::glance);
        QVERIFY(island.view->isMoving());
        QCOMPARE(island.view->motionCurve().kind(),
                 reduceMotion ? Animation::Kind::easeInOut : Animation::Kind::spring);
        QCOMPARE(island.view->motionCurve().duration(),
                 notchAnimation(NotchState::glance, reduceMotion).duration());
        QCOMPARE(island.view->islandRect().size(), pill);
        QCOMPARE(island.panel.geometry(), island.model.panelFrame(island.panel.shadowMargins(), card));
        QVERIFY(island.settles());

        QVERIFY(std::any_of(log.sizes.cbegin(), log.sizes.cend(), [&](const QSizeF &size) {
            return size.width() < card.width() && size.width() > pill.width() &&
                   size.height() < card.height() && size.height() > pill.height();
        }));
        for (const QSizeF &size : log.sizes)
            QVERIFY(between(size.width(), card.width(), pill.width() - 1));
        QCOMPARE(log.sizes.last(), pill);
        QCOMPARE(island.view->drawnIslandRect(), island.view->islandRect());
        QCOMPARE(island.view->drawnFrame(), notchIslandFrame(island.view->look(), pill));
        QCOMPARE(island.panel.geometry(), island.model.panelFrame(island.panel.shadowMargins()));
        QVERIFY(island.time.stepUntil([&] { return island.animations() == 0; }));
    }

    // A change while one is on its way starts where the island is and heads for the new end; the
    // replaced move leaves nothing behind.
    void replacedChange()
    {
        MovingIsland island;
        island.view->setReduceMotion(true);
        island.start(NotchState::glance);
        island.change(NotchState::peek);
        const QSizeF card = island.model.islandSize();
        const QSizeF pill(200, island.model.metrics().menuBarHeight);
        QVERIFY(island.time.stepUntil([&] {
            const double width = island.view->drawnFrame().size.width();
            return width > pill.width() + 20 && width < card.width() - 20;
        }));
        const QSizeF reached = island.view->drawnFrame().size;

        FrameLog log(*island.view);
        island.change(NotchState::glance);
        QVERIFY(island.view->isMoving());
        QCOMPARE(island.view->drawnFrame().size, reached);
        QVERIFY(island.settles());
        QVERIFY(!log.sizes.isEmpty());
        for (const QSizeF &size : log.sizes) {
            QVERIFY(between(size.width(), reached.width(), pill.width()));
            QVERIFY(between(size.height(), reached.height(), pill.height()));
        }
        QCOMPARE(log.sizes.last(), pill);
        QVERIFY(island.time.stepUntil([&] { return island.animations() == 0; }));
    }

    // A new mood fades the glow from the old colour into the new one.
    void moodFade()
    {
        MovingIsland island;
        island.engine.showResult(30, 30);
        island.start(NotchState::peek);
        const QColor calm = island.view->glowColor();
        QCOMPARE(calm, island.view->look().glowColor);

        island.engine.showResult(70, 30);
        island.view->flush();
        const QColor heavy = island.view->look().glowColor;
        QVERIFY(heavy != calm);
        QList<QColor> seen;
        QVERIFY(island.time.stepUntil([&] {
            seen.append(island.view->glowColor());
            return island.view->glowColor() == heavy;
        }));
        QVERIFY(std::any_of(seen.cbegin(), seen.cend(),
                            [&](const QColor &color) { return color != calm && color != heavy; }));
        QVERIFY(island.time.stepUntil([&] { return island.animations() == 0; }));
    }
};

QTEST_MAIN(NotchIslandMotionTest)
#include "tst_notchislandmotion.moc"
