// The island's window on a real X display (Xvfb): it sits exactly where the model puts the island
// in every look, takes the pointer only over the island (a press beside it reaches the window
// beneath), and reports the pointer crossing the island's edge. Label "xvfb" in CTest.

#include "IslandFixture.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/island/NotchController.h"
#include "ui/island/NotchGeometry.h"
#include "ui/island/NotchIslandView.h"
#include "ui/island/NotchPanel.h"
#include "ui/kit/CompositorWatch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace tolvane;

namespace {

bool movePointer(QPoint point)
{
    return test::XvfbSession::run("xdotool",
                                  {"mousemove", QString::number(point.x()), QString::number(point.y())}) == 0;
}

bool clickAt(QPoint point)
{
    return test::XvfbSession::run("xdotool", {"mousemove", QString::number(point.x()),
                                              QString::number(point.y()), "click", "1"}) == 0;
}

// The frame the X server itself has for the window.
QRect serverGeometry(QWidget &window)
{
    QString output;
    if (test::XvfbSession::run("xdotool", {"getwindowgeometry", QString::number(window.winId())}, &output) !=
        0)
        return {};
    const auto position = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(output);
    const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(output);
    if (!position.hasMatch() || !size.hasMatch())
        return {};
    return {position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
            size.captured(2).toInt()};
}

// Plays a compositing manager for this display, so the panel keeps room for its shadow beside the
// island and limits only its input region (what it does on a composited desktop).
class CompositorStandIn {
public:
    CompositorStandIn()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11->connection();
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        static constexpr char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(m_connection);
    }
    ~CompositorStandIn()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
};

// A plain window under the island that records the presses reaching it.
class Beneath : public QWidget {
public:
    Beneath() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint) {}
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses << event->globalPosition().toPoint(); }
};

} // namespace

