// The stale widget reads as the screen shows it: every text of a widget whose data went stale (the
// layout dimmed as a whole) stands at 4.5:1 or more (3:1 when large) against the ground around it,
// measured on the pixels of a render at one pixel per point, in both schemes and every family.
// Small texts (the chart's scale, 8 points) never reach their full ink in their thin stems there,
// so a tone that reads on paper can fall short on the screen.

#include "support/DrawnTextContrast.h"
#include "widget/CommuteWidget.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/WidgetSurface.h"

#include "ui/kit/ViewEnvironment.h"

#include <QtTest>

using namespace tolvane;

Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(tolvane::WidgetFamily)
Q_DECLARE_METATYPE(tolvane::CommuteWindowRecord)

namespace {

// A long drive through the window: the chart's scale runs over two-digit minutes far apart
// ("40", "60", "80").
CommuteWindowRecord longDrive()
{
    CommuteWindowRecord record = CommuteWidgetPreviewData::record();
    for (qsizetype i = 0; i < record.samples.size(); ++i) {
        record.samples[i].travelTime = (42.0 + 3.6 * double(i)) * 60;
        record.samples[i].mood = TrafficMood::heavy;
    }
    return record;
}

} // namespace

class WidgetContrastTest : public QObject {
    Q_OBJECT
private slots:
    void staleTextsRead_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<WidgetFamily>("family");
        QTest::addColumn<CommuteWindowRecord>("record");
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const char *schemeName = scheme == ColorScheme::dark ? "dark" : "light";
            for (const WidgetFamily family : CommuteWidget::configuration().supportedFamilies) {
                const QByteArray familyName = widgetFamilyName(family).toUtf8();
                QTest::addRow("%s %s, preview", schemeName, familyName.constData())
                    << scheme << family << CommuteWidgetPreviewData::record();
                QTest::addRow("%s %s, long drive", schemeName, familyName.constData())
                    << scheme << family << longDrive();
            }
        }
    }

    void staleTextsRead()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(WidgetFamily, family);
        QFETCH(CommuteWindowRecord, record);
        const QDateTime now = record.samples.last().at.addSecs(900);
        WidgetSurface surface(family, {now, CommuteWidgetState::live(record, true)});
        auto *environment = new ViewEnvironment(nullptr, &surface);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&surface, environment);
        surface.rootView()->refresh();

        const QList<test::TextContrast> measured = test::measureDrawnPixels(&surface, 1.0);
        // Direction, hero, capsule and footer at least are there to be measured.
        QVERIFY2(measured.size() >= 5, qPrintable(QString::number(measured.size())));
        const QStringList failures = test::contrastFailures(measured);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(WidgetContrastTest)
#include "tst_widgetcontrast.moc"
