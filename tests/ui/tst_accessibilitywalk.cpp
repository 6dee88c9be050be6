// What a screen reader finds: Qt's accessibility tree (the one the AT-SPI bridge hands on) of every
// window, pane and sheet has no focusable control without a name, reports sliders and steppers with
// their role and value; and Tab walks each settings pane in reading order (tables of the names a
// screen reader speaks, in order).

#include "FeedbackFormFixture.h"
#include "PreferencesFixture.h"
#include "TrafficMapFixture.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/devtools/DeveloperStepper.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/popover/PopoverView.h"
#include "ui/preferences/MapboxKeySheet.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/TrafficPane.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QSlider>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;
using namespace tolvane::test;

Q_DECLARE_METATYPE(tolvane::SettingsPane)

namespace {

QString nameOf(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QString describe(QAccessibleInterface *accessible)
{
    QObject *object = accessible->object();
    return QStringLiteral("%1 (%2, role %3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             object ? object->objectName() : QString(), QString::number(int(accessible->role()), 16));
}

// Every problem a screen reader would meet below `accessible`: a focusable control without a
// name; a slider or stepper without its role or value. Hidden parts are skipped.
void walk(QAccessibleInterface *accessible, QStringList &problems, int &focusable)
{
    if (!accessible || !accessible->isValid())
        return;
    const QAccessible::State state = accessible->state();
    if (state.invisible)
        return;
    if (state.focusable) {
        ++focusable;
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            problems << QStringLiteral("no name: ") + describe(accessible);
    }
    QObject *object = accessible->object();
    const bool slider = qobject_cast<QSlider *>(object);
    const bool stepper = qobject_cast<DeveloperStepper *>(object);
    if (slider || stepper) {
        const QAccessible::Role expected = slider ? QAccessible::Slider : QAccessible::SpinBox;
        if (accessible->role() != expected)
            problems << QStringLiteral("wrong role: ") + describe(accessible);
        if (!accessible->valueInterface() || accessible->text(QAccessible::Value).isEmpty())
            problems << QStringLiteral("no value: ") + describe(accessible);
    }
    for (int i = 0; i < accessible->childCount(); ++i)
        walk(accessible->child(i), problems, focusable);
}

// The names Tab visits from `start`, until it comes back to `start` (or gives up).
QStringList tabWalk(QWidget *start)
{
    start->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int step = 0; step < 80; ++step) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (!next || next == start)
            break;
        names << nameOf(next);
    }
    return names;
}

// The settings window over fakes, with the developer tools and both places known.
struct SettingsWindow {
    PreferencesFixture f;
    MockTrafficProvider mock{f.clock};
    DevDesignOverrides overrides;
    std::unique_ptr<PreferencesView> view;

    SettingsWindow()
    {
        f.storeBothPlaces();
        f.settings->setDiagnosticsConsentResolved(true);
        f.settings->setDeveloperModeEnabled(true);
        f.startEngine(std::make_shared<MockTrafficProvider>(f.clock));
        view = std::make_unique<PreferencesView>(
            *f.settings, PreferencesViewModel::create(*f.settings, f.locationManager(), f.services()),
            PreferencesView::DeveloperObjects{f.vm.get(), &mock, &overrides});
        view->resize(720, 560);
        view->show();
        view->activateWindow();
    }
    ~SettingsWindow()
    {
        // The window, then the engine it shows, while the developer objects are still there.
        view.reset();
        f.vm.reset();
    }

    void select(SettingsPane pane)
    {
        view->select(pane);
        QCoreApplication::processEvents();
    }
};

void checkTree(QWidget *root, int atLeast)
{
    QVERIFY(QTest::qWaitForWindowExposed(root->window()));
    QCoreApplication::processEvents();
    QStringList problems;
    int focusable = 0;
    walk(QAccessible::queryAccessibleInterface(root), problems, focusable);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    QVERIFY2(focusable >= atLeast, qPrintable(QString::number(focusable)));
}

} // namespace

class AccessibilityWalkTest : public QObject {
    Q_OBJECT

private slots:
    void settingsPanes_data()
    {
        QTest::addColumn<SettingsPane>("pane");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("General") << SettingsPane::general << 6;
        QTest::newRow("Routes") << SettingsPane::routes << 6;
        QTest::newRow("Schedule") << SettingsPane::schedule << 10;
        QTest::newRow("Traffic") << SettingsPane::traffic << 6;
        QTest::newRow("Privacy") << SettingsPane::privacy << 3;
        QTest::newRow("Developer") << SettingsPane::developer << 10;
    }

