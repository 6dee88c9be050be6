// The developer address overrides over a local geocoding server: the switch, the look-up flow
// (blank, first success, second success, failure) with its marks, and what reaches the engine.
#include "AddressOverrideFixture.h"
#include "ui/devtools/AddressOverridePresenter.h"
#include "ui/devtools/DevAddressMarkView.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/ActivityIndicator.h"

#include <QLabel>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(DevAddressMark)

class DevAddressOverridesTest : public QObject {
    Q_OBJECT

private slots:
    // The rows give the order of precedence: a running look-up hides everything else, a failure
    // hides a stored coordinate, and a stored coordinate alone gives the check.
    void marks_data()
    {
        QTest::addColumn<bool>("isGeocoding");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("isValid");
        QTest::addColumn<DevAddressMark>("mark");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("help");
        // Typed as the optional the column holds, since the table stores values by their exact
        // type.
        const std::optional<QString> failed = AddressOverrideText::notFound;
        QTest::newRow("looking up wins") << true << failed << true << DevAddressMark::lookingUp << ""
                                         << "";
        QTest::newRow("failure over a stored coordinate")
            << false << failed << true << DevAddressMark::failed << "exclamationmark.triangle.fill"
            << "Couldn't find this address";
        QTest::newRow("valid") << false << std::optional<QString>() << true << DevAddressMark::valid
                               << "checkmark"
                               << "";
        QTest::newRow("nothing yet") << false << std::optional<QString>() << false << DevAddressMark::none
                                     << ""
                                     << "";
    }

