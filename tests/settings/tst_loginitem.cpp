/*
 * Tests LoginItem, which registers the program for start at login by writing a desktop entry file.
 * The tests work in temporary folders, put a file or something else at filePath(), and compare
 * status() with the expected value. status() follows what is on disk when it is called, so tests
 * can change the entry behind the object's back. The last test checks the text from desktopEntry()
 * and, where the tool is installed, has desktop-file-validate judge the registered file.
 */
#include "settings/LoginItem.h"
#include "support/Fixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tolvane;

class LoginItemTest : public QObject {
    Q_OBJECT
private slots:
    void registerStatusUnregister()
    {
        QTemporaryDir config;
        // The default constructor finds its folder through this variable, so it is set before the
        // item is created. The other tests pass a folder to the constructor.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        LoginItem item;
        const QString entry = config.path() + QStringLiteral("/autostart/app.tolvane.Tolvane.desktop");
        QCOMPARE(item.filePath(), entry);
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);

        QVERIFY(item.registerItem().has_value());
        QVERIFY(QFile::exists(entry));
        QCOMPARE(item.status(), LoginItem::Status::enabled);
        // Masks out two bits only: neither the group nor others may read the entry, whatever the
        // owner's rights are.
        QCOMPARE(QFile::permissions(entry) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Registering again keeps one valid entry.
        QVERIFY(item.registerItem().has_value());
        QCOMPARE(item.status(), LoginItem::Status::enabled);

        QVERIFY(item.unregisterItem().has_value());
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        // Removing an entry that is already gone counts as success, so a caller need not ask for
        // the status first.
        QVERIFY(item.unregisterItem().has_value());
    }

    // A desktop that switched the entry off hides it; that counts as not registered.
    void hiddenEntryIsNotRegistered()
    {
        QTemporaryDir config;
        LoginItem item(config.path(), QStringLiteral("/usr/bin/tolvane"));
        QVERIFY(item.registerItem().has_value());
        QFile file(item.filePath());
        QVERIFY(file.open(QIODevice::Append));
        // Appended text lands in the last group of the file, so this works only while the written
        // entry ends within its main group.
        file.write("Hidden=true\n");
        // Closing flushes the buffer; status() reads the file separately and would miss bytes
        // still held here.
        file.close();
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    }

    // The entry is read whenever the preferences open: what stands in its place is never read
    // without bound nor waited on.
    void entryThatIsNoFileIsNotRead_data()
    {
        // Reading /dev/zero never reaches an end, opening a pipe for reading blocks until a writer
        // comes, and the large file is too long to be taken for an entry.
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to an endless device") << "zero";
        QTest::newRow("pipe without a writer") << "fifo";
        QTest::newRow("oversized file") << "large";
    }

    void entryThatIsNoFileIsNotRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir config;
        LoginItem item(config.path(), QStringLiteral("/usr/bin/tolvane"));
        // mkfifo is a C call that takes bytes, so the path is converted to the file system's
        // encoding first.
        const QByteArray path = QFile::encodeName(item.filePath());
        if (kind == "zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), item.filePath()));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            // Begins as a valid entry and grows by 1 MiB of comment characters, so its size alone
            // is the reason for refusing it.
            QVERIFY(item.registerItem().has_value());
            QFile file(item.filePath());
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(1024 * 1024, '#'));
        }
        // If status() waited or read on, it would not return, and the failure would appear as a
        // test timeout and not as a mismatch.
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    }

    // Entries as desktops leave them behind: only "Hidden" set to true in the main group counts.
    void statusOfEntriesLeftByDesktops_data()
    {
        // Hidden=true counts with blanks around the equals sign and with Windows line ends. It
        // does not count in another group or as part of a longer key or value.
        QTest::addColumn<QString>("file");
        QTest::addColumn<LoginItem::Status>("status");
        QTest::newRow("switched off among comments and localized keys")
            << "switched-off-by-desktop.desktop" << LoginItem::Status::notRegistered;
        QTest::newRow("switched on again") << "switched-on.desktop" << LoginItem::Status::enabled;
        QTest::newRow("blanks around the equals sign")
            << "spaced-keys.desktop" << LoginItem::Status::notRegistered;
        QTest::newRow("hidden only in an action group")
            << "hidden-in-another-group.desktop" << LoginItem::Status::enabled;
        QTest::newRow("keys and values that only look like it")
            << "hidden-with-a-suffix.desktop" << LoginItem::Status::enabled;
        QTest::newRow("Windows line ends") << "windows-line-ends.desktop" << LoginItem::Status::notRegistered;
    }
    void statusOfEntriesLeftByDesktops()
    {
        QFETCH(QString, file);
        QFETCH(LoginItem::Status, status);
        QTemporaryDir config;
        LoginItem item(config.path(), QStringLiteral("/usr/bin/tolvane"));
        QFile entry(item.filePath());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The file is open without the Text flag, so the fixture's bytes, line ends included,
        // arrive unchanged.
        entry.write(test::fixture(QStringLiteral("desktop-entry/autostart/") + file));
        entry.close();
        QCOMPARE(item.status(), status);
    }

    void registerFailsWhereNoFolderCanBeMade()
    {
        QTemporaryDir config;
        // A plain file under the folder's name stops even a privileged user, which withdrawn
        // permissions would not.
        QFile blocker(config.path() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        LoginItem item(blocker.fileName(), QStringLiteral("/usr/bin/tolvane"));
        // The failure comes back in the result, and the domain checked below marks it as an error
        // of LoginItem.
        const auto result = item.registerItem();
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().domain, QString::fromLatin1(LoginItem::kErrorDomain));
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    }

    // The Exec line survives program paths with blanks, quotes, "$" and "%".
    void entryIsValid_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain") << "/usr/bin/tolvane"
                               << "Exec=/usr/bin/tolvane";
        QTest::newRow("blank") << "/opt/My Apps/tolvane"
                               << "Exec=\"/opt/My Apps/tolvane\"";
        // Two layers of escaping add up. Within the quotes a dollar sign, quote or backslash gets
        // a backslash in front, and each backslash is then doubled for the file, so the dollar
        // sign stands behind two. The percent sign, which starts a field code, is doubled by
        // itself.
        QTest::newRow("reserved") << "/opt/a$b\"c/tol%vane"
                                  << "Exec=\"/opt/a\\\\$b\\\\\"c/tol%%vane\"";
        // One backslash becomes two by quoting and four by the second doubling; the C++ literal
        // needs eight characters to spell them.
        QTest::newRow("backslash") << "/opt/a\\b/tolvane"
                                   << "Exec=\"/opt/a\\\\\\\\b/tolvane\"";
    }
    void entryIsValid()
    {
        QFETCH(QString, program);
        QFETCH(QString, execLine);
        const QByteArray text = LoginItem::desktopEntry(program);
        // Whole lines are compared, so anything extra on the Exec line fails.
        QVERIFY(text.split('\n').contains(execLine.toUtf8()));
        QVERIFY(text.startsWith("[Desktop Entry]\n"));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The checks above have run by now, so a skip loses only the outside opinion.
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        LoginItem item(dir.path(), program);
        QVERIFY(item.registerItem().has_value());
        QProcess process;
        process.start(validator, {item.filePath()});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        // Exit code 0 is not enough, since the tool can print warnings on entries it accepts. Any
        // output fails the test and is shown as its message.
        QVERIFY2(process.exitCode() == 0 && output.trimmed().isEmpty(), output.constData());
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "tst_loginitem.moc"
