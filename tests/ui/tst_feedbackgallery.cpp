// The "Send Feedback" form in its states, in both colour schemes, and at twice the desktop font.
#include "support/GallerySheet.h"
#include "support/ScaledDesktopFont.h"
#include "ui/FeedbackFormFixture.h"
#include "ui/kit/ViewEnvironment.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace tolvane;

// Each picture gets a fixture and form of its own, so typed text, a pending request or an error
// can't carry over from one state to the next.
class TestFeedbackGallery : public QObject {
    Q_OBJECT

private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("feedback"), 6);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QString suffix =
                scheme == ColorScheme::dark ? QStringLiteral(" (dark)") : QStringLiteral(" (light)");
            // Gives the form an environment with the loop's scheme and applies it before anything
            // is typed or sent. The returned pointer is into the fixture, so it is good only
            // inside the block that holds that fixture.
            const auto prepared = [scheme](test::FeedbackFormFixture &fixture) {
                auto *environment = new ViewEnvironment;
                environment->setColorScheme(scheme);
                ViewEnvironment::install(&fixture.form(), environment);
                fixture.form().applyEnvironment();
                return &fixture.form();
            };
            {
                test::FeedbackFormFixture fixture(204);
                sheet.add("empty" + suffix, prepared(fixture));
            }
            {
                test::FeedbackFormFixture fixture(204);
                FeedbackForm *form = prepared(fixture);
                QTest::keyClicks(form->findChild<QPlainTextEdit *>(), "The map stays empty after waking up.");
                // The doubled @ is what makes the address invalid. The message is filled in, so
                // the address is the only thing wrong with the form.
                QTest::keyClicks(form->findChild<QLineEdit *>(), "me@@example");
                sheet.add("invalid e-mail" + suffix, form);
            }
            {
                // The second argument holds the answer back, so the form is still waiting for it
                // when its picture is taken.
                test::FeedbackFormFixture fixture(204, 5'000);
                FeedbackForm *form = prepared(fixture);
                QTest::keyClicks(form->findChild<QPlainTextEdit *>(), "Please add a dark map.");
                form->send();
                // The post is out (the log was read); the answer takes longer than the render.
                QTRY_COMPARE(fixture.server.requests().size(), 1);
                sheet.add("sending" + suffix, form);
            }
            {
                test::FeedbackFormFixture fixture(503);
                FeedbackForm *form = prepared(fixture);
                form->findChild<QCheckBox *>()->setChecked(false);
                QTest::keyClicks(form->findChild<QPlainTextEdit *>(), "Please add a dark map.");
                form->send();
                // The 503 answer arrives through the event loop, so the test has to wait for the
                // error before adding the picture. Adding it straight after send() would show the
                // sending state again.
                QTRY_VERIFY(form->state().submissionError.has_value());
                sheet.add("failed" + suffix, form);
            }
            {
                test::FeedbackFormFixture fixture(204);
                FeedbackForm *form = prepared(fixture);
                QTest::keyClicks(form->findChild<QPlainTextEdit *>(), "Thanks for the app!");
                form->send();
                QTRY_VERIFY(form->state().sent);
                sheet.add("sent" + suffix, form);
            }
            {
                // Twice the desktop's font: every text of the form grows, none is cut.
                const test::ScaledDesktopFont large(2.0);
                // Built after the font is enlarged, so the form is made with the doubled size.
                // Locals go in reverse order, so the form is also gone before the font object is.
                test::FeedbackFormFixture fixture(204);
                FeedbackForm *form = prepared(fixture);
                QTest::keyClicks(form->findChild<QPlainTextEdit *>(), "The map stays empty after waking up.");
                QTest::keyClicks(form->findChild<QLineEdit *>(), "me@@example");
                sheet.add("invalid e-mail, desktop font 2\u00d7" + suffix, form);
            }
        }
        // Written once, after both schemes have added their six pictures; an empty result fails
        // the test.
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(TestFeedbackGallery)
#include "tst_feedbackgallery.moc"
