/*
 * Tests the feedback form at two levels. The rule tests use plain values, without a widget or a
 * network: the form state's send rules and wording, the e-mail check and the composed text. The
 * other tests drive a real form through a fixture whose server answers with a chosen HTTP status,
 * and read the outcome from the form's state, the posted properties and the recorded events. A
 * send finishes only when the event loop delivers the answer, so they wait before checking its
 * result.
 */
#include "logging/ProductAnalytics.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/BundleInfo.h"
#include "settings/SettingsStore.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/ProductAnalyticsTesting.h"
#include "ui/feedback/FeedbackForm.h"
#include "ui/feedback/FeedbackFormState.h"
#include "ui/FeedbackFormFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

// Needed by the "kind" column of emailCheck_data. The macro has to stand at global scope, outside
// any namespace.
Q_DECLARE_METATYPE(NormalizedEmail::Case)

namespace {

// Each of these characters takes four UTF-8 bytes and two UTF-16 units, so the QString has a size
// of 10 although it shows five characters.
const QString kFiveCars =
    QString::fromUtf8("\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97");

} // namespace

class TestFeedbackForm : public QObject {
    Q_OBJECT

private slots:
    // Together the rows put the minimum at five visible characters after trimming: four letters
    // padded with blanks fail, five emoji pass. A help text other than "Send feedback" goes with
    // canSend being false.
    void sendRules_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("help");
        const QString few = "Send needs at least a few words.";
        const QString invalid = "Enter a valid email address or leave it blank.";
        QTest::newRow("four letters between blanks") << " \n abcd \n "
                                                     << "" << false << false << few;
        QTest::newRow("only whitespace") << "   \n\t  "
                                         << "" << false << false << few;
        QTest::newRow("five emoji") << kFiveCars << "" << false << true << "Send feedback";
        // Four visible characters, though the string holds eight UTF-16 units, so counting units
        // would wrongly pass the minimum. The literal is split after each \x81 because a hex
        // escape swallows every hex digit that follows, and "e" is one.
        QTest::newRow("four letters with combining marks") << QString::fromUtf8("e\xCC\x81"
                                                                                "e\xCC\x81"
                                                                                "e\xCC\x81"
                                                                                "e\xCC\x81")
                                                           << "" << false << false << few;
        QTest::newRow("blank e-mail is no e-mail") << "It froze"
                                                   << "    " << false << true << "Send feedback";
        // Blanks around the address are ignored and the domain needs no dot. A blank inside, as in
        // the next row, is not removed and makes the address invalid.
        QTest::newRow("address with blanks around") << "It froze"
                                                    << "  me@example " << false << true << "Send feedback";
        QTest::newRow("space inside") << "It froze"
                                      << "me @example" << false << false << invalid;
        QTest::newRow("two at-signs") << "It froze"
                                      << "me@@example" << false << false << invalid;
        QTest::newRow("nothing before") << "It froze"
                                        << "@example" << false << false << invalid;
        QTest::newRow("nothing after") << "It froze"
                                       << "me@" << false << false << invalid;
        QTest::newRow("no at-sign") << "It froze"
                                    << "me.example" << false << false << invalid;
        // Both entries are bad here; the hint about the message wins over the one about the
        // address.
        QTest::newRow("short message and bad address") << "abc"
                                                       << "x" << false << false << few;
        // The address is invalid too, yet the help speaks of sending: a send under way comes
        // before the other hints.
        QTest::newRow("sending") << "It froze"
                                 << "x" << true << false << "Sending feedback\u2026";
    }

    void sendRules()
    {
        QFETCH(QString, message);
        QFETCH(QString, email);
        QFETCH(bool, sending);
        QFETCH(bool, canSend);
        QFETCH(QString, help);
        // The state is filled in by hand, so isSending can be true without any request.
        FeedbackFormState state;
        state.message = message;
        state.email = email;
        state.isSending = sending;
        QCOMPARE(state.canSend(), canSend);
        QCOMPARE(state.sendHelp(), help);
    }

    void emailCheck_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<NormalizedEmail::Case>("kind");
        QTest::addColumn<QString>("address");
        // The address column is filled only for the valid kind; empty and invalid entries give an
        // empty address.
        QTest::newRow("empty") << "" << NormalizedEmail::Case::empty << "";
        QTest::newRow("line breaks only") << "\n \n" << NormalizedEmail::Case::empty << "";
        QTest::newRow("trimmed, case kept, no dot needed") << "\t Me@LocalHost\n"
                                                           << NormalizedEmail::Case::valid << "Me@LocalHost";
        // Trimming reaches only the ends, so this inner line break stays and spoils the address.
        QTest::newRow("line break inside") << "me@\nexample" << NormalizedEmail::Case::invalid << "";
    }

    void emailCheck()
    {
        QFETCH(QString, entry);
        QFETCH(NormalizedEmail::Case, kind);
        QFETCH(QString, address);
        const NormalizedEmail result = NormalizedEmail::check(entry);
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.address, address);
    }

    void texts()
    {
        QCOMPARE(composeFeedbackText(FeedbackKind::idea, "app@1.0+2", "Dark map", std::nullopt),
                 "[Idea] Tolvane app@1.0+2\n\nDark map");
        // An optional holding an empty string is a log that was included but has no lines, so the
        // heading still appears. The std::nullopt above leaves out the whole section.
        QCOMPARE(composeFeedbackText(FeedbackKind::bug, "v", "It froze", QString()),
                 "[Bug] Tolvane v\n\nIt froze\n\n--- activity ---\n");

        FeedbackFormState state;
        // With either flag false, as in the next two cases, the text opens with "Diagnostics stay
        // off." Whether the log is mentioned follows includeLog, which starts out true.
        QCOMPARE(state.reassuranceText(true, true),
                 "This send carries your message, basic app and system details, "
                 "and the scrubbed activity log. No address and no coordinate.");
        QCOMPARE(
            state.reassuranceText(true, false),
            "Diagnostics stay off. This send carries your message, basic app and system details, and the "
            "scrubbed activity log, and nothing else.");
        state.includeLog = false;
        QCOMPARE(state.reassuranceText(false, true),
                 "Diagnostics stay off. This send carries your message and basic app and system details, and "
                 "nothing else.");
        QCOMPARE(
            state.reassuranceText(true, true),
            "This send carries your message and basic app and system details. No address and no coordinate.");
        // No kind was set, so this is the wording for the default, bug. sendThenConfirmThenClose
        // relies on the same default for its "[Bug]" heading.
        QCOMPARE(state.messagePlaceholder(), "What happened, and what did you expect?");
        state.kind = FeedbackKind::idea;
        QCOMPARE(state.messagePlaceholder(), "What would you like Tolvane to do?");
    }

    void sendThenConfirmThenClose()
    {
        test::FeedbackFormFixture fixture(204);
        FeedbackForm &form = fixture.form();
        QTest::keyClicks(form.findChild<QPlainTextEdit *>(), "  The map went blank  ");
        QTest::keyClicks(form.findChild<QLineEdit *>(), " me@example.org ");
        QPushButton *send = fixture.button("Send");
        QVERIFY(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        // Can be read at once: the click runs the send, and the answer cannot be handled until
        // QTRY_VERIFY below lets the event loop run.
        QVERIFY(form.state().isSending);
        QCOMPARE(send->text(), "Sending\u2026");
        QVERIFY(!form.findChild<QPlainTextEdit *>()->isEnabled());

        QTRY_VERIFY(form.state().sent);
        QVERIFY(!form.state().isSending);
        // The event belongs to a successful send; failureShowsUntilTheNextEdit checks that a 503
        // records none.
        QCOMPARE(fixture.recorder.eventNames(), QStringList{"feedback_submitted"});
        QCOMPARE(fixture.recorder.events.first().properties.value("kind"), "bug");
        const QJsonObject properties = fixture.postedProperties();
        // The address was typed with a blank on each side and is posted trimmed, as is the message
        // below.
        QCOMPARE(properties["email"].toString(), "me@example.org");
        const QString text = properties["message"].toString();
        // The release is matched loosely with .+ because the test does not fix it, while the $
        // makes sure nothing follows the log.
        QVERIFY2(text.contains(
                     QRegularExpression("^\\[Bug\\] Tolvane .+\n\nThe map went blank\n\n--- activity ---\n"
                                        "recent lines$")),
                 qPrintable(text));

        // The confirmation stays for 1600 ms: at 1599 the form is still open, and one more
        // millisecond dismisses it. The fake clock makes that edge exact and spares the test the
        // real wait.
        fixture.clock.advance(std::chrono::milliseconds(1599));
        QCOMPARE(fixture.dismissals, 0);
        fixture.clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(fixture.dismissals, 1);
        // Dismissal also resets the form for its next use, in the state and in the text widget
        // alike.
        QVERIFY(!form.state().sent);
        QVERIFY(form.state().message.isEmpty());
        QVERIFY(form.state().email.isEmpty());
        QVERIFY(form.findChild<QPlainTextEdit *>()->toPlainText().isEmpty());
        QCOMPARE(form.state().includeLog, true);
    }

    void failureShowsUntilTheNextEdit()
    {
        test::FeedbackFormFixture fixture(503);
        FeedbackForm &form = fixture.form();
        form.findChild<QCheckBox *>()->setChecked(false);
        QTest::keyClicks(form.findChild<QPlainTextEdit *>(), "Idea for the map");
        form.send();
        // Waits on isSending, which drops after a failure as well as after a success.
        QTRY_VERIFY(!form.state().isSending);
        QCOMPARE(form.state().submissionError.value_or(QString()),
                 "Feedback could not be sent right now. Please check your connection and try again.");
        // isHidden() asks about the row's own flag. isVisible() would also be false whenever the
        // form itself is not shown.
        QVERIFY(!form.findChild<QWidget *>("errorRow")->isHidden());
        QVERIFY(fixture.recorder.events.isEmpty());
        // Without the log the text ends with the message.
        QVERIFY(fixture.postedProperties()["message"].toString().endsWith("\n\nIdea for the map"));

        // A single typed character is enough to clear the error and hide its row.
        QTest::keyClicks(form.findChild<QPlainTextEdit *>(), "!");
        QVERIFY(!form.state().submissionError);
        QVERIFY(form.findChild<QWidget *>("errorRow")->isHidden());
    }

    void sendFinishingAfterTheFormIsGoneTouchesNothing()
    {
        test::FeedbackFormFixture fixture(204, /*delayMs*/ 150);
        QTest::keyClicks(fixture.form().findChild<QPlainTextEdit *>(), "Slow network here");
        fixture.form().send();
        // Destroyed before the event loop has run again, so the answer is still to come.
        fixture.destroyForm();
        QTRY_COMPARE(fixture.server.requests().size(), 1);
        // The server holds its answer for 150 ms, so 250 ms from the request's arrival leaves
        // about 100 ms to spare.
        QTest::qWait(250); // the answer arrives and finds no form
        // Although the server answers 204, no event is recorded once the form is gone.
        QVERIFY(fixture.recorder.events.isEmpty());
    }

    void reassuranceFollowsTheSettings()
    {
        test::FeedbackFormFixture fixture(204);
        QLabel *reassurance = nullptr;
        // The label is found by its wording; "This send carries" occurs in the text whether
        // diagnostics are on or off.
        for (QLabel *label : fixture.form().findChildren<QLabel *>())
            if (label->text().contains("This send carries"))
                reassurance = label;
        QVERIFY(reassurance);
        QVERIFY(reassurance->text().startsWith("Diagnostics stay off."));
        // No event loop runs between these setters and the check, so the label has to change
        // within the calls themselves.
        fixture.settings->setDiagnosticsConsentResolved(true);
        fixture.settings->setDiagnosticsEnabled(true);
        QVERIFY(reassurance->text().startsWith("This send carries your message, basic app"));
        // Only the words after "message" tell the two texts apart: a comma when the log is still
        // listed, "and" when it is left out.
        fixture.form().findChild<QCheckBox *>()->setChecked(false);
        QVERIFY(reassurance->text().startsWith("This send carries your message and basic"));
        fixture.settings->setDiagnosticsEnabled(false);
    }
};

QTEST_MAIN(TestFeedbackForm)
#include "tst_feedbackform.moc"
