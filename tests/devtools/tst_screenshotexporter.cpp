#include "engine/CommuteViewModel.h"
#include "model/TrafficMood.h"
#include "platform/net/DirectionsService.h"
#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/Clock.h"
#include "support/ClosedPort.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FileContents.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/PolylineEncoder.h"
#include "ui/devtools/AppStoreFrames.h"
#include "ui/devtools/ExportFolder.h"
#include "ui/devtools/PreviewData.h"
#include "ui/devtools/ScreenshotExporter.h"
#include "ui/kit/Animation.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/MapSummaryCard.h"
#include "ui/maps/MapViewport.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/StylizedRouteLineView.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

using namespace tolvane;
using namespace tolvane::ScreenshotExporter;
using test::modeOf;
using test::readFile;
using test::writeFile;

namespace {

// Every file below `root` with its contents.
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The file names of one full run without widget images.
QStringList shotNames()
{
    QStringList names;
    for (const ScreenshotSpec &spec : specs())
        names << spec.name + QStringLiteral(".png");
    for (const char *mood : {"clear", "moderate", "heavy"})
        for (const char *scheme : {"light", "dark"})
            names << QStringLiteral("menubar-%1-%2.png").arg(QLatin1String(mood), QLatin1String(scheme));
    names << QStringLiteral("map-window-light.png") << QStringLiteral("map-window-dark.png")
          << QStringLiteral("notch-glance.png") << QStringLiteral("notch-peek.png")
          << QStringLiteral("notch-expanded.png");
    return names;
}

// How far apart two colours are: the largest difference of one channel.
int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// How a part of a picture is coloured: the share of its most common colour, and how many colours
// cover at least 3 % of it each. A plain map ground is one colour; a street map has its land,
// streets, their casings, blocks and parks.
struct ColourSpread {
    double dominantShare = 1;
    int commonColours = 0;
};

ColourSpread colourSpread(const QImage &image, const QRect &area)
{
    QHash<QRgb, qsizetype> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    const double total = double(area.width()) * area.height();
    ColourSpread spread;
    qsizetype most = 0;
    for (const qsizetype count : std::as_const(counts)) {
        most = std::max(most, count);
        if (count >= 0.03 * total)
            ++spread.commonColours;
    }
    spread.dominantShare = total > 0 ? most / total : 1;
    return spread;
}

// The traffic-map window laid out as the export renders it, and the map its shot draws under it.
struct MapWindowFraming {
    QRectF card;
    QList<QRectF> panels;
    std::unique_ptr<MapCanvas> map;
};

MapWindowFraming mapWindowFraming(const QString &defaultsPath, ColorScheme scheme)
{
    const RouteResult result = PreviewData::heavyResult();
    PreviewContext context(defaultsPath);
    const std::unique_ptr<CommuteViewModel> viewModel = context.makeViewModel(result);
    QWidget host;
    auto *environment = new ViewEnvironment(nullptr);
    environment->setColorScheme(scheme);
    ViewEnvironment::install(&host, environment);
    auto *window = new DetachedMapView(*viewModel, Clock::system(), nullptr, &host);
    window->resize(600, 450);
    window->ensurePolished();
    QCoreApplication::sendPostedEvents();
    window->flush();
    // Laid out as the export renders it.
    renderWidget(window, 1);
    MapWindowFraming framing;
    framing.panels = mapWindowPanels(*window);
    framing.card = QRectF(window->card()->geometry());
    SnapshotFraming snapshot;
    snapshot.panels = framing.panels;
    framing.map = snapshotMap(result.routes.first().polylineCoordinates, result, window->shownRouteMood(),
                              QSizeF(600, 450), scheme, snapshot);
    return framing;
}

// Where the popover shot's open map lies, in points measured from the popover's bottom edge (the
// header above it may wrap otherwise in another process), and the map its snapshot draws.
struct PopoverMapFraming {
    QRectF areaFromBottom;
    std::unique_ptr<MapCanvas> map;
};

PopoverMapFraming popoverMapFraming(const QString &defaultsPath, ColorScheme scheme)
{
    const RouteResult result = PreviewData::heavyResult();
    PreviewContext context(defaultsPath);
    const std::unique_ptr<CommuteViewModel> viewModel = context.makeViewModel(result);
    // The export opens the map without its animation.
    const bool animations = Animation::enabled();
    Animation::setEnabled(false);
    const auto restore = qScopeGuard([animations] { Animation::setEnabled(animations); });
    QWidget host;
    auto *environment = new ViewEnvironment(nullptr);
    environment->setColorScheme(scheme);
    environment->setDevDesignOverrides(nullptr);
    ViewEnvironment::install(&host, environment);
    auto *popover = new PopoverView(*viewModel, Clock::system(), PopoverView::Options{}, &host);
    const auto settle = [popover] {
        popover->ensurePolished();
        QCoreApplication::sendPostedEvents();
        popover->flush();
    };
    settle();
    popover->toggleMap(result.routes.first());
    settle();
    const QSize hint = popover->sizeHint();
    popover->resize(std::max(320, hint.width()), hint.height());
    settle();
    // Laid out as the export renders it.
    renderWidget(popover, 1);
    PopoverMapFraming framing;
    const MapCanvas *canvas = popover->findChild<MapCanvas *>();
    if (!canvas)
        return framing;
    const QRectF area(QPointF(canvas->mapTo(popover, QPoint(0, 0))), QSizeF(canvas->size()));
    framing.areaFromBottom = area.translated(0, -popover->height());
    framing.map = snapshotMap(result.routes.first().polylineCoordinates, result, TrafficMood::heavy,
                              area.size(), scheme, SnapshotFraming{});
    return framing;
}

// The route's bounds on `map`, in its points, padded on every side and kept within the map.
QRectF aroundTheRoute(const MapCanvas &map, double padding)
{
    QRectF bounds;
    const MapViewport viewport = map.viewport();
    const RouteResult result = PreviewData::heavyResult();
    for (const Coordinate &point : result.routes.first().polylineCoordinates)
        bounds |= QRectF(viewport.toView(point), QSizeF(0.01, 0.01));
    return bounds.adjusted(-padding, -padding, padding, padding)
        .intersected(QRectF(QPointF(0, 0), QSizeF(map.size())));
}

} // namespace

