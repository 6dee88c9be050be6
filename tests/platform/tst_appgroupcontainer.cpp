/*
 * Checks where the shared folder is placed and how private files are written and read: owner-only
 * modes, replacement as a whole, and a clear result on failure. Each test works in a temporary
 * directory of its own, and the container tests point AppGroupContainer at it through environment
 * variables. There the directory is declared before the ScopedEnv guards, so the variables are put
 * back before the directory is removed. Most mode checks look at the disk afterwards; one test
 * also reads the change events to catch a mode that was wrong only for a moment.
 */
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/PrivateFiles.h"
#include "support/FolderWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <sys/stat.h>

using namespace tolvane;

// Lets FileSync be the type of a test data column. The macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(tolvane::FileSync)

namespace {

// Tests combine this mask with a file's permissions and expect zero: one bit left over means that
// someone besides the owner has access.
constexpr QFile::Permissions kGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old state is read in the initialisers, before the body changes the variable.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // Null and empty differ here: a null array removes the variable, an empty one that isn't
        // null sets it to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // Restoring an absent variable means removing it, not setting it to nothing.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive this object, as a string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that can't be opened reads as empty. The callers compare with text that isn't empty,
    // so such a failure still shows.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class AppGroupContainerTest : public QObject {
    Q_OBJECT
private slots:
    void overrideIsCreatedOwnerOnly()
    {
        QTemporaryDir dir;
        // Neither level exists yet, so the parent has to be made as well, and it is checked for
        // its mode too.
        const QString wanted = dir.filePath(QStringLiteral("profile/container"));
        ScopedEnv env(AppGroupContainer::kOverrideVariable, wanted.toUtf8());
        // path() creates the folder as well as naming it, so the checks on disk have to follow
        // this call.
        QCOMPARE(AppGroupContainer::path(), std::optional(wanted));
        QVERIFY(QFileInfo(wanted).isDir());
        QVERIFY(!(QFileInfo(wanted).permissions() & kGroupOrOther));
        QVERIFY(!(QFileInfo(dir.filePath(QStringLiteral("profile"))).permissions() & kGroupOrOther));
    }

