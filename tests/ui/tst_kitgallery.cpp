// Renders every piece of the kit into one review image in the build folder: every symbol in both
// colour schemes, the mood colours, the design tokens, the section header and the typeface.

#include "model/TrafficMood.h"
#include "support/GallerySheet.h"
#include "ui/kit/Design.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QDir>
#include <QPainter>
#include <QtTest>

using namespace tolvane;

namespace {

constexpr int kPanelWidth = 600;
constexpr int kMargin = 20;
constexpr int kColumns = 4;
// The width between the two margins is shared by the columns: (600 - 40) / 4 = 140.
constexpr int kCellWidth = (kPanelWidth - 2 * kMargin) / kColumns;
constexpr int kCellHeight = 34;

struct Weight {
    QFont::Weight weight;
    const char *name;
};

// The nine weights from lightest to heaviest, one sample line each. The constructor takes the
// panel's height from the length of this array, so an added weight gets its room by itself.
const Weight kWeights[] = {
    {QFont::Thin, "Thin"},      {QFont::ExtraLight, "ExtraLight"}, {QFont::Light, "Light"},
    {QFont::Normal, "Regular"}, {QFont::Medium, "Medium"},         {QFont::DemiBold, "SemiBold"},
    {QFont::Bold, "Bold"},      {QFont::ExtraBold, "ExtraBold"},   {QFont::Black, "Black"}};

// One colour scheme's half of the gallery, laid out top to bottom.
class SchemePanel : public QWidget {
public:
    // Places the headers and fixes the panel's size, reserving under each header the room its
    // paint method will use. The row heights here (kCellHeight, 36, 44 and 24) must agree with
    // those methods, or sections overlap or are cut off.
    SchemePanel(ColorScheme scheme, QWidget *parent) : QWidget(parent)
    {
        auto *environment = new ViewEnvironment(ViewEnvironment::of(parent));
        environment->setColorScheme(scheme);
        // Installed before the headers are created, so that they already find this panel's scheme
        // when they look for their environment.
        ViewEnvironment::install(this, environment);
        int y = kMargin;
        m_symbolsHeader = addHeader(QStringLiteral("Symbols"), y);
        y += 22 + rows() * kCellHeight + 16;
        m_moodsHeader = addHeader(QStringLiteral("Moods"), y);
        // Room for four moods of 36 each. The count is written out, so a further mood would run
        // into the tokens below unless this grows too.
        y += 22 + 4 * 36 + 16;
        m_tokensHeader = addHeader(QStringLiteral("Design tokens"), y);
        // Seven tokens at four to a row need two rows of 44.
        y += 22 + 2 * 44 + 16;
        m_typeHeader = addHeader(QStringLiteral("Typeface"), y);
        // The nine sample lines take 9 × 24 = 216, and the 90 below them holds the large digits.
        y += 22 + int(std::size(kWeights)) * 24 + 90;
        resize(kPanelWidth, y);
    }

protected:
    // Paints the background first, then the sections over it. Each section starts 8 below its
    // header's actual bottom edge, so it follows the header if that is moved.
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The surface is inset by 4 on each side, which leaves some room for the shadow within the
        // widget's own area.
        const QPainterPath surface =
            Painting::continuousRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 18);
        Painting::drawShadow(painter, surface, Palette::black(0.35), 8, QPointF(0, 2));
        Painting::fillVerticalGradient(painter, surface, Palette::backgroundTop().resolved(scheme),
                                       Palette::backgroundBottom().resolved(scheme));
        Painting::strokeInsideRoundedRect(painter, QRectF(rect()).adjusted(4, 4, -4, -4), 18,
                                          Palette::separator().resolved(scheme), 1);
        paintSymbols(painter, scheme, m_symbolsHeader->geometry().bottom() + 8);
        paintMoods(painter, scheme, m_moodsHeader->geometry().bottom() + 8);
        paintTokens(painter, scheme, m_tokensHeader->geometry().bottom() + 8);
        paintType(painter, scheme, m_typeHeader->geometry().bottom() + 8);
    }