class TestScreenshotExporter : public QObject {
    Q_OBJECT

    QTemporaryDir m_exportFolder;
    std::optional<QStringList> m_exported;

    // One shot of a run into a scratch folder, made once for the tests that look at its pictures;
    // the maps draw the preview line over the sample map, as every run does.
    QImage exportedShot(const QString &name)
    {
        if (!m_exported) {
            Services services;
            services.userDefaultsPath = m_exportFolder.filePath("no-defaults.plist");
            m_exported = QCoro::waitFor(exportInto(m_exportFolder.path(), std::nullopt, services))
                             .value_or(QStringList());
        }
        if (!m_exported->contains(name + ".png"))
            return {};
        return QImage(m_exportFolder.filePath(name + ".png"))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

private slots:
    void menuBarStripText_data()
    {
        QTest::addColumn<std::optional<RouteResult>>("result");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QString>("text");
        RouteResult noRoutes;
        QTest::newRow("no result") << std::optional<RouteResult>() << TrafficMood::clear << "--";
        QTest::newRow("no route") << std::optional(noRoutes) << TrafficMood::heavy << "--";
        QTest::newRow("clear") << std::optional(PreviewData::clearResult()) << TrafficMood::clear
                               << QStringLiteral("31m \u25CF");
        QTest::newRow("moderate") << std::optional(PreviewData::moderateResult()) << TrafficMood::moderate
                                  << QStringLiteral("40m \u25B2");
        QTest::newRow("heavy") << std::optional(PreviewData::heavyResult()) << TrafficMood::heavy
                               << QStringLiteral("1h35m \u203C");
        QTest::newRow("unknown mood")
            << std::optional(PreviewData::heavyResult()) << TrafficMood::unknown << "1h35m";
        RouteResult half;
        half.routes = {Route::make(QStringLiteral("A"), 90, 60, 1000, {})};
        QTest::newRow("halves away from zero")
            << std::optional(half) << TrafficMood::clear << QStringLiteral("2m \u25CF");
    }
    void menuBarStripText()
    {
        QFETCH(std::optional<RouteResult>, result);
        QFETCH(TrafficMood, mood);
        QFETCH(QString, text);
        QCOMPARE(ScreenshotExporter::menuBarStripText(result, mood), text);
    }

    // The strips are the tray item's own panel label on a panel, so the pictures cannot drift from
    // what a panel shows.
    void menuBarStripsAreThePanelLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("clear, light panel") << QStringLiteral("31m \u25CF") << ColorScheme::light;
        QTest::newRow("heavy, dark panel") << QStringLiteral("1h35m \u203C") << ColorScheme::dark;
        QTest::newRow("no route, dark panel") << QStringLiteral("--") << ColorScheme::dark;
    }
    void menuBarStripsAreThePanelLabel()
    {
        QFETCH(QString, text);
        QFETCH(ColorScheme, scheme);
        const QImage strip = ScreenshotExporter::menuBarStrip(text, scheme)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        PanelLabelStyle style;
        style.form = PanelLabelForm::hostText;
        style.devicePixelRatio = strip.devicePixelRatio();
        style.ink = PanelPalette::ink().resolved(scheme);
        style.background = PanelPalette::background().resolved(scheme);
        const QImage label = renderPanelLabel(text, style).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        style.form = PanelLabelForm::icon;
        const QImage icon = renderPanelLabel(text, style).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!label.isNull() && !icon.isNull());
        const int inset = (strip.height() - label.height()) / 2;
        QVERIFY(inset > 0);
        // Both looks, the text beside the glyph and the one icon, a gap between them.
        const int gap = strip.width() - label.width() - icon.width() - 2 * inset;
        QVERIFY2(gap > 0 && gap < label.height(), qPrintable(QString::number(gap)));
        int differing = 0;
        for (const auto &[look, left] : {std::pair(&label, inset), std::pair(&icon, inset + label.width() + gap)}) {
            for (int y = 0; y < look->height(); ++y) {
                for (int x = 0; x < look->width(); ++x) {
                    if (strip.pixel(x + left, y + inset) != look->pixel(x, y))
                        ++differing;
                }
            }
        }
        QCOMPARE(differing, 0);
        // The glyph is the icon, never also written after the time: the text look is as wide as
        // the time alone beside an icon.
        const qsizetype blank = text.lastIndexOf(u' ');
        if (blank > 0) {
            style.form = PanelLabelForm::hostText;
            QCOMPARE(label.width(), renderPanelLabel(text.left(blank), style).width());
        }
        // Around the label lies the panel.
        QCOMPARE(strip.pixel(1, 1), PanelPalette::background().resolved(scheme).rgb());
    }

    // Each congestion stretch colours an equal share of the line's segments.
    void lineSegmentsTakeTheirShareOfTheCongestion()
    {
        QList<CongestionSegment> alternating;
        for (int i = 0; i < 20; ++i)
            alternating.append(
                CongestionSegment::fromLevel(i % 2 ? CongestionLevel::heavy : CongestionLevel::low));
        const auto colourOfIndex = [&](qsizetype index) {
            return lineSegmentColor(alternating, index, alternating.size() + 1, TrafficMood::clear);
        };
        const AdaptiveColor even = colourOfIndex(0);
        const AdaptiveColor odd = colourOfIndex(1);
        QVERIFY(even != odd);

        for (qsizetype i = 0; i < 100; ++i)
            QCOMPARE(lineSegmentColor(alternating, i, 101, TrafficMood::clear),
                     std::min<qsizetype>(i * 20 / 100, 19) % 2 ? odd : even);
        const QList<int> nineIndexes{0, 2, 5, 7, 10, 12, 15, 17};
        for (qsizetype i = 0; i < nineIndexes.size(); ++i)
            QCOMPARE(lineSegmentColor(alternating, i, 9, TrafficMood::clear), nineIndexes[i] % 2 ? odd : even);
    }

    void lineSegmentColour_data()
    {
        QTest::addColumn<std::optional<QList<CongestionSegment>>>("congestion");
        QTest::addColumn<TrafficMood>("routeMood");
        QTest::addColumn<AdaptiveColor>("colour");
        // The colours the popover's line gives each mood.
        const AdaptiveColor green = Palette::moodMark(TrafficMood::clear);
        const AdaptiveColor amber = Palette::moodMark(TrafficMood::moderate);
        const AdaptiveColor red = Palette::moodMark(TrafficMood::heavy);
        const AdaptiveColor grey = Palette::moodMark(TrafficMood::unknown);
        const auto numeric = [](int value) {
            return std::optional(QList<CongestionSegment>{{CongestionLevel::severe, value}});
        };
        const auto level = [](CongestionLevel value) {
            return std::optional(QList<CongestionSegment>{{value, std::nullopt}});
        };
        const std::optional<QList<CongestionSegment>> none;
        QTest::newRow("absent, clear route") << none << TrafficMood::clear << green;
        QTest::newRow("absent, moderate route") << none << TrafficMood::moderate << amber;
        QTest::newRow("absent, heavy route") << none << TrafficMood::heavy << red;
        QTest::newRow("empty, heavy route") << std::optional(QList<CongestionSegment>()) << TrafficMood::heavy << red;
        QTest::newRow("39") << numeric(39) << TrafficMood::heavy << green;
        QTest::newRow("40") << numeric(40) << TrafficMood::clear << amber;
        QTest::newRow("59") << numeric(59) << TrafficMood::clear << amber;
        QTest::newRow("60") << numeric(60) << TrafficMood::clear << red;
        QTest::newRow("low") << level(CongestionLevel::low) << TrafficMood::heavy << green;
        QTest::newRow("moderate") << level(CongestionLevel::moderate) << TrafficMood::clear << amber;
        QTest::newRow("heavy") << level(CongestionLevel::heavy) << TrafficMood::clear << red;
        QTest::newRow("severe") << level(CongestionLevel::severe) << TrafficMood::clear << red;
        QTest::newRow("unknown") << level(CongestionLevel::unknown) << TrafficMood::clear << grey;
    }
    void lineSegmentColour()
    {
        QFETCH(std::optional<QList<CongestionSegment>>, congestion);
        QFETCH(TrafficMood, routeMood);
        QFETCH(AdaptiveColor, colour);
        QCOMPARE(lineSegmentColor(congestion, 3, 9, routeMood), colour);
    }

    void snapshotRegionPadsAndShifts()
    {
        const QRectF line(0.5, 0.25, 0.1, 0.2);
        const QRectF plain = snapshotRegion(line, 0);
        QCOMPARE(plain.x(), 0.5 - 0.022);
        QCOMPARE(plain.y(), 0.25 - 0.044);
        QCOMPARE(plain.width(), 0.144);
        QCOMPARE(plain.height(), 0.288);
        QCOMPARE(plain.center(), line.center());
        // A positive bias moves the view west: the line lies right of the middle.
        const QRectF biased = snapshotRegion(line, 0.2);
        QCOMPARE(biased.x(), plain.x() - 0.144 * 0.2);
        QCOMPARE(biased.size(), plain.size());
    }

    void copiesOnlyImagesOfTheThreeKinds()
    {
        QTemporaryDir source;
        QTemporaryDir destination;
        for (const char *name : {"live-small-light.png", "photo.JPG", "poster.webp", "anim.gif", "notes.txt"})
            QVERIFY(writeFile(source.filePath(name), QByteArray("new ") + name));
        QVERIFY(writeFile(destination.filePath("live-small-light.png"), "an earlier shot"));
        QVERIFY(writeFile(destination.filePath("notch-peek.png"), "a shot"));

        copyPNGs(source.path(), destination.path());
        QCOMPARE(sorted(QDir(destination.path()).entryList(QDir::Files)),
                 (QStringList{"live-small-light.png", "notch-peek.png", "poster.webp"}));
        QCOMPARE(readFile(destination.filePath("live-small-light.png")),
                 QByteArray("new live-small-light.png"));
        QCOMPARE(readFile(destination.filePath("notch-peek.png")), QByteArray("a shot"));

        copyPNGs(source.filePath("missing"), destination.path());
        QCOMPARE(QDir(destination.path()).entryList(QDir::Files).size(), 3);
    }

    // Of the image names in the widget folder only regular files of this folder are read, and at
    // most a picture's size: a pipe (whose open would wait for a writer), a link to an endless
    // device, a file past the cap (sparse: it takes no room) or a folder is skipped and logged with
    // why, and the copy ends. A link is never followed, not even to a real picture.
    void widgetImagesAreRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pipe") << "pipe.png"
                              << "not a regular file";
        QTest::newRow("link to /dev/zero") << "zero.png"
                                           << "a symbolic link";
        QTest::newRow("link to /dev/urandom") << "random.webp"
                                              << "a symbolic link";
        QTest::newRow("link to a picture") << "linked.png"
                                           << "a symbolic link";
        QTest::newRow("2 GiB sparse file") << "huge.png"
                                           << "larger than 64 MiB";
        QTest::newRow("folder") << "folder.jpg"
                                << "not a regular file";
    }
    void widgetImagesAreRegularFilesOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir source;
        QTemporaryDir destination;
        QTemporaryDir elsewhere;
        QVERIFY(writeFile(source.filePath("live-small-light.png"), "a widget picture"));
        QVERIFY(writeFile(elsewhere.filePath("picture.png"), "not in the folder"));
        const QByteArray path = QFile::encodeName(source.filePath(name));
        if (name == "pipe.png") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (name == "zero.png") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (name == "random.webp") {
            QVERIFY(QFile::link("/dev/urandom", path));
        } else if (name == "linked.png") {
            QVERIFY(QFile::link(elsewhere.filePath("picture.png"), path));
        } else if (name == "huge.png") {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(qint64(2) << 30));
        } else {
            QVERIFY(QDir().mkdir(path));
        }

        DiagnosticsRecorder recorder;
        copyPNGs(source.path(), destination.path());
        QCOMPARE(QDir(destination.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"live-small-light.png"});
        QCOMPARE(readFile(destination.filePath("live-small-light.png")), QByteArray("a widget picture"));
        const QStringList skipped = recorder.linesStartingWith("widget image skipped");
        QCOMPARE(skipped.size(), 1);
        QVERIFY2(skipped.first().startsWith("widget image skipped name=" + name + " reason=" + reason),
                 qPrintable(skipped.first()));
    }

    // A widget folder that cannot be read copies nothing and says why.
    void unreadableWidgetFolderIsLogged()
    {
        QTemporaryDir destination;
        DiagnosticsRecorder recorder;
        copyPNGs(destination.filePath("missing"), destination.path());
        QCOMPARE(QDir(destination.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        const QStringList lines = recorder.linesStartingWith("widget images folder unreadable");
        QCOMPARE(lines.size(), 1);
        const QString start =
            "widget images folder unreadable path=" + destination.filePath("missing") + " reason=";
        QVERIFY2(lines.first().startsWith(start) && lines.first().size() > start.size(),
                 qPrintable(lines.first()));
    }

    // A working folder that is no longer this user's own folder when the run opens it (swapped for
    // a link after it was made ready): nothing is drawn into it and the run says why.
    void runRefusesAFolderThatIsNoLongerItsOwn()
    {
        QTemporaryDir scratch;
        const QString target = scratch.filePath("target");
        QVERIFY(QDir().mkdir(target));
        const QString link = scratch.filePath("working");
        QVERIFY(QFile::link(target, link));
        Services services;
        services.userDefaultsPath = scratch.filePath("no-defaults.plist");
        const std::expected<QStringList, QString> written =
            QCoro::waitFor(exportInto(link, std::nullopt, services));
        QVERIFY(!written);
        QVERIFY2(written.error().contains("symbolic link"), qPrintable(written.error()));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A shot that cannot be written is left out and the run goes on.
    void failedShotIsSkipped()
    {
        QTemporaryDir folder;
        QVERIFY(QDir().mkpath(folder.filePath("green-dark.png")));
        Services services;
        services.userDefaultsPath = folder.filePath("no-defaults.plist");
        const QStringList written =
            QCoro::waitFor(exportInto(folder.path(), std::nullopt, services)).value_or(QStringList());

        QStringList expected = shotNames();
        expected.removeOne(QStringLiteral("green-dark.png"));
        QCOMPARE(written, expected);
        for (const QString &name : expected)
            QVERIFY2(!QImage(folder.filePath(name)).isNull(), qPrintable(name));
        QVERIFY(QFileInfo(folder.filePath("green-dark.png")).isDir());
    }

    // The compact shots are the popover folded into the one card: shorter than the full ones of
    // the same traffic, and drawn from the same data otherwise.
    void compactShotsAreTheFoldedPopover()
    {
        for (const QString scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QImage full = exportedShot(QStringLiteral("green-") + scheme);
            const QImage compact = exportedShot(QStringLiteral("green-") + scheme + QStringLiteral("-compact"));
            QVERIFY(!full.isNull() && !compact.isNull());
            QCOMPARE(compact.width(), full.width());
            QVERIFY2(compact.height() < full.height(),
                     qPrintable(QStringLiteral("%1 vs %2").arg(compact.height()).arg(full.height())));
        }
        QVERIFY(!exportedShot(QStringLiteral("medium-light-compact")).isNull());
    }

    // The export's popover shots draw their route lines exactly as the popover on screen does, with
    // the line, its colours and the incident mark in place (a view the export never shows has no
    // reveal to play: it draws the settled line). The live popover is rendered while its reveal is
    // still running, so the two agree only because a render shows the settled look.
    void popoverShotsDrawTheRouteLinesOfTheLivePopover_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<RouteResult>("result");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<bool>("compact");
        QTest::newRow("clear, light") << "green-light" << PreviewData::clearResult() << ColorScheme::light << false;
        QTest::newRow("heavy, dark") << "red-dark" << PreviewData::heavyResult() << ColorScheme::dark << false;
        QTest::newRow("moderate, compact, light")
            << "medium-light-compact" << PreviewData::moderateResult() << ColorScheme::light << true;
        QTest::newRow("clear, compact, dark")
            << "green-dark-compact" << PreviewData::clearResult() << ColorScheme::dark << true;
    }
    void popoverShotsDrawTheRouteLinesOfTheLivePopover()
    {
        QFETCH(QString, shot);
        QFETCH(RouteResult, result);
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, compact);
        const QImage exported = exportedShot(shot);
        QVERIFY(!exported.isNull());

        PreviewContext context(m_exportFolder.filePath("no-defaults.plist"));
        const std::unique_ptr<CommuteViewModel> viewModel = context.makeViewModel(result);
        const bool animations = Animation::enabled();
        Animation::setEnabled(true);
        const auto restore = qScopeGuard([animations] { Animation::setEnabled(animations); });
        QWidget window;
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        // The compact shots fold the routes into the one card.
        DevDesignOverrides overrides;
        overrides.setCollapseOverride(CollapseOverride::collapsed);
        environment->setDevDesignOverrides(compact ? &overrides : nullptr);
        ViewEnvironment::install(&window, environment);
        auto *popover = new PopoverView(*viewModel, Clock::system(), PopoverView::Options{}, &window);
        popover->flush();
        const QSize hint = popover->sizeHint();
        popover->resize(std::max(320, hint.width()), hint.height());
        window.resize(popover->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        popover->flush();
        // Every line starts its reveal over: the render below catches them all on their way.
        QList<StylizedRouteLineView *> lines;
        for (StylizedRouteLineView *line : popover->findChildren<StylizedRouteLineView *>()) {
            if (line->isVisible()) {
                line->resetReveal();
                QVERIFY(line->drawProgress() < 1);
                lines.append(line);
            }
        }
        QVERIFY(!lines.isEmpty());
        const QImage live = renderWidget(popover, kScale);
        QCOMPARE(live.size(), exported.size());

        for (StylizedRouteLineView *line : std::as_const(lines)) {
            const QRect area(line->mapTo(popover, QPoint(0, 0)) * kScale, line->size() * kScale);
            int worst = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    worst = std::max(worst, colourDistance(live.pixel(x, y), exported.pixel(x, y)));
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("the line at %1,%2 differs by %3")
                                                .arg(area.x())
                                                .arg(area.y())
                                                .arg(worst)));

            // The line is there: three quarters along it, its ink stands out from the ground above it.
            const int bleed = StylizedRouteLineView::kBleed * int(kScale);
            const QPoint onLine(area.left() + bleed + (area.width() - 2 * bleed) * 3 / 4, area.center().y());
            const QPoint above(onLine.x(), area.top() + 1);
            QVERIFY2(colourDistance(exported.pixel(onLine), exported.pixel(above)) > 40,
                     qPrintable(QStringLiteral("no line at %1,%2").arg(onLine.x()).arg(onLine.y())));
        }
    }

    // The traffic-map window's shot fits the route beside or below the summary card as the live
    // window does: the whole line, both pins and every incident marker are on the map and clear of
    // the card, and the shot shows each pin where the map put it.
    void mapWindowShotKeepsTheRouteClearOfTheCard_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void mapWindowShotKeepsTheRouteClearOfTheCard()
    {
        QFETCH(ColorScheme, scheme);
        const QImage exported =
            exportedShot(QStringLiteral("map-window-") + (scheme == ColorScheme::dark ? "dark" : "light"));
        QVERIFY(!exported.isNull());

        const RouteResult result = PreviewData::heavyResult();
        const MapWindowFraming framing =
            mapWindowFraming(m_exportFolder.filePath("no-defaults.plist"), scheme);
        const QRectF card = framing.card;
        QVERIFY2(card.width() > 200 && card.height() > 100,
                 qPrintable(QStringLiteral("card %1 x %2").arg(card.width()).arg(card.height())));
        QVERIFY(framing.panels.contains(card));

        // The export draws the preview line.
        const QList<Coordinate> line = PreviewData::previewLine();
        QCOMPARE(result.routes.first().polylineCoordinates, line);
        const std::unique_ptr<MapCanvas> &map = framing.map;
        QVERIFY(map);
        const QRectF whole(0, 0, 600, 450);
        const MapViewport viewport = map->viewport();
        for (const Coordinate &point : line) {
            const QPointF at = viewport.toView(point);
            QVERIFY(whole.contains(at));
            QVERIFY2(!card.contains(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        }
        // Two pins and the two incidents, none giving way to another.
        QCOMPARE(map->annotations().size(), 2 + result.incidents.size());
        QCOMPARE(map->visibleAnnotations().size(), map->annotations().size());
        for (int i = 0; i < map->annotations().size(); ++i) {
            const QRectF marker = map->annotationRect(i);
            QVERIFY2(whole.contains(marker) && !marker.intersects(card),
                     qPrintable(QStringLiteral("marker %1 at %2,%3").arg(i).arg(marker.x()).arg(marker.y())));
        }

        // The shot shows the pins there: green at the start, red at the end.
        for (const auto &[end, fill] :
             {std::pair(line.first(), Palette::green()), std::pair(line.last(), Palette::red())}) {
            const QPoint pixel = (viewport.toView(end) * kScale).toPoint();
            const QRgb shown = exported.pixel(pixel);
            QVERIFY2(
                colourDistance(shown, fill.resolved(scheme).rgba()) <= 24,
                qPrintable(
                    QStringLiteral("%1 at %2,%3").arg(QColor(shown).name()).arg(pixel.x()).arg(pixel.y())));
        }
    }

    // The working folder swapped for a link while the run goes on (here: when the base map's tiles are
    // asked, after the first shots): every later shot still goes into the folder the run opened,
    // and nothing lands in, or truncates a file of, the link's target.
    void folderSwappedForALinkReceivesNothing()
    {
        QTemporaryDir scratch;
        const QString working = scratch.filePath("working");
        const QString moved = scratch.filePath("moved");
        const QString target = scratch.filePath("target");
        QVERIFY(QDir().mkdir(working));
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(QDir(target).filePath("map-window-light.png"), "the user's own file"));
        // The run waits for the tiles of a fetched base map: the folder is swapped then.
        test::LocalHttpServer server;
        QVERIFY(server.start());
        bool swapped = false;
        server.setFallback([&](const test::LocalHttpServer::Request &) {
            if (!swapped)
                swapped = QDir().rename(working, moved) && QFile::link(target, working);
            return test::LocalHttpServer::Response::text("no tiles", 404);
        });
        HttpClient http;
        test::FakeClock clock;
        TileCache cache(http, scratch.filePath("tiles"), clock);
        TileServers servers;
        servers.openStreetMap = server.url(QStringLiteral("/osm"));
        Services services;
        services.tiles = TileSource::openStreetMap(servers);
        services.tileCache = &cache;
        services.userDefaultsPath = scratch.filePath("no-defaults.plist");
        const QStringList written =
            QCoro::waitFor(exportInto(working, std::nullopt, services)).value_or(QStringList());
        QVERIFY(swapped);
        QCOMPARE(written, shotNames());
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{"map-window-light.png"});
        QCOMPARE(readFile(QDir(target).filePath("map-window-light.png")), QByteArray("the user's own file"));
        QCOMPARE(sorted(QDir(moved).entryList(QDir::Files)), sorted(written));
    }

    // The program itself, as a user starts it, twice. First with every server it knows set to an
    // unwell local one, the proxies at a closed port, and every connection it attempts recorded:
    // every file of the set at its size in the per-user working folder, with the widget images (what
    // only bears a picture's name is skipped) and the store frames, every map over the sample street
    // map, and not one connection attempt off this machine (none to the local server either). Then with the
    // default (public) servers into a folder named on the command line: the same pictures, byte for byte. The
    // user's settings and the widget's snapshot stay as they were, no commute is polled, and the program ends
    // with 0 both times.
    void fullRunOfTheProgram()
    {
        QTemporaryDir scratch;
        const QDir dir(scratch.path());
        for (const char *sub : {"config", "data", "cache", "tmp", "widgets"})
            QVERIFY(dir.mkpath(sub));
        test::LocalHttpServer server;
        QVERIFY(server.start());
        server.setFallback([](const test::LocalHttpServer::Request &) {
            return test::LocalHttpServer::Response::text("unavailable", 503);
        });

        // The user's own settings and snapshot.
        const QString defaultsPath = dir.filePath("config/app.tolvane.Tolvane/defaults.plist");
        QVERIFY(dir.mkpath("config/app.tolvane.Tolvane"));
        {
            UserDefaults defaults(defaultsPath);
            defaults.set(QString::fromLatin1(kDirectionsServerUrlKey), server.url().toString());
            defaults.set(QString::fromLatin1(kGeocoderServerUrlKey), server.url().toString());
            defaults.set(QString::fromLatin1(kMapTileUrlTemplateKey),
                         server.url(QStringLiteral("/tiles/")).toString() +
                             QStringLiteral("{z}/{x}/{y}.png"));
            defaults.set(QStringLiteral("appTheme"), QStringLiteral("dark"));
            defaults.set(QStringLiteral("moodRedRatio"), 1.9);
        }
        QVERIFY(dir.mkpath("data/app.tolvane.Tolvane"));
        QVERIFY(writeFile(dir.filePath("data/app.tolvane.Tolvane/current.json"),
                          R"({"schema":1,"user":"mine"})"));
        const QMap<QString, QByteArray> configBefore = tree(dir.filePath("config"));
        const QMap<QString, QByteArray> dataBefore = tree(dir.filePath("data"));

        QImage widgetShot(QSize(400, 300), QImage::Format_ARGB32);
        widgetShot.fill(Qt::darkCyan);
        QVERIFY(widgetShot.save(dir.filePath("widgets/live-small-light.png")));
        QVERIFY(writeFile(dir.filePath("widgets/notes.txt"), "not an image"));
        // Picture names on what is no picture file: a pipe nobody writes, links to endless devices,
        // a file past the size cap (sparse: it takes no room).
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("widgets/a.png")).constData(), 0600), 0);
        QVERIFY(QFile::link("/dev/zero", dir.filePath("widgets/zero.png")));
        QVERIFY(QFile::link("/dev/urandom", dir.filePath("widgets/random.webp")));
        {
            QFile huge(dir.filePath("widgets/huge.png"));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(qint64(2) << 30));
        }

        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace records the connections (scripts/setup installs it)");
        const QString closedProxy = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLocalPort());
        const QString connections = dir.filePath("connections.txt");
        const auto run = [&](const QString &configHome, const QStringList &arguments, bool refuseNetwork) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("XDG_CONFIG_HOME", configHome);
            environment.insert("XDG_DATA_HOME", dir.filePath("data"));
            environment.insert("XDG_CACHE_HOME", dir.filePath("cache"));
            environment.insert("TMPDIR", dir.filePath("tmp"));
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            environment.remove(AppGroupContainer::kOverrideVariable);
            if (refuseNetwork) {
                for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"})
                    environment.insert(name, closedProxy);
            }
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setWorkingDirectory(scratch.path());
            QEventLoop loop;
            connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
            // Generous: on a loaded machine the program's run alone takes over a minute.
            QTimer::singleShot(240'000, &loop, &QEventLoop::quit);
            if (refuseNetwork)
                program.start(strace, QStringList{"-f", "-qq", "-e", "trace=connect,sendto,sendmsg", "-o",
                                                  connections, QStringLiteral(TOLVANE_PROGRAM)} +
                                          arguments);
            else
                program.start(QStringLiteral(TOLVANE_PROGRAM), arguments);
            loop.exec();
            const QByteArray log = program.readAllStandardError();
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
            return std::pair(program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, log);
        };

        const auto [status, log] = run(dir.filePath("config"), {"--widget-shots", dir.filePath("widgets"),
                                                                "--export-screenshots"}, true);
        QVERIFY2(status == 0, log.constData());

        const QString folder = ExportFolder::workingFolderPath(dir.filePath("tmp"));
        QVERIFY2(log.contains(("path=" + folder).toUtf8()), log.constData());
        QCOMPARE(modeOf(folder), 0700);

        QStringList expected = shotNames();
        expected << "live-small-light.png"
                 << "appstore-01-menubar.png"
                 << "appstore-02-widgets.png"
                 << "appstore-03-notch.png"
                 << "appstore-04-window.png";
        QCOMPARE(sorted(QDir(folder).entryList(QDir::Files)), sorted(expected));

        QMap<QString, QSize> sizes;
        for (const QString &name : std::as_const(expected)) {
            const QImage image(QDir(folder).filePath(name));
            QVERIFY2(!image.isNull(), qPrintable(name));
            sizes.insert(name, image.size());
            qInfo().noquote() << name << image.width() << "x" << image.height();
        }
        const QSize popover = sizes["green-light.png"];
        QCOMPARE(popover.width(), 1280);
        for (const ScreenshotSpec &spec : specs()) {
            const QSize size = sizes[spec.name + ".png"];
            QCOMPARE(size.width(), popover.width());
            QVERIFY(size.height() > 0 && size.height() % 4 == 0);
        }
        QVERIFY(sizes["red-light-map.png"].height() > sizes["red-light.png"].height());
        for (const char *strip :
             {"menubar-clear-light.png", "menubar-moderate-dark.png", "menubar-heavy-dark.png"}) {
            const QSize size = sizes[strip];
            QVERIFY(size.width() % 4 == 0 && size.height() % 4 == 0 && size.height() < 160);
        }
        QCOMPARE(sizes["menubar-heavy-light.png"].height(), sizes["menubar-clear-light.png"].height());
        QVERIFY(sizes["menubar-heavy-light.png"].width() > sizes["menubar-clear-light.png"].width());
        QCOMPARE(sizes["map-window-light.png"], QSize(2400, 1800));
        QCOMPARE(sizes["map-window-dark.png"], QSize(2400, 1800));
        QCOMPARE(sizes["notch-glance.png"], QSize(1408, 128));
        // The card is 384 points wide unless its row needs more.
        QVERIFY(sizes["notch-peek.png"].width() >= 1536);
        QCOMPARE(sizes["notch-peek.png"].height(), 312);
        QCOMPARE(sizes["notch-expanded.png"].width(), sizes["notch-peek.png"].width());
        QCOMPARE(sizes["live-small-light.png"], QSize(400, 300));
        for (const char *frame : {"appstore-01-menubar.png", "appstore-02-widgets.png",
                                  "appstore-03-notch.png", "appstore-04-window.png"})
            QCOMPARE(sizes[frame], QSize(2880, 1800));
        // The first frame's poster was missing: the export made one from its shots.
        QVERIFY2(log.contains("store frame poster made from the shots"), log.constData());
        for (const char *skipped : {"a.png reason=not a regular file", "zero.png reason=a symbolic link",
                                    "random.webp reason=a symbolic link", "huge.png reason=larger than"})
            QVERIFY2(log.contains(QByteArray("widget image skipped name=") + skipped), log.constData());

        // Every map picture draws its route over the sample street map: around the route the map
        // holds its land, streets and their casings, blocks and parks, not one plain ground.
        QList<std::pair<QString, QRectF>> routeAreas; // in the picture's pixels
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QString schemeName = scheme == ColorScheme::dark ? "dark" : "light";
            const MapWindowFraming window = mapWindowFraming(dir.filePath("no-defaults.plist"), scheme);
            QVERIFY(window.map);
            const QRectF windowArea = aroundTheRoute(*window.map, 24);
            routeAreas.append({"map-window-" + schemeName + ".png",
                               QRectF(windowArea.topLeft() * kScale, windowArea.size() * kScale)});
            if (scheme == ColorScheme::dark) {
                // The store frame shows the dark window shot.
                const AppStoreFrames::Frame &frame = AppStoreFrames::frames().at(3);
                QCOMPARE(frame.layers.first().file, QStringLiteral("map-window-dark"));
                const QRectF layer = AppStoreFrames::layerRect(frame.layers.first(), QSizeF(2400, 1800));
                const double factor = layer.width() / 600;
                routeAreas.append(
                    {frame.name + ".png",
                     QRectF(layer.topLeft() + windowArea.topLeft() * factor, windowArea.size() * factor)});
            }
            const PopoverMapFraming popover = popoverMapFraming(dir.filePath("no-defaults.plist"), scheme);
            QVERIFY(popover.map);
            const QString shot = "red-" + schemeName + "-map.png";
            const QPointF mapOrigin =
                popover.areaFromBottom.topLeft() + QPointF(0, sizes[shot].height() / kScale);
            const QRectF popoverArea = aroundTheRoute(*popover.map, 24).translated(mapOrigin);
            routeAreas.append({shot, QRectF(popoverArea.topLeft() * kScale, popoverArea.size() * kScale)});
        }
        for (const auto &[name, area] : std::as_const(routeAreas)) {
            const QImage image = QImage(QDir(folder).filePath(name)).convertToFormat(QImage::Format_RGB32);
            const QRect pixels = area.toAlignedRect().intersected(image.rect());
            QVERIFY2(pixels.width() > 100 && pixels.height() > 100, qPrintable(name));
            const ColourSpread spread = colourSpread(image, pixels);
            const QString figures =
                QStringLiteral("%1 around the route (%2,%3 %4x%5): most common colour %6 %, "
                               "%7 colours of 3 % or more")
                    .arg(name)
                    .arg(pixels.x())
                    .arg(pixels.y())
                    .arg(pixels.width())
                    .arg(pixels.height())
                    .arg(spread.dominantShare * 100, 0, 'f', 1)
                    .arg(spread.commonColours);
            qInfo().noquote() << figures;
            QVERIFY2(spread.dominantShare < 0.6 && spread.commonColours >= 3, qPrintable(figures));
        }

        // Not one connection attempt off this machine, and none to the servers the settings name.
        QFile traced(connections);
        QVERIFY(traced.open(QIODevice::ReadOnly));
        const QString trace = QString::fromUtf8(traced.readAll());
        static const QRegularExpression inet(QStringLiteral("inet_(?:addr|pton)\\((?:AF_INET6, )?\"([^\"]+)\""));
        static const QRegularExpression port(QStringLiteral("sin6?_port=htons\\((\\d+)\\)"));
        int attempts = 0;
        for (const QString &line : trace.split(u'\n')) {
            if (!line.contains(QStringLiteral("AF_INET")))
                continue;
            ++attempts;
            const QString address = inet.match(line).captured(1);
            QVERIFY2(address == QStringLiteral("127.0.0.1") || address == QStringLiteral("::1"), qPrintable(line));
            QVERIFY2(port.match(line).captured(1).toInt() != server.port(), qPrintable(line));
        }
        qInfo() << "connection attempts to this machine:" << attempts;
        QCOMPARE(server.requestCount(), 0);
        QVERIFY2(log.contains("total_polls=0"), log.constData());
        QCOMPARE(tree(dir.filePath("config")), configBefore);
        QCOMPARE(tree(dir.filePath("data")), dataBefore);

        // Again with the default servers, into a folder named on the command line (made for it):
        // the same pictures.
        QVERIFY(dir.mkpath("default-config"));
        const QString named = dir.filePath("named/pictures");
        const auto [againStatus, againLog] =
            run(dir.filePath("default-config"),
                {"--export-screenshots=" + named, "--widget-shots=" + dir.filePath("widgets")}, false);
        QVERIFY2(againStatus == 0, againLog.constData());
        QCOMPARE(sorted(QDir(named).entryList(QDir::Files)), sorted(expected));
        for (const QString &name : std::as_const(expected))
            QVERIFY2(readFile(QDir(named).filePath(name)) == readFile(QDir(folder).filePath(name)), qPrintable(name));
    }
};

QTEST_MAIN(TestScreenshotExporter)
#include "tst_screenshotexporter.moc"