class XvfbNotchPanelTest : public QObject {
    Q_OBJECT
private slots:
    void panelFollowsTheModel_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("composited desktop: shadow room, input limited to the island") << true;
        QTest::newRow("no compositor: cut to the island") << false;
    }
    void panelFollowsTheModel()
    {
        QFETCH(bool, composited);
        std::optional<CompositorStandIn> compositor;
        if (composited)
            compositor.emplace();

        test::IslandEngine engine;
        engine.showResult(31, 30);
        Beneath beneath;
        beneath.setGeometry(0, 0, 1024, 400);
        beneath.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beneath, test::kWindowWaitMs));

        const auto metrics = NotchGeometry::current();
        QVERIFY(metrics);
        QCOMPARE(metrics->screenFrame, QRectF(0, 0, 1024, 768));
        NotchModel model(*metrics);
        auto *view = new NotchIslandView(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
        CompositorWatch watch;
        NotchPanel panel(model, view, watch);
        QCOMPARE(panel.isCompositing(), composited);
        QCOMPARE(panel.shadowMargins().isNull(), !composited);
        panel.show();
        panel.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, test::kWindowWaitMs));

        for (const NotchState state : {NotchState::glance, NotchState::peek, NotchState::expanded}) {
            model.setState(state);
            QTRY_COMPARE(panel.geometry(), model.panelFrame(panel.shadowMargins()));
            QTRY_COMPARE(serverGeometry(panel), model.panelFrame(panel.shadowMargins()));
            // The island is centred on the top edge's middle and hangs from it.
            QCOMPARE(model.islandRectOnScreen().center().x(), 512.0);
            QCOMPARE(model.islandRectOnScreen().top(), 0.0);
            // Only the open island takes the keyboard.
            QCOMPARE(panel.holdsKeyboardFocus(), state == NotchState::expanded);
        }

        // The pointer over the island is seen; beside it, it is not.
        model.setState(NotchState::glance);
        QVERIFY(!panel.holdsKeyboardFocus());
        QTRY_VERIFY(!panel.isActiveWindow());
        QTRY_COMPARE(serverGeometry(panel), model.panelFrame(panel.shadowMargins()));
        QSignalSpy inside(&panel, &NotchPanel::pointerInsideChanged);
        QSignalSpy expand(view, &NotchIslandView::clickedToExpand);
        const QRect island = model.islandRectOnScreen().toAlignedRect();
        QVERIFY(movePointer(QPoint(island.center().x(), 600)));
        QVERIFY(movePointer(island.center()));
        QTRY_VERIFY(panel.isPointerInside());
        QVERIFY(movePointer(QPoint(island.center().x(), 600)));
        QTRY_VERIFY(!panel.isPointerInside());
        QCOMPARE(inside.size(), 2);

        // A press on the island is the island's; one just beside it (inside the shadow room when
        // there is one) goes to the window beneath.
        QVERIFY(clickAt(island.center()));
        QTRY_COMPARE(expand.size(), 1);
        QVERIFY(beneath.presses.isEmpty());
        const QPoint beside(island.left() - 6, island.top() + 6);
        QVERIFY(panel.geometry().contains(beside) == composited);
        QVERIFY(clickAt(beside));
        QTRY_COMPARE(beneath.presses.size(), 1);
        QCOMPARE(expand.size(), 1);
        QVERIFY(!panel.isActiveWindow());
        QVERIFY(movePointer(QPoint(island.center().x(), 600)));
    }

    // A compositor that starts after the island is up gives it its shadow room and lifts the
    // cut-out; one that stops takes them back.
    void panelFollowsACompositorThatComesAndGoes()
    {
        test::IslandEngine engine;
        engine.showResult(31, 30);
        const auto metrics = NotchGeometry::current();
        QVERIFY(metrics);
        NotchModel model(*metrics);
        auto *view = new NotchIslandView(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
        CompositorWatch watch;
        NotchPanel panel(model, view, watch);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, test::kWindowWaitMs));
        QVERIFY(!panel.isCompositing());
        QVERIFY(panel.shadowMargins().isNull());
        QVERIFY(!panel.mask().isEmpty());

        std::optional<CompositorStandIn> compositor;
        compositor.emplace();
        QTRY_VERIFY(panel.isCompositing());
        QCOMPARE(panel.shadowMargins(), NotchPanel::shadowMarginsFor(true));
        QCOMPARE(view->shadowMargins(), panel.shadowMargins());
        QVERIFY(panel.mask().isEmpty());
        QTRY_COMPARE(panel.geometry(), model.panelFrame(panel.shadowMargins()));

        compositor.reset();
        QTRY_VERIFY(!panel.isCompositing());
        QVERIFY(panel.shadowMargins().isNull());
        QVERIFY(!panel.mask().isEmpty());
        QTRY_COMPARE(panel.geometry(), model.panelFrame(panel.shadowMargins()));
    }

    // The island opened by a click takes the keyboard, so an Escape typed on it (not sent to its
    // window) closes it; then the keyboard goes back to the window that had it.
    void escapeTypedClosesTheOpenIsland()
    {
        test::IslandEngine engine; // a Monday at 08:00: inside the morning window
        engine.showResult(31, 30);
        engine.settings->setShowInNotch(true);
        QWidget other;
        other.setWindowTitle(QStringLiteral("Another window"));
        other.setGeometry(100, 300, 400, 300);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other, test::kWindowWaitMs));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());

        NotchController::Dependencies dependencies;
        dependencies.clock = &engine.clock;
        dependencies.popoverFactory = makeIslandPopoverPlaceholder;
        dependencies.watchScreens = false;
        NotchController controller(*engine.vm, *engine.settings, dependencies);
        controller.start();
        QTRY_VERIFY(controller.isShown());
        NotchPanel &panel = *controller.panel();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, test::kWindowWaitMs));
        const QRect island = controller.model().islandRectOnScreen().toAlignedRect();
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(clickAt(island.center()));
            QTRY_COMPARE(controller.model().state(), NotchState::expanded);
            QVERIFY(panel.holdsKeyboardFocus());
            QTRY_VERIFY(!other.isActiveWindow());
            // Off the island (its closing after the pointer left waits on the test's clock), so
            // only the key can close it.
            QVERIFY(movePointer(QPoint(island.center().x(), 700)));
            QTRY_VERIFY(!panel.isPointerInside());
            QCOMPARE(controller.model().state(), NotchState::expanded);
            QVERIFY(test::XvfbSession::run("xdotool", {"key", "Escape"}) == 0);
            QTRY_COMPARE(controller.model().state(), NotchState::glance);
            QVERIFY(!panel.holdsKeyboardFocus());
            QTRY_VERIFY(other.isActiveWindow());
        }
        QVERIFY(movePointer(QPoint(island.center().x(), 600)));
    }
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbNotchPanelTest>(argc, argv);
}
#include "tst_xvfbnotchpanel.moc"
