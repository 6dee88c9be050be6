// The mood-threshold sheet: its snapping and clamping, its row texts and hints and its preview as
// tables; the sheet's wiring to the settings (Reset, Cancel, Done, Escape, Return, clamped drags,
// seeding from the engine's fastest route).

#include "engine/CommuteViewModel.h"
#include "support/EngineFixture.h"
#include "ui/preferences/MoodThresholdSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <limits>

using namespace tolvane;

// Tests the mood-threshold sheet on two levels. Table-driven tests call the free functions that
// snap ratios, format texts and work out the preview; the others open a real sheet on a fresh
// engine fixture, drive its sliders, fields and buttons by object name and read the settings back.
// Edits reach the settings at once, so Cancel has to write the opening values back and Done only
// has to keep what is there. Ratio sliders count in steps of 0.05, so position 29 means 1.45.
Q_DECLARE_METATYPE(tolvane::MoodThreshold)
Q_DECLARE_METATYPE(tolvane::TrafficMood)

class MoodThresholdSheetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::EngineFixture> m_world;
    // Borrowed from the fixture in m_world; valid only between init and cleanup.
    SettingsStore *m_settings = nullptr;

    // Without an engine the preview starts from the fallback of 45 and 35 minutes. Set the tuning
    // before calling this, because showing the sheet captures the values that Cancel restores. The
    // sheet refers to the fixture's settings and must be destroyed before cleanup, which holds as
    // long as it stays local to a test.
    std::unique_ptr<MoodThresholdSheet> openSheet(CommuteViewModel *engine = nullptr)
    {
        auto sheet = std::make_unique<MoodThresholdSheet>(*m_settings, engine);
        sheet->show();
        return sheet;
    }

    void setTuning(double yellow, double red, double floor)
    {
        m_settings->setMoodYellowRatio(yellow);
        m_settings->setMoodRedRatio(red);
        m_settings->setMoodMinimumDelayMinutes(floor);
    }

    MoodTuning tuning() const
    {
        return {m_settings->moodYellowRatio(), m_settings->moodRedRatio(),
                m_settings->moodMinimumDelayMinutes()};
    }

