// The rules of the General, Routes and Privacy panes as tables: footers, version, address status
// icons and buttons, location access, the diagnostics switch and the copy confirmation.

#include "platform/system/PositionSource.h"
#include "ui/kit/Palette.h"
#include "platform/net/Geocoder.h"
#include "ui/preferences/GeneralPanePresenter.h"
#include "ui/preferences/LookUpFailure.h"
#include "ui/preferences/PrivacyPanePresenter.h"
#include "ui/preferences/RoutesPanePresenter.h"

#include <QtTest>

using namespace tolvane;

// Table columns travel as meta-type values. QFETCH must name exactly the type given to addColumn,
// or Qt Test stops the run.
Q_DECLARE_METATYPE(tolvane::AddressStatusKind)
Q_DECLARE_METATYPE(tolvane::LocationAccessAction)
Q_DECLARE_METATYPE(std::optional<tolvane::Error>)

class PanePresentersTest : public QObject {
    Q_OBJECT

private slots:
    // Fills the table for the function of the same name, which Qt Test then runs once for each
    // row. The values of a row must follow the order of the addColumn calls.
    void generalFooterAndVersion_data()
    {
        // Three cases in one value: a display with a housing, one without, and no display at all.
        // The last two share a footer.
        QTest::addColumn<std::optional<bool>>("hasNotch");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QVariant>("shortVersion");
        QTest::addColumn<QString>("version");

        QTest::newRow("housing, version") << std::optional(true) << GeneralPaneText::notchFooter
                                          << QVariant(QStringLiteral("1.4.2")) << "1.4.2";
        QTest::newRow("no housing, version missing")
            << std::optional(false) << GeneralPaneText::noNotchFooter << QVariant() << "?";
        // A QVariant holding 142 could be converted to the text "142", yet "?" is expected: the
        // rule looks at the type held and does not convert.
        QTest::newRow("no display, version not a text")
            << std::optional<bool>() << GeneralPaneText::noNotchFooter << QVariant(142) << "?";
    }

    void generalFooterAndVersion()
    {
        QFETCH(std::optional<bool>, hasNotch);
        QFETCH(QString, footer);
        QFETCH(QVariant, shortVersion);
        QFETCH(QString, version);
        QCOMPARE(whereFooter(hasNotch), footer);
        QCOMPARE(versionText(shortVersion), version);
    }

    void themeSegmentsInOrder()
    {
        // Lists are compared position by position, so a changed order or an added option fails as
        // well as a changed title.
        QCOMPARE(themeOptions(), (QList<ThemeOption>{{QStringLiteral("System"), AppTheme::system},
                                                     {QStringLiteral("Light"), AppTheme::light},
                                                     {QStringLiteral("Dark"), AppTheme::dark}}));
        QCOMPARE(mapsAppOptions(),
                 (QList<MapsAppOption>{{QStringLiteral("Apple Maps"), MapsApp::appleMaps},
                                       {QStringLiteral("Google Maps"), MapsApp::googleMaps}}));
    }

    // The rows fix which status wins: looking up, then a look-up error, then pinned, then found,
    // then none. A location error ranks below pinned and found. Look Up needs text that is not
    // blank, the location button needs canLocate, and both are disabled while a look-up runs.
    void addressRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("geocoding");
        // An empty text is turned into no error in addressRow(), so this table cannot express an
        // error whose text is empty.
        QTest::addColumn<QString>("error"); // empty: none
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("valid");
        // Serves twice: as an argument of the presenter and as the expected visibility of the
        // location button.
        QTest::addColumn<bool>("canLocate");
        QTest::addColumn<AddressStatusKind>("status");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("lookUp");
        QTest::addColumn<bool>("locate");
        // The error is "Use Where I Am"'s (no position), and the text written under the row.
        QTest::addColumn<bool>("fromLocation");
        // Not the same as the error: a row that is looking up has an old error but shows no
        // message.
        QTest::addColumn<QString>("message"); // empty: none

