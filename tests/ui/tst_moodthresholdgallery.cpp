// Review sheet of the mood-threshold sheet: the fallback preview, a heavy and a clear preview, a
// hidden result row and tuned thresholds with stored baselines, in both colour schemes.

#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/GallerySheet.h"
#include "support/ScaledDesktopFont.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/MoodThresholdSheet.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

// Draws the mood-threshold sheet in a series of states and collects the pictures on one gallery
// sheet. For each state the tuning and the baseline go into a shared SettingsStore first, then a
// new sheet is opened on them in the light and in the dark scheme, captured and closed. The
// settings carry over between states, so each state writes all four values. The only check on the
// result is that writing the gallery returns something; judging the pictures is left to a person.
class MoodThresholdGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void moodThresholdGallery()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        SettingsStore settings(defaults, clock);

        struct State {
            QString caption;
            MoodTuning tuning;
            std::optional<double> toWork;
            std::optional<MoodPreviewMinutes> preview; // none: seeded
        };
        // The tuning holds yellow ratio, red ratio and floor in minutes. In the third state 44
        // against 35 minutes is a ratio of 1.26, above yellow at 1.1, but the delay of 9 minutes
        // is under the floor of 12, so the mood is clear.
        const QList<State> states{
            {QStringLiteral("Defaults, no route"), {1.2, 1.5, 5}, std::nullopt, std::nullopt},
            {QStringLiteral("Heavy, 40-min baseline"), {1.2, 1.5, 5}, 2400.0, MoodPreviewMinutes{125, 35}},
            {QStringLiteral("Clear under the floor"), {1.1, 1.3, 12}, 2400.0, MoodPreviewMinutes{44, 35}},
            {QStringLiteral("Baseline 0 hides the result"), {1.45, 2.0, 0}, 480.0, MoodPreviewMinutes{45, 0}},
        };

        GallerySheet sheet(QStringLiteral("mood-threshold-sheet"), 2);
        const auto addState = [&](const State &state, const QString &note) {
            settings.setMoodYellowRatio(state.tuning.yellow);
            settings.setMoodRedRatio(state.tuning.red);
            settings.setMoodMinimumDelayMinutes(state.tuning.floorMinutes);
            settings.setBaselineToWorkTime(state.toWork);
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                // A new parent window per scheme carries its own environment, so the sheet is
                // built with the right colours from the start.
                QWidget window;
                auto *environment = new ViewEnvironment();
                environment->setColorScheme(scheme);
                ViewEnvironment::install(&window, environment);
                MoodThresholdSheet view(settings, nullptr, &window);
                view.show();
                QVERIFY(QTest::qWaitForWindowExposed(&view));
                if (state.preview)
                    view.setPreview(*state.preview);
                // Lets pending layout work finish, such as the result row going away, before the
                // sheet is fitted to its contents.
                QCoreApplication::processEvents();
                view.adjustSize();
                // Keeps a focus frame or text cursor out of the picture.
                if (QWidget *focused = view.focusWidget())
                    focused->clearFocus();
                sheet.add(state.caption + note +
                              (scheme == ColorScheme::dark ? QStringLiteral(" (dark)") : QStringLiteral(" (light)")),
                          &view);
                // Closing by reject puts back the values found at opening, which are the ones just
                // written for this state.
                view.reject();
            }
        };
        for (const State &state : states)
            addState(state, QString());
        {
            // The sheet grows with a larger desktop font and keeps every text whole.
            const test::ScaledDesktopFont large(2.0);
            addState(states[1], QStringLiteral(", desktop font 2\u00d7"));
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(MoodThresholdGalleryTest)
#include "tst_moodthresholdgallery.moc"
