// The widget's rounded corners on a real X display. Plain Xvfb runs no compositing manager, so the
// translucent corners would show black: the window is cut to its rounded shape instead. A compositor
// that starts (a client taking the screen's compositing selection) lifts the shape; one that stops
// brings it back. Label "xvfb" in CTest.
#include "support/XvfbTestMain.h"
#include "ui/kit/CompositorWatch.h"
#include "widget/WidgetWindow.h"

#include <QGuiApplication>
#include <QtTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace tolvane;

namespace {

xcb_connection_t *qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The window's bounding shape as the server keeps it; none while the window is not shaped.
std::optional<QRegion> serverShape(xcb_window_t window)
{
    xcb_connection_t *connection = qtConnection();
    xcb_shape_query_extents_reply_t *extents =
        xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, window), nullptr);
    const bool shaped = extents && extents->bounding_shaped;
    std::free(extents);
    if (!shaped)
        return std::nullopt;
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    QRegion region;
    if (reply) {
        const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            region += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    }
    std::free(reply);
    return region;
}

// The four corner pixels lie outside a rounded shape of `size`, the middles of its edges inside.
bool isRoundedShape(const QRegion &region, const QSize &size)
{
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(3, 3), QPoint(right, 0), QPoint(0, bottom),
                                QPoint(right, bottom), QPoint(right - 3, bottom - 3)}) {
        if (region.contains(corner))
            return false;
    }
    for (const QPoint edge : {QPoint(right / 2, 0), QPoint(0, bottom / 2), QPoint(right, bottom / 2),
                              QPoint(right / 2, bottom), QPoint(right / 2, bottom / 2)}) {
        if (!region.contains(edge))
            return false;
    }
    return true;
}

// Another X client that takes the screen's compositing selection, as a compositing manager does
// when it starts, and lets it go when it disconnects.
class FakeCompositor {
public:
    FakeCompositor()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t owner = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, owner, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        xcb_set_selection_owner(m_connection, owner, atom ? atom->atom : XCB_ATOM_NONE, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(m_connection);
    }
    ~FakeCompositor() { xcb_disconnect(m_connection); }
    FakeCompositor(const FakeCompositor &) = delete;
    FakeCompositor &operator=(const FakeCompositor &) = delete;

private:
    xcb_connection_t *m_connection = nullptr;
};

} // namespace

class XvfbWidgetCornersTest : public QObject {
    Q_OBJECT
private slots:
    // The shape is made only where nothing blends the translucent corners.
    void cornerMask_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("compositor"); // -1: not on X11, 0: none runs, 1: one runs
        QTest::addColumn<bool>("shaped");
        for (const WidgetFamily family :
             {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
            const QSize size = widgetFamilySize(family).toSize();
            const QByteArray name = WidgetWindow::familyTitle(family).toUtf8();
            QTest::addRow("%s, no compositor", name.constData()) << size << 0 << true;
            QTest::addRow("%s, compositor", name.constData()) << size << 1 << false;
            QTest::addRow("%s, not X11", name.constData()) << size << -1 << false;
        }
    }

    void cornerMask()
    {
        QFETCH(QSize, size);
        QFETCH(int, compositor);
        QFETCH(bool, shaped);
        const std::optional<bool> runs = compositor < 0 ? std::nullopt : std::optional(compositor == 1);
        const std::optional<QRegion> mask = WidgetSurface::cornerMask(size, runs);
        QCOMPARE(mask.has_value(), shaped);
        if (mask)
            QVERIFY(isRoundedShape(*mask, size));
    }

    void followsTheCompositor()
    {
        CompositorWatch watch;
        QCOMPARE(watch.isCompositing(), std::optional(false));
        WidgetWindow window(WidgetFamily::systemSmall, CommuteEntry{}, &watch);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test::kWindowWaitMs));
        const auto id = xcb_window_t(window.winId());
        QTRY_VERIFY(serverShape(id).has_value());
        QVERIFY(isRoundedShape(*serverShape(id), window.size()));

        {
            FakeCompositor compositor;
            QTRY_COMPARE(watch.isCompositing(), std::optional(true));
            QTRY_VERIFY(!serverShape(id).has_value());
            QVERIFY(window.mask().isEmpty());
        }
        QTRY_COMPARE(watch.isCompositing(), std::optional(false));
        QTRY_VERIFY(serverShape(id).has_value());
        QVERIFY(isRoundedShape(*serverShape(id), window.size()));

        // Another size gets a shape of its own.
        window.setFamily(WidgetFamily::systemMedium);
        QTRY_COMPARE(window.size(), widgetFamilySize(WidgetFamily::systemMedium).toSize());
        QTRY_VERIFY(serverShape(id) && isRoundedShape(*serverShape(id), window.size()));
    }
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbWidgetCornersTest>(argc, argv, {.width = 800, .height = 600});
}

#include "tst_xvfbwidgetcorners.moc"