    // Each row feeds the three inputs to the presenter and compares the mark, its symbol and its
    // help text. The accessible name and the weight are looked at for the valid mark alone.
    void marks()
    {
        QFETCH(bool, isGeocoding);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, isValid);
        const DevAddressMarkModel model = presentDevAddressMark(isGeocoding, error, isValid);
        QTEST(model.mark, "mark");
        QTEST(model.symbol, "symbol");
        QTEST(model.help, "help");
        if (model.mark == DevAddressMark::valid) {
            QCOMPARE(model.accessibleName, QStringLiteral("Valid"));
            QVERIFY(model.semibold);
        }
    }

    void switchShowsTheRowsAndFooter()
    {
        // Each test builds its own fixture, so settings, counters and the geocoding server start
        // afresh. The override starts switched off, with both rows hidden and no footer.
        AddressOverrideFixture f;
        QVERIFY(!f.section->overrideSwitch()->isChecked());
        QVERIFY(f.section->addressRow(AddressKind::home)->isHidden());
        QVERIFY(f.section->addressRow(AddressKind::work)->isHidden());
        QVERIFY(!f.section->footer());
        QCOMPARE(f.section->addressField(AddressKind::home)->placeholderText(),
                 QStringLiteral("Enter address\u2026"));

        f.section->overrideSwitch()->click();
        QVERIFY(f.settings->devAddressOverrideEnabled());
        QVERIFY(!f.section->addressRow(AddressKind::home)->isHidden());
        QVERIFY(!f.section->addressRow(AddressKind::work)->isHidden());
        QCOMPARE(f.section->footer(),
                 std::optional(QStringLiteral(
                     "Real API calls with override addresses. Polling resumes automatically.")));

        // Turned off elsewhere (leaving developer mode): the switch and rows follow.
        f.settings->setDevAddressOverrideEnabled(false);
        // The setting was changed behind the switch's back, so this shows that the section listens
        // to the settings and does not rely on its own clicks.
        QVERIFY(!f.section->overrideSwitch()->isChecked());
        QVERIFY(f.section->addressRow(AddressKind::home)->isHidden());
    }

    // One long scenario on a single fixture. Each step builds on the coordinates, marks and
    // counters left by the one before, so the steps cannot be reordered: providersBuilt goes 1, 1,
    // 2, 2 and the live calls 0, 0, 1, 1 over switching on, first success, second success and
    // failure.
    void overrideFlow()
    {
        AddressOverrideFixture f;
        // On with no override coordinates: the live provider is built and one refresh runs, which the
        // engine skips as unconfigured.
        f.section->overrideSwitch()->click();
        QCOMPARE(f.providersBuilt, 1);
        QVERIFY(!f.providerIsMock());
        // That nothing happens cannot be waited for, so the event loop runs for a moment to give
        // an unwanted request the chance to show up.
        QTest::qWait(50);
        QCOMPARE(f.live->calls.size(), 0);

        // Blank: nothing at all.
        f.submit(AddressKind::home, QStringLiteral(" \t "));
        // Spaces and a tab count as blank, so no look-up is started and the mark stays empty
        // instead of turning into a failure.
        QVERIFY(!f.overrides().isGeocoding(AddressKind::home));
        QTest::qWait(50);
        QCOMPARE(f.geocodingServer.requestCount(), 0);
        QCOMPARE(f.section->mark(AddressKind::home)->model().mark, DevAddressMark::none);

        // First success: stored, checked, and the engine is left alone (the work address is missing).
        f.submit(AddressKind::home, QStringLiteral("1 Peachtree St NW"), searchAnswer(kDevHome), 100);
        // Checked before waiting, while the answer is still outstanding: the row must show its
        // spinner during the look-up and not only the outcome after it.
        QVERIFY(f.overrides().isGeocoding(AddressKind::home));
        QCOMPARE(f.section->mark(AddressKind::home)->model().mark, DevAddressMark::lookingUp);
        QVERIFY(!f.section->mark(AddressKind::home)->spinner()->isHidden());
        QVERIFY(f.waitForLookUp(AddressKind::home));
        QCOMPARE(f.settings->devHomeAddress(), QStringLiteral("1 Peachtree St NW"));
        QCOMPARE(f.settings->devHomeCoordinate(), std::optional(kDevHome));
        QCOMPARE(f.section->mark(AddressKind::home)->model().mark, DevAddressMark::valid);
        // Still the provider built by the switch. With only one of the two places found there is
        // no route to ask for, so a rebuild would be pointless.
        QCOMPARE(f.providersBuilt, 1);
        QCOMPARE(f.live->calls.size(), 0);
        // The user's own coordinates are never touched.
        QCOMPARE(f.settings->homeCoordinate(), std::optional(kUserHome));

        // Second success: both override coordinates in effect, the provider is rebuilt and one real
        // request goes out between them.
        f.submit(AddressKind::work, QStringLiteral("200 Perimeter Center"), searchAnswer(kDevWork));
        QVERIFY(f.waitForLookUp(AddressKind::work));
        QCOMPARE(f.settings->devWorkCoordinate(), std::optional(kDevWork));
        QCOMPARE(f.providersBuilt, 2);
        // The request goes out some time after the look-up has ended, so it is waited for; the
        // provider count above has changed by then.
        QTRY_COMPARE(f.live->calls.size(), 1);
        const auto [from, to] = f.live->calls.first();
        // The test leaves the direction of the commute open, so the pair is accepted either way
        // round. What matters is that both ends are override coordinates and neither is the user's
        // own.
        QVERIFY((from == kDevHome && to == kDevWork) || (from == kDevWork && to == kDevHome));
        QCOMPARE(f.section->mark(AddressKind::work)->model().mark, DevAddressMark::valid);

        // Failure: the warning with its help, the earlier coordinate stays stored and in use.
        f.submit(AddressKind::home, QStringLiteral("nowhere at all"), "[]");
        QVERIFY(f.waitForLookUp(AddressKind::home));
        QCOMPARE(f.overrides().geocodingError(AddressKind::home),
                 std::optional(AddressOverrideText::notFound));
        const DevAddressMarkView *homeMark = f.section->mark(AddressKind::home);
        QCOMPARE(homeMark->model().mark, DevAddressMark::failed);
        QCOMPARE(homeMark->symbol()->toolTip(), QStringLiteral("Couldn't find this address"));
        // A failed look-up changes only the message. The coordinate of the earlier address stays,
        // so the commute keeps working with the last place that was found.
        QCOMPARE(f.settings->devHomeCoordinate(), std::optional(kDevHome));
        QCOMPARE(f.settings->effectiveHomeCoordinate(), std::optional(kDevHome));
        QCOMPARE(f.providersBuilt, 2);
        QCOMPARE(f.live->calls.size(), 1);

        // A blank submission leaves the message; editing a found address keeps its check.
        const int requests = f.geocodingServer.requestCount();
        f.submit(AddressKind::home, QStringLiteral("   "));
        QCOMPARE(f.overrides().geocodingError(AddressKind::home),
                 std::optional(AddressOverrideText::notFound));
        QTest::keyClicks(f.section->addressField(AddressKind::work), QStringLiteral(" Suite 5"));
        // Typing is stored at once, without submitting. The coordinate still belongs to the
        // shorter address, and the mark stays valid because it goes by the coordinate.
        QCOMPARE(f.settings->devWorkAddress(), QStringLiteral("200 Perimeter Center Suite 5"));
        QCOMPARE(f.section->mark(AddressKind::work)->model().mark, DevAddressMark::valid);
        QCOMPARE(f.geocodingServer.requestCount(), requests);

        // Off: the mock provider is back and the forced state is applied at once, with no request.
        f.section->overrideSwitch()->click();
        QVERIFY(!f.settings->devAddressOverrideEnabled());
        QVERIFY(f.providerIsMock());
        // Switching on and the look-ups applied no forced state, so this one comes from switching
        // off.
        QCOMPARE(f.statesApplied, 1);
        QTest::qWait(50);
        QCOMPARE(f.live->calls.size(), 1);
        QCOMPARE(f.geocodingServer.requestCount(), requests);
        // The override coordinates are still stored, but with the switch off the user's own home
        // is the one in effect.
        QCOMPARE(f.settings->effectiveHomeCoordinate(), std::optional(kUserHome));
    }

    void lineBreaksOnlyAreLookedUpAndFail()
    {
        AddressOverrideFixture f;
        f.settings->setDevAddressOverrideEnabled(true);
        // Written straight to the settings because a one-line field does not take a line break.
        // Unlike the spaces and tab in the flow above, a line break is not treated as blank, so
        // the look-up runs and ends with the not-found message.
        f.settings->setDevHomeAddress(QStringLiteral("\n"));
        f.overrides().geocode(AddressKind::home);
        QVERIFY(f.waitForLookUp(AddressKind::home));
        QCOMPARE(f.overrides().geocodingError(AddressKind::home),
                 std::optional(AddressOverrideText::notFound));
    }

    void lookUpOutlivesThePane()
    {
        AddressOverrideFixture f;
        f.settings->setDevAddressOverrideEnabled(true);
        // With the work coordinate already there, the single look-up for home is enough to
        // complete the pair.
        f.settings->setDevWorkCoordinate(kDevWork);
        f.submit(AddressKind::home, QStringLiteral("1 Peachtree St NW"), searchAnswer(kDevHome), 150);
        // Destroys the section while its look-up is under way. From here on the outcome can be
        // seen only in the settings and in what the live provider is asked.
        f.section.reset();
        QTRY_COMPARE(f.settings->devHomeCoordinate(), std::optional(kDevHome));
        // Both in effect: the engine switched to them all the same.
        QTRY_COMPARE(f.live->calls.size(), 1);
    }

    // The late answer is still stored, but it must not bring back the live provider after the user
    // has left the override. The count of 1 is the provider built when the switch went on.
    void lookUpEndingAfterTheOverrideWentOffKeepsTheMock()
    {
        AddressOverrideFixture f;
        f.section->overrideSwitch()->click();
        f.settings->setDevWorkCoordinate(kDevWork);
        f.submit(AddressKind::home, QStringLiteral("1 Peachtree St NW"), searchAnswer(kDevHome), 150);
        f.section->overrideSwitch()->click();
        // Checked before and after the answer arrives, so a switch back caused by the answer would
        // show.
        QVERIFY(f.providerIsMock());
        QVERIFY(f.waitForLookUp(AddressKind::home));
        QCOMPARE(f.settings->devHomeCoordinate(), std::optional(kDevHome));
        QVERIFY(f.providerIsMock());
        QCOMPARE(f.providersBuilt, 1);
    }
};

QTEST_MAIN(DevAddressOverridesTest)
#include "tst_devaddressoverrides.moc"
