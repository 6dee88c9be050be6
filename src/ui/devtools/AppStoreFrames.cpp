#include "ui/devtools/AppStoreFrames.h"

#include "logging/DiagnosticsService.h"
#include "platform/storage/PrivateFiles.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvane::AppStoreFrames {

namespace {

const QRectF kCanvas(0, 0, kCanvasWidth, kCanvasHeight);
// Default plates leave out their top 4.5 % (a menu bar baked into the picture).
constexpr double kPlateCrop = 0.045;

const QString kPosterMadeLine = QStringLiteral("store frame poster made from the shots");
const QString kFrameSkippedLine = QStringLiteral("store frame skipped: its poster and shots are missing");

// The poster made when a frame's own is missing.
namespace poster {
const QString popoverFile = QStringLiteral("red-dark");
const QString stripFile = QStringLiteral("menubar-heavy-dark.png");
constexpr double barHeight = 81;
constexpr double stripShare = 0.8;
constexpr double centerX = 0.72;
constexpr double gap = 36;
constexpr double popoverWidthFraction = 0.3;
constexpr double cornerFraction = 0.03;
} // namespace poster

namespace colors = Palette::StoreFrames;

QColor scrimColor(double alpha)
{
    return colors::scrim(alpha);
}

// AppKit-style rectangles (origin bottom-left, y up) turned into canvas rectangles.
QRectF fromBottomLeft(double x, double y, double width, double height)
{
    return QRectF(x, kCanvasHeight - y - height, width, height);
}

QImage loadImage(const QString &folder, const QString &file)
{
    QImageReader reader(QDir(folder).filePath(file));
    reader.setAutoTransform(true);
    return reader.read();
}

// A blurred copy of `shape` (drawn by `paintShape` into a layer the size of `bounds`) in `color`,
// moved by `offset`, under whatever is drawn next.
template <typename PaintShape>
void drawSoftShadow(QPainter &painter, const QRectF &bounds, const QColor &color, double radius,
                    QPointF offset, PaintShape paintShape)
{
    const double margin = std::ceil(radius * 2);
    const QRect area = bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        maskPainter.translate(-area.topLeft());
        paintShape(maskPainter);
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.resetTransform();
        maskPainter.fillRect(mask.rect(), color);
    }
    painter.drawImage(QPointF(area.topLeft()) + offset, Painting::blurred(mask, radius));
}

void drawBackdrop(QPainter &painter, const Frame &frame, const QString &folder)
{
    const bool ownBackdrop = frame.backdropFile.has_value();
    const QString file = frame.backdropFile.value_or(frame.dark ? QStringLiteral("desktop-dark.jpg")
                                                                : QStringLiteral("desktop-light.jpg"));
    const QImage image = loadImage(folder, file);
    if (image.isNull()) {
        painter.fillRect(kCanvas, colors::flatFill(frame.dark));
        return;
    }
    const BackdropPlacement placement = backdropPlacement(QSizeF(image.size()), !ownBackdrop);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placement.target, image, placement.source);
    painter.restore();
}

void drawMenuBar(QPainter &painter, const Frame &frame, const QString &folder)
{
    painter.fillRect(fromBottomLeft(0, 1719, kCanvasWidth, 81), colors::menuBar());
    painter.fillRect(fromBottomLeft(0, 1719, kCanvasWidth, 2.16), Palette::black(0.1));
    if (!frame.menuBarState)
        return;
    const QImage label =
        loadImage(folder, QStringLiteral("menubar-") + *frame.menuBarState + QStringLiteral("-light.png"));
    if (label.isNull())
        return;
    constexpr double height = 44.55;
    const double width = double(label.width()) / std::max(label.height(), 1) * height;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        fromBottomLeft(frame.menuBarLabelCenterX * kCanvasWidth - width / 2, 1737.225, width, height), label);
}

void drawHeroScrim(QPainter &painter)
{
    painter.fillRect(fromBottomLeft(0, 0, 590.4, 1800), scrimColor(1));
    QLinearGradient gradient(QPointF(-28.8, kCanvasHeight - 936), QPointF(2880, kCanvasHeight - 864));
    gradient.setSpread(QGradient::PadSpread);
    for (const auto &[location, alpha] :
         {std::pair{0.0, 1.0}, {0.2, 1.0}, {0.32, 0.88}, {0.45, 0.62}, {0.57, 0.2}, {0.66, 0.0}, {1.0, 0.0}})
        gradient.setColorAt(location, scrimColor(alpha));
    painter.fillRect(kCanvas, gradient);
}

