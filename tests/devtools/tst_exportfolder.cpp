/*
 * Runs prepareWorkingFolder() against real files inside a temporary root. One test plants
 * something unsuitable at the folder's path and expects an error with everything left untouched;
 * the other expects a missing folder to be created and an old one to be emptied. A separate victim
 * folder holds a file that would vanish if a link were followed during clean-up.
 */
#include "support/FileContents.h"
#include "ui/devtools/ExportFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::ExportFolder;
using test::modeOf;
using test::readFile;
using test::writeFile;

class TestExportFolder : public QObject {
    Q_OBJECT
private slots:
    // Whatever stands at the working folder's name and is not this user's own real folder is left
    // exactly as it is, and the run gets no folder.
    void workingFolderRefuses_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to another folder") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }
    void workingFolderRefuses()
    {
        QFETCH(QString, planted);
        QTemporaryDir root;
        const QString path = workingFolderPath(root.path());
        // The effective user id is part of the name, so two users sharing one temporary root get
        // different paths.
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("tolvane-screenshots-%1").arg(::geteuid()));
        const QString victim = root.filePath("victim");
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(writeFile(QDir(victim).filePath("precious.txt"), "keep me"));

        if (planted == "link") {
            QVERIFY(QFile::link(victim, path));
        } else if (planted == "dangling") {
            // An existence check follows links and reports this one as absent, so it has to be
            // recognised as a link, not by its target.
            QVERIFY(QFile::link(root.filePath("nowhere"), path));
        } else if (planted == "file") {
            QVERIFY(writeFile(path, "a file"));
        } else {
            // Changing a folder's owner needs root; without it the row is skipped, not failed.
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(QDir(path).filePath("theirs.txt"), "theirs"));
            // The test runs as user 0 at this point, so any other id makes the folder foreign.
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        const QFileInfo before(path);

        const auto ready = prepareWorkingFolder(path);
        QVERIFY(!ready);
        // A refusal must carry a message, not just a failed result.
        QVERIFY(!ready.error().isEmpty());
        QCOMPARE(readFile(QDir(victim).filePath("precious.txt")), QByteArray("keep me"));
        QCOMPARE(QFileInfo(path).isSymLink(), before.isSymLink());
        if (planted == "file")
            QCOMPARE(readFile(path), QByteArray("a file"));
        if (planted == "foreign")
            QCOMPARE(readFile(QDir(path).filePath("theirs.txt")), QByteArray("theirs"));
        // Preparing the folder must not create the dangling link's target.
        QVERIFY(!QFileInfo::exists(root.filePath("nowhere")));
    }

    // The user's own folder is emptied and made private; links inside go, their targets stay.
    void workingFolderIsEmptiedAndPrivate()
    {
        QTemporaryDir root;
        const QString victim = root.filePath("victim");
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(writeFile(QDir(victim).filePath("precious.txt"), "keep me"));

        // The parent folders do not exist either, so they have to be created along the way.
        const QString fresh = workingFolderPath(root.filePath("missing/tmp"));
        QVERIFY(prepareWorkingFolder(fresh));
        QVERIFY(QFileInfo(fresh).isDir());
        // Mode 0700 gives access to the owner alone.
        QCOMPARE(modeOf(fresh), 0700);

        const QString path = workingFolderPath(root.path());
        QVERIFY(QDir().mkpath(QDir(path).filePath("old/deeper")));
        // Starts wider than 0700, so the later mode check proves that an existing folder is
        // tightened too.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        QVERIFY(writeFile(QDir(path).filePath("store-frame.png"), "old run"));
        QVERIFY(writeFile(QDir(path).filePath(".hidden"), "old run"));
        // Recursing through this link would delete precious.txt, so the link itself must be
        // removed.
        QVERIFY(QFile::link(victim, QDir(path).filePath("linked-folder")));
        QVERIFY(QFile::link(QDir(victim).filePath("precious.txt"), QDir(path).filePath("linked.png")));

        QVERIFY(prepareWorkingFolder(path));
        // Hidden and System are needed to see dot files and broken links, which a plain listing
        // would leave out.
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
        QCOMPARE(modeOf(path), 0700);
        QCOMPARE(readFile(QDir(victim).filePath("precious.txt")), QByteArray("keep me"));
    }
};

// Only files are involved, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestExportFolder)
#include "tst_exportfolder.moc"