private slots:
    // Qt Test runs this before each test function and each data row, so edits never leak into the
    // next one. Tests that skip setTuning count on the fresh store's defaults of 1.2, 1.5 and 5.
    void init()
    {
        m_world = std::make_unique<test::EngineFixture>();
        m_settings = m_world->settings.get();
    }

    void cleanup()
    {
        // Cleared first so that the pointer never outlives the settings it points to.
        m_settings = nullptr;
        m_world.reset();
    }

    void ratioEdits_data()
    {
        QTest::addColumn<MoodThreshold>("threshold");
        QTest::addColumn<double>("proposed");
        QTest::addColumn<double>("yellow");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("stored");

        const auto yellow = MoodThreshold::yellow;
        const auto red = MoodThreshold::red;
        QTest::newRow("yellow on the grid") << yellow << 1.3 << 1.2 << 1.5 << 1.3;
        QTest::newRow("yellow snaps down") << yellow << 1.27 << 1.2 << 1.5 << 1.25;
        // 1.125 lies 22.5 steps of 0.05 from zero and goes up to 23 steps, 1.15.
        QTest::newRow("yellow half step rounds up") << yellow << 1.125 << 1.2 << 1.5 << 1.15;
        QTest::newRow("yellow up to red stops below it") << yellow << 1.5 << 1.2 << 1.5 << 1.45;
        // The limit is red minus 0.05 taken as it is, 1.23 - 0.05 = 1.18, and is not snapped
        // again. Snapping it up to 1.20 would leave less than the required gap.
        QTest::newRow("yellow below an off-grid red") << yellow << 1.5 << 1.2 << 1.23 << 1.18;
        QTest::newRow("red on the grid") << red << 1.8 << 1.2 << 1.5 << 1.8;
        QTest::newRow("red half step rounds up") << red << 1.975 << 1.2 << 1.5 << 2.0;
        QTest::newRow("red down to yellow stops above it") << red << 1.2 << 1.3 << 1.5 << 1.35;
        // The proposal lies below yellow as well as below the limit; the result is yellow plus
        // 0.05, so 1.45 gives 1.5. Yellow itself is not pushed down.
        QTest::newRow("red never below yellow") << red << 1.05 << 1.45 << 1.5 << 1.5;
    }

    void ratioEdits()
    {
        QFETCH(MoodThreshold, threshold);
        QFETCH(double, proposed);
        QFETCH(double, yellow);
        QFETCH(double, red);
        QFETCH(double, stored);
        // QCOMPARE allows doubles a tiny relative difference, which matters here because multiples
        // of 0.05 are not exact in binary.
        QCOMPARE(ratioAfterEdit(threshold, proposed, {yellow, red, 5}), stored);
    }

    void rowTexts_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("floor");
        QTest::addColumn<QString>("ratioText");
        QTest::addColumn<QString>("floorText");
        // Text and stored value follow different rules: the text cuts off the fraction, while an
        // edit rounds to the nearest minute.
        QTest::addColumn<double>("storedFloor");

        QTest::newRow("defaults") << 1.2 << 5.0 << "1.20×"
                                  << "+5 min" << 5.0;
        // 7.9 minutes reads as +7 but is stored as 8 once edited. The ratio keeps its second
        // decimal and is not moved to the 0.05 grid for display.
        QTest::newRow("off the grid is shown as stored") << 1.23 << 7.9 << "1.23×"
                                                         << "+7 min" << 8.0;
        QTest::newRow("left end of the floor") << 2.0 << 0.0 << "2.00×"
                                               << "+0 min" << 0.0;
        // 4.5 shows both rules at once: the text says +4 and the edit stores 5.
        QTest::newRow("half a minute rounds up") << 1.05 << 4.5 << "1.05×"
                                                 << "+4 min" << 5.0;
        QTest::newRow("under half a minute rounds down") << 1.5 << 14.4 << "1.50×"
                                                         << "+14 min" << 14.0;
    }

    void rowTexts()
    {
        QFETCH(double, ratio);
        QFETCH(double, floor);
        QFETCH(QString, ratioText);
        QFETCH(QString, floorText);
        QFETCH(double, storedFloor);
        {
            // The decimal point and the digits do not follow the user's locale.
            const QLocale previous;
            // German writes a decimal comma, so a text that followed the default locale would read
            // 1,20× and fail.
            QLocale::setDefault(QLocale(QLocale::German));
            QCOMPARE(ratioValueText(ratio), ratioText);
            QLocale::setDefault(previous);
        }
        QCOMPARE(floorValueText(floor), floorText);
        QCOMPARE(floorAfterEdit(floor), storedFloor);
    }

    void hints_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<std::optional<double>>("toWork");
        QTest::addColumn<std::optional<double>>("toHome");
        QTest::addColumn<QString>("hint");

        const std::optional<double> none;
        // The hint shows the baseline times (ratio - 1). With neither baseline the commute counts
        // as 30 minutes: 1800 s * 0.2 = 360 s, or 6 minutes.
        QTest::newRow("no baseline: half an hour") << 1.2 << none << none << "+6 min on a 30-min commute";
        QTest::newRow("work baseline, red")
            << 1.5 << std::optional(2400.0) << none << "+20 min on a 40-min commute";
        // 480 s * 0.05 is 24 seconds; the added part is then left out altogether instead of
        // reading +0 min.
        QTest::newRow("short drive adds under a minute")
            << 1.05 << std::optional(480.0) << none << "on a 8-min commute";
        // Zero counts as no baseline, so the choice moves on to the home value: 2700 s * 0.2 = 540
        // s, or 9 minutes.
        QTest::newRow("home baseline when work is zero")
            << 1.2 << std::optional(0.0) << std::optional(2700.0) << "+9 min on a 45-min commute";
        QTest::newRow("work baseline wins")
            << 1.2 << std::optional(600.0) << std::optional(2700.0) << "+2 min on a 10-min commute";
    }

    void hints()
    {
        QFETCH(double, ratio);
        QFETCH(std::optional<double>, toWork);
        QFETCH(std::optional<double>, toHome);
        QFETCH(QString, hint);
        QCOMPARE(ratioHint(ratio, explainerBaselineSeconds(toWork, toHome)), hint);
    }

    void preview_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");

        // The detail is the delay and the ratio of drive to baseline: 45 - 35 = 10 minutes and 45
        // / 35 = 1.29, which lies between yellow at 1.2 and red at 1.5.
        QTest::newRow("fallback preview") << 45.0 << 35.0 << true << TrafficMood::moderate << "Sluggish"
                                          << "+10 min · 1.29×";
        // The delay would be -5 minutes and is shown as 0, while the ratio keeps its true value
        // below 1.
        QTest::newRow("shorter than the baseline") << 30.0 << 35.0 << true << TrafficMood::clear << "Clear"
                                                   << "+0 min · 0.86×";
        // From 60 minutes on the delay is written in hours, and a zero minutes part is dropped.
        QTest::newRow("whole hour") << 95.0 << 35.0 << true << TrafficMood::heavy << "Heavy"
                                    << "+1h · 2.71×";
        QTest::newRow("hour and minutes") << 125.0 << 35.0 << true << TrafficMood::heavy << "Heavy"
                                          << "+1h 30m · 3.57×";
        // The floor holds back only delays strictly below it. Here the delay is exactly 5, so the
        // ratio of 1.25 decides.
        QTest::newRow("delay equal to the floor is not clear by itself")
            << 25.0 << 20.0 << true << TrafficMood::moderate << "Sluggish"
            << "+5 min · 1.25×";
        // The delay of 4.5 minutes is under the floor of 5 and wins over the ratio, which is
        // already past yellow. The text cuts 4.5 to +4.
        QTest::newRow("under the floor stays clear") << 24.5 << 20.0 << true << TrafficMood::clear << "Clear"
                                                     << "+4 min · 1.23×";
        QTest::newRow("ratio equal to yellow") << 30.0 << 25.0 << true << TrafficMood::moderate << "Sluggish"
                                               << "+5 min · 1.20×";
        // Both thresholds are inclusive: a ratio equal to red is already heavy, just as one equal
        // to yellow is already moderate.
        QTest::newRow("ratio equal to red") << 30.0 << 20.0 << true << TrafficMood::heavy << "Heavy"
                                            << "+10 min · 1.50×";
        // In the rows that hide the result, mood and texts only fill the columns; the test does
        // not compare them.
        QTest::newRow("baseline zero hides the row") << 45.0 << 0.0 << false << TrafficMood::unknown << ""
                                                     << "";
        QTest::newRow("negative baseline hides the row")
            << 45.0 << -5.0 << false << TrafficMood::unknown << ""
            << "";
        // The value is finite, so a check for infinity and NaN alone would let it through.
        QTest::newRow("absurd drive hides the row") << 1e300 << 35.0 << false << TrafficMood::unknown << ""
                                                    << "";
        QTest::newRow("not a number hides the row")
            << std::numeric_limits<double>::quiet_NaN() << 35.0 << false << TrafficMood::unknown << ""
            << "";
        QTest::newRow("infinite baseline hides the row")
            << 45.0 << std::numeric_limits<double>::infinity() << false << TrafficMood::unknown << ""
            << "";
    }

    void preview()
    {
        QFETCH(double, current);
        QFETCH(double, baseline);
        QFETCH(bool, shown);
        QFETCH(TrafficMood, mood);
        QFETCH(QString, name);
        QFETCH(QString, detail);
        // The braces are drive and baseline in minutes, then yellow, red and floor, the default
        // tuning.
        const auto result = previewResult({current, baseline}, {1.2, 1.5, 5});
        // Checked before the contents, because an empty result has nothing to compare.
        QCOMPARE(result.has_value(), shown);
        if (result)
            QCOMPARE(*result, (MoodPreviewResult{mood, name, detail}));
    }

    void seeding_data()
    {
        QTest::addColumn<std::optional<double>>("travel");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("baselineMinutes");

        const double inf = std::numeric_limits<double>::infinity();
        // Without a travel time the baseline argument plays no part, and both fields take the
        // fallback.
        QTest::newRow("no route") << std::optional<double>() << 0.0 << 45.0 << 35.0;
        // 1250 s is 20.83 minutes and rounds to 21; 1199 s is 19.98 minutes and is cut to 19.
        // Rounding both the same way would give 20 for the baseline.
        QTest::newRow("route: rounded drive, truncated baseline")
            << std::optional(1250.0) << 1199.0 << 21.0 << 19.0;
        QTest::newRow("half a minute rounds away from zero")
            << std::optional(1230.0) << 1260.0 << 21.0 << 21.0;
        // One unusable value replaces both fields, so a real number is never paired with a
        // fallback.
        QTest::newRow("infinite drive falls back") << std::optional(inf) << 1200.0 << 45.0 << 35.0;
        QTest::newRow("infinite baseline falls back") << std::optional(1200.0) << inf << 45.0 << 35.0;
    }

    void seeding()
    {
        QFETCH(std::optional<double>, travel);
        QFETCH(double, baseline);
        QFETCH(double, current);
        QFETCH(double, baselineMinutes);
        QCOMPARE(seededPreview(travel, baseline), (MoodPreviewMinutes{current, baselineMinutes}));
    }

    // "Reset to Defaults" then "Cancel" (or Escape) puts back what was stored when the sheet opened;
    // then "Done" (or Return) keeps the defaults.
    void resetThenCloseRestoresOrKeeps_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("restores");
        QTest::newRow("Cancel") << "cancel" << true;
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("Done") << "done" << false;
        QTest::newRow("Return") << "return" << false;
    }

    void resetThenCloseRestoresOrKeeps()
    {
        QFETCH(QString, close);
        QFETCH(bool, restores);
        // Differs from the defaults in all three values, so a restored tuning cannot be mistaken
        // for a reset one.
        setTuning(1.35, 1.8, 9);
        auto sheet = openSheet();
        // The key rows send their events to the window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        // Moves the floor away from its opening value of 9, so the Cancel rows prove a return to 9
        // and not to the 12 in force just before Reset.
        sheet->findChild<QSlider *>(QStringLiteral("floor"))->setValue(12);
        QCOMPARE(m_settings->moodMinimumDelayMinutes(), 12.0);
        sheet->findChild<QPushButton *>(QStringLiteral("reset"))->click();
        // Reset writes to the settings straight away and leaves the sheet open. Cancel therefore
        // has something to undo, and Done has nothing left to store.
        QCOMPARE(tuning(), (MoodTuning{1.2, 1.5, 5}));
        QVERIFY(sheet->isVisible());

        if (close == QStringLiteral("cancel"))
            sheet->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        else if (close == QStringLiteral("done"))
            sheet->findChild<QPushButton *>(QStringLiteral("done"))->click();
        else
            QTest::keyClick(sheet.get(), close == QStringLiteral("escape") ? Qt::Key_Escape : Qt::Key_Return);

        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), restores ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QCOMPARE(tuning(), restores ? (MoodTuning{1.35, 1.8, 9}) : (MoodTuning{1.2, 1.5, 5}));
    }

    // The values to restore are those of the first appearance, not of a later one.
    void restoreValuesAreCapturedOnce()
    {
        auto sheet = openSheet();
        // Position 36 is 1.8 and is stored at once. If the second show captured again, the values
        // to restore would hold 1.8 and the rejection below would keep it.
        sheet->findChild<QSlider *>(QStringLiteral("red"))->setValue(36);
        sheet->hide();
        sheet->show();
        QCOMPARE(sheet->restoreValues(), (MoodTuning{1.2, 1.5, 5}));
        sheet->reject();
        QCOMPARE(m_settings->moodRedRatio(), 1.5);
    }

    // A drag past the other ratio stores the clamped value and puts the slider there.
    void clampedDragRedrawsAtTheStoredValue()
    {
        setTuning(1.45, 1.5, 5);
        auto sheet = openSheet();
        auto *yellow = sheet->findChild<QSlider *>(QStringLiteral("yellow"));
        QCOMPARE(yellow->value(), 29);
        // Position 30 asks for 1.5, which equals red, so the edit ends at 1.45. That is the value
        // already stored, so the slider has to be moved back to 29 even though the setting did not
        // change.
        yellow->setValue(30);
        QCOMPARE(m_settings->moodYellowRatio(), 1.45);
        QCOMPARE(yellow->value(), 29);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("yellowValue"))->text(), QStringLiteral("1.45×"));

        // Keyboard: End on the red slider goes to 2.0, Home stops 0.05 above yellow.
        auto *red = sheet->findChild<QSlider *>(QStringLiteral("red"));
        red->setFocus();
        QTest::keyClick(red, Qt::Key_End);
        QCOMPARE(m_settings->moodRedRatio(), 2.0);
        // Home asks for the slider's lowest position; with yellow at 1.45 the edit stops at 1.5,
        // which is position 30.
        QTest::keyClick(red, Qt::Key_Home);
        QCOMPARE(m_settings->moodRedRatio(), 1.5);
        QCOMPARE(red->value(), 30);
    }

    // An off-grid ratio is shown as stored until touched; the first edit snaps it.
    void offGridRatioShownUntilTouched()
    {
        setTuning(1.23, 1.5, 5);
        auto sheet = openSheet();
        auto *value = sheet->findChild<QLabel *>(QStringLiteral("yellowValue"));
        QCOMPARE(value->text(), QStringLiteral("1.23×"));
        // 30 minutes * 0.23 is 6.9, rounded to 7. The hint uses the stored ratio; the grid value
        // 1.25 would give 7.5.
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("yellowHint"))->text(),
                 QStringLiteral("+7 min on a 30-min commute"));
        auto *yellow = sheet->findChild<QSlider *>(QStringLiteral("yellow"));
        QTest::keyClick(yellow, Qt::Key_Right);
        // 1.23 is 24.6 steps, so the slider rests at 25, the nearest position, and one key press
        // takes it to 26, which is 1.30. The press does not land on 1.25.
        QCOMPARE(m_settings->moodYellowRatio(), 1.3);
        QCOMPARE(value->text(), QStringLiteral("1.30×"));
    }

    // The preview follows its fields and the thresholds; its fields are never stored.
    void previewFollowsFieldsAndThresholds()
    {
        auto sheet = openSheet();
        auto *current = sheet->findChild<QLineEdit *>(QStringLiteral("previewCurrent"));
        auto *baseline = sheet->findChild<QLineEdit *>(QStringLiteral("previewBaseline"));
        auto *result = sheet->findChild<QWidget *>(QStringLiteral("result"));
        auto *name = sheet->findChild<QLabel *>(QStringLiteral("resultName"));
        auto *detail = sheet->findChild<QLabel *>(QStringLiteral("resultDetail"));
        QCOMPARE(current->text(), QStringLiteral("45"));
        QCOMPARE(baseline->text(), QStringLiteral("35"));
        QCOMPARE(name->text(), QStringLiteral("Sluggish"));
        QCOMPARE(detail->text(), QStringLiteral("+10 min · 1.29×"));

        sheet->findChild<QSlider *>(QStringLiteral("yellow"))->setValue(27); // 1.35
        // The fields are unchanged: 45 / 35 = 1.29 now falls below yellow at 1.35, so the move of
        // the threshold alone has to refresh the result.
        QCOMPARE(name->text(), QStringLiteral("Clear"));

        baseline->selectAll();
        QTest::keyClicks(baseline, QStringLiteral("0"));
        // isHidden looks at the row's own state, whereas isVisible would also depend on its
        // parents being shown.
        QVERIFY(result->isHidden());
        baseline->selectAll();
        QTest::keyClicks(baseline, QStringLiteral("20"));
        QVERIFY(!result->isHidden());
        // 45 - 20 = 25 minutes and 45 / 20 = 2.25, past red at 1.5. The row comes back with fresh
        // contents, not those it had before it was hidden.
        QCOMPARE(detail->text(), QStringLiteral("+25 min · 2.25×"));
        QCOMPARE(name->text(), QStringLiteral("Heavy"));
        // Text that is not a number keeps the last value.
        current->selectAll();
        QTest::keyClicks(current, QStringLiteral("abc"));
        QCOMPARE(sheet->preview(), (MoodPreviewMinutes{45, 20}));
    }

    // With a current route the preview starts from its drive time and the baseline in force.
    void previewSeededFromTheFastestRoute()
    {
        // Has to come first: the engine used on the next line is taken from the fixture after this
        // call.
        m_world->startEngine(nullptr);
        CommuteViewModel &engine = *m_world->vm;
        RouteResult routes;
        routes.routes.append(Route::make(QStringLiteral("I-75 N"), 3290, 2400, 41000, {{0, 0}, {0.1, 0.1}}));
        engine.applyForcedState({.currentResult = routes});
        // Stored before the sheet opens, since seeding happens when it first appears. The two
        // directions get different baselines, so the check can tell which one was used.
        m_settings->setBaselineToWorkTime(2150);
        m_settings->setBaselineToHomeTime(2990);

        auto sheet = openSheet(&engine);
        // The direction is asked of the engine, so the test holds for either one. 2150 s is 35.83
        // minutes and 2990 s is 49.83, cut to 35 and 49, while the drive of 3290 s, 54.83 minutes,
        // is rounded to 55.
        const double shownBaseline = engine.direction() == CommuteDirection::toWork ? 35 : 49;
        QCOMPARE(sheet->preview(), (MoodPreviewMinutes{55, shownBaseline}));
        // Seeded once: a later appearance keeps what the user typed.
        sheet->setPreview({70, 40});
        sheet->hide();
        sheet->show();
        QCOMPARE(sheet->preview(), (MoodPreviewMinutes{70, 40}));
    }

    // Every control can be reached with Tab and has an accessible name.
    void keyboardAndNames()
    {
        auto sheet = openSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QStringList names;
        // Walks all descendants, so a helper widget that accepts Tab without a name fails too. The
        // failure message gives its object name.
        for (QWidget *widget : sheet->findChildren<QWidget *>()) {
            if (widget->focusPolicy() & Qt::TabFocus) {
                // A button may rely on its visible text; other widgets need an accessible name of
                // their own.
                const QString name = widget->accessibleName().isEmpty()
                                         ? qobject_cast<QAbstractButton *>(widget)
                                               ? qobject_cast<QAbstractButton *>(widget)->text()
                                               : QString()
                                         : widget->accessibleName();
                QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
                names << name;
            }
        }
        // Three sliders, two preview fields and the Reset, Cancel and Done buttons. The exact
        // count also catches a control that has dropped out of the Tab order, which the loop would
        // simply skip. Adjust it when a control is added or removed.
        QCOMPARE(names.size(), 8);
    }
};

// The moc output is included below because the test class, with its Q_OBJECT macro, is declared in
// a source file and not in a header.
QTEST_MAIN(MoodThresholdSheetTest)
#include "tst_moodthresholdsheet.moc"
