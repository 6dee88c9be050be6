// What a screen reader finds: Qt's accessibility tree (the one the AT-SPI bridge hands on, role for
// role) of every window, pane and sheet has no focusable control without a name and no focusable
// filler; windows are frames or dialogs named by their titles; sliders and steppers report their
// role, value and a real range; segmented pickers are named groups of radio buttons; the popover's
// texts are labels and the popover is one of the application's windows. And Tab walks each
// settings pane in reading order (tables of the names a screen reader speaks, in order).

#include "FeedbackFormFixture.h"
#include "PopoverPopupFixture.h"
#include "PreferencesFixture.h"
#include "SettingsWindowFixture.h"
#include "TrafficMapFixture.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "support/AccessibleWindows.h"
#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/devtools/DeveloperStepper.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/ProgramWindow.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/popover/HeroTimeView.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverView.h"
#include "ui/preferences/MapboxKeySheet.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/TrafficPane.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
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

bool named(QAccessibleInterface *accessible)
{
    return accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty();
}

// A text the view draws itself, which a screen reader must hear as a label saying it.
bool isDrawnText(QObject *object)
{
    return qobject_cast<GlyphLabel *>(object) || qobject_cast<HeroTimeView *>(object) ||
           qobject_cast<MoodBadge *>(object);
}

// A segment of a segmented choice: a picker's or the feedback form's kind.
bool isSegment(QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button && button->isCheckable() &&
           (qobject_cast<SegmentedPicker *>(button->parentWidget()) ||
            button->objectName().startsWith(QStringLiteral("segment")));
}

// Every problem a screen reader would meet below `accessible`: a focusable control without a
// name; a focusable filler (a stop the reader cannot say anything of); a window reported as a
// filler; a slider or stepper without its role, value or range; a segment that is not a radio
// button in a named group; a drawn text that is not a label with its text. Hidden parts are
// skipped.
void walk(QAccessibleInterface *accessible, QStringList &problems, int &focusable)
{
    if (!accessible || !accessible->isValid())
        return;
    const QAccessible::State state = accessible->state();
    if (state.invisible)
        return;
    const QAccessible::Role role = accessible->role();
    if (state.focusable) {
        ++focusable;
        if (!named(accessible))
            problems << QStringLiteral("no name: ") + describe(accessible);
        if (role == QAccessible::Client)
            problems << QStringLiteral("focusable filler: ") + describe(accessible);
    }
    QObject *object = accessible->object();
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->isWindow() && role != QAccessible::Window && role != QAccessible::Dialog)
        problems << QStringLiteral("window not a frame or dialog: ") + describe(accessible);
    const bool slider = qobject_cast<QSlider *>(object);
    const bool stepper = qobject_cast<DeveloperStepper *>(object) || qobject_cast<QAbstractSpinBox *>(object);
    if (slider || stepper) {
        const QAccessible::Role expected = slider ? QAccessible::Slider : QAccessible::SpinBox;
        if (role != expected)
            problems << QStringLiteral("wrong role: ") + describe(accessible);
        QAccessibleValueInterface *value = accessible->valueInterface();
        if (!value || accessible->text(QAccessible::Value).isEmpty()) {
            problems << QStringLiteral("no value: ") + describe(accessible);
        } else {
            bool hasMinimum = false, hasMaximum = false, hasCurrent = false;
            const double minimum = value->minimumValue().toDouble(&hasMinimum);
            const double maximum = value->maximumValue().toDouble(&hasMaximum);
            const double current = value->currentValue().toDouble(&hasCurrent);
            if (!hasMinimum || !hasMaximum || !hasCurrent || !(minimum < maximum) || current < minimum ||
                current > maximum)
                problems << QStringLiteral("value %1 in %2..%3: ")
                                    .arg(value->currentValue().toString(), value->minimumValue().toString(),
                                         value->maximumValue().toString()) +
                                describe(accessible);
        }
    }
    if (isSegment(object)) {
        QAccessibleInterface *group = accessible->parent();
        if (role != QAccessible::RadioButton)
            problems << QStringLiteral("segment not a radio button: ") + describe(accessible);
        if (!group || group->role() != QAccessible::Grouping || !named(group))
            problems << QStringLiteral("segment not in a named group: ") + describe(accessible) +
                            (group ? QStringLiteral(" in ") + describe(group) : QString());
    }
    if (isDrawnText(object) && (role != QAccessible::StaticText || !named(accessible)))
        problems << QStringLiteral("drawn text not a named label: ") + describe(accessible);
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