// `start` and `end` in AppKit coordinates.
void drawVerticalScrim(QPainter &painter, QPointF start, QPointF end, double startAlpha)
{
    QLinearGradient gradient(QPointF(start.x(), kCanvasHeight - start.y()),
                             QPointF(end.x(), kCanvasHeight - end.y()));
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, scrimColor(startAlpha));
    gradient.setColorAt(0.52, scrimColor(startAlpha * 0.42));
    gradient.setColorAt(1, scrimColor(0));
    painter.fillRect(kCanvas, gradient);
}

bool drawLayer(QPainter &painter, const Layer &layer, const QString &folder)
{
    const QImage image = loadImage(folder, layer.file + QStringLiteral(".png"));
    if (image.isNull())
        return false;
    const QRectF rect = layerRect(layer, QSizeF(image.size()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor shadowColor = Palette::black(0.34);
    constexpr double shadowRadius = 39.6;
    const QPointF shadowOffset(0, 14.4);
    if (layer.cornerFraction > 0) {
        const double radius = cornerRadius(layer, rect.width());
        QPainterPath outline;
        if (layer.pinTop)
            outline = bottomRoundedPath(rect, radius);
        else
            outline.addRoundedRect(rect, radius, radius);
        if (layer.shadow) {
            drawSoftShadow(painter, rect, shadowColor, shadowRadius, shadowOffset,
                           [&](QPainter &mask) { mask.fillPath(outline, Palette::black()); });
        }
        painter.setClipPath(outline);
        painter.drawImage(rect, image);
    } else {
        if (layer.shadow) {
            drawSoftShadow(painter, rect, shadowColor, shadowRadius, shadowOffset,
                           [&](QPainter &mask) { mask.drawImage(rect, image); });
        }
        painter.drawImage(rect, image);
    }
    painter.restore();
    return true;
}

// The hero poster made from the export's own shots, for a frame whose prepared poster is missing:
// a dark desktop with the panel's strip along its top and the heavy-traffic popover hanging from
// it on the right, clear of the copy on the left. False when those shots are missing too.
bool drawPoster(QPainter &painter, const QString &folder)
{
    const QImage popover = loadImage(folder, poster::popoverFile + QStringLiteral(".png"));
    const QImage strip = loadImage(folder, poster::stripFile);
    if (popover.isNull() || strip.isNull())
        return false;
    QLinearGradient ground(QPointF(0, 0), QPointF(0, kCanvasHeight));
    ground.setColorAt(0, colors::flatFill(true));
    ground.setColorAt(1, colors::scrim(1));
    painter.fillRect(kCanvas, ground);

    const QRectF bar(0, 0, kCanvasWidth, poster::barHeight);
    painter.fillRect(bar, PanelPalette::background().resolved(ColorScheme::dark));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double stripHeight = poster::barHeight * poster::stripShare;
    const double stripWidth = double(strip.width()) / std::max(strip.height(), 1) * stripHeight;
    painter.drawImage(QRectF(poster::centerX * kCanvasWidth - stripWidth / 2, (poster::barHeight - stripHeight) / 2,
                             stripWidth, stripHeight),
                      strip);
    painter.restore();

    // As wide as it may be while it still fits under the bar.
    const double top = poster::barHeight + poster::gap;
    const double ratio = double(popover.height()) / std::max(popover.width(), 1);
    const double width =
        std::min(poster::popoverWidthFraction * kCanvasWidth, (kCanvasHeight - top - poster::gap) / ratio);
    Layer layer;
    layer.file = poster::popoverFile;
    layer.widthFraction = width / kCanvasWidth;
    layer.center = QPointF(poster::centerX, (top + width * ratio / 2) / kCanvasHeight);
    layer.shadow = true;
    layer.cornerFraction = poster::cornerFraction;
    return drawLayer(painter, layer, folder);
}

struct TextStyle {
    QFont font;
    QColor color;
    double lineHeightMultiple = 1;
    QColor shadowColor;
    double shadowRadius = 0;
};

// Lays `text` out in `box` (top-aligned, wrapping at words, hard line breaks kept) and draws its
// shadow, then the text. `highlight` (start, length) is drawn in `highlightColor`.
void drawText(QPainter &painter, const QString &text, const QRectF &box, Qt::Alignment alignment,
              const TextStyle &style, std::pair<qsizetype, qsizetype> highlight = {-1, 0},
              const QColor &highlightColor = {})
{
    struct PlacedLayout {
        std::unique_ptr<QTextLayout> layout;
    };
    std::vector<PlacedLayout> paragraphs;
    const QFontMetricsF metrics(style.font);
    const double lineHeight = metrics.height() * style.lineHeightMultiple;
    double y = box.top();
    qsizetype offset = 0;
    for (const QString &paragraph : text.split(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(paragraph, style.font);
        QTextOption option(alignment);
        option.setWrapMode(QTextOption::WordWrap);
        layout->setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        QTextLayout::FormatRange base;
        base.start = 0;
        base.length = paragraph.size();
        base.format.setForeground(style.color);
        formats.append(base);
        if (highlight.first >= offset && highlight.first < offset + paragraph.size()) {
            QTextLayout::FormatRange accent;
            accent.start = highlight.first - offset;
            accent.length = std::min(highlight.second, paragraph.size() - accent.start);
            accent.format.setForeground(highlightColor);
            formats.append(accent);
        }
        layout->setFormats(formats);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(box.width());
            line.setPosition(QPointF(0, y - box.top()));
            y += lineHeight;
        }
        layout->endLayout();
        paragraphs.push_back({std::move(layout)});
        offset += paragraph.size() + 1;
    }
    const auto paintAll = [&](QPainter &target) {
        for (const PlacedLayout &placed : paragraphs)
            placed.layout->draw(&target, box.topLeft());
    };
    drawSoftShadow(painter, QRectF(box.left(), box.top(), box.width(), y - box.top()), style.shadowColor,
                   style.shadowRadius, QPointF(0, 2), paintAll);
    paintAll(painter);
}

void drawMarketingCopy(QPainter &painter, const Frame &frame)
{
    const CopyBoxes boxes = copyBoxes(frame);
    TextStyle headline;
    headline.font = Typeface::tracked(Typeface::font(boxes.headlineSize, QFont::Bold), -3.168);
    headline.color = colors::headline();
    headline.lineHeightMultiple = 0.92;
    headline.shadowColor = Palette::black(0.28);
    headline.shadowRadius = 18;
    const qsizetype at = frame.highlight.isEmpty() ? -1 : frame.headline.indexOf(frame.highlight);
    drawText(painter, frame.headline, boxes.headline, boxes.alignment, headline, {at, frame.highlight.size()},
             frame.accent);

    TextStyle subtitle;
    subtitle.font = Typeface::font(46.8, QFont::Medium);
    subtitle.color = colors::subtitle();
    subtitle.lineHeightMultiple = 1.05;
    subtitle.shadowColor = Palette::black(0.24);
    subtitle.shadowRadius = 12;
    drawText(painter, frame.subtitle, boxes.subtitle, boxes.alignment, subtitle);
}

Layer layer(const char *file, double widthFraction, double x, double y, bool pinTop = false,
            double cornerFraction = 0)
{
    return Layer{QString::fromLatin1(file), widthFraction, QPointF(x, y), true, pinTop, cornerFraction};
}

} // namespace

const QList<Frame> &frames()
{
    static const QList<Frame> table = [] {
        const QColor green = colors::greenAccent();
        const QColor amber = colors::amberAccent();
        QList<Frame> list;
        Frame menubar;
        menubar.name = QStringLiteral("appstore-01-menubar");
        menubar.headline = QStringLiteral("Know before\nyou\u2019re in it.");
        menubar.subtitle =
            QStringLiteral("Tolvane watches your commute from the panel and tells you when the road "
                           "turns on you. No app to launch, no tabs to juggle.");
        menubar.highlight = QStringLiteral("before");
        menubar.accent = green;
        menubar.backdropFile = QStringLiteral("hero-poster-dark.webp");
        list.append(menubar);

        Frame widgets;
        widgets.name = QStringLiteral("appstore-02-widgets");
        widgets.headline = QStringLiteral("Or keep it on\nyour desktop.");
        widgets.subtitle =
            QStringLiteral("Watch the shape of your drive, not just this minute\u2019s number. Between "
                           "commutes, see what\u2019s next.");
        widgets.highlight = QStringLiteral("desktop");
        widgets.accent = amber;
        widgets.layers = {layer("live-large-light", 0.25, 0.575, 0.46),
                          layer("live-medium-light", 0.25, 0.84, 0.359),
                          layer("live-small-light", 0.1175, 0.774, 0.562),
                          layer("offwindow-small-light", 0.1175, 0.906, 0.562)};
        list.append(widgets);

        Frame notch;
        notch.name = QStringLiteral("appstore-03-notch");
        notch.headline = QStringLiteral("Or live at the\ntop of the screen.");
        notch.subtitle =
            QStringLiteral("Glance for drive time.\nHover for details.\nClick for routes and map.");
        notch.highlight = QStringLiteral("top of the screen");
        notch.accent = green;
        notch.copyLayout = CopyLayout::belowFeature;
        notch.layers = {layer("notch-expanded", 0.27, 0.5, 0, true, 0.03)};
        list.append(notch);

        Frame window;
        window.name = QStringLiteral("appstore-04-window");
        window.dark = true;
        window.headline = QStringLiteral("See the full picture, live.");
        window.subtitle =
            QStringLiteral("See where traffic backs up, what happened ahead, when you\u2019ll arrive, "
                           "and whether another route is faster.");
        window.highlight = QStringLiteral("full picture");
        window.accent = amber;
        window.copyLayout = CopyLayout::aboveFeature;
        window.layers = {layer("map-window-dark", 0.6, 0.5, 0.63, false, 0.014)};
        list.append(window);
        return list;
    }();
    return table;
}

QRectF layerRect(const Layer &layer, const QSizeF &imageSize)
{
    const double width = layer.widthFraction * kCanvasWidth;
    const double height = width * imageSize.height() / std::max(imageSize.width(), 1.0);
    const double x = layer.center.x() * kCanvasWidth - width / 2;
    const double top = layer.pinTop ? 0 : layer.center.y() * kCanvasHeight - height / 2;
    return QRectF(x, top, width, height);
}

BackdropPlacement backdropPlacement(const QSizeF &imageSize, bool isDefaultPlate)
{
    QRectF source(QPointF(0, 0), imageSize);
    if (isDefaultPlate)
        source.setTop(imageSize.height() * kPlateCrop);
    const double scale = std::max(kCanvasWidth / source.width(), kCanvasHeight / source.height());
    const QSizeF drawn = source.size() * scale;
    return {source, QRectF(QPointF((kCanvasWidth - drawn.width()) / 2, 0), drawn)};
}

QPainterPath bottomRoundedPath(const QRectF &rect, double radius)
{
    const double r = std::min(std::min(rect.height(), rect.width()) / 2, radius);
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - r);
    path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left() + r, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
    path.closeSubpath();
    return path;
}

