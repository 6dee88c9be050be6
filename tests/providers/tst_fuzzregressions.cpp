// Replays every input the fuzzing harnesses keep (their seeds and the inputs that once broke a
// decoder) through the same checks, so an ordinary build catches a regression.
#include "../../fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class FuzzRegressionsTest : public QObject {
    Q_OBJECT
private slots:
    void replays_data()
    {
        QTest::addColumn<QString>("harness");
        QTest::addColumn<QString>("path");
        const QDir fuzzDir(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz"));
        for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            for (const QString &harness : {QStringLiteral("polyline"), QStringLiteral("mapbox_response")}) {
                const QDir dir(fuzzDir.filePath(kind + u'/' + harness));
                for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                    QTest::addRow("%s/%s/%s", qPrintable(kind), qPrintable(harness), qPrintable(name))
                        << harness << dir.filePath(name);
            }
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
        if (harness == QLatin1String("polyline"))
            tolvane::fuzz::polyline(data, size_t(input.size()));
        else
            tolvane::fuzz::mapboxResponse(data, size_t(input.size()));
    }
};

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "tst_fuzzregressions.moc"