// A view in a window of the program's kind, titled as the program titles it.
struct Framed {
    ProgramWindow window;
    Framed(QWidget *content, const QString &title, Qt::WindowFlags flags = {}) : window(nullptr, flags)
    {
        window.setWindowTitle(title);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
};

// The settings window over fakes, with the developer tools and both places known, shown.
struct ShownSettings : test::SettingsWindow {
    ShownSettings()
    {
        frame.show();
        frame.activateWindow();
    }

    void select(SettingsPane pane)
    {
        view->select(pane);
        QCoreApplication::processEvents();
    }
};

// The tree of `root`'s window, which a screen reader hears as `role` named `title`.
void checkTree(QWidget *root, int atLeast, QAccessible::Role role, const QString &title)
{
    QVERIFY(QTest::qWaitForWindowExposed(root->window()));
    QCoreApplication::processEvents();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(root->window());
    QCOMPARE(window->role(), role);
    QCOMPARE(window->text(QAccessible::Name), title);
    QStringList problems;
    int focusable = 0;
    walk(window, problems, focusable);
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
        ShownSettings window;
        window.select(pane);
        // The developer pane's sections for the app's state and the mock data show while the
        // engine is in developer mode.
        if (auto *developer = window.view->findChild<DeveloperSettingsView *>())
            developer->simulateSwitch()->click();
        checkTree(window.view.get(), atLeast, QAccessible::Window, QStringLiteral("Settings"));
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
        ShownSettings window;
        if (which == QLatin1String("consent")) {
            DiagnosticsConsentSheet sheet([] {}, [] {});
            sheet.show();
            checkTree(&sheet, 2, QAccessible::Dialog, sheet.windowTitle());
            return;
        }
        window.select(SettingsPane::traffic);
        auto *pane = window.view->findChild<TrafficPane *>();
        QVERIFY(pane);
        if (which == QLatin1String("key")) {
            pane->openKeyEditor();
            QTRY_VERIFY(pane->keySheet() && pane->keySheet()->isVisible());
            checkTree(pane->keySheet(), 3, QAccessible::Dialog, pane->keySheet()->windowTitle());
        } else {
            pane->openThresholds();
            QTRY_VERIFY(pane->thresholdSheet() && pane->thresholdSheet()->isVisible());
            checkTree(pane->thresholdSheet(), 5, QAccessible::Dialog, pane->thresholdSheet()->windowTitle());
        }
    }

    void feedbackForm()
    {
        FeedbackFormFixture fixture(200);
        Framed framed(&fixture.form(), QStringLiteral("Send Feedback"));
        framed.window.show();
        checkTree(&framed.window, 5, QAccessible::Window, QStringLiteral("Send Feedback"));
        // The form is the fixture's.
        fixture.form().setParent(nullptr);
    }

    void trafficMap()
    {
        TrafficMapFixture engine;
        engine.showSampleCommute();
        Framed framed(new DetachedMapView(*engine.vm, engine.clock, nullptr), QStringLiteral("Traffic Map"));
        framed.window.resize(600, 450);
        framed.window.show();
        checkTree(&framed.window, 2, QAccessible::Window, QStringLiteral("Traffic Map"));
    }

    // The popover opens as a popup window: it is one of the application's windows all the same,
    // a frame named as the program, and its texts are labels saying what they show.
    void popover()
    {
        PopoverPopup shown;
        ProgramWindow &popup = shown.popup;
        PopoverView *view = shown.view;
        QVERIFY(!applicationWindows().contains(QAccessible::queryAccessibleInterface(&popup)));
        popup.show();
        checkTree(&popup, 3, QAccessible::Window, QStringLiteral("Tolvane"));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&popup);
        QVERIFY(applicationWindows().contains(window));
        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        QCOMPARE(window->parent(), application);
        QCOMPARE(application->child(application->indexOfChild(window)), window);
        // The drawn texts a user reads, by what they say.
        QStringList texts;
        for (QWidget *text : view->findChildren<QWidget *>()) {
            if (isDrawnText(text) && text->isVisible())
                texts << QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name);
        }
        QVERIFY2(texts.contains(QStringLiteral("38 min")), qPrintable(texts.join(QStringLiteral(" | "))));
        // Closed, it leaves the list.
        popup.close();
        QTRY_VERIFY(!applicationWindows().contains(window));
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
        ShownSettings window;
        QVERIFY(QTest::qWaitForWindowActive(&window.frame));
        window.select(pane);
        // The reading order is set once the pane's layout has settled.
        QStringList names;
        QTRY_VERIFY2_WITH_TIMEOUT((names = tabWalk(window.view->sidebar())) == expected,
                                  qPrintable(names.join(QStringLiteral(" | "))), 10000);
    }
};

QTEST_MAIN(AccessibilityWalkTest)
#include "tst_accessibilitywalk.moc"
