// The developer pane's quick presets and design overrides: what each preset writes and in which
// order, and the mood and font-scale controls over the overrides object.
#include "providers/MockTrafficProvider.h"
#include "ui/devtools/DesignOverridesPresenter.h"
#include "ui/devtools/DesignOverridesSection.h"
#include "ui/devtools/QuickPresetsSection.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/kit/DevDesignOverrides.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace tolvane;

// Checks the developer controls at two levels. The preset tests click buttons on a fresh
// PresetFixture, where the mock's signals and two callbacks feed one list, so both the values left
// behind and the order of writes can be compared. The font-scale and mood tests call plain
// functions with table rows, and the last test follows values from controls to the shared
// overrides object and back. The metatype declarations let these types serve as QtTest data
// columns.
Q_DECLARE_METATYPE(std::optional<TrafficMood>)
Q_DECLARE_METATYPE(ForcedAppState)
Q_DECLARE_METATYPE(IncidentSeverity)

namespace {

// A mock provider with knobs unlike any preset's, and the record of every write a preset makes.
struct PresetFixture {
    // Declared before section, which works on this object, so members are torn down with the
    // section first and the mock last.
    MockTrafficProvider mock;
    // The Loading preset forces this same state, so for that preset only the entry in writes
    // proves that the callback ran.
    ForcedAppState forcedState = ForcedAppState::loading;
    // The presets write 0 or 3, so a 9 left after a click means the failure count was not written.
    int forcedFailures = 9;
    // Signals and callbacks append here as they happen, which makes the order across the mock and
    // the forced values comparable as one list.
    QStringList writes;
    std::unique_ptr<QuickPresetsSection> section;

    // The knobs are set before the recorders are connected, so the setup itself leaves writes
    // empty.
    PresetFixture()
    {
        mock.setTravelTimeMinutes(70);
        mock.setNormalTimeMinutes(40);
        mock.setIncludeIncidents(true);
        mock.setIncidentCount(4);
        mock.setMaxSeverity(IncidentSeverity::minor);
        mock.setIncludeCongestion(true);
        mock.setAlternateRouteCount(1);
        // Generic because the signals belong to knobs of different types; the connected lambda
        // takes no arguments and so fits each of them. It captures this, so the fixture must stay
        // where it was built.
        const auto record = [this](auto signal, const char *name) {
            QObject::connect(&mock, signal, [this, name] { writes.append(QString::fromLatin1(name)); });
        };
        record(&MockTrafficProvider::travelTimeMinutesChanged, "travel");
        record(&MockTrafficProvider::normalTimeMinutesChanged, "normal");
        record(&MockTrafficProvider::includeIncidentsChanged, "incidents");
        record(&MockTrafficProvider::incidentCountChanged, "count");
        record(&MockTrafficProvider::maxSeverityChanged, "severity");
        record(&MockTrafficProvider::includeCongestionChanged, "congestion");
        // No row expects this name, so a preset that wrote the alternate route count would fail
        // the list comparison.
        record(&MockTrafficProvider::alternateRouteCountChanged, "alternates");
        QuickPresetTarget target;
        target.setForcedState = [this](ForcedAppState state) {
            forcedState = state;
            writes.append(QStringLiteral("state"));
        };
        target.setForcedFailures = [this](int failures) {
            forcedFailures = failures;
            writes.append(QStringLiteral("failures"));
        };
        // Built last, when the mock has its starting values and both callbacks are filled in.
        section = std::make_unique<QuickPresetsSection>(mock, target);
    }

    // Finds the button by its exact text, emoji included. A title that matches nothing clicks
    // nothing, which presets() then notices as an empty write list. The click runs its handlers
    // before returning, so callers compare at once without an event loop.
    void click(const QString &title)
    {
        for (QPushButton *button : section->buttons()) {
            if (button->text() == title)
                button->click();
        }
    }
};

} // namespace

class DeveloperSectionsTest : public QObject {
    Q_OBJECT

private slots:
    // The value columns hold the complete state after the click, including knobs the preset leaves
    // alone; those repeat the fixture's starting values.
    void presets_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<double>("travel");
        QTest::addColumn<double>("normal");
        QTest::addColumn<bool>("incidents");
        QTest::addColumn<int>("count");
        QTest::addColumn<IncidentSeverity>("severity");
        QTest::addColumn<bool>("congestion");
        QTest::addColumn<ForcedAppState>("state");
        QTest::addColumn<int>("failures");

