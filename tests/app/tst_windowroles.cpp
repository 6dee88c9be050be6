// What a screen reader finds of the program's windows: each scene's window is a frame named by its
// title, and the tray's popover, a popup window, is one of the application's windows while it is
// open (Qt leaves popups out of the application's list by itself).

#include "app/SceneRegistry.h"
#include "app/TrayItem.h"
#include "support/AccessibleWindows.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/ViewEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace tolvane;
using test::applicationWindows;

namespace {

QWidget *someContent(ViewEnvironment *)
{
    return new QLabel(QStringLiteral("Content"));
}

} // namespace

class WindowRolesTest : public QObject {
    Q_OBJECT

private slots:
    // As the program does when it starts.
    void initTestCase() { AccessibleRoles::install(); }

    void sceneWindowsAreFramesNamedByTheirTitles_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("title");
        QTest::newRow("Settings") << QStringLiteral("preferences") << QStringLiteral("Settings");
        QTest::newRow("Traffic Map") << QStringLiteral("trafficMap") << QStringLiteral("Traffic Map");
        QTest::newRow("Send Feedback") << QStringLiteral("feedback") << QStringLiteral("Send Feedback");
    }

    void sceneWindowsAreFramesNamedByTheirTitles()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, title);
        ViewEnvironment root;
        SceneRegistry registry(&root);
        registry.add({identifier, title, QSize(300, 200), &someContent, {}});
        QWidget *window = registry.open(identifier);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), title);
        QVERIFY(applicationWindows().contains(accessible));
        // Shown in the taskbar or not, it stays a frame.
        registry.setShowsInTaskbar(false);
        QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
    }

    void popoverIsOneOfTheApplicationsWindows()
    {
        PopoverWindow popover(false);
        popover.setContent(new QLabel(QStringLiteral("38 min")));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&popover);
        QVERIFY(!applicationWindows().contains(accessible));
        popover.showBeside(QRect(100, 0, 24, 24));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QVERIFY(applicationWindows().contains(accessible));
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Tolvane"));
        QCOMPARE(accessible->parent(), QAccessible::queryAccessibleInterface(qApp));
        popover.close();
        QTRY_VERIFY(!applicationWindows().contains(accessible));
    }
};

QTEST_MAIN(WindowRolesTest)
#include "tst_windowroles.moc"
