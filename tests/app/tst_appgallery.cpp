#include "support/GallerySheet.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"

#include <QtTest>

using namespace tolvane;

namespace {

const QStringList kLabels = {QStringLiteral("42m \u25CF"), QStringLiteral("1h25m \u203C"),
                             QStringLiteral("9m \u25B2"), QStringLiteral("\u25E6"), QStringLiteral("--")};

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark panel") : QStringLiteral("light panel");
}

} // namespace

// The tray icon at every size is checked by the kit's panel-label test (tst_kitpanellabel).
class AppGalleryTest : public QObject {
    Q_OBJECT
private slots:
    // The tray sheet: each icon on a light and on a dark panel in that panel's ink (the program's
    // own theme is no input of it), and the label as a host that draws labels shows it.
    void gallery()
    {
        GallerySheet icons(QStringLiteral("app-tray-icon"), 6);
        for (const ColorScheme panel : {ColorScheme::dark, ColorScheme::light}) {
            for (const QString &label : kLabels) {
                for (const int size : {16, 22, 24}) {
                    PanelLabelStyle style;
                    style.iconSize = size;
                    style.devicePixelRatio = 4;
                    style.ink = PanelPalette::ink().resolved(panel);
                    style.background = PanelPalette::background().resolved(panel);
                    icons.add(QStringLiteral("%1 %2 px, %3").arg(label).arg(size).arg(schemeName(panel)),
                              renderPanelLabel(label, style));
                }
            }
        }
        QVERIFY(!icons.write().isEmpty());

        GallerySheet strips(QStringLiteral("app-tray-host-label"), 2);
        for (const QString &label : kLabels) {
            for (const ColorScheme panel : {ColorScheme::dark, ColorScheme::light}) {
                PanelLabelStyle style;
                style.form = PanelLabelForm::hostText;
                style.iconSize = 22;
                style.devicePixelRatio = 3;
                style.ink = PanelPalette::ink().resolved(panel);
                style.background = PanelPalette::background().resolved(panel);
                strips.add(QStringLiteral("%1, %2").arg(label, schemeName(panel)), renderPanelLabel(label, style));
            }
        }
        QVERIFY(!strips.write().isEmpty());
    }
};

QTEST_MAIN(AppGalleryTest)
#include "tst_appgallery.moc"
