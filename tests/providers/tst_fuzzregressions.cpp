// Replays every input the fuzzing harnesses keep (their seeds and the inputs that once broke a
// decoder) through the same checks, so an ordinary build catches a regression.
#include "../../fuzz/FuzzTargets.h"
#include "../../fuzz/StorageFuzzTargets.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

using Harness = void (*)(const uint8_t *, size_t);

// The keys do double duty: each one is also the folder name under corpus and regressions and the
// harness column of the rows. Renaming a key without its folder drops that harness's stored inputs
// without an error.
const QMap<QString, Harness> &harnessTable()
{
    static const QMap<QString, Harness> table{
        {QStringLiteral("polyline"), &tolvane::fuzz::polyline},
        {QStringLiteral("mapbox_response"), &tolvane::fuzz::mapboxResponse},
        {QStringLiteral("defaults_load"), &tolvane::fuzz::defaultsLoad},
        {QStringLiteral("export_purge"), &tolvane::fuzz::exportPurge},
        {QStringLiteral("osrm_response"), &tolvane::fuzz::osrmResponse},
        {QStringLiteral("nominatim_response"), &tolvane::fuzz::nominatimResponse},
        {QStringLiteral("snapshot_codec"), &tolvane::fuzz::snapshotCodec},
        {QStringLiteral("widget_record_round_trip"), &tolvane::fuzz::widgetRecordRoundTrip},
        {QStringLiteral("widget_record_size"), &tolvane::fuzz::widgetRecordSize},
        {QStringLiteral("version_order"), &tolvane::fuzz::versionOrder},
        {QStringLiteral("content_inflater"), &tolvane::fuzz::contentInflater},
    };
    return table;
}

} // namespace

class FuzzRegressionsTest : public QObject {
    Q_OBJECT
private slots:
    void replays_data()
    {
        QTest::addColumn<QString>("harness");
        QTest::addColumn<QString>("path");
        // The macro is a string literal, so the compiler joins it with the rest of the path. The
        // inputs are therefore found from any working directory, as long as the source tree is
        // still in place.
        const QDir fuzzDir(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz"));
        for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            for (const QString &harness : harnessTable().keys()) {
                const QDir dir(fuzzDir.filePath(kind + u'/' + harness));
                // A folder that doesn't exist lists no files, so a harness may lack either kind of
                // input. The fixture folders below are stricter: an empty one fails the test.
                for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                    QTest::addRow("%s/%s/%s", qPrintable(kind), qPrintable(harness), qPrintable(name))
                        << harness << dir.filePath(name);
            }
        }
        // The project's payloads of each format are seeds too.
        const QList<std::pair<QString, QString>> fixtureSeeds{
            {QStringLiteral("mapbox_response"), QStringLiteral("mapbox-directions")},
            {QStringLiteral("osrm_response"), QStringLiteral("osrm")},
            {QStringLiteral("nominatim_response"), QStringLiteral("nominatim")},
        };
        // The first name of each pair must be a key of harnessTable(), because replays() looks it
        // up without checking.
        for (const auto &[harness, folder] : fixtureSeeds) {
            const QDir dir(tolvane::test::fixturePath(folder));
            const QStringList names = dir.entryList(QDir::Files, QDir::Name);
            QVERIFY2(!names.isEmpty(), qPrintable(dir.path()));
            for (const QString &name : names)
                QTest::addRow("fixtures/%s/%s", qPrintable(folder), qPrintable(name))
                    << harness << dir.filePath(name);
        }
    }

    void replays()
    {
        QFETCH(QString, harness);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        const auto *data = reinterpret_cast<const uint8_t *>(input.constData());
        // Nothing is compared afterwards: the row passes when the harness returns, and a crash or
        // abort inside it ends the run. For an unknown name value() would give a null function
        // pointer, so rows may carry only names from the table. An empty file is passed on with
        // size 0.
        harnessTable().value(harness)(data, size_t(input.size()));
    }
};

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "tst_fuzzregressions.moc"
