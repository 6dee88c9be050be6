// Review sheet of the developer pane: developer mode off (the mood breakdown waiting, no stored
// baseline) and on (a heavy forced route with incidents, stored baselines), in both colour schemes.

#include "model/LocalTime.h"
#include "providers/GeocodingService.h"
#include "providers/MockTrafficProvider.h"
#include "support/EngineFixture.h"
#include "support/GallerySheet.h"
#include "support/ScaledDesktopFont.h"
#include "ui/devtools/DeveloperPane.h"
#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QtTest>

using namespace tolvane;

namespace {

// One engine with its own mock provider and overrides, built anew for each pane. The base is
// constructed before these members, so its clock and http are ready when the initialisers use
// them.
struct Scene : test::EngineFixture {
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>(clock);
    DevDesignOverrides overrides;
    // Nothing is looked up in the gallery.
    std::shared_ptr<GeocodingService> geocoder = std::make_shared<GeocodingService>(http, QUrl(), clock);

    // Monday 07:00 UTC. The panes are given the UTC zone too, so the local time does not depend on
    // the machine.
    Scene() : EngineFixture(QDateTime(QDate(2025, 1, 6), QTime(7, 0), Qt::UTC))
    {
        startEngine(mock);
        // The midpoint replaces chance, so runs give the same figures: a range of 10 to 20 yields
        // 15.
        mock->setRandomSource([](double low, double high) { return (low + high) / 2; });
    }
};

} // namespace

class DeveloperPaneGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void developerPaneGallery()
    {
        // Pinned for the whole sheet, so that a different choice of phrase cannot change the
        // pictures; released after the last pane.
        setPinnedPhraseIndex(0);
        GallerySheet sheet(QStringLiteral("developer-pane"), 4);
        // Panes land on the sheet in loop order: off light, off dark, on light, on dark.
        for (const bool on : {false, true}) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                Scene s;
                if (on) {
                    // Stored before the pane is built, so its first read can already find them:
                    // 1860 to work and 4500 to home.
                    s.settings->setBaselineToWorkTime(31 * 60);
                    s.settings->setBaselineToHomeTime(75 * 60);
                }
                // Declared after the scene and so destroyed before it, while the objects passed by
                // reference still exist.
                DeveloperPane pane(*s.vm, *s.mock, s.overrides, *s.settings, s.geocoder, s.clock,
                                   QTimeZone::utc());
                auto *environment = new ViewEnvironment();
                environment->setColorScheme(scheme);
                ViewEnvironment::install(&pane, environment);
                pane.setPalette(formPalette(scheme));
                if (on) {
                    // Goes through the real switch, so the pane reacts as it would to a user's
                    // click.
                    pane.form()->simulateSwitch()->click();
                    s.mock->setTravelTimeMinutes(47);
                    s.mock->setIncludeIncidents(true);
                    s.mock->setIncludeCongestion(true);
                    pane.form()->setForcedFailures(1);
                }
                pane.resize(560, on ? 1560 : 400);
                pane.show();
                QVERIFY(QTest::qWaitForWindowExposed(&pane));
                // Pushes out what the form still holds back, then lets the resulting events run,
                // so the picture shows the settled state.
                pane.form()->flush();
                QCoreApplication::processEvents();
                // A focused field would be drawn with its focus marking. The pointer is null when
                // nothing has focus.
                if (QWidget *focused = pane.focusWidget())
                    focused->clearFocus();
                sheet.add(
                    QStringLiteral("Developer mode %1 (%2)")
                        .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
                             scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")),
                    &pane);
                // Only the panes that were switched on need switching off again.
                if (on)
                    s.vm->disableDevMode();
                s.vm->stopPolling();
            }
        }
        {
            // Large desktop text, developer mode on: the form as tall as it then asks.
            const test::ScaledDesktopFont large(2.0);
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                Scene s;
                DeveloperPane pane(*s.vm, *s.mock, s.overrides, *s.settings, s.geocoder, s.clock,
                                   QTimeZone::utc());
                auto *environment = new ViewEnvironment();
                environment->setColorScheme(scheme);
                ViewEnvironment::install(&pane, environment);
                pane.setPalette(formPalette(scheme));
                pane.form()->simulateSwitch()->click();
                // A provisional size: the form can be measured properly only once it is shown and
                // laid out at this width.
                pane.resize(560, 1560);
                pane.show();
                QVERIFY(QTest::qWaitForWindowExposed(&pane));
                pane.form()->flush();
                QCoreApplication::processEvents();
                // heightForWidth is -1 for a widget whose height does not depend on its width, and
                // then the size hint wins. The frame counts at top and bottom: a hint of 1800, a
                // height of 1900 and a frame of 1 give 1902.
                pane.resize(560, std::max(pane.form()->widget()->sizeHint().height(),
                                          pane.form()->widget()->heightForWidth(560)) +
                                     2 * pane.form()->frameWidth());
                // Lets the layout follow the new height before the picture is taken.
                QCoreApplication::processEvents();
                if (QWidget *focused = pane.focusWidget())
                    focused->clearFocus();
                sheet.add(
                    QStringLiteral("Developer mode on, desktop font 2\u00d7 (%1)")
                        .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")),
                    &pane);
                s.vm->disableDevMode();
                s.vm->stopPolling();
            }
        }
        setPinnedPhraseIndex(std::nullopt);
        // Written once all panes are added; an empty result fails the test.
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(DeveloperPaneGalleryTest)
#include "tst_developerpanegallery.moc"
