#include "app/AppDelegate.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;

namespace {

// Records the key presses that get past the application's filters.
class KeyRecorder : public QLineEdit {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.append(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT
private slots:
    void queuedLinksReplayInOrderOnceThenGoStraightThrough()
    {
        AppDelegate delegate;
        delegate.openUrls({"tolvane://map?from=widget"});
        delegate.openUrls({"tolvane://preferences", "tolvane://x"});
        QStringList handled;
        delegate.setOnOpenURL([&](const QString &url) { handled.append(url); });
        QCOMPARE(handled, (QStringList{"tolvane://map?from=widget", "tolvane://preferences", "tolvane://x"}));
        QVERIFY(delegate.pendingURLs().isEmpty());

        delegate.openUrls({"tolvane://map"});
        QCOMPARE(handled.size(), 4);
        QCOMPARE(handled.last(), QStringLiteral("tolvane://map"));

        // A new handler finds nothing left to replay.
        QStringList second;
        delegate.setOnOpenURL([&](const QString &url) { second.append(url); });
        QVERIFY(second.isEmpty());
    }

    void removingTheHandlerQueuesAgain()
    {
        AppDelegate delegate;
        delegate.setOnOpenURL({});
        delegate.openUrls({"tolvane://map"});
        QCOMPARE(delegate.pendingURLs(), QStringList{"tolvane://map"});
    }

    void reopenOnlyWithoutVisibleWindows()
    {
        AppDelegate delegate;
        QVERIFY(delegate.applicationShouldHandleReopen(false)); // no handler yet: nothing, still true
        int reopened = 0;
        delegate.setOnReopen([&] { ++reopened; });
        QVERIFY(delegate.applicationShouldHandleReopen(true));
        QCOMPARE(reopened, 0);
        QVERIFY(delegate.applicationShouldHandleReopen(false));
        QCOMPARE(reopened, 1);
    }

    void settingsShortcut_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("caught");

        QTest::newRow("ctrl+comma") << int(Qt::Key_Comma) << int(Qt::ControlModifier) << true;
        QTest::newRow("ctrl+comma on the keypad")
            << int(Qt::Key_Comma) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
        QTest::newRow("ctrl+shift+comma")
            << int(Qt::Key_Comma) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("ctrl+alt+comma")
            << int(Qt::Key_Comma) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("ctrl+meta+comma")
            << int(Qt::Key_Comma) << int(Qt::ControlModifier | Qt::MetaModifier) << false;
        QTest::newRow("plain comma") << int(Qt::Key_Comma) << int(Qt::NoModifier) << false;
        QTest::newRow("ctrl+period") << int(Qt::Key_Period) << int(Qt::ControlModifier) << false;
    }
    void settingsShortcut()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, caught);

        AppDelegate delegate;
        int calls = 0;
        delegate.setOnSettingsShortcut([&] { ++calls; });
        delegate.installSettingsShortcut();
        delegate.installSettingsShortcut(); // a second install adds no second filter

        KeyRecorder field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(calls, caught ? 1 : 0);
        QCOMPARE(field.keys.contains(key), !caught);
    }

    void shortcutIsConsumedWithoutHandler()
    {
        AppDelegate delegate;
        delegate.installSettingsShortcut();
        KeyRecorder field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QTest::keyClick(&field, Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(!field.keys.contains(Qt::Key_Comma));
    }

    void nothingCaughtBeforeInstalling()
    {
        AppDelegate delegate;
        int calls = 0;
        delegate.setOnSettingsShortcut([&] { ++calls; });
        KeyRecorder field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QTest::keyClick(&field, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(calls, 0);
        QVERIFY(field.keys.contains(Qt::Key_Comma));
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
