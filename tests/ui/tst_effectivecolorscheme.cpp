// The colour scheme a program decides, against a stand-in of the desktop portal on a bus of the
// test's own: the portal is asked without waiting, and its answer, however late, neither undoes a
// change heard after the question nor a scheme the user forced meanwhile; back on "System" the
// program takes what the desktop states then. A portal that comes after the program is asked as
// it comes, and one that states no scheme leaves it to the platform's palette.
#include "support/FakeSettingsPortal.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/EffectiveColorScheme.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtTest>

#include <memory>

using namespace tolvane;

namespace {

constexpr uint kNoPreference = 0;
constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

// A program whose question for the desktop's colour scheme waits on the portal, which holds its
// answer back.
struct AnswerHeld {
    test::FakeSettingsPortal portal;
    ViewEnvironment root;
    std::unique_ptr<EffectiveColorScheme> scheme;

    bool ask(uint colorScheme)
    {
        portal.setColorScheme(colorScheme);
        portal.holdAnswers();
        if (!portal.start())
            return false;
        // Made once the portal runs, so that it asks once: a program that sees the portal take
        // its name asks again.
        scheme = std::make_unique<EffectiveColorScheme>(&root);
        scheme->apply(std::nullopt);
        return QTest::qWaitFor([this] { return portal.heldAnswers() >= 1; });
    }
};

// Hears every "SettingChanged" on the program's own bus connection, whoever sent it: once it heard
// one, the program's own listener on that connection has had it too.
class SettingChangedHeard : public QObject {
    Q_OBJECT
public:
    SettingChangedHeard()
    {
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                                              QStringLiteral("org.freedesktop.portal.Settings"),
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(heard(QString, QString, QDBusVariant)));
    }
    int count = 0;

public slots:
    void heard(const QString &, const QString &, const QDBusVariant &) { ++count; }
};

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
        AnswerHeld program;
        QVERIFY(program.ask(kPrefersLight));

        // The desktop turns dark while the answer (light) is on its way.
        program.portal.changeColorScheme(kPrefersDark);
        QTRY_COMPARE(program.scheme->scheme(), ColorScheme::dark);
        program.portal.releaseAnswers();
        program.portal.awaitAnswersSent();
        QCOMPARE(program.scheme->scheme(), ColorScheme::dark);
        QCOMPARE(program.scheme->desktopScheme(), ColorScheme::dark);
        QCOMPARE(program.root.colorScheme(), ColorScheme::dark);
    }

    // The user picks Light before the portal answers dark; back on "System", the answer holds.
    void answerAfterAForcedSchemeKeepsIt()
    {
        AnswerHeld program;
        QVERIFY(program.ask(kPrefersDark));
        EffectiveColorScheme &scheme = *program.scheme;

        scheme.apply(ColorScheme::light);
        program.portal.releaseAnswers();
        program.portal.awaitAnswersSent();
        QTRY_COMPARE(scheme.desktopScheme(), ColorScheme::dark);
        QCOMPARE(scheme.scheme(), ColorScheme::light);
        QCOMPARE(program.root.colorScheme(), ColorScheme::light);
        QCOMPARE(applicationPaletteScheme(), ColorScheme::light);

        scheme.apply(std::nullopt);
        QCOMPARE(scheme.scheme(), ColorScheme::dark);
        QCOMPARE(program.root.colorScheme(), ColorScheme::dark);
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

    // Any program on the bus can send a signal named as the portal's: only the portal's own count.
    void changesFromAnotherSenderAreLeftOut()
    {
        test::FakeSettingsPortal portal;
        portal.setColorScheme(kPrefersLight);
        QVERIFY(portal.start());
        ViewEnvironment root;
        EffectiveColorScheme scheme(&root);
        scheme.apply(std::nullopt);
        QSignalSpy desktopChanges(&scheme, &EffectiveColorScheme::desktopSchemeChanged);
        const SettingChangedHeard heard;

        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
        QVERIFY(other.isConnected());
        QDBusMessage forged =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                       QStringLiteral("SettingChanged"));
        forged << test::FakeSettingsPortal::kAppearance << test::FakeSettingsPortal::kColorScheme
               << QVariant::fromValue(QDBusVariant(kPrefersDark));
        QVERIFY(other.send(forged));
        QTRY_COMPARE(heard.count, 1);
        QCOMPARE(scheme.scheme(), ColorScheme::light);
        QCOMPARE(desktopChanges.count(), 0);
        portal.changeColorScheme(kPrefersDark);
        QTRY_COMPARE(scheme.scheme(), ColorScheme::dark);
        QDBusConnection::disconnectFromBus("other");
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

// A bus of the test's own: the stand-in portal must not reach the other tests running beside it.
int main(int argc, char **argv)
{
    return test::runOnPrivateBus<EffectiveColorSchemeTest>(argc, argv);
}

#include "tst_effectivecolorscheme.moc"
