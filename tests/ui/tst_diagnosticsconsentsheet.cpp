#include "ui/DiagnosticsConsentSheet.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tolvane;

class DiagnosticsConsentSheetTest : public QObject {
    Q_OBJECT

    int m_accepted = 0;
    int m_declined = 0;

    DiagnosticsConsentSheet *m_sheet = nullptr;

    // Built the way the preferences window builds it: each answer is reported, then the sheet closes.
    std::unique_ptr<DiagnosticsConsentSheet> makeSheet()
    {
        auto sheet = std::make_unique<DiagnosticsConsentSheet>(
            [this] {
                ++m_accepted;
                m_sheet->done(QDialog::Accepted);
            },
            [this] {
                ++m_declined;
                m_sheet->done(QDialog::Rejected);
            });
        m_sheet = sheet.get();
        return sheet;
    }

private slots:
    void init()
    {
        m_accepted = 0;
        m_declined = 0;
    }

    void rendersOffscreen()
    {
        DiagnosticsConsentSheet sheet([] {}, [] {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.width(), 400);

        const auto *title = sheet.findChild<QLabel *>("title");
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Help make Tolvane better?"));
        QCOMPARE(title->font().pointSizeF(), 15.0);
        QCOMPARE(title->font().weight(), QFont::DemiBold);
        const auto *message = sheet.findChild<QLabel *>("message");
        QVERIFY(message);
        QVERIFY(message->text().contains(
            QStringLiteral("No addresses, coordinates, or personal data \u2014 ever.")));
        QVERIFY(message->wordWrap());
        // The whole text fits: the label got at least the height its wrapped text asks for.
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        const auto *symbol = sheet.findChild<QLabel *>("symbol");
        QVERIFY(symbol && !symbol->pixmap().isNull());

        const auto *decline = sheet.findChild<QPushButton *>("decline");
        const auto *accept = sheet.findChild<QPushButton *>("accept");
        QVERIFY(decline && accept);
        QCOMPARE(decline->text(), QStringLiteral("No Thanks"));
        QCOMPARE(accept->text(), QStringLiteral("Sure, Count Me In"));
        // Buttons sit at the trailing edge, decline first.
        QVERIFY(decline->geometry().right() < accept->geometry().left());
        QCOMPARE(accept->geometry().right(), sheet.width() - 1 - 20);
        // Rows keep the leading edge and the padding.
        QCOMPARE(symbol->geometry().left(), 20);
        QCOMPARE(message->geometry().left(), 20);

        const QImage image = renderWidget(&sheet, 2.0);
        QVERIFY(!image.isNull());
        const QString path =
            QStringLiteral(TOLVANE_TEST_BINARY_DIR) + QStringLiteral("/diagnostics-consent-sheet.png");
        QVERIFY(image.save(path));
        // The symbol is drawn in the brand green.
        const QRect symbolPixels(symbol->geometry().topLeft() * 2, symbol->geometry().size() * 2);
        int green = 0;
        for (int y = symbolPixels.top(); y <= symbolPixels.bottom(); ++y) {
            for (int x = symbolPixels.left(); x <= symbolPixels.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const QColor want = Palette::brandGreen();
                if (std::abs(pixel.red() - want.red()) <= 3 && std::abs(pixel.green() - want.green()) <= 3 &&
                    std::abs(pixel.blue() - want.blue()) <= 3)
                    ++green;
            }
        }
        QVERIFY2(green > 10, qPrintable(QString::number(green)));
    }

    void actions_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("Sure, Count Me In") << 0 << true;
        QTest::newRow("Return key") << 1 << true;
        QTest::newRow("No Thanks") << 2 << false;
        QTest::newRow("Escape key") << 3 << false;
    }

    void actions()
    {
        QFETCH(int, how);
        QFETCH(bool, accepts);
        std::unique_ptr<DiagnosticsConsentSheet> sheet = makeSheet();
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        switch (how) {
        case 0:
            QTest::mouseClick(sheet->findChild<QPushButton *>("accept"), Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(sheet.get(), Qt::Key_Return);
            break;
        case 2:
            QTest::mouseClick(sheet->findChild<QPushButton *>("decline"), Qt::LeftButton);
            break;
        default:
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
            break;
        }
        QCOMPARE(m_accepted, accepts ? 1 : 0);
        QCOMPARE(m_declined, accepts ? 0 : 1);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), accepts ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
};

QTEST_MAIN(DiagnosticsConsentSheetTest)
#include "tst_diagnosticsconsentsheet.moc"
