// The settings window at its default size in both colour schemes: a first launch (Routes first)
// and a configured one (General), and the developer row with developer mode on; and the diagnostics
// question the window asks once both places are known.
#include "PreferencesFixture.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "support/GallerySheet.h"
#include "support/LargeTextCheck.h"
#include "support/ScaledDesktopFont.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/PreferencesView.h"

#include <QScopeGuard>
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
                f.startEngine(std::make_shared<MockTrafficProvider>(f.clock));
                CommuteViewModel &commute = *f.vm;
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

    // The diagnostics question, as the settings window puts it up once both places are known and
    // consent is not yet resolved: over the window, in the window's scheme.
    void consentSheet()
    {
        GallerySheet sheet(QStringLiteral("preferences-consent"), 2);
        const QPalette applicationPalette = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(applicationPalette); });
        const QList<std::pair<ColorScheme, double>> looks{
            {ColorScheme::light, 1.0}, {ColorScheme::dark, 1.0}, {ColorScheme::dark, 2.0}};
        for (const auto &[scheme, fontScale] : looks) {
            const ScaledDesktopFont font(fontScale);
            // The program's theme sets the application's palette, which the sheet (a window of its
            // own) takes.
            QApplication::setPalette(formPalette(scheme));
            PreferencesFixture f;
            f.storeBothPlaces();
            MockTrafficProvider mock(f.clock);
            DevDesignOverrides overrides;
            f.startEngine(std::make_shared<MockTrafficProvider>(f.clock));
            CommuteViewModel &commute = *f.vm;
            auto *environment = new ViewEnvironment;
            environment->setColorScheme(scheme);
            std::unique_ptr<PreferencesView> view(
                makePreferencesView(*f.settings, commute, mock, overrides, environment, f.services()));
            view->resize(720, 560);
            view->show();
            QVERIFY(view->showingConsent());
            auto *consent = view->findChild<DiagnosticsConsentSheet *>(QStringLiteral("consentSheet"));
            QVERIFY(consent);
            QVERIFY(QTest::qWaitForWindowExposed(consent));
            // Every line, the title and both answers whole, at any desktop font.
            const QStringList cut = test::largeTextFaults(consent);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
            // With the window's own background, as the desktop shows the dialog.
            QImage picture(consent->size() * 2, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(2);
            picture.fill(Qt::transparent);
            consent->render(&picture, QPoint(), QRegion(),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
            sheet.add(QStringLiteral("consent (%1%2)")
                          .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                               fontScale > 1 ? QStringLiteral(", desktop font 2\u00d7") : QString()),
                      picture);
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(PreferencesGalleryTest)
#include "tst_preferencesgallery.moc"
