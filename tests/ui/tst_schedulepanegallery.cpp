// Review sheet of the Schedule pane (without a key; with a key and a high estimate) and of the
// access-key sheet (empty and with a pasted key), in both colour schemes.

#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/GallerySheet.h"
#include "support/ScaledDesktopFont.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/MapboxKeySheet.h"
#include "ui/preferences/SchedulePane.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Each root gets an environment of its own, so light and dark widgets can stand side by side in
// one sheet. The Qt palette is set from the same scheme, because the environment and the palette
// are separate settings and a widget given only one of them could mix colours. Both callers do
// this before show().
void inScheme(QWidget *root, ColorScheme scheme)
{
    auto *environment = new ViewEnvironment();
    environment->setColorScheme(scheme);
    ViewEnvironment::install(root, environment);
    root->setPalette(formPalette(scheme));
}

} // namespace

// One slot builds every picture: panes from two settings stores, then key sheets. Each is shown,
// settled, stripped of focus and added to one sheet, which is written at the end.
class SchedulePaneGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void schedulePaneGallery()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        SettingsStore plain(defaults, clock);
        // A second file in the same temporary directory keeps the key and schedule set below out
        // of the "no key" store.
        UserDefaults keyedDefaults(dir.filePath(QStringLiteral("keyed.plist")));
        SettingsStore keyed(keyedDefaults, clock);
        keyed.setMapboxKey(QStringLiteral("pk.gallery"), QStringLiteral("byok"));
        keyed.setCommuteDays({1, 2, 3, 4, 5, 6, 7});
        keyed.setCommutePollingInterval(60);
        keyed.setOffPeakPollingInterval(300);
        // The evening ends at a smaller hour than it starts, 22 to 1, so the pane is drawn with a
        // range that crosses midnight.
        keyed.setEveningStartHour(22);
        keyed.setEveningEndHour(1);

        GallerySheet sheet(QStringLiteral("schedule-pane"), 2);
        // Holds each widget until after sheet.write(). It is declared after the stores, so the
        // panes are destroyed before the stores they were built on.
        std::vector<std::unique_ptr<QWidget>> views;
        // A failed QVERIFY in here returns from the lambda only: the test is marked as failed,
        // that pane is left out and the loops go on to the next one.
        const auto addPane = [&](const QString &caption, SettingsStore &store, ColorScheme scheme) {
            auto pane = std::make_unique<SchedulePane>(store);
            inScheme(pane.get(), scheme);
            // As wide as the settings window makes it: at least what its content needs.
            int width = std::max(540, pane->minimumSizeHint().width());
            pane->resize(width, 620);
            pane->show();
            QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
            pane->flush();
            QCoreApplication::processEvents();
            // As tall as its content asks, so larger text shows whole.
            width = std::max(540, pane->minimumSizeHint().width());
            // The width is measured again because flush() and the events may have changed the
            // content. The frame is counted twice, for top and bottom: content of 700 with a frame
            // of 1 gives 702, while content of 500 gives 502 and is raised to 620.
            pane->resize(width, std::max(620, pane->widget()->heightForWidth(width) + 2 * pane->frameWidth()));
            QCoreApplication::processEvents();
            // Keeps a focus ring or text cursor out of the picture. focusWidget() is null when
            // nothing in the pane has taken focus.
            if (QWidget *focused = pane->focusWidget())
                focused->clearFocus();
            sheet.add(QStringLiteral("%1 (%2)").arg(caption, schemeName(scheme)), pane.get());
            views.push_back(std::move(pane));
        };
        for (const auto &[caption, store] : {std::pair{QStringLiteral("Schedule, no key"), &plain},
                                             std::pair{QStringLiteral("Schedule, key"), &keyed}}) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                addPane(caption, *store, scheme);
        }
        {
            // Lives in its own block, so it exists while these two panes are built and measured
            // and is gone before the key sheets are made.
            const test::ScaledDesktopFont large(2.0);
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                addPane(QStringLiteral("Schedule, key, desktop font 2\u00d7"), keyed, scheme);
        }

        QString input;
        for (const QString &typed :
             {QString(), QStringLiteral("pk.eyJ1IjoidG9sdmFuZSIsImEiOiJjbGV4YW1wbGUifQ.x")}) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                // Set before the sheet is built, since the binding's getter reads this variable
                // and not a copy of it.
                input = typed;
                auto keySheet = std::make_unique<MapboxKeySheet>(
                    MapboxKeySheet::Binding{[&input] { return input; },
                                            [&input](const QString &text) { input = text; }},
                    [](const QString &) {}, [] {});
                inScheme(keySheet.get(), scheme);
                keySheet->show();
                QVERIFY(QTest::qWaitForWindowExposed(keySheet.get()));
                keySheet->input()->clearFocus();
                sheet.add(QStringLiteral("Access key, %1 (%2)")
                              .arg(typed.isEmpty() ? QStringLiteral("empty") : QStringLiteral("pasted"),
                                   schemeName(scheme)),
                          keySheet.get());
                keySheet->hide();
                input.clear();
                views.push_back(std::move(keySheet));
            }
        }
        // Nothing compares pixels here. Apart from the exposure waits, the test only asks that
        // write() returns a result that is not empty.
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(SchedulePaneGalleryTest)
#include "tst_schedulepanegallery.moc"
