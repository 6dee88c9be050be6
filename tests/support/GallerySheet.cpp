/*
 * Collects captioned images, checks the widgets among them as they come in, and composes
 * everything into one picture. Adding a widget renders it, stores the image through the other
 * overload, then measures the contrast of its texts and, at large scales, whether they fit.
 * Problems are recorded as failures of the running test, so these methods belong inside a test
 * function. write() works only from the stored tiles and changes none of them.
 */
#include "support/GallerySheet.h"

#include "support/DrawnTextContrast.h"
#include "support/LargeTextCheck.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/kit/RenderWidget.h"

#include <QFile>
#include <QTest>

#include <QDir>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {
constexpr int kMargin = 24;
constexpr int kCaptionHeight = 22;
constexpr int kGap = 24;
} // namespace

// A column count below 1 becomes 1, since write() divides by it.
GallerySheet::GallerySheet(QString name, int columns)
    : m_name(std::move(name)), m_columns(std::max(1, columns))
{}

void GallerySheet::add(const QString &caption, const QImage &image)
{
    m_tiles.append({caption, image});
}

void GallerySheet::add(const QString &caption, QWidget *widget, double devicePixelRatio)
{
    // The tile is stored before the checks, so a widget that fails them still appears on the
    // sheet.
    add(caption, renderWidget(widget, devicePixelRatio));
    // Every text a sheet shows is measured as drawn, and a text under its ratio fails the test that
    // made the sheet; the ratios go to the contrast log when one is asked for
    // ($TOLVANE_CONTRAST_LOG, tab-separated).
    const QList<test::TextContrast> measured = test::measureDrawnTexts(widget, devicePixelRatio);
    // The log is opened for appending, so the lines of several widgets and sheets gather in one
    // file. A log that cannot be opened is passed over and does not affect the test.
    if (const QString log = qEnvironmentVariable("TOLVANE_CONTRAST_LOG"); !log.isEmpty()) {
        QFile file(log);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            for (const test::TextContrast &item : measured)
                file.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                               .arg(m_name, caption, item.text.text)
                               .arg(item.ratio, 0, 'f', 2)
                               .arg(item.required, 0, 'f', 1)
                               .toUtf8());
        }
    }
    const QStringList failures = test::contrastFailures(measured);
    if (!failures.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("texts under their contrast in \"%1\" of %2:\n  %3")
                                    .arg(caption, m_name, failures.join(QStringLiteral("\n  ")))),
                     __FILE__, __LINE__);
    checkLargeText(caption, widget);
}

void GallerySheet::checkLargeText(const QString &caption, QWidget *widget) const
{
    // A render at a larger desktop font, or a drawn surface at a larger font scale, must show every
    // text whole and keep every control inside its window.
    const ViewEnvironment *environment = ViewEnvironment::of(widget);
    // The larger of the two scales decides: a desktop scale of 1.0 with a surface at 1.5 gives
    // 1.5. A widget without an environment counts as 1.0 there.
    const double scale = std::max(Typeface::desktopTextScale(), environment ? environment->fontScale() : 1.0);
    const bool large = scale > 1.01;
    // With the log variable set, a normal-size render is measured too, but its faults are only
    // noted: the failure below still requires a large scale.
    if (!large && !qEnvironmentVariableIsSet("TOLVANE_LARGETEXT_LOG"))
        return;
    const QStringList faults = test::largeTextFaults(widget);
    if (const QString log = qEnvironmentVariable("TOLVANE_LARGETEXT_LOG"); !log.isEmpty() && !faults.isEmpty()) {
        QFile file(log);
        if (file.open(QIODevice::Append | QIODevice::Text))
            for (const QString &fault : faults)
                file.write(QStringLiteral("%1\t%2\t%3\t%4\n").arg(m_name, caption).arg(scale).arg(fault).toUtf8());
    }
    if (large && !faults.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("cut at large text in \"%1\" of %2:\n  %3")
                                    .arg(caption, m_name, faults.join(QStringLiteral("\n  ")))),
                     __FILE__, __LINE__);
}

QString GallerySheet::folder()
{
    const QString configured = qEnvironmentVariable("TOLVANE_GALLERY_DIR");
    if (!configured.isEmpty())
        return configured;
    // The test binaries live in build/tests; the sheets go beside them in build/gallery.
    return QDir(QStringLiteral(TOLVANE_TEST_BINARY_DIR)).absoluteFilePath(QStringLiteral("../gallery"));
}

QString GallerySheet::write() const
{
    // Tiles are shown at their layout size (pixels / device pixel ratio); the sheet itself is 2x.
    constexpr double ratio = 2.0;
    // Rounds up, so 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows. Without tiles there are 0 rows
    // and the sheet holds only its title.
    const int rows = int((m_tiles.size() + m_columns - 1) / m_columns);
    QList<int> columnWidths(m_columns, 0);
    QList<int> rowHeights(rows, 0);
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const QSizeF size = m_tiles[i].image.deviceIndependentSize();
        const int column = int(i % m_columns);
        const int row = int(i / m_columns);
        // Layout sizes can be fractional: an image 301 pixels wide at ratio 2 is 150.5 wide and
        // reserves 151.
        columnWidths[column] = std::max(columnWidths[column], int(std::ceil(size.width())));
        rowHeights[row] = std::max(rowHeights[row], int(std::ceil(size.height())) + kCaptionHeight);
    }
    int width = kMargin;
    // A column is at least 160 wide to leave room for captions over narrow images. The drawing
    // loop below steps by the same minimum, and the two must agree. Image widths of 300 and 100
    // give 24 + 324 + 184 = 532.
    for (int w : columnWidths)
        width += std::max(w, 160) + kGap;
    int height = kMargin + 30;
    for (int h : rowHeights)
        height += h + kGap;

    // The image is allocated in pixels, so a layout width of 532 becomes 1064. With the ratio set
    // before the painter is created, all drawing below uses layout units.
    QImage sheet(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(QColor(0x80, 0x86, 0x8c));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont title;
    title.setPixelSize(16);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(kMargin, kMargin + 8), m_name);
    QFont captionFont;
    captionFont.setPixelSize(12);
    painter.setFont(captionFont);

    // Starts below the title, at the same offset the height calculation began with.
    int y = kMargin + 30;
    for (int row = 0; row < rows; ++row) {
        int x = kMargin;
        for (int column = 0; column < m_columns; ++column) {
            const qsizetype index = qsizetype(row) * m_columns + column;
            // The last row may have fewer tiles than columns.
            if (index >= m_tiles.size())
                break;
            const Tile &tile = m_tiles[index];
            painter.drawText(QPointF(x, y + 14), tile.caption);
            painter.drawImage(QPointF(x, y + kCaptionHeight), tile.image);
            x += std::max(columnWidths[column], 160) + kGap;
        }
        y += rowHeights[row] + kGap;
    }
    painter.end();

    // The result of mkpath() is not looked at: without a usable folder the save below fails and
    // the method returns an empty path.
    QDir().mkpath(folder());
    const QString path = QDir(folder()).filePath(m_name + QStringLiteral(".png"));
    return sheet.save(path) ? path : QString();
}

} // namespace tolvane
