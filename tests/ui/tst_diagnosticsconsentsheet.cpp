/*
 * Checks the consent sheet as a widget on screen: its texts, spacing and drawn pixels, its
 * background under both schemes, and which callback each way of leaving it triggers. The two
 * appearance tests pass callbacks that do nothing. The actions test goes through makeSheet, whose
 * callbacks count the answer and then close the sheet through m_sheet. Its data rows pair one
 * input with the answer expected, and the counters are compared after that input.
 */
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tolvane;

// Lets a ColorScheme travel through a test data column, since addColumn and QFETCH rely on Qt's
// meta-type system.
Q_DECLARE_METATYPE(tolvane::ColorScheme)

class DiagnosticsConsentSheetTest : public QObject {
    Q_OBJECT

    int m_accepted = 0;
    int m_declined = 0;
    int m_dismissed = 0;

    // Not owned: whoever called makeSheet holds the sheet, and this pointer is valid only as long
    // as they keep it.
    DiagnosticsConsentSheet *m_sheet = nullptr;

    // Built the way the preferences window builds it: each answer is reported, then the sheet closes.
    std::unique_ptr<DiagnosticsConsentSheet> makeSheet()
    {
        // The arguments are the accept callback, the decline callback, the parent and the dismiss
        // callback. The lambdas capture this test object, because the sheet does not exist yet
        // while its arguments are being built.
        auto sheet = std::make_unique<DiagnosticsConsentSheet>(
            [this] {
                ++m_accepted;
                m_sheet->done(QDialog::Accepted);
            },
            [this] {
                ++m_declined;
                m_sheet->done(QDialog::Rejected);
            },
            nullptr,
            [this] {
                ++m_dismissed;
                // Dismissing ends with the same result code as declining, so result() cannot tell
                // the two apart; only the counters can.
                m_sheet->done(QDialog::Rejected);
            });
        // Must be set before any input reaches the sheet, since the callbacks dereference it when
        // they run.
        m_sheet = sheet.get();
        return sheet;
    }

private slots:
    // Qt Test calls this before every test function and every data row, all on the same object.
    // Without the reset, the "Return key" row would find m_accepted at 2 instead of 1 after the
    // "Sure, Count Me In" row.
    void init()
    {
        m_accepted = 0;
        m_declined = 0;
        m_dismissed = 0;
    }

    void rendersOffscreen()
    {
        DiagnosticsConsentSheet sheet([] {}, [] {});
        sheet.show();
        // The geometry checks below need the sizes the layout gives once the sheet is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.width(), 400);

        const auto *title = sheet.findChild<QLabel *>("title");
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Help make Tolvane better?"));
        // The Settings window's type: the desktop's family at the sheets' sizes.
        QCOMPARE(title->font().pointSizeF(), SettingsStyle::font(15, QFont::DemiBold).pointSizeF());
        QCOMPARE(title->font().family(), QFont().family());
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
        // Titles keep clear of their bezels: room beyond what the style gives, each side.
        for (const QPushButton *button : {decline, accept}) {
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            // The margin is 12 pixels on each side plus 8 more: a title 100 pixels wide needs a
            // button of at least 132.
            QVERIFY2(button->width() >= textWidth + 2 * 12 + 8, qPrintable(button->text()));
        }
        // Buttons sit at the trailing edge, decline first.
        QVERIFY(decline->geometry().right() < accept->geometry().left());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. In a sheet 400
        // wide the button must end at pixel 379, leaving 380 to 399 free.
        QCOMPARE(accept->geometry().right(), sheet.width() - 1 - 20);
        // Rows keep the leading edge and the padding.
        QCOMPARE(symbol->geometry().left(), 20);
        QCOMPARE(message->geometry().left(), 20);

        const QImage image = renderWidget(&sheet, 2.0);
        QVERIFY(!image.isNull());
        const QString path =
            QStringLiteral(TOLVANE_TEST_BINARY_DIR) + QStringLiteral("/diagnostics-consent-sheet.png");
        // Saved ahead of the colour count, so that a failure there still leaves the picture to
        // look at.
        QVERIFY(image.save(path));
        // The symbol is drawn in the brand green.
        const QRect symbolPixels(symbol->geometry().topLeft() * 2, symbol->geometry().size() * 2);
        // The image was rendered at scale 2, so the label's rectangle is doubled to find its
        // pixels: a left edge at 20 becomes pixel 40.
        int green = 0;
        for (int y = symbolPixels.top(); y <= symbolPixels.bottom(); ++y) {
            for (int x = symbolPixels.left(); x <= symbolPixels.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const QColor want = Palette::brandGreen();
                // Each channel may differ by up to 3. Edge pixels blended further towards the
                // background are not counted, which is why the check below asks for a modest
                // number of matches.
                if (std::abs(pixel.red() - want.red()) <= 3 && std::abs(pixel.green() - want.green()) <= 3 &&
                    std::abs(pixel.blue() - want.blue()) <= 3)
                    ++green;
            }
        }
        QVERIFY2(green > 10, qPrintable(QString::number(green)));
    }

    // The sheet sits on the Settings window's background in either scheme.
    void followsTheSettingsWindowScheme_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void followsTheSettingsWindowScheme()
    {
        QFETCH(ColorScheme, scheme);
        // Declared before the sheet so that it is destroyed after it: a parent destroyed first
        // would delete the sheet, which lives on the stack.
        QWidget window;
        auto *environment = new ViewEnvironment(nullptr, &window);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&window, environment);
        DiagnosticsConsentSheet sheet([] {}, [] {}, &window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.palette().color(QPalette::Window), SettingsPaneForm::backgroundColor(scheme));
        QVERIFY(sheet.autoFillBackground());
        const QImage image = renderWidget(&sheet, 1.0);
        // At scale 1 image and widget coordinates agree, and (3, 3) lies inside the 20-pixel
        // padding, so it shows background and no row content.
        QCOMPARE(image.pixelColor(3, 3).rgb(), SettingsPaneForm::backgroundColor(scheme).rgb());
    }

    // The two buttons answer; Escape and the window's close button answer nothing.
    void actions_data()
    {
        // Selects the input in the switch of actions(): 0 clicks accept, 1 presses Return, 2
        // clicks decline, 3 presses Escape, and 4 falls to the default case, which closes the
        // window.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("answer"); // 1 accepted, 0 declined, -1 dismissed
        QTest::newRow("Sure, Count Me In") << 0 << 1;
        QTest::newRow("Return key") << 1 << 1;
        QTest::newRow("No Thanks") << 2 << 0;
        QTest::newRow("Escape key") << 3 << -1;
        QTest::newRow("close button") << 4 << -1;
    }

    void actions()
    {
        QFETCH(int, how);
        QFETCH(int, answer);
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
        case 3:
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
            break;
        default:
            sheet->close();
            break;
        }
        // Exactly one counter may move. For answer -1 the three must read 0, 0 and 1; comparing
        // with 1 also catches an answer reported twice, for instance if done() inside a callback
        // set off a second one.
        QCOMPARE(m_accepted, answer == 1 ? 1 : 0);
        QCOMPARE(m_declined, answer == 0 ? 1 : 0);
        QCOMPARE(m_dismissed, answer == -1 ? 1 : 0);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), answer == 1 ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
};

QTEST_MAIN(DiagnosticsConsentSheetTest)
#include "tst_diagnosticsconsentsheet.moc"
