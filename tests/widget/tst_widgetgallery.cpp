// Review sheets of the widget: every state in each family, dark and light, rendered at four pixels
// per point as the widget program draws it. Each sheet is one family; the 4x renders are also
// written one by one for a close look. The sheet's tiles are drawn by a widget that paints the
// entry as `renderWidgetEntry` does, so every text on them is measured as drawn.

#include "support/GallerySheet.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/views/WidgetEntryView.h"

#include "ui/kit/ViewEnvironment.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

using namespace tolvane;

namespace {

constexpr double kRatio = 4;

// One entry painted into a widget of the family's size: the surface gradient and the content, as
// the program draws them.
class EntryWidget : public QWidget {
public:
    EntryWidget(CommuteEntry entry, WidgetFamily family, WidgetEnvironment environment)
        : m_entry(std::move(entry)), m_family(family), m_environment(std::move(environment))
    {
        auto *viewEnvironment = new ViewEnvironment(nullptr, this);
        viewEnvironment->setColorScheme(m_environment.colorScheme);
        ViewEnvironment::install(this, viewEnvironment);
        setFixedSize(widgetFamilySize(family).toSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintWholeWidget(painter, QRectF(rect()), m_entry, m_family, m_environment);
    }

private:
    CommuteEntry m_entry;
    WidgetFamily m_family;
    WidgetEnvironment m_environment;
};

struct NamedEntry {
    QString name;
    CommuteEntry entry;
};

// The states a widget can show, on the preview's day (an evening window from 16:00 UTC).
QList<NamedEntry> entries()
{
    const CommuteWindowRecord preview = CommuteWidgetPreviewData::record();
    const QDateTime start = CommuteWidgetPreviewData::windowStart();
    const QDateTime during = start.addSecs(1850);

    // A long drive with a pause in polling, long route texts and no alternates or incidents.
    CommuteWindowRecord long_ = preview;
    long_.direction = CommuteDirection::toWork;
    long_.window.slot = CommuteWindowSlot::morning;
    for (qsizetype i = 0; i < long_.samples.size(); ++i) {
        long_.samples[i].travelTime = 3000 + 90.0 * double(i * i % 7) + 60.0 * double(i);
        long_.samples[i].mood = TrafficMood::heavy;
        if (i >= 6)
            long_.samples[i].at = long_.samples[i].at.addSecs(900);
    }
    long_.alternates.clear();
    long_.incidents.clear();

    // Routes and incidents with texts longer than the card.
    CommuteWindowRecord wordy = preview;
    wordy.alternates = {{QStringLiteral("via Old Harbour Road and the Northern Ring Expressway"), 3900, 0},
                        {QStringLiteral("via Riverside Dr"), 7200, 0}};
    wordy.incidents = {
        {QStringLiteral("ROAD CLOSED"), QString(), IncidentSeverity::severe, QStringLiteral("xmark.circle")},
        {QStringLiteral("ACCIDENT"),
         QStringLiteral("Multi-vehicle collision blocking two lanes near the Exit 14 interchange"),
         IncidentSeverity::major, QStringLiteral("bolt.trianglebadge.exclamationmark")}};

    CommuteWindowRecord awaiting;
    awaiting.window = {CommuteWindowSlot::morning, start.addDays(1).addSecs(-8 * 3600),
                       start.addDays(1).addSecs(-5 * 3600)};
    awaiting.direction = CommuteDirection::toWork;
    awaiting.pollingInterval = 180;

    const CommuteWindow tomorrowMorning{CommuteWindowSlot::morning, start.addSecs(15 * 3600 + 1800),
                                        start.addSecs(18 * 3600 + 1800)};
    const QDateTime evening = start.addSecs(4 * 3600);

    return {
        {QStringLiteral("live"), {during, CommuteWidgetState::live(preview, false)}},
        {QStringLiteral("stale"), {during.addSecs(900), CommuteWidgetState::live(preview, true)}},
        {QStringLiteral("1 hr, pause, no rows"), {during, CommuteWidgetState::live(long_, false)}},
        {QStringLiteral("long rows"), {during, CommuteWidgetState::live(wordy, false)}},
        {QStringLiteral("awaiting"),
         {awaiting.window.start, CommuteWidgetState::awaitingFirstSample(awaiting)}},
        {QStringLiteral("off: next, last"),
         {evening, CommuteWidgetState::offWindow(tomorrowMorning, preview)}},
        {QStringLiteral("off: next"),
         {evening, CommuteWidgetState::offWindow(tomorrowMorning, std::nullopt)}},
        {QStringLiteral("off: last"), {evening, CommuteWidgetState::offWindow(std::nullopt, preview)}},
        {QStringLiteral("off: nothing"),
         {evening, CommuteWidgetState::offWindow(std::nullopt, std::nullopt)}},
        {QStringLiteral("not configured"), {evening, CommuteWidgetState::notConfigured()}},
    };
}

} // namespace

class WidgetGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void families_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("small") << int(WidgetFamily::systemSmall) << QSize(680, 680);
        QTest::newRow("medium") << int(WidgetFamily::systemMedium) << QSize(1456, 680);
        QTest::newRow("large") << int(WidgetFamily::systemLarge) << QSize(1456, 1528);
    }
    void families()
    {
        QFETCH(int, family);
        QFETCH(QSize, pixels);
        const auto widgetFamily = WidgetFamily(family);
        const QString name = widgetFamilyName(widgetFamily);
        GallerySheet sheet(QStringLiteral("widget-") + name, 2);
        const QDir closeUps(GallerySheet::folder() + QStringLiteral("/widget-4x"));
        QVERIFY(QDir().mkpath(closeUps.path()));
        for (const NamedEntry &named : entries()) {
            for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                const QString schemeName =
                    scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
                const WidgetEnvironment environment{scheme, QTimeZone(QByteArrayLiteral("UTC")),
                                                    QLocale(QLocale::English, QLocale::UnitedStates)};
                const QImage image = renderWidgetEntry(named.entry, widgetFamily, environment, kRatio);
                QCOMPARE(image.size(), pixels);
                QCOMPARE(image.deviceIndependentSize(), widgetFamilySize(widgetFamily));
                EntryWidget drawn(named.entry, widgetFamily, environment);
                sheet.add(schemeName + QStringLiteral(" \u00b7 ") + named.name, &drawn, kRatio);
                QString file = name + u'-' + named.name + u'-' + schemeName;
                file.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
                QVERIFY(image.save(closeUps.filePath(file + QStringLiteral(".png"))));
            }
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(WidgetGalleryTest)
#include "tst_widgetgallery.moc"
