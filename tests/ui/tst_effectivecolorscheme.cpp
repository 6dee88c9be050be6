// The colour scheme a program decides, against a stand-in of the desktop portal on a bus of the
// test's own: the portal is asked without waiting, and its answer, however late, neither undoes a
// change heard after the question nor a scheme the user forced meanwhile; back on "System" the
// program takes what the desktop states then. A portal that comes after the program is asked as
// it comes, and one that states no scheme leaves it to the platform's palette.
#include "support/FakeSettingsPortal.h"
#include "support/XvfbSession.h"
#include "ui/kit/EffectiveColorScheme.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace tolvane;

namespace {

constexpr uint kNoPreference = 0;
constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

// Lets every answer the portal has sent reach the program: the answer to a question asked now
// comes behind them.
void settle()
{
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << test::FakeSettingsPortal::kAppearance << test::FakeSettingsPortal::kColorScheme;
    QDBusConnection::sessionBus().call(read);
    QCoreApplication::processEvents();
}

// The program asks the portal for its colour scheme, and the portal holds its answer back (and that
// to the program's second question, when it heard the portal take its name after the first).
bool askedWithAnswerHeld(test::FakeSettingsPortal &portal, EffectiveColorScheme &scheme, uint colorScheme)
{
    portal.setColorScheme(colorScheme);
    portal.holdAnswers();
    if (!portal.start())
        return false;
    scheme.apply(std::nullopt);
    return QTest::qWaitFor([&] { return portal.heldAnswers() >= 1; });
}

ColorScheme applicationPaletteScheme()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark
                                                                              : ColorScheme::light;
}

} // namespace

class EffectiveColorSchemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The platform's palette of this test is light: a dark scheme can only come from the portal.
        QCOMPARE(applicationPaletteScheme(), ColorScheme::light);
    }

    void answerOlderThanAChangeIsLeftOut()
    {
        test::FakeSettingsPortal portal;
        ViewEnvironment root;
        EffectiveColorScheme scheme(&root);
        QVERIFY(askedWithAnswerHeld(portal, scheme, kPrefersLight));

        // The desktop turns dark while the answer (light) is on its way.
        portal.changeColorScheme(kPrefersDark);
        QTRY_COMPARE(scheme.scheme(), ColorScheme::dark);
        portal.releaseAnswers();
        settle();
        QCOMPARE(scheme.scheme(), ColorScheme::dark);
        QCOMPARE(scheme.desktopScheme(), ColorScheme::dark);
        QCOMPARE(root.colorScheme(), ColorScheme::dark);
    }

    // The user picks Light before the portal answers dark; back on "System", the answer holds.
    void answerAfterAForcedSchemeKeepsIt()
    {
        test::FakeSettingsPortal portal;
        ViewEnvironment root;
        EffectiveColorScheme scheme(&root);
        QVERIFY(askedWithAnswerHeld(portal, scheme, kPrefersDark));

        scheme.apply(ColorScheme::light);
        portal.releaseAnswers();
        settle();
        QTRY_COMPARE(scheme.desktopScheme(), ColorScheme::dark);
        QCOMPARE(scheme.scheme(), ColorScheme::light);
        QCOMPARE(root.colorScheme(), ColorScheme::light);
        QCOMPARE(applicationPaletteScheme(), ColorScheme::light);

        scheme.apply(std::nullopt);
        QCOMPARE(scheme.scheme(), ColorScheme::dark);
        QCOMPARE(root.colorScheme(), ColorScheme::dark);
        QCOMPARE(applicationPaletteScheme(), ColorScheme::dark);
    }

    void portalComingLaterIsFollowed()
    {
        ViewEnvironment root;
        EffectiveColorScheme scheme(&root);
        scheme.apply(std::nullopt);
        QCOMPARE(scheme.scheme(), ColorScheme::light);

        test::FakeSettingsPortal portal;
        portal.setColorScheme(kPrefersDark);
        QVERIFY(portal.start());
        QTRY_COMPARE(scheme.scheme(), ColorScheme::dark);
        QCOMPARE(root.colorScheme(), ColorScheme::dark);
        portal.changeColorScheme(kNoPreference);
        QTRY_COMPARE(scheme.scheme(), ColorScheme::light);
    }

    void portalStatingNoSchemeLeavesThePalette()
    {
        ViewEnvironment root;
        EffectiveColorScheme scheme(&root);
        QSignalSpy desktopChanges(&scheme, &EffectiveColorScheme::desktopSchemeChanged);
        {
            test::FakeSettingsPortal portal;
            portal.setColorScheme(kPrefersDark);
            QVERIFY(portal.start());
            scheme.apply(std::nullopt);
            QTRY_COMPARE(scheme.scheme(), ColorScheme::dark);
        }
        // The portal starts again, now without the value: its error answer states nothing.
        test::FakeSettingsPortal restarted;
        QVERIFY(restarted.start());
        QTRY_COMPARE(scheme.scheme(), ColorScheme::light);
        QCOMPARE(scheme.desktopScheme(), ColorScheme::light);
        QCOMPARE(desktopChanges.count(), 2);
    }
};

int main(int argc, char **argv)
{
    // A bus of the test's own, which starts no portal of the machine's: the stand-in must not reach
    // the other tests running beside this one.
    QTemporaryDir noServices;
    test::XvfbSession session;
    if (!session.startBus(noServices.path())) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(session.error()));
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().toLocal8Bit());
    QApplication application(argc, argv);
    EffectiveColorSchemeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_effectivecolorscheme.moc"
