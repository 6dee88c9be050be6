// The traffic credit strip: its looks by size and scheme, how it shrinks and then cuts its row,
// and its two links (mouse and keyboard).

#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapboxAttribution.h"

#include <QtTest>

// These enums are columns of the data tables below, which needs them registered as metatypes at
// global scope.
Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(tolvane::MapboxAttributionScale)

using namespace tolvane;

namespace {

using Piece = MapboxAttributionLayout::Piece;
using Scale = MapboxAttributionScale;

// A strip in its own environment with the links recorded instead of opened.
struct Strip {
    // The view is built without a parent and joins the host only after the environment is
    // installed there, so it meets a scheme that is already set. The opener captures this, so a
    // Strip must stay where it was built and not be copied or moved.
    explicit Strip(double logoHeight, Scale scale, ColorScheme scheme = ColorScheme::light)
        : environment(new ViewEnvironment(nullptr)), view(logoHeight, scale)
    {
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&host, environment);
        view.setParent(&host);
        view.setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        // At its size hint the strip has room for the whole row, so tests start from an uncut
        // layout unless they resize it.
        view.resize(view.sizeHint());
        host.resize(view.size());
    }
    // Must be declared before the view. Members are destroyed in reverse order, so the view leaves
    // its parent first; the other way round the host would try to delete a member as its child.
    QWidget host;
    ViewEnvironment *environment;
    MapboxAttribution view;
    QList<QUrl> opened;
};

} // namespace

class MapAttributionTest : public QObject {
    Q_OBJECT
private slots:
    void looks_data()
    {
        QTest::addColumn<double>("logoHeight");
        QTest::addColumn<Scale>("scale");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("logoWidth");
        QTest::addColumn<QColor>("colour");
        const QColor darkText = Palette::tertiaryLabel().dark; // the faintest text that reads
        const QColor lightText = Palette::secondaryLabel().light;
        // The logo is 4.5 times as wide as high: 12 gives 54, 11 gives 49.5 and 16 gives 72. The
        // text size follows the scale alone, so heights 11 and 12 both get 9 points.
        QTest::newRow("popover card, dark")
            << 12.0 << Scale::compact << ColorScheme::dark << 9.0 << 54.0 << darkText;
        QTest::newRow("map summary, light")
            << 11.0 << Scale::compact << ColorScheme::light << 9.0 << 49.5 << lightText;
        QTest::newRow("traffic pane, light")
            << 16.0 << Scale::standard << ColorScheme::light << 11.0 << 72.0 << lightText;
        QTest::newRow("traffic pane, dark")
            << 16.0 << Scale::standard << ColorScheme::dark << 11.0 << 72.0 << darkText;
    }
    void looks()
    {
        QFETCH(double, logoHeight);
        QFETCH(Scale, scale);
        QFETCH(ColorScheme, scheme);
        QFETCH(double, points);
        QFETCH(double, logoWidth);
        QFETCH(QColor, colour);
        const MapboxAttributionModel model = presentMapboxAttribution(logoHeight, scale, scheme);
        QCOMPARE(model.textPoints, points);
        QCOMPARE(model.logoWidth, logoWidth);
        QCOMPARE(model.logoHeight, logoHeight);
        // The gap after the logo equals the logo's height, so it grows with the logo and not with
        // the text.
        QCOMPARE(model.logoTrailing, logoHeight);
        QCOMPARE(model.logoBaseline, 0.707 * logoHeight);
        QCOMPARE(model.textColor, colour);
    }