private:
    // Rounds up, so a last row that is only partly filled still counts: 9 names give (9 + 3) / 4 =
    // 3 rows.
    static int rows() { return int((SymbolCatalogue::names().size() + kColumns - 1) / kColumns); }

    SectionHeader *addHeader(const QString &title, int y)
    {
        auto *header = new SectionHeader(title, this);
        header->move(kMargin, y);
        // No layout manages the panel, so the header must be given its size here. The paint code
        // later relies on its bottom edge.
        header->resize(header->sizeHint());
        return header;
    }

    void paintSymbols(QPainter &painter, ColorScheme scheme, int top)
    {
        const QStringList names = SymbolCatalogue::names();
        painter.setFont(Typeface::font(9, QFont::Medium));
        for (int i = 0; i < names.size(); ++i) {
            const int x = kMargin + (i % kColumns) * kCellWidth;
            const int y = top + (i / kColumns) * kCellHeight;
            // Tints every fifth symbol with the accent and draws every second one bolder. As 5 and
            // 2 share no factor, both tints appear in both weights: symbol 0 is accented and
            // normal, symbol 5 accented and bolder.
            const QColor tint =
                i % 5 == 0 ? Palette::accent().resolved(scheme) : Palette::primaryLabel().resolved(scheme);
            SymbolCatalogue::paint(painter, QRectF(x, y, 26, 26), names[i], tint,
                                   i % 2 ? QFont::DemiBold : QFont::Normal);
            painter.setPen(Palette::secondaryLabel().resolved(scheme));
            // Symbol names may have no spaces to break at, so a name wider than the 140 - 32 = 108
            // left beside its symbol is wrapped at any character.
            painter.drawText(QRectF(x + 30, y, kCellWidth - 32, 26), Qt::AlignVCenter | Qt::TextWrapAnywhere,
                             names[i]);
        }
    }

    void paintMoods(QPainter &painter, ColorScheme scheme, int top)
    {
        const QFont badgeFont = Typeface::font(12, QFont::Medium);
        for (const TrafficMood mood : allCases<TrafficMood>()) {
            // The enumerator's value is its row, so the values must run from 0 without gaps to fit
            // the four rows reserved for them.
            const int index = int(mood);
            const QColor accent = Palette::moodAccent(mood);
            const QRectF badge(kMargin, top + index * 36, 250, 26);
            const QPainterPath capsule = Painting::capsule(badge);
            painter.fillPath(capsule, AdaptiveColor::withAlpha(accent, 0.08));
            Painting::strokeInsideCapsule(painter, badge, AdaptiveColor::withAlpha(accent, 0.15), 1);
            QPainterPath dot;
            // The dot covers 14 to 24 from the badge's left edge and the text starts at 32, which
            // leaves a gap of 8. The glow is drawn first so that the solid dot lies on top of it.
            dot.addEllipse(QRectF(badge.left() + 14, badge.center().y() - 5, 10, 10));
            Painting::drawGlow(painter, dot, AdaptiveColor::withAlpha(accent, 0.5), 5);
            painter.fillPath(dot, accent);
            painter.setFont(badgeFont);
            painter.setPen(Palette::moodText(mood).resolved(scheme));
            painter.drawText(badge.adjusted(32, 0, 0, 0), Qt::AlignVCenter,
                             moodPhrases(mood).first() + QStringLiteral(" · +7 min"));
            // Both mood colours side by side.
            painter.fillRect(QRectF(kMargin + 262, badge.top() + 3, 40, 20), accent);
            // The light variant of the text colour is shown in both panels, unlike the badge's
            // text, which follows the scheme.
            painter.fillRect(QRectF(kMargin + 308, badge.top() + 3, 40, 20), Palette::moodText(mood).light);
            painter.setFont(Typeface::font(11, QFont::DemiBold));
            painter.setPen(Palette::primaryLabel().resolved(scheme));
            painter.drawText(QRectF(kMargin + 358, badge.top(), 200, 26), Qt::AlignVCenter, rawValue(mood));
        }
    }

    void paintTokens(QPainter &painter, ColorScheme scheme, int top)
    {
        const std::pair<const char *, QColor> tokens[] = {
            {"darkBgTop", Design::darkBgTop()},
            {"darkBgBottom", Design::darkBgBottom()},
            {"lightBgTop", Design::lightBgTop()},
            {"lightBgBottom", Design::lightBgBottom()},
            {"darkText", Design::darkText()},
            {"incidentColor", Design::incidentColor()},
            {"severeIncidentColor", Design::severeIncidentColor()}};
        painter.setFont(Typeface::font(8, QFont::Medium));
        for (int i = 0; i < int(std::size(tokens)); ++i) {
            // Fills rows of four: token 5 goes to column 1 of row 1, at x = 20 + 140 = 160 and 44
            // below the top.
            const QRectF swatch(kMargin + (i % 4) * kCellWidth, top + (i / 4) * 44, 28, 28);
            painter.fillPath(Painting::continuousRoundedRect(swatch, 6), tokens[i].second);
            Painting::strokeInsideRoundedRect(painter, swatch, 6, Palette::separator().resolved(scheme), 1);
            painter.setPen(Palette::secondaryLabel().resolved(scheme));
            painter.drawText(QRectF(swatch.right() + 6, swatch.top(), kCellWidth - 36, 28), Qt::AlignVCenter,
                             QString::fromLatin1(tokens[i].first));
        }
    }

    void paintType(QPainter &painter, ColorScheme scheme, int top)
    {
        int y = top;
        for (const Weight &weight : kWeights) {
            painter.setFont(Typeface::font(15, weight.weight));
            painter.setPen(Palette::primaryLabel().resolved(scheme));
            // Drawing at a point puts the text's baseline there, not its top, hence the 17 added
            // to the line's upper edge.
            painter.drawText(
                QPointF(kMargin, y + 17),
                QStringLiteral("Inter %1 — Smooth sailing, 0123456789").arg(QLatin1String(weight.name)));
            y += 24;
        }
        const QFont hero = Typeface::font(48, QFont::Bold);
        painter.setPen(scheme == ColorScheme::dark ? Palette::white() : Design::darkText());
        // The narrowest and widest looking digits are set side by side, so uneven digit widths
        // would show as different lengths of the two times.
        Typeface::drawFixedDigits(painter, QPointF(kMargin, y + 50), QStringLiteral("1:11"), hero);
        Typeface::drawFixedDigits(painter, QPointF(kMargin + 150, y + 50), QStringLiteral("8:88"), hero);
        painter.setFont(Typeface::font(12, QFont::Medium));
        painter.setPen(Palette::secondaryLabel().resolved(scheme));
        painter.drawText(QPointF(kMargin + 300, y + 50), QStringLiteral("fixed-width digits"));
    }

    // The headers are children of the panel, which deletes them. The pointers are kept so that
    // painting can ask where each section begins.
    SectionHeader *m_symbolsHeader;
    SectionHeader *m_moodsHeader;
    SectionHeader *m_tokensHeader;
    SectionHeader *m_typeHeader;
};

} // namespace