        // Starting from travel 70, normal 40, incidents on (4, minor), congestion on, Loading, 9 failures.
        QTest::newRow("clear roads") << QStringLiteral("\u2600\uFE0F Clear roads")
                                     << QStringList{"travel",     "normal", "incidents",
                                                    "congestion", "state",  "failures"}
                                     << 25.0 << 25.0 << false << 4 << IncidentSeverity::minor << false
                                     << ForcedAppState::normal << 0;
        // Congestion is missing from the write list and stays true from the fixture, while
        // incidents go off and count and severity keep 4 and minor.
        QTest::newRow("moderate leaves congestion")
            << QStringLiteral("\U0001F324 Moderate")
            << QStringList{"travel", "normal", "incidents", "state", "failures"} << 35.0 << 25.0 << false << 4
            << IncidentSeverity::minor << true << ForcedAppState::normal << 0;
        // Incidents and congestion are already on in the fixture, yet both names are expected: the
        // row relies on the mock signalling a write even when the value stays the same.
        QTest::newRow("heavy + incidents")
            << QStringLiteral("\U0001F327 Heavy + incidents")
            << QStringList{"travel",   "normal",     "incidents", "count",
                           "severity", "congestion", "state",     "failures"}
            << 55.0 << 25.0 << true << 2 << IncidentSeverity::severe << true << ForcedAppState::normal << 0;
        // Only the two callbacks run. The failure count still drops from 9 to 0, so an earlier
        // Offline cannot linger behind this state.
        QTest::newRow("empty state keeps every knob")
            << QStringLiteral("\U0001F4A4 Empty state") << QStringList{"state", "failures"} << 70.0 << 40.0
            << true << 4 << IncidentSeverity::minor << true << ForcedAppState::empty << 0;
        QTest::newRow("loading keeps every knob")
            << QStringLiteral("\u26A1 Loading") << QStringList{"state", "failures"} << 70.0 << 40.0 << true
            << 4 << IncidentSeverity::minor << true << ForcedAppState::loading << 0;
        // The one preset with a nonzero failure count; the others reset it to 0.
        QTest::newRow("offline keeps every knob, three failures")
            << QStringLiteral("\u2601\uFE0F Offline") << QStringList{"state", "failures"} << 70.0 << 40.0
            << true << 4 << IncidentSeverity::minor << true << ForcedAppState::error << 3;
    }

    // Each row gets its own fixture, so no preset sees what another one left behind.
    void presets()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, writes);
        PresetFixture f;
        f.click(title);
        // Order matters here: the same names in another sequence fail.
        QCOMPARE(f.writes, writes);
        // QTEST compares with the current row's column of the given name, so these columns need no
        // QFETCH.
        QTEST(f.mock.travelTimeMinutes(), "travel");
        QTEST(f.mock.normalTimeMinutes(), "normal");
        QTEST(f.mock.includeIncidents(), "incidents");
        QTEST(f.mock.incidentCount(), "count");
        QTEST(f.mock.maxSeverity(), "severity");
        QTEST(f.mock.includeCongestion(), "congestion");
        QTEST(f.forcedState, "state");
        QTEST(f.forcedFailures, "failures");
        // The same for each row, hence no column: the fixture's 1 must survive every preset.
        QCOMPARE(f.mock.alternateRouteCount(), 1);
    }

    void presetButtonsInOrder()
    {
        PresetFixture f;
        QStringList titles;
        // Uniqueness matters beyond looks, since the fixture's click() presses each button whose
        // text matches.
        QSet<QString> distinct;
        for (const QPushButton *button : f.section->buttons()) {
            titles.append(button->text());
            distinct.insert(button->text());
            QCOMPARE(button->accessibleName(), button->text());
            // Strong focus makes a button reachable by Tab as well as by click.
            QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        }
        QCOMPARE(titles.size(), 6);
        QCOMPARE(distinct.size(), 6);
        QCOMPARE(titles.first(), QStringLiteral("\u2600\uFE0F Clear roads"));
        QCOMPARE(titles.last(), QStringLiteral("\u2601\uFE0F Offline"));
        QCOMPARE(f.section->title(), QStringLiteral("Quick presets"));
        QVERIFY(!f.section->footer());
    }

    // Clear roads switches incidents off without resetting their details: after Heavy sets count 2
    // and severe, both are still stored and would apply again once incidents are switched on.
    void clearAfterHeavyKeepsTheIncidentSettings()
    {
        PresetFixture f;
        f.click(QStringLiteral("\U0001F327 Heavy + incidents"));
        f.click(QStringLiteral("\u2600\uFE0F Clear roads"));
        QVERIFY(!f.mock.includeIncidents());
        QVERIFY(!f.mock.includeCongestion());
        QCOMPARE(f.mock.incidentCount(), 2);
        QCOMPARE(f.mock.maxSeverity(), IncidentSeverity::severe);
        // Offline and back: the route knobs were never touched by the state presets.
        f.click(QStringLiteral("\u2601\uFE0F Offline"));
        // The 25 comes from the Clear roads click before Offline.
        QCOMPARE(f.mock.travelTimeMinutes(), 25.0);
        f.click(QStringLiteral("\u2600\uFE0F Clear roads"));
        // Offline left the error state with 3 failures; a route preset has to undo both.
        QCOMPARE(f.forcedState, ForcedAppState::normal);
        QCOMPARE(f.forcedFailures, 0);
    }

    // Values snap to tenths and are held within 0.5 to 2.0. For example 1.25 is 12.5 tenths and
    // goes up to 13, giving 1.3, while 3.7 is cut to 2.0.
    void fontScaleSteps_data()
    {
        QTest::addColumn<double>("dragged");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.26 to 1.3") << 1.26 << 1.3 << QStringLiteral("1.3\u00D7");
        QTest::newRow("0.96 to 1.0") << 0.96 << 1.0 << QStringLiteral("1.0\u00D7");
        QTest::newRow("a half goes up") << 1.25 << 1.3 << QStringLiteral("1.3\u00D7");
        QTest::newRow("lower end") << 0.5 << 0.5 << QStringLiteral("0.5\u00D7");
        QTest::newRow("upper end") << 2.0 << 2.0 << QStringLiteral("2.0\u00D7");
        QTest::newRow("below the range") << 0.2 << 0.5 << QStringLiteral("0.5\u00D7");
        QTest::newRow("above the range") << 3.7 << 2.0 << QStringLiteral("2.0\u00D7");
    }

    void fontScaleSteps()
    {
        QFETCH(double, dragged);
        QFETCH(double, stored);
        QFETCH(QString, text);
        QCOMPARE(steppedFontScale(dragged), stored);
        // The text is made from the stepped value, so a whole number keeps its decimal, as in 1.0.
        QCOMPARE(fontScaleText(steppedFontScale(dragged)), text);
    }

    // An empty optional means no override and maps to index 0. A mood without an entry in the
    // options gives -1 instead of falling back to Auto.
    void moodOptions_data()
    {
        QTest::addColumn<std::optional<TrafficMood>>("mood");
        QTest::addColumn<int>("index");
        QTest::newRow("auto") << std::optional<TrafficMood>() << 0;
        QTest::newRow("clear") << std::optional(TrafficMood::clear) << 1;
        QTest::newRow("moderate") << std::optional(TrafficMood::moderate) << 2;
        QTest::newRow("heavy") << std::optional(TrafficMood::heavy) << 3;
        QTest::newRow("unknown is not offered") << std::optional(TrafficMood::unknown) << -1;
    }

    void moodOptions()
    {
        QFETCH(std::optional<TrafficMood>, mood);
        QFETCH(int, index);
        QCOMPARE(moodOverrideIndex(mood), index);
        QStringList titles;
        for (const MoodOverrideOption &option : moodOverrideOptions())
            titles.append(option.title);
        // The positions must agree with the indexes in the data rows: Heavy is fourth here and
        // index 3 there.
        QCOMPARE(titles, (QStringList{"Auto", "Clear", "Moderate", "Heavy"}));
    }

    void designControlsWriteTheOverrides()
    {
        // Declared before the section so that it outlives the controls bound to it.
        DevDesignOverrides overrides;
        DesignOverridesSection section(overrides);
        QCOMPARE(section.title(), QStringLiteral("Design overrides"));
        QCOMPARE(section.moodPicker()->currentIndex(), 0);
        QCOMPARE(section.fontScaleLabel()->text(), QStringLiteral("1.0\u00D7"));

        section.moodPicker()->segment(3)->click();
        QCOMPARE(overrides.moodOverride(), std::optional(TrafficMood::heavy));
        QCOMPARE(section.moodPicker()->currentIndex(), 3);
        section.moodPicker()->segment(0)->click();
        // Auto clears the override rather than storing a mood of its own.
        QCOMPARE(overrides.moodOverride(), std::nullopt);
        QCOMPARE(section.moodPicker()->currentIndex(), 0);

        // Keyboard steps are tenths; the label follows.
        QSlider *slider = section.fontScaleSlider();
        QCOMPARE(slider->accessibleName(), QStringLiteral("Font scale"));
        slider->setFocus();
        // Three steps from the initial 1.0 give 1.3.
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(overrides.fontScale(), 1.3);
        QCOMPARE(section.fontScaleLabel()->text(), QStringLiteral("1.3\u00D7"));
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(overrides.fontScale(), 2.0);
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(overrides.fontScale(), 0.5);
        QCOMPARE(section.fontScaleLabel()->text(), QStringLiteral("0.5\u00D7"));

        // A value written elsewhere is shown, not written back.
        int writes = 0;
        // Connected only now, so the earlier slider steps are not counted.
        connect(&overrides, &DevDesignOverrides::fontScaleChanged, [&writes] { ++writes; });
        overrides.setFontScale(1.26);
        // A section that wrote its rounded 1.3 back would raise a second signal and replace the
        // stored 1.26.
        QCOMPARE(writes, 1);
        QCOMPARE(overrides.fontScale(), 1.26);
        QCOMPARE(slider->value(), 130); // the slider moves in hundredths, shown at the tenth
        QCOMPARE(section.fontScaleLabel()->text(), QStringLiteral("1.3\u00D7"));
        overrides.setMoodOverride(TrafficMood::clear);
        QCOMPARE(section.moodPicker()->currentIndex(), 1);
    }
};

// The sections are widgets, so the test needs the full application object this macro creates.
QTEST_MAIN(DeveloperSectionsTest)
#include "tst_developersections.moc"
