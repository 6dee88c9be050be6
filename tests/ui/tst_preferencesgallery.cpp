// The settings window at its default size in both colour schemes: a first launch (Routes first)
// and a configured one (General), and the developer row with developer mode on.
#include "PreferencesFixture.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "support/GallerySheet.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/PreferencesView.h"

#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;

class PreferencesGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("preferences"), 2);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QString suffix =
                scheme == ColorScheme::dark ? QStringLiteral(" (dark)") : QStringLiteral(" (light)");
            for (const bool configured : {false, true}) {
                PreferencesFixture f;
                if (configured) {
                    f.storeBothPlaces();
                    f.settings->setDiagnosticsConsentResolved(true);
                    f.settings->setDeveloperModeEnabled(true);
                }
                MockTrafficProvider mock(f.clock);
                DevDesignOverrides overrides;
                CommuteViewModel commute(*f.settings, *f.locationManager(),
                                         std::make_shared<MockTrafficProvider>(f.clock));
                auto *environment = new ViewEnvironment;
                environment->setColorScheme(scheme);
                std::unique_ptr<PreferencesView> view(
                    makePreferencesView(*f.settings, commute, mock, overrides, environment, f.services()));
                view->resize(720, 560);
                view->show();
                QTest::qWait(20);
                sheet.add((configured ? QStringLiteral("configured, developer mode")
                                      : QStringLiteral("first launch")) +
                              suffix,
                          view.get(), 1.0);
            }
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(PreferencesGalleryTest)
#include "tst_preferencesgallery.moc"
