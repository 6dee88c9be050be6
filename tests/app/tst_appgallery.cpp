#include "app/TrayIcon.h"
#include "support/GallerySheet.h"
#include "ui/kit/Palette.h"

#include <QPainter>
#include <QtTest>

using namespace tolvane;

namespace {

// The icon on a tray-like backdrop of the scheme, so its contrast shows.
QImage onBackdrop(const QImage &icon, ColorScheme scheme)
{
    QImage backdrop(icon.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(icon.devicePixelRatio());
    backdrop.fill(Palette::primaryLabel().resolved(scheme == ColorScheme::dark ? ColorScheme::light
                                                                               : ColorScheme::dark));
    QPainter painter(&backdrop);
    painter.drawImage(QPoint(0, 0), icon);
    return backdrop;
}

// Opaque pixels of an icon image (the ink).
int inkPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

} // namespace

class AppGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void trayIconIsCrispAtEverySize_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("drive time and glyph") << "42m \u25CF";
        QTest::newRow("long drive time") << "1h25m \u203C";
        QTest::newRow("glyph alone") << "\u25E6";
        QTest::newRow("no route") << "--";
    }
    void trayIconIsCrispAtEverySize()
    {
        QFETCH(QString, label);
        for (const int size : {16, 22, 24, 32, 48}) {
            for (const double ratio : {1.0, 2.0}) {
                const QImage image = renderTrayIcon(label, size, ratio, ColorScheme::dark);
                QCOMPARE(image.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
                QCOMPARE(image.devicePixelRatio(), ratio);
                // Something is drawn, and nothing touches the edges (nothing clipped).
                QVERIFY2(inkPixels(image) > 0,
                         qPrintable(QStringLiteral("%1 px at %2").arg(size).arg(ratio)));
                for (int i = 0; i < image.width(); ++i) {
                    QVERIFY(qAlpha(image.pixel(i, 0)) < 200);
                    QVERIFY(qAlpha(image.pixel(0, i)) < 200);
                    QVERIFY(qAlpha(image.pixel(i, image.height() - 1)) < 200);
                    QVERIFY(qAlpha(image.pixel(image.width() - 1, i)) < 200);
                }
            }
        }
    }

    void gallery()
    {
        GallerySheet icons(QStringLiteral("app-tray-icon"), 5);
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            const QString schemeName =
                scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const QString &label :
                 {QStringLiteral("42m \u25CF"), QStringLiteral("1h25m \u203C"), QStringLiteral("9m \u25B2"),
                  QStringLiteral("\u25E6"), QStringLiteral("--")}) {
                for (const int size : {16, 24, 48})
                    icons.add(QStringLiteral("%1 %2 px, %3").arg(label).arg(size).arg(schemeName),
                              onBackdrop(renderTrayIcon(label, size, 2.0, scheme), scheme));
            }
        }
        QVERIFY(!icons.write().isEmpty());
    }
};

QTEST_MAIN(AppGalleryTest)
#include "tst_appgallery.moc"