    // Wide enough: full size in one row, pieces side by side in order. Narrower: the text shrinks
    // first (never below 70 %), then the row is cut with an ellipsis; the height never changes.
    void fitting_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("shrinks");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("wider than needed") << 1.5 << false << false;
        QTest::newRow("exactly the width") << 1.0 << false << false;
        // The logo and its gap keep their size, so at 0.9 of the width the text has to shrink to
        // less than 0.9, which still leaves it above the limit of 0.7.
        QTest::newRow("a little short") << 0.9 << true << false;
        // Even if the whole row could shrink to 0.7 it would not fit into 0.55, so the text stops
        // at its smallest scale and the row is cut.
        QTest::newRow("far too short") << 0.55 << true << true;
        QTest::newRow("hardly any room") << 0.15 << true << true;
    }
    void fitting()
    {
        QFETCH(double, share);
        QFETCH(bool, shrinks);
        QFETCH(bool, truncated);
        const MapboxAttributionModel model = presentMapboxAttribution(12, Scale::compact, ColorScheme::dark);
        const double natural = MapboxAttributionLayout::naturalWidth(model);
        const double width = natural * share;
        // A width far beyond any need gives the unshrunk layout, whose height the narrow ones must
        // keep.
        const MapboxAttributionLayout full = layoutMapboxAttribution(model, 1e6);
        const MapboxAttributionLayout layout = layoutMapboxAttribution(model, width);

        QCOMPARE(layout.textScale < 1, shrinks);
        QVERIFY(layout.textScale >= 0.7);
        QCOMPARE(layout.truncated, truncated);
        QCOMPARE(layout.height, full.height);
        // Pieces without room stay in the list and are only marked invisible, so the count holds
        // at every width.
        QCOMPARE(layout.pieces.size(), 5);
        // Carries the right edge of the last visible piece. Each visible piece must start at or
        // after it, and its final value is the end of the row, which may not pass the width.
        double right = 0;
        bool ellipsis = false;
        for (const auto &placed : layout.pieces) {
            if (!placed.visible)
                continue;
            QVERIFY2(placed.rect.left() >= right - 1e-9, "pieces overlap or go out of order");
            right = placed.rect.right();
            ellipsis = ellipsis || placed.text.endsWith(QChar(0x2026));
        }
        QVERIFY2(right <= width + 1e-6, qPrintable(QStringLiteral("%1 > %2").arg(right).arg(width)));
        // An ellipsis shows exactly when the layout reports a cut, so no text is shortened
        // silently and none is marked without need.
        QCOMPARE(ellipsis, truncated);
        if (!truncated) {
            QCOMPARE(layout.placed(Piece::lead).text, QStringLiteral("Traffic provided by "));
            QCOMPARE(layout.placed(Piece::openStreetMapLink).text, QStringLiteral("\u00a9 OpenStreetMap"));
        }
        // The logo never shrinks: 4.5 times its height, sitting 0.707 of it above the baseline.
        const auto &logo = layout.placed(Piece::logo);
        // In a very narrow row the logo may be dropped, but it is never scaled: when shown it is
        // 54 by 12, with its top 8.484 above the baseline.
        if (logo.visible) {
            QCOMPARE(logo.rect.size(), QSizeF(54, 12));
            QCOMPARE(logo.rect.top(), layout.baseline - 0.707 * 12);
            QCOMPARE(layout.placed(Piece::mapboxLink).rect.left(), logo.rect.right() + 12);
        }
    }

    void linksOpenTheirPages()
    {
        Strip strip(12, Scale::compact);
        strip.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip.host));
        QCOMPARE(strip.view.mapboxLink()->accessibleName(), QStringLiteral("\u00a9 Mapbox"));
        QCOMPARE(strip.view.wordmark()->accessibleName(), QStringLiteral("Mapbox"));

        QTest::mouseClick(strip.view.openStreetMapLink(), Qt::LeftButton);
        QCOMPARE(strip.opened, QList<QUrl>{openStreetMapAboutURL()});
        QCOMPARE(openStreetMapAboutURL().path(), QStringLiteral("/about"));
        QCOMPARE(mapboxAboutURL().path(), QStringLiteral("/about/maps"));

        // The plain words take no clicks.
        const QRectF lead = strip.view.currentLayout().placed(Piece::lead).rect;
        const QRectF separator = strip.view.currentLayout().placed(Piece::separator).rect;
        QTest::mouseClick(&strip.view, Qt::LeftButton, {}, lead.center().toPoint());
        QTest::mouseClick(&strip.view, Qt::LeftButton, {}, separator.center().toPoint());
        // Still the one entry from the link click above.
        QCOMPARE(strip.opened.size(), 1);

        // Both links are reached by Tab and opened by Return.
        strip.view.mapboxLink()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(strip.view.mapboxLink(), Qt::Key_Return);
        QVERIFY(strip.view.openStreetMapLink()->focusPolicy() & Qt::TabFocus);
        // Space is pressed here and Return on the other link, so both keys are covered.
        QTest::keyClick(strip.view.openStreetMapLink(), Qt::Key_Space);
        // The list is cumulative and in order: the mouse click, then Return on the Mapbox link,
        // then Space on the OpenStreetMap link.
        QCOMPARE(strip.opened,
                 (QList<QUrl>{openStreetMapAboutURL(), mapboxAboutURL(), openStreetMapAboutURL()}));
    }

    void followsTheSchemeAndCutsWhenNarrow()
    {
        Strip strip(12, Scale::compact, ColorScheme::light);
        QCOMPARE(strip.view.model().textColor, Palette::secondaryLabel().light);
        // The model is read right after the switch with no turn of the event loop between, so the
        // view has to follow the change at once.
        strip.environment->setColorScheme(ColorScheme::dark);
        QCOMPARE(strip.view.model().textColor, Palette::tertiaryLabel().dark);

        const int full = strip.view.sizeHint().width();
        strip.host.show();
        // A third of the full width is well below what shrinking to 0.7 can save, so the row must
        // be cut.
        strip.view.resize(full / 3, strip.view.height());
        QVERIFY(strip.view.currentLayout().truncated);
        // The link at the end of the row loses its place, and its widget must be hidden too, or it
        // could still take focus and clicks. isHidden looks at the widget's own state, not at
        // whether its window is shown.
        QVERIFY(strip.view.openStreetMapLink()->isHidden());
        QCOMPARE(strip.view.height(), strip.view.sizeHint().height());
    }
};

QTEST_MAIN(MapAttributionTest)

#include "tst_mapattribution.moc"