    // Made owner-only by their creation itself, not opened to others until a later mode change.
    void foldersAreNeverWiderThanOwnerOnly()
    {
        QTemporaryDir dir;
        // Has to be in place before the first folder is made, because inotify reports only what
        // happens after the watch is set.
        test::FolderWatch watch(dir.path());
        QVERIFY(watch.isValid());
        ScopedEnv env(AppGroupContainer::kOverrideVariable,
                      dir.filePath(QStringLiteral("profile/container")).toUtf8());
        QVERIFY(AppGroupContainer::path().has_value());
        QVERIFY(ensurePrivateDirectory(dir.filePath(QStringLiteral("other"))));
        QStringList created;
        for (const test::FolderWatch::Event &event : watch.events()) {
            // A folder made with a wide mode and narrowed afterwards would look right at the end,
            // but the later change raises IN_ATTRIB.
            QVERIFY2(!(event.mask & IN_ATTRIB), qPrintable(event.name));
            if (event.mask & IN_CREATE)
                created << event.name;
        }
        // inotify doesn't look into subfolders, so profile/container raises no event here; its
        // mode is checked in the loop below.
        QCOMPARE(created, (QStringList{QStringLiteral("profile"), QStringLiteral("other")}));
        // Qt reports the owner's rights twice, as Owner and as User, so mode 0700 reads as 0x7700.
        // Masking with 0x7777 makes the comparison fail if a group or other bit is set.
        for (const QString &folder :
             {QStringLiteral("profile"), QStringLiteral("profile/container"), QStringLiteral("other")})
            QCOMPARE(QFileInfo(dir.filePath(folder)).permissions() & 0x7777,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    void defaultIsInTheDataHome()
    {
        QTemporaryDir dir;
        // The null value removes the override, which might be set in the environment the tests run
        // in.
        ScopedEnv override(AppGroupContainer::kOverrideVariable, QByteArray());
        ScopedEnv dataHome("XDG_DATA_HOME", dir.path().toUtf8());
        const QString expected = dir.filePath(QStringLiteral("app.tolvane.Tolvane"));
        QCOMPARE(AppGroupContainer::location(), expected);
        QCOMPARE(AppGroupContainer::path(), std::optional(expected));
        QVERIFY(!(QFileInfo(expected).permissions() & kGroupOrOther));
    }

    void absentWhenItCannotBeCreated()
    {
        QTemporaryDir dir;
        // A regular file takes the place of a parent folder, so creation fails whatever rights the
        // tests run with.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScopedEnv env(AppGroupContainer::kOverrideVariable,
                      dir.filePath(QStringLiteral("file/container")).toUtf8());
        QCOMPARE(AppGroupContainer::path(), std::nullopt);
    }

    // Synced or not, a write replaces the file whole, owner-only, and leaves no copy behind.
    void privateWritesReplaceAtomicallyWithOwnerOnlyMode_data()
    {
        QTest::addColumn<FileSync>("sync");
        QTest::newRow("synced") << FileSync::synced;
        QTest::newRow("unsynced") << FileSync::unsynced;
    }

    void privateWritesReplaceAtomicallyWithOwnerOnlyMode()
    {
        QFETCH(FileSync, sync);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.bin"));
        {
            // The inner scope closes the file, and so writes out its content, before it is
            // replaced.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            // The old file is made readable for others, so a write that kept its mode would fail
            // below.
            f.setPermissions(f.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        // With an empty umask the system filters no mode bits, so a mode asked for too widely
        // would show in the result. The umask belongs to the whole process and is put back before
        // a check can leave the function.
        const mode_t previous = umask(0);
        const auto written = writePrivateFileAtomically(file, "new", sync);
        umask(previous);
        QVERIFY(written.has_value());
        QCOMPARE(readAll(file), QByteArray("new"));
        QVERIFY(!(QFileInfo(file).permissions() & kGroupOrOther));
        // Nothing but the file itself is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("out.bin")});
    }

    // A link keeps being a link: the file it names is replaced, as before. A missing folder is made.
    void writesGoThroughLinksAndMakeFolders_data()
    {
        // Rows go into the table of the test that is running, so calling another test's data
        // function gives this one the same two sync modes.
        privateWritesReplaceAtomicallyWithOwnerOnlyMode_data();
    }

    void writesGoThroughLinksAndMakeFolders()
    {
        QFETCH(FileSync, sync);
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.bin"));
        const QString link = dir.filePath(QStringLiteral("link.bin"));
        QVERIFY(writePrivateFileAtomically(real, "old", sync).has_value());
        QVERIFY(QFile::link(real, link));
        QVERIFY(writePrivateFileAtomically(link, "new", sync).has_value());
        // Renaming a finished file onto the link's own path would turn the link into a plain file,
        // so the write has to find the link's target first.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(real), QByteArray("new"));

        const QString deep = dir.filePath(QStringLiteral("a/b/out.bin"));
        QVERIFY(writePrivateFileAtomically(deep, "deep", sync).has_value());
        QCOMPARE(readAll(deep), QByteArray("deep"));
        QVERIFY(!(QFileInfo(dir.filePath(QStringLiteral("a/b"))).permissions() & kGroupOrOther));
        // The System filter also lists broken links, and Hidden lists names that begin with a dot,
        // so leftovers of either kind would show. The folder a is left out because only files are
        // asked for.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral("link.bin"), QStringLiteral("real.bin")}));
    }

    void failedWriteLeavesTheOldFile_data() { privateWritesReplaceAtomicallyWithOwnerOnlyMode_data(); }

    void failedWriteLeavesTheOldFile()
    {
        QFETCH(FileSync, sync);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + QStringLiteral("/out.bin");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // Without write permission on the folder, no file can be created or renamed in it. The old
        // file itself stays writable, so writing in place would succeed and fail this test.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Root isn't bound by folder permissions, so the write would succeed and the test would
        // prove nothing.
        if (QFileInfo(folder).isWritable())
            QSKIP("running with rights that ignore folder permissions");
        const auto written = writePrivateFileAtomically(file, "new", sync);
        // Put back before the checks, because a failing one returns at once and the temporary
        // directory couldn't then be emptied.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!written.has_value());
        QVERIFY(written.error() != 0);
        QCOMPARE(readAll(file), QByteArray("old"));
    }

    // A file is read whole up to its cap, whatever its size; one byte over the cap, a folder or a
    // missing file gives nothing.
    void readWholeFileUpToItsCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << qint64(0) << qint64(16) << true;
        QTest::newRow("small under a large cap") << qint64(1500) << qint64(16 * 1024 * 1024) << true;
        QTest::newRow("exactly the cap") << qint64(4096) << qint64(4096) << true;
        QTest::newRow("one byte over") << qint64(4097) << qint64(4096) << false;
        QTest::newRow("longer than one read") << qint64(300'000) << qint64(1'000'000) << true;
        // The limit is size <= cap, so an empty file can be read even with a cap of 0.
        QTest::newRow("empty with no room") << qint64(0) << qint64(0) << true;
    }

    void readWholeFileUpToItsCap()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cap);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("in.bin"));
        // Left uninitialised because the loop below sets each byte. The letters repeat every 26
        // bytes, so blocks of 4096 begin at different letters (4096 % 26 = 14) and blocks joined
        // in the wrong order would show.
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        QVERIFY(writePrivateFileAtomically(file, bytes).has_value());
        const std::optional<QByteArray> got = readWholeFile(file, cap);
        QCOMPARE(got.has_value(), read);
        if (read)
            QCOMPARE(*got, bytes);
        // Failure is nullopt, which stays distinct from the empty array an empty file gives.
        QCOMPARE(readWholeFile(dir.path(), cap), std::nullopt);
        QCOMPARE(readWholeFile(dir.filePath(QStringLiteral("missing")), cap), std::nullopt);
    }
};

// Needs no display: the tests run under a plain QCoreApplication.
QTEST_GUILESS_MAIN(AppGroupContainerTest)
#include "tst_appgroupcontainer.moc"
