// Where a new window opens: near the window it was opened from, and always wholly on the screen's
// free area, shrunk to it when it is larger (unless it cannot shrink).
#include "ui/kit/WindowPlacement.h"

#include <QtTest>

#include <optional>

using namespace tolvane;

// Lets the test table carry an optional rectangle: QTest columns and QFETCH need the type known to
// the meta-type system.
Q_DECLARE_METATYPE(std::optional<QRect>)

class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void frameNearOpener_data()
    {
        QTest::addColumn<QSize>("size");
        // An empty optional means no opener. Rows wrap the rectangle explicitly because QTest
        // checks the streamed type against the column's, and a bare QRect would not match.
        QTest::addColumn<std::optional<QRect>>("opener");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QRect>("expected");

        // A 1000 x 1000 screen with a 28 px panel along the top.
        const QRect screen(0, 28, 1000, 972);
        // The opener's middle is (460, 380); less half the size, 200 and 150, that gives (260,
        // 230), which already fits.
        QTest::newRow("centred on its opener")
            << QSize(400, 300) << std::optional<QRect>(QRect(100, 100, 720, 560)) << screen << true
            << QRect(260, 230, 400, 300);
        // Centring gives (580, 675); the furthest corner that fits is 1000 - 600 = 400 and 1000 -
        // 450 = 550.
        QTest::newRow("opener in the bottom-right corner: pulled in")
            << QSize(600, 450) << std::optional<QRect>(QRect(700, 700, 360, 400)) << screen << true
            << QRect(400, 550, 600, 450);
        QTest::newRow("opener above the panel edge: below the panel")
            << QSize(600, 450) << std::optional<QRect>(QRect(600, 0, 300, 80)) << screen << true
            << QRect(400, 28, 600, 450);
        QTest::newRow("opener off the left edge")
            << QSize(420, 500) << std::optional<QRect>(QRect(-500, 300, 400, 300)) << screen << false
            << QRect(0, 200, 420, 500);
        // Down the screen, the panel counts: 28 + (972 - 450) / 2 = 289.
        QTest::newRow("no opener: the middle of the free area")
            << QSize(600, 450) << std::optional<QRect>() << screen << true << QRect(200, 289, 600, 450);
        QTest::newRow("larger than the screen: shrunk to it")
            << QSize(1200, 1100) << std::optional<QRect>(QRect(0, 28, 100, 100)) << screen << true << screen;
        // The size stays, so the frame overhangs by 200 at the right and 128 at the bottom.
        QTest::newRow("larger and fixed: its top-left corner on screen")
            << QSize(1200, 1100) << std::optional<QRect>(QRect(500, 500, 100, 100)) << screen << false
            << QRect(0, 28, 1200, 1100);
        // Limits start from the screen's own left edge: 1920 + 1080 - 600 = 2400.
        QTest::newRow("a second screen to the right")
            << QSize(600, 450) << std::optional<QRect>(QRect(2800, 900, 200, 200))
            << QRect(1920, 0, 1080, 1000) << true << QRect(2400, 550, 600, 450);
    }
    void frameNearOpener()
    {
        QFETCH(QSize, size);
        QFETCH(std::optional<QRect>, opener);
        QFETCH(QRect, available);
        QFETCH(bool, resizable);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::frameNearOpener(size, opener, available, resizable), expected);
    }
};

// Only rectangles are computed, so no GUI application or display is needed.
QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "tst_windowplacement.moc"
