// Review sheet of the developer pane's own sections in both colour schemes: the address overrides
// with a found home and a failed work address, the design overrides forcing Heavy at 1.3×, the quick
// presets and the crash test; then the presets wrapping in a narrow pane.
#include "AddressOverrideFixture.h"
#include "support/GallerySheet.h"
#include "ui/devtools/CrashTestSection.h"
#include "ui/devtools/DesignOverridesSection.h"
#include "ui/devtools/QuickPresetsSection.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ViewEnvironment.h"

#include <QScrollBar>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;
using namespace tolvane::test;

namespace {
// Builds real windows holding developer sections and hands each to a GallerySheet, which is
// written once at the end. The helper addForm does this for one caption and width, once per colour
// scheme: it installs the scheme, lets a callback fill the form, settles the height and adds the
// window. The callbacks run once for each scheme, so they create new sections every time, while
// the fixture, its settings and the overrides are shared by all passes. The test asserts little
// about the look, which is left to whoever views the sheet.
constexpr int kPaneWidth = 520;
constexpr int kNarrowPaneWidth = 330;
} // namespace

class DeveloperSectionsGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void developerSectionsGallery()
    {
        AddressOverrideFixture f;
        // The fixture's own section is not part of the sheet; those shown come from makeSection().
        f.section->hide();
        f.settings->setDevAddressOverrideEnabled(true);
        // Outlives every window below, so the design sections of both schemes can work on the same
        // object.
        DevDesignOverrides overrides;
        overrides.setMoodOverride(TrafficMood::heavy);
        overrides.setFontScale(1.3);

        GallerySheet sheet(QStringLiteral("developer-sections"), 2);
        // A failed check inside this lambda marks the test failed but returns only from the
        // lambda.
        const auto addForm = [&](const QString &caption, int width,
                                 const std::function<void(SettingsPaneForm *)> &fill) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                // Lives for one pass and takes its child widgets with it, so the sheet must be
                // given the window before the pass ends.
                QWidget window;
                auto *environment = new ViewEnvironment();
                environment->setColorScheme(scheme);
                // Installed before the form is filled, so the sections join a window that already
                // has its scheme.
                ViewEnvironment::install(&window, environment);
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                auto *form = new SettingsPaneForm;
                fill(form);
                layout->addWidget(form);
                // The height is only a start; the real one is known after the form has been laid
                // out at this width.
                window.resize(width, 100);
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                QCoreApplication::processEvents();
                // A second round handles layout requests that were posted while the first one ran.
                QCoreApplication::processEvents();
                // The whole form, not a scrolled window of it.
                window.resize(width, form->widget()->sizeHint().height());
                QCoreApplication::processEvents();
                // Wrapped texts and rows can need more than the hint says: grow by what still scrolls.
                for (int pass = 0; pass < 3 && form->verticalScrollBar()->maximum() > 0; ++pass) {
                    // A scroll maximum of 40 means 40 pixels are still hidden, so the window grows
                    // by 40. The new size can change the layout again, hence the repeat, limited
                    // to three passes.
                    window.resize(width, window.height() + form->verticalScrollBar()->maximum());
                    QCoreApplication::processEvents();
                }
                // Keeps a focus frame or text cursor out of the picture.
                if (QWidget *focused = window.focusWidget())
                    focused->clearFocus();
                sheet.add(caption + (scheme == ColorScheme::dark ? QStringLiteral(" (dark)")
                                                                 : QStringLiteral(" (light)")),
                          &window);
            }
        };

        addForm(QStringLiteral("Developer sections"), kPaneWidth, [&](SettingsPaneForm *form) {
            // A found home address and a failed work address, looked up in this section.
            std::unique_ptr<AddressOverrideSection> owned = f.makeSection();
            // Gives up the unique_ptr's ownership for the form, and keeps a plain pointer for the
            // lookups below.
            AddressOverrideSection *addresses = owned.release();
            form->addSection(addresses);
            // The answer has to be in place before geocode() sends its request.
            f.geocodingServer.setRoute(QStringLiteral("/search"),
                                       LocalHttpServer::Response::json(searchAnswer(kDevHome)));
            f.settings->setDevHomeAddress(QStringLiteral("1 Peachtree St NW, Atlanta"));
            addresses->overrides()->geocode(AddressKind::home);
            // The home lookup must finish before the route changes, or it could receive the empty
            // answer meant for work.
            QTRY_VERIFY(!addresses->overrides()->isGeocoding(AddressKind::home));
            f.geocodingServer.setRoute(QStringLiteral("/search"), LocalHttpServer::Response::json("[]"));
            f.settings->setDevWorkAddress(QStringLiteral("nowhere at all"));
            addresses->overrides()->geocode(AddressKind::work);
            // An empty result list counts as a failure; waiting for the error makes sure it is
            // there when the window is drawn.
            QTRY_VERIFY(addresses->overrides()->geocodingError(AddressKind::work).has_value());

            form->addSection(new DesignOverridesSection(overrides));
            // No callbacks are supplied, as the buttons are only shown and not pressed.
            form->addSection(new QuickPresetsSection(*f.mock, {}));
            // The handler does nothing, so this section cannot bring the test down.
            form->addSection(new CrashTestSection([](CrashTestKind) {}));
        });

        addForm(QStringLiteral("Quick presets, narrow pane, override off"), kNarrowPaneWidth,
                [&](SettingsPaneForm *form) {
                    // Changes the shared settings, so this form has to come after the one that
                    // shows the override switched on.
                    f.settings->setDevAddressOverrideEnabled(false);
                    form->addSection(f.makeSection().release());
                    form->addSection(new QuickPresetsSection(*f.mock, {}));
                });

        // Written once, after two forms in two schemes have added four pictures.
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(DeveloperSectionsGalleryTest)
#include "tst_developersectionsgallery.moc"
