#include "app/AppAppearance.h"
#include "support/FakeSettingsPortal.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/Animation.h"
#include "ui/kit/ViewEnvironment.h"

#include <QDBusVariant>
#include <QtTest>

using namespace tolvane;

class AppAppearanceTest : public QObject {
    Q_OBJECT
private slots:
    // The desktop's request for reduced motion: the portal's own key where it has one, GNOME's
    // animation switch otherwise; values may come wrapped in a variant.
    void reducedMotionFromPortal_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1 nothing, 0 full motion, 1 reduced

        const QString appearance = QStringLiteral("org.freedesktop.appearance");
        const QString gnome = QStringLiteral("org.gnome.desktop.interface");
        const QString reduced = QStringLiteral("reduced-motion");
        const QString animations = QStringLiteral("enable-animations");
        QTest::newRow("portal asks for reduced motion") << appearance << reduced << QVariant(1u) << 1;
        QTest::newRow("portal states no preference") << appearance << reduced << QVariant(0u) << 0;
        QTest::newRow("portal value wrapped")
            << appearance << reduced << QVariant::fromValue(QDBusVariant(QVariant(1u))) << 1;
        QTest::newRow("GNOME animations off") << gnome << animations << QVariant(false) << 1;
        QTest::newRow("GNOME animations on") << gnome << animations << QVariant(true) << 0;
        QTest::newRow("GNOME value wrapped")
            << gnome << animations << QVariant::fromValue(QDBusVariant(QVariant(false))) << 1;
        QTest::newRow("GNOME value not a switch")
            << gnome << animations << QVariant(QStringLiteral("no")) << -1;
        QTest::newRow("the colour scheme")
            << appearance << QStringLiteral("color-scheme") << QVariant(1u) << -1;
        QTest::newRow("another group's key of that name") << gnome << reduced << QVariant(1u) << -1;
    }

    void reducedMotionFromPortal()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const std::optional<bool> reduced = AppAppearance::reducedMotionFromPortal(group, key, value);
        QCOMPARE(reduced.has_value() ? int(*reduced) : -1, expected);
    }

    // Asked of a portal on the bus, both answers in: the portal's own key decides whichever answer
    // comes last, GNOME's where the portal has none.
    void reducedMotionAskedOfThePortal_data()
    {
        QTest::addColumn<QVariant>("reducedMotion"); // invalid: the portal has no such key
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("reduced");

        QTest::newRow("portal asks for it, GNOME animates") << QVariant(1u) << true << true;
        QTest::newRow("portal does not, GNOME's animations off") << QVariant(0u) << false << false;
        QTest::newRow("no portal key, GNOME's animations off") << QVariant() << false << true;
        QTest::newRow("no portal key, GNOME animates") << QVariant() << true << false;
    }

    void reducedMotionAskedOfThePortal()
    {
        QFETCH(QVariant, reducedMotion);
        QFETCH(bool, animations);
        QFETCH(bool, reduced);
        test::FakeSettingsPortal portal;
        if (reducedMotion.isValid())
            portal.set(test::FakeSettingsPortal::kAppearance, QStringLiteral("reduced-motion"),
                       reducedMotion);
        portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                   animations);
        QVERIFY(portal.start());
        Animation::setReducedMotion(!reduced);
        ViewEnvironment root;
        AppAppearance appearance(&root);
        appearance.followReducedMotion();
        portal.awaitAnswersSent();
        QTRY_COMPARE(Animation::reducedMotion(), reduced);
    }
};

// A bus of the test's own: the stand-in portal must not reach the other tests running beside it.
int main(int argc, char **argv)
{
    return test::runOnPrivateBus<AppAppearanceTest>(argc, argv);
}
#include "tst_appappearance.moc"