        using K = AddressStatusKind;
        const QString failed = QStringLiteral("Couldn't find this address");
        QTest::newRow("empty, nothing known")
            << "" << false << "" << false << false << true << K::none << "" << false << true << false << "";
        QTest::newRow("spaces and tabs only") << " \t\u00a0 " << false << "" << false << false << true
                                              << K::none << "" << false << true << false << "";
        // Only spaces, tabs and no-break spaces count as blank. QString::trimmed() would drop the
        // line break too and so turn Look Up off here.
        QTest::newRow("a line break is text")
            << "\n"
            << false << "" << false << false << true << K::none << "" << true << true << false << "";
        // The one row where canLocate is false, so the location button is neither shown nor
        // enabled.
        QTest::newRow("typed, not looked up") << "1 Main St" << false << "" << false << false << false
                                              << K::none << "" << true << false << false << "";
        QTest::newRow("found") << "1 Main St" << false << "" << false << true << true << K::found
                               << RoutesPaneText::foundHelp << true << true << false << "";
        QTest::newRow("pinned beats found") << "Here" << false << "" << true << true << true << K::pinned
                                            << RoutesPaneText::pinnedHelp << true << true << false << "";
        // The same text is both the help and the message; the field's description must then hold
        // it once, not twice.
        QTest::newRow("error beats pinned") << "Here" << false << failed << true << true << true << K::failed
                                            << failed << true << true << false << failed;
        // The old error is passed in as well, but neither the help nor the message may repeat it
        // while the new look-up runs.
        QTest::newRow("looking up beats all, disables both buttons")
            << "1 Main St" << true << failed << true << true << true << K::lookingUp << "" << false << false
            << false << "";
        // No position leaves the address as it was: a found or pinned one keeps its mark.
        const QString noPosition = LocationFailureText::unavailable;
        // The mark keeps its own help and the failure appears only as the message, so the two
        // texts differ and the field's description joins them.
        QTest::newRow("no position, found stays found")
            << "1 Main St" << false << noPosition << false << true << true << K::found
            << RoutesPaneText::foundHelp << true << true << true << noPosition;
        QTest::newRow("no position, pinned stays pinned")
            << "Here" << false << noPosition << true << true << true << K::pinned
            << RoutesPaneText::pinnedHelp << true << true << true << noPosition;
        // With no found or pinned mark to keep, the same location error does become the status.
        QTest::newRow("no position, nothing found")
            << "1 Main St" << false << noPosition << false << false << true << K::failed << noPosition << true
            << true << true << noPosition;
    }

    void addressRow()
    {
        QFETCH(QString, text);
        QFETCH(bool, geocoding);
        QFETCH(QString, error);
        QFETCH(bool, pinned);
        QFETCH(bool, valid);
        QFETCH(bool, canLocate);
        QFETCH(AddressStatusKind, status);
        QFETCH(QString, help);
        QFETCH(bool, lookUp);
        QFETCH(bool, locate);
        QFETCH(bool, fromLocation);
        QFETCH(QString, message);

        // The struct takes valid before pinned, while the table has pinned before valid. Both are
        // bool, so a swap would compile without a word and mix up the found and pinned rows.
        const AddressRowInput input{
            text,  geocoding, error.isEmpty() ? std::nullopt : std::optional<QString>(error),
            valid, pinned,    fromLocation};
        const AddressRowModel row = presentAddressRow(input, canLocate);
        QCOMPARE(row.text, text);
        // No sample is passed here, so the row stays editable in every case, even while looking
        // up.
        QVERIFY(row.editable);
        QCOMPARE(row.status.kind, status);
        QCOMPARE(row.status.help, help);
        QCOMPARE(row.lookUpEnabled, lookUp);
        // Shown and enabled are separate: during a look-up the button stays in place but is
        // disabled.
        QCOMPARE(row.locationButtonShown, canLocate);
        QCOMPARE(row.locationButtonEnabled, locate);
        if (status == AddressStatusKind::failed)
            QCOMPARE(row.status.tint, Palette::orange());
        // Pinned and found share one colour, so only the kind and the help tell them apart. The
        // tint for none and for looking up is not checked.
        if (status == AddressStatusKind::pinned || status == AddressStatusKind::found)
            QCOMPARE(row.status.tint, Palette::greenMark());
        // A failure is written under the row; the field describes its status in words, and a
        // failure the mark does not show.
        QCOMPARE(row.message, message.isEmpty() ? std::nullopt : std::optional(message));
        // A found row with a location failure reads as the found help, a space and the failure. A
        // failed look-up has its message equal to its help, which is used alone.
        QCOMPARE(row.fieldDescription, message.isEmpty() || message == help ? help : help + u' ' + message);
    }

    // The geocoder's error, as the look-up service passes it on, read as what the user can act on.
    void lookUpFailures_data()
    {
        // The geocoder's error the look-up passes on; none: nothing found.
        QTest::addColumn<std::optional<Error>>("error");
        // The kind is stored as a plain int, so the enum needs no meta-type declaration; both
        // sides of the comparison are cast.
        QTest::addColumn<int>("kind");
        // The HTTP code of the answer, or 0 when the failure did not come from one.
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("text");
        using K = LookUpFailureKind;
        const QString geocoder = QString::fromLatin1(kGeocoderErrorDomain);
        const auto network = [&](Error cause) { return Error(geocoder, GeocoderError::network, {}, cause); };
        // Nests three errors: the geocoder's network error holds a bad server response, which
        // holds the HTTP status as its code. For status(503) the reader must go down to the
        // innermost error to find 503.
        const auto status = [&](int code) {
            return network(Error(QString::fromLatin1(kUrlErrorDomain), UrlError::badServerResponse, {},
                                 Error(QString::fromLatin1(kHttpStatusErrorDomain), code)));
        };
        QTest::newRow("blank or no place") << std::optional<Error>() << int(K::notFound) << 0
                                           << "Couldn't find this address";
        // The geocoder's own "no result" must read the same as no error at all in the row above.
        QTest::newRow("reverse: no place") << std::optional<Error>(Error(geocoder, GeocoderError::noResult))
                                           << int(K::notFound) << 0 << LookUpFailureText::notFound;
        // This row and the next three have different causes but one kind, unreachable, since the
        // user is told the same for each of them.
        QTest::newRow("host not found") << std::optional<Error>(network(Error::url(UrlError::cannotFindHost)))
                                        << int(K::unreachable) << 0 << LookUpFailureText::unreachable;
        QTest::newRow("offline") << std::optional<Error>(network(Error::url(UrlError::notConnectedToInternet)))
                                 << int(K::unreachable) << 0 << LookUpFailureText::unreachable;
        QTest::newRow("connection refused")
            << std::optional<Error>(network(Error::url(UrlError::cannotConnectToHost))) << int(K::unreachable) << 0
            << LookUpFailureText::unreachable;
        QTest::newRow("TLS failed") << std::optional<Error>(network(Error::url(UrlError::secureConnectionFailed)))
                                    << int(K::unreachable) << 0 << LookUpFailureText::unreachable;
        QTest::newRow("time-out") << std::optional<Error>(network(Error::url(UrlError::timedOut)))
                                  << int(K::timedOut) << 0 << LookUpFailureText::timedOut;
        QTest::newRow("unreadable") << std::optional<Error>(network(Error::url(UrlError::cannotParseResponse)))
                                    << int(K::unreadable) << 0 << LookUpFailureText::unreadable;
        // The wording is written out here, so a changed text fails; the 503 row uses the template
        // and checks that the code is filled in.
        QTest::newRow("500") << std::optional<Error>(status(500)) << int(K::serverFailed) << 500
                             << QStringLiteral("Can't reach the address service (server error 500). Tolvane "
                                               "won't retry by itself \u2014 press Look Up to try again later.");
        QTest::newRow("503") << std::optional<Error>(status(503)) << int(K::serverFailed) << 503
                             << LookUpFailureText::serverFailed.arg(503);
        // 429 has a kind of its own, apart from 403 and 400, which count as refused, and its text
        // takes no number.
        QTest::newRow("429") << std::optional<Error>(status(429)) << int(K::rateLimited) << 429
                             << LookUpFailureText::rateLimited;
        QTest::newRow("403") << std::optional<Error>(status(403)) << int(K::refused) << 403
                             << QStringLiteral("The address service refused the request (error 403). Tolvane "
                                               "won't retry by itself.");
        QTest::newRow("400") << std::optional<Error>(status(400)) << int(K::refused) << 400
                             << LookUpFailureText::refused.arg(400);
    }
    void lookUpFailures()
    {
        QFETCH(std::optional<Error>, error);
        QFETCH(int, kind);
        QFETCH(int, httpStatus);
        QFETCH(QString, text);
        // The cause is wrapped as a failed geocoding first, because lookUpFailureOf() reads the
        // provider's error and not the geocoder's.
        const LookUpFailure failure = lookUpFailureOf(TrafficProviderError::geocodingFailed(error));
        QCOMPARE(int(failure.kind), kind);
        QCOMPARE(failure.httpStatus, httpStatus);
        QCOMPARE(lookUpFailureText(failure), text);
        // Every failure of the service says that nothing is retried.
        if (failure.kind != LookUpFailureKind::notFound)
            QVERIFY(text.contains(QStringLiteral("Tolvane won't retry by itself")));
    }

    void locationFailures_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<QString>("text");
        QTest::newRow("no location service") << false << false << LocationFailureText::unavailable;
        // A missing service outweighs a permission given earlier, so authorized is of no account
        // unless available is true.
        QTest::newRow("no location service, once allowed") << false << true << LocationFailureText::unavailable;
        QTest::newRow("access off") << true << false
                                    << QStringLiteral("Location access is off. Turn it on in Settings "
                                                      "\u203a Privacy \u203a Location Services.");
        QTest::newRow("no fix") << true << true << "Couldn't get a location fix \u2014 try again";
    }
    void locationFailures()
    {
        QFETCH(bool, available);
        QFETCH(bool, authorized);
        QFETCH(QString, text);
        QCOMPARE(locationFailureText(locationFailureOf(available, authorized)), text);
    }

    void captureRenderShowsTheSampleReadOnly()
    {
        // The third argument replaces what was typed and locks the row. The input is valid and not
        // pinned, so found is also the status it would have without a sample.
        const AddressRowModel row = presentAddressRow({QStringLiteral("secret"), false, {}, true, false},
                                                      false, RoutesPaneText::sampleHomeAddress);
        QCOMPARE(row.text, QStringLiteral("1 Peachtree St NW, Atlanta"));
        QVERIFY(!row.editable);
        QCOMPARE(row.status.kind, AddressStatusKind::found);
    }

    void locationAccess_data()
    {
        // A plain int, so that the last row can pass a value that none of the other rows covers.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        QTest::addColumn<LocationAccessAction>("action");
        QTest::addColumn<QString>("button");

        using A = LocationAccessAction;
        // The only status that offers to ask; restricted, denied and unknown ones lead to the
        // settings instead.
        QTest::newRow("not determined")
            << LocationAuthorization::notDetermined << "Not asked yet" << false << A::askNow << "Ask Now";
        QTest::newRow("restricted") << LocationAuthorization::restricted << "Off" << false << A::openSettings
                                    << "Open Location Settings";
        QTest::newRow("denied") << LocationAuthorization::denied << "Off" << false << A::openSettings
                                << "Open Location Settings";
        QTest::newRow("always") << LocationAuthorization::authorizedAlways << "Allowed" << true << A::none
                                << "";
        QTest::newRow("when in use") << LocationAuthorization::authorizedWhenInUse << "Allowed" << true
                                     << A::none << "";
        // An unknown status is not taken for allowed: the dot is not green and the settings are
        // offered.
        QTest::newRow("other") << 9 << "Unknown" << false << A::openSettings << "Open Location Settings";
    }

    void locationAccess()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, green);
        QFETCH(LocationAccessAction, action);
        QFETCH(QString, button);
        const LocationAccessModel model = presentLocationAccess(status);
        QCOMPARE(model.statusText, text);
        QCOMPARE(model.dot, green ? Palette::greenText() : Palette::secondaryLabel());
        QCOMPARE(model.action, action);
        // The title goes with the action: where there is none, it is empty.
        QCOMPARE(model.actionTitle, button);

        // Without a location service there is nothing to ask and nothing to open, whatever the status.
        const LocationAccessModel none = presentLocationAccess(status, false);
        QCOMPARE(none.statusText, QStringLiteral("Not available on this desktop"));
        QCOMPARE(none.action, LocationAccessAction::none);
        QCOMPARE(none.dot, Palette::secondaryLabel());
    }

    void devOverrideWarning()
    {
        // The warning needs both arguments to be true; either one alone does not bring it up.
        QVERIFY(showsDevOverrideWarning(true, true));
        QVERIFY(!showsDevOverrideWarning(true, false));
        QVERIFY(!showsDevOverrideWarning(false, true));
    }

    void privacy_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("resolved");
        QTest::addColumn<bool>("switchOn");
        // Turned into a time before the fixed now in privacy(); a negative number becomes no time
        // at all, which is not fresh.
        QTest::addColumn<int>("copiedMsAgo"); // negative: never copied
        QTest::addColumn<bool>("copied");

        // The switch is on only when diagnostics are enabled and the question has been answered,
        // so enabled alone leaves it off.
        QTest::newRow("never asked: off though enabled") << true << false << false << -1 << false;
        QTest::newRow("declined") << false << true << false << 0 << true;
        QTest::newRow("accepted, copied just now") << true << true << true << 100 << true;
        // This row and the next mark the edge: a copy 1999 ms old is still confirmed, one exactly
        // 2000 ms old is not.
        QTest::newRow("copied just under two seconds ago") << true << true << true << 1999 << true;
        QTest::newRow("copied two seconds ago") << true << true << true << 2000 << false;
    }

    void privacy()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, resolved);
        QFETCH(bool, switchOn);
        QFETCH(int, copiedMsAgo);
        QFETCH(bool, copied);
        // A fixed time in UTC, so the result depends neither on the real clock nor on the time
        // zone. 1999 ms ago is then 8:59:58.001.
        const QDateTime now(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
        QCOMPARE(diagnosticsSwitchOn(enabled, resolved), switchOn);
        const std::optional<QDateTime> at =
            copiedMsAgo < 0 ? std::nullopt : std::optional(now.addMSecs(-copiedMsAgo));
        QCOMPARE(copyConfirmationFresh(at, now), copied);
    }

    void analyticsService_data()
    {
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no host") << std::optional<QString>() << "None in this build";
        // A host made only of spaces counts as none, the same as a missing one.
        QTest::newRow("blank host") << std::optional(QStringLiteral("  ")) << "None in this build";
        QTest::newRow("bare host") << std::optional(QStringLiteral("eu.analytics.example"))
                                   << "eu.analytics.example";
        // Only the host is shown from a full address; the scheme before it and the path after it
        // are dropped.
        QTest::newRow("address with path")
            << std::optional(QStringLiteral("https://eu.analytics.example/batch")) << "eu.analytics.example";
    }

    void analyticsService()
    {
        QFETCH(std::optional<QString>, host);
        QFETCH(QString, shown);
        QCOMPARE(analyticsServiceText(host), shown);
    }
};

QTEST_MAIN(PanePresentersTest)
#include "tst_panepresenters.moc"