    void settingsPanes()
    {
        QFETCH(SettingsPane, pane);
        QFETCH(int, atLeast);
        SettingsWindow window;
        window.select(pane);
        // The developer pane's sections for the app's state and the mock data show while the
        // engine is in developer mode.
        if (auto *developer = window.view->findChild<DeveloperSettingsView *>())
            developer->simulateSwitch()->click();
        checkTree(window.view.get(), atLeast);
    }

    void sheetsAndDialogs_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("threshold sheet") << QStringLiteral("thresholds");
        QTest::newRow("access-key sheet") << QStringLiteral("key");
        QTest::newRow("consent dialog") << QStringLiteral("consent");
    }

    void sheetsAndDialogs()
    {
        QFETCH(QString, which);
        SettingsWindow window;
        if (which == QLatin1String("consent")) {
            DiagnosticsConsentSheet sheet([] {}, [] {});
            sheet.show();
            checkTree(&sheet, 2);
            return;
        }
        window.select(SettingsPane::traffic);
        auto *pane = window.view->findChild<TrafficPane *>();
        QVERIFY(pane);
        if (which == QLatin1String("key")) {
            pane->openKeyEditor();
            QTRY_VERIFY(pane->keySheet() && pane->keySheet()->isVisible());
            checkTree(pane->keySheet(), 3);
        } else {
            pane->openThresholds();
            QTRY_VERIFY(pane->thresholdSheet() && pane->thresholdSheet()->isVisible());
            checkTree(pane->thresholdSheet(), 5);
        }
    }

    void feedbackForm()
    {
        FeedbackFormFixture fixture(200);
        fixture.form().show();
        checkTree(&fixture.form(), 5);
    }

    void trafficMap()
    {
        TrafficMapFixture engine;
        engine.showSampleCommute();
        DetachedMapView view(*engine.vm, engine.clock, nullptr);
        view.resize(600, 450);
        view.show();
        checkTree(&view, 2);
    }

    void popover()
    {
        TrafficMapFixture engine;
        engine.showSampleCommute();
        QWidget host;
        auto *environment = new ViewEnvironment(nullptr);
        ViewEnvironment::install(&host, environment);
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(new PopoverView(*engine.vm, engine.clock));
        host.show();
        checkTree(&host, 3);
    }

    // Tab from the sidebar runs through the pane's controls top to bottom, left to right, and back
    // to the sidebar; the scrolling form itself is never a stop.
    void tabOrder_data()
    {
        QTest::addColumn<SettingsPane>("pane");
        QTest::addColumn<QStringList>("expected");
        // A combo box speaks its current choice; its label reaches the screen reader as a relation.
        QTest::newRow("Schedule") << SettingsPane::schedule
                                  << QStringList{"Monday",          "Tuesday", "Wednesday",
                                                 "Thursday",        "Friday",  "Saturday",
                                                 "Sunday",          "7:00 AM", "9:30 AM",
                                                 "4:00 PM",         "7:00 PM", "Every 3 minutes",
                                                 "Every 15 minutes"};
        QTest::newRow("Routes") << SettingsPane::routes
                                << QStringList{"Home",    "Look Up",        "Use Where I Am", "Work",
                                               "Look Up", "Use Where I Am", "Apple Maps",     "Ask Now"};
        // The theme picker is one stop (its segments answer the arrow keys).
        QTest::newRow("General") << SettingsPane::general << QStringList{"System",
                                                                         "Show at the top of the screen",
                                                                         "Show icon in taskbar",
                                                                         "Start at login",
                                                                         "Developer Mode",
                                                                         "Send Feedback…"};
        QTest::newRow("Traffic") << SettingsPane::traffic
                                 << QStringList{"Add API Key…", "Auto", "Measure Again",
                                                "Adjust Thresholds…"};
        QTest::newRow("Privacy") << SettingsPane::privacy
                                 << QStringList{"Share anonymous diagnostics", "Copy", "Export…"};
    }

    void tabOrder()
    {
        QFETCH(SettingsPane, pane);
        QFETCH(QStringList, expected);
        SettingsWindow window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        window.select(pane);
        // The reading order is set once the pane's layout has settled.
        QStringList names;
        QTRY_VERIFY2_WITH_TIMEOUT((names = tabWalk(window.view->sidebar())) == expected,
                                  qPrintable(names.join(QStringLiteral(" | "))), 10000);
    }
};

QTEST_MAIN(AccessibilityWalkTest)
#include "tst_accessibilitywalk.moc"
