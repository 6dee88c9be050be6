// The feedback window on a real X display (Xvfb), held the way the program holds it (a window
// sized to its content): whatever notices come up under the inputs (a partly typed e-mail's
// warning, a failed send's message), with the desktop's font or a large one, Cancel and Send stay
// whole inside the window. Label "xvfb" in CTest.

#include "FeedbackFormFixture.h"
#include "support/ScaledDesktopFont.h"
#include "support/XvfbTestMain.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <optional>

using namespace tolvane;

namespace {

// Searches the whole tree under root and returns the first button whose text matches exactly, or
// null when none does.
QPushButton *buttonTitled(QWidget *root, const QString &title)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

class XvfbFeedbackWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Crosses two font scales with two send outcomes, so each notice combination is measured at
    // normal and at 1.5 times text size.
    void buttonsStayInsideTheWindow_data()
    {
        QTest::addColumn<double>("fontScale");
        QTest::addColumn<bool>("failedSend");
        QTest::newRow("partly typed e-mail") << 1.0 << false;
        QTest::newRow("partly typed e-mail, large text") << 1.5 << false;
        QTest::newRow("failed send, then a partly typed e-mail") << 1.0 << true;
        QTest::newRow("failed send, partly typed e-mail, large text") << 1.5 << true;
    }
    void buttonsStayInsideTheWindow()
    {
        QFETCH(double, fontScale);
        QFETCH(bool, failedSend);
        std::optional<test::ScaledDesktopFont> font;
        // Stays empty at scale 1.0. Being declared before the fixture and the window, it is
        // destroyed after both.
        if (fontScale != 1.0)
            font.emplace(fontScale);
        // The answer a send gets. Only the failed-send rows click Send, so the 204 goes unused in
        // the others.
        test::FeedbackFormFixture f(failedSend ? 503 : 204);

        // As the program opens it: a window and the form's holder, both sized to their content.
        QWidget window;
        auto *windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        // SetFixedSize keeps a widget at its layout's size hint. Both levels need it: when a
        // notice makes the form taller, the holder must grow first and the window after it.
        windowLayout->setSizeConstraint(QLayout::SetFixedSize);
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->setSizeConstraint(QLayout::SetFixedSize);
        // Ownership moves from the fixture to the widget tree, since addWidget reparents the form
        // to the holder. The window is destroyed before the fixture, so a form still owned by both
        // would be deleted twice.
        FeedbackForm *form = f.formWidget.release();
        holderLayout->addWidget(form);
        windowLayout->addWidget(holder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test::kWindowWaitMs));

        auto *message = form->findChild<QPlainTextEdit *>(QStringLiteral("messageWell"));
        auto *email = form->findChild<QLineEdit *>();
        QVERIFY(message && email);
        message->setFocus();
        QTest::keyClicks(message, QStringLiteral("The map stays grey after waking up."));
        if (failedSend) {
            QTest::mouseClick(buttonTitled(form, QStringLiteral("Send")), Qt::LeftButton);
            QTRY_VERIFY(form->findChild<QWidget *>(QStringLiteral("errorRow"))->isVisible());
        }
        // An address that stops after the @ brings up the warning. It comes after the failed send,
        // so the error row may still be showing and need room as well.
        email->setFocus();
        QTest::keyClicks(email, QStringLiteral("ann@"));
        QTRY_VERIFY(form->findChild<QWidget *>(QStringLiteral("invalidEmailRow"))->isVisible());
        QCoreApplication::processEvents();

        QPushButton *cancel = buttonTitled(form, QStringLiteral("Cancel"));
        QPushButton *send = buttonTitled(form, QStringLiteral("Send"));
        QVERIFY(cancel && send);
        // The button's corner is mapped to window coordinates, as its own position is relative to
        // its parent. For example, a button 30 high at y 380 in a window 400 high ends at 409,
        // past the last row 399, and fails.
        const auto shownWhole = [&](QPushButton *button) {
            return window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()));
        };
        // The window reaches its new size through later layout and X events, so the check is
        // retried rather than made once.
        QTRY_VERIFY_WITH_TIMEOUT(shownWhole(cancel) && shownWhole(send), 15000);
        const QRect inside = window.rect();
        for (QPushButton *button : {cancel, send}) {
            const QRect shown(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(inside.contains(shown), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                            .arg(button->text())
                                                            .arg(shown.x())
                                                            .arg(shown.y())
                                                            .arg(shown.width())
                                                            .arg(shown.height())
                                                            .arg(inside.width())
                                                            .arg(inside.height())));
            // A button can lie inside the window and still be squashed by its layout, which would
            // cut its text.
            QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->text()));
            QVERIFY(button->isVisible());
        }
        // The notices themselves are whole too: each wrapped line has its room.
        for (const char *row : {"invalidEmailRow", "errorRow"}) {
            auto *notice = form->findChild<QWidget *>(QString::fromLatin1(row));
            // A hidden row takes no room in the layout, so its height says nothing; without a
            // failed send that is the error row.
            if (notice->isVisible())
                QVERIFY2(notice->height() >= notice->minimumSizeHint().height(), row);
        }
    }
};

int main(int argc, char **argv)
{
    return tolvane::test::runOnXvfb<XvfbFeedbackWindowTest>(argc, argv);
}

#include "tst_xvfbfeedbackwindow.moc"