class KitGalleryTest : public QObject {
    Q_OBJECT
private slots:
    // Renders both schemes side by side, saves the picture and then checks a few pixels and the
    // headers' environments. Most of the result is meant to be looked at; the checks only catch a
    // missing file or a wrong scheme.
    void gallery()
    {
        QWidget gallery;
        auto *dark = new SchemePanel(ColorScheme::dark, &gallery);
        auto *light = new SchemePanel(ColorScheme::light, &gallery);
        light->move(dark->width() + 8, 0);
        // Both panels take their height from the same constants and lists, so the dark one's
        // height serves for both.
        gallery.resize(dark->width() + 8 + light->width(), dark->height());

        const QImage image = renderWidget(&gallery, 2);
        QCOMPARE(image.size(), gallery.size() * 2);
        // The folder must exist before saving, because QImage::save doesn't create it.
        QDir().mkpath(GallerySheet::folder());
        const QString path = QDir(GallerySheet::folder()).filePath(QStringLiteral("kit.png"));
        QVERIFY(image.save(path));
        qInfo("gallery written to %s", qPrintable(path));

        // Reading the file back shows that it can be decoded and kept its full size, which a
        // successful save alone doesn't.
        const QImage saved(path);
        QCOMPARE(saved.size(), image.size());
        // Each panel's surface starts with its own scheme's top colour; outside the panels stays clear.
        const auto near = [](QRgb pixel, const QColor &color) {
            return qAbs(qRed(pixel) - color.red()) <= 3 && qAbs(qGreen(pixel) - color.green()) <= 3 &&
                   qAbs(qBlue(pixel) - color.blue()) <= 3;
        };
        // Points are given in widget units and doubled for the image. y = 10 is 6 below the
        // surface's top edge, and x = 300 is the panel's middle, well away from the rounded
        // corners.
        QVERIFY(near(image.pixel(2 * 300, 2 * 10), Design::darkBgTop()));
        QVERIFY(near(image.pixel(2 * (light->x() + 300), 2 * 10), Design::lightBgTop()));
        // Samples the middle of the gap of 8 between the panels: x = 604, where the dark panel
        // ends at 600 and the light one starts at 608. Neither panel can paint there, so the pixel
        // stays fully transparent.
        QCOMPARE(qAlpha(image.pixel(2 * (dark->width() + 4), 2 * 300)), 0);
        // The section headers inherit their panel's scheme: light text on dark, dark text on light.
        QCOMPARE(ViewEnvironment::of(dark->findChild<SectionHeader *>())->colorScheme(), ColorScheme::dark);
        QCOMPARE(ViewEnvironment::of(light->findChild<SectionHeader *>())->colorScheme(), ColorScheme::light);
    }
};

QTEST_MAIN(KitGalleryTest)
#include "tst_kitgallery.moc"
