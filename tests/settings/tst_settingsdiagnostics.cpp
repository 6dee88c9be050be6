#include "logging/DiagnosticsService.h"
#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

// The diagnostics switch of the settings reaches the diagnostics service, and only with consent.
class SettingsDiagnosticsTest : public QObject {
    Q_OBJECT
private slots:
    void switchFollowsConsent()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        SettingsStore store(defaults, clock);
        DiagnosticsService &service = DiagnosticsService::shared();
        QVERIFY(!service.isEnabled());

        // On by default, but consent is not resolved yet: nothing leaves.
        store.setDiagnosticsEnabled(true);
        QVERIFY(!service.isEnabled());

        store.resolveDiagnosticsConsent(true);
        QVERIFY(service.isEnabled());
        store.setDiagnosticsEnabled(true); // a repeat changes nothing
        QVERIFY(service.isEnabled());

        store.resolveDiagnosticsConsent(false);
        QVERIFY(!service.isEnabled());
    }
};

QTEST_GUILESS_MAIN(SettingsDiagnosticsTest)
#include "tst_settingsdiagnostics.moc"