CopyBoxes copyBoxes(const Frame &frame)
{
    switch (frame.copyLayout) {
    case CopyLayout::heroLeft:
        if (frame.name == QLatin1String("appstore-02-widgets"))
            return {fromBottomLeft(187.2, 747, 1036.8, 612), fromBottomLeft(187.2, 882, 1008, 216), 109.8,
                    Qt::AlignLeft};
        return {fromBottomLeft(187.2, 792, 1123.2, 468), fromBottomLeft(187.2, 747, 1094.4, 216), 131.4,
                Qt::AlignLeft};
    case CopyLayout::aboveFeature:
        return {fromBottomLeft(288, 1557, 2304, 162), fromBottomLeft(460.8, 1467, 1958.4, 126), 93.6,
                Qt::AlignHCenter};
    case CopyLayout::belowFeature:
        return {fromBottomLeft(345.6, 306, 2188.8, 234), fromBottomLeft(864, 135, 1152, 180), 102.6,
                Qt::AlignHCenter};
    }
    return {};
}

std::optional<QImage> compose(const Frame &frame, const QString &folder)
{
    QImage canvas(int(kCanvasWidth), int(kCanvasHeight), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (frame.backdropFile && loadImage(folder, *frame.backdropFile).isNull()) {
        // The prepared poster is not there: the export's own shots make one, or the frame, which
        // would be half empty, is left out.
        const bool drewPoster = drawPoster(painter, folder);
        DiagnosticsService::shared().log(
            drewPoster ? kPosterMadeLine : kFrameSkippedLine, LogLevel::notice, LogCategory::ui,
            {{QStringLiteral("frame"), LoggableValue::publicValue(frame.name)},
             {QStringLiteral("missing"), LoggableValue::publicValue(*frame.backdropFile)}});
        if (!drewPoster)
            return std::nullopt;
    } else {
        drawBackdrop(painter, frame, folder);
    }
    if (frame.showsMenuBar)
        drawMenuBar(painter, frame, folder);
    switch (frame.copyLayout) {
    case CopyLayout::heroLeft:
        drawHeroScrim(painter);
        break;
    case CopyLayout::aboveFeature:
        drawVerticalScrim(painter, QPointF(1440, 1800), QPointF(1440, 1152), 0.5);
        break;
    case CopyLayout::belowFeature:
        drawVerticalScrim(painter, QPointF(1440, 0), QPointF(1440, 936), 0.58);
        break;
    }
    bool drewLayer = false;
    for (const Layer &layer : frame.layers)
        drewLayer = drawLayer(painter, layer, folder) || drewLayer;
    if (!frame.backdropFile && !drewLayer)
        return std::nullopt;
    drawMarketingCopy(painter, frame);
    painter.end();
    return canvas;
}

QStringList composeAll(const OpenFolder &folder)
{
    QStringList written;
    for (const Frame &frame : frames()) {
        const std::optional<QImage> image = compose(frame, folder.path());
        if (!image)
            continue;
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG") ||
            !folder.writeFile(frame.name + QStringLiteral(".png"), png))
            continue;
        written.append(frame.name);
    }
    return written;
}

QStringList composeAll(const QString &folder)
{
    const std::expected<OpenFolder, int> opened = OpenFolder::open(folder);
    return opened ? composeAll(*opened) : QStringList();
}

} // namespace tolvane::AppStoreFrames
