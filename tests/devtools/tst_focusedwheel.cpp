// The mouse wheel over a form: a value control (slider, stepper, time picker, combo box) changes
// only while it has keyboard focus; over an unfocused one the wheel scrolls the form instead, so
// scrolling the developer pane from top to bottom changes no setting.

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "ui/devtools/DeveloperPane.h"
#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/devtools/DeveloperSlider.h"
#include "ui/devtools/DeveloperStepper.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/SchedulePane.h"
#include "ui/PreferencesFixture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;

namespace {

// The window is short, so every pane scrolls.
constexpr QSize kWindowSize(620, 300);

enum class PaneKind { developer, schedule, routes };

// The developer objects over an engine whose provider is the mock, beside the preferences world.
struct Scene {
    test::PreferencesFixture fixture;
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>(fixture.clock);
    DevDesignOverrides overrides;
    QWidget window;

    explicit Scene(PaneKind kind)
    {
        fixture.storeBothPlaces();
        fixture.makeModel();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *pane = nullptr;
        switch (kind) {
        case PaneKind::developer: {
            fixture.startEngine(mock, {}, {.http = &fixture.http});
            auto *developer = new DeveloperPane(*fixture.vm, *mock, overrides, *fixture.settings,
                                                fixture.geocoder, fixture.clock, QTimeZone::utc());
            // Every section: the mock's knobs and the design overrides show only in developer mode.
            developer->form()->simulateSwitch()->click();
            pane = developer;
            break;
        }
        case PaneKind::schedule:
            pane = new SchedulePane(*fixture.settings);
            break;
        case PaneKind::routes:
            pane = new RoutesPane(*fixture.settings, fixture.model.get(), fixture.locationManager());
            break;
        }
        layout->addWidget(pane);
        window.resize(kWindowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QScrollArea *form() const { return window.findChild<QScrollArea *>(); }

    // Every control that takes the wheel, with a text that tells its value.
    QList<QWidget *> valueControls() const
    {
        QList<QWidget *> controls;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            if (qobject_cast<QSlider *>(widget) || qobject_cast<DeveloperStepper *>(widget) ||
                qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget))
                controls.append(widget);
        }
        return controls;
    }
};

QString valueOf(QWidget *control)
{
    if (auto *slider = qobject_cast<QSlider *>(control))
        return QString::number(slider->value());
    if (auto *stepper = qobject_cast<DeveloperStepper *>(control))
        return QString::number(stepper->value());
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return QString::number(combo->currentIndex());
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        return spin->text();
    return {};
}

QString describe(QWidget *control)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(control->metaObject()->className()),
             control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName());
}

// One notch of a real wheel at the middle of `control`, delivered as the window system delivers it
// (a spontaneous event to the deepest widget under the pointer, which Qt offers to its parents
// when ignored).
void wheelOver(QWidget *control, int notches)
{
    const QPoint centre = control->rect().center();
    QWidget *target = control->childAt(centre);
    if (!target)
        target = control;
    const QPoint local = target->mapFrom(control, centre);
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                      QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
    QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(PaneKind)

class FocusedWheelTest : public QObject {
    Q_OBJECT

private:
    void panes()
    {
        QTest::addColumn<PaneKind>("kind");
        QTest::addColumn<int>("atLeast");
        // Sliders, steppers, the simulated-time picker; the commute windows' and intervals' pickers;
        // "Open routes in".
        QTest::newRow("developer") << PaneKind::developer << 8;
        QTest::newRow("schedule") << PaneKind::schedule << 6;
        QTest::newRow("routes") << PaneKind::routes << 1;
    }

private slots:
    void unfocusedControlsScrollTheForm_data() { panes(); }

    // Each control in turn is brought into view and gets a notch of the wheel without focus: its
    // value stays, the form scrolls.
    void unfocusedControlsScrollTheForm()
    {
        QFETCH(PaneKind, kind);
        QFETCH(int, atLeast);
        Scene scene(kind);
        QScrollArea *form = scene.form();
        QVERIFY(form);
        QScrollBar *bar = form->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the pane must scroll in this window");
        const QList<QWidget *> controls = scene.valueControls();
        QVERIFY2(controls.size() >= atLeast, qPrintable(QString::number(controls.size())));
        for (QWidget *control : controls) {
            if (!control->isVisibleTo(&scene.window))
                continue;
            QVERIFY2(control->focusPolicy() == Qt::StrongFocus, qPrintable(describe(control)));
            form->ensureWidgetVisible(control);
            QCoreApplication::processEvents();
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
            const QString before = valueOf(control);
            const int scrolled = bar->value();
            const int notches = scrolled < bar->maximum() ? -1 : 1;
            wheelOver(control, notches);
            QVERIFY2(valueOf(control) == before, qPrintable(describe(control)));
            QVERIFY2(notches < 0 ? bar->value() > scrolled : bar->value() < scrolled,
                     qPrintable(describe(control)));
            QVERIFY2(!control->hasFocus(), qPrintable(describe(control)));
        }
    }

    // Wheeling from the top of the developer pane to its bottom over the column of its controls
    // stores nothing: the mock's knobs, the design overrides and the forced values stay.
    void wheelDownTheDeveloperPaneChangesNoSetting()
    {
        Scene scene(PaneKind::developer);
        QScrollArea *form = scene.form();
        QScrollBar *bar = form->verticalScrollBar();
        const double travel = scene.mock->travelTimeMinutes();
        const double fontScale = scene.overrides.fontScale();
        QStringList before;
        const QList<QWidget *> controls = scene.valueControls();
        for (QWidget *control : controls)
            before.append(valueOf(control));
        // The pointer stays where the sliders are; the content moves under it.
        auto *travelSlider = scene.window.findChild<DeveloperSettingsView *>()->travelSlider()->slider();
        const int x =
            form->viewport()->mapFromGlobal(travelSlider->mapToGlobal(travelSlider->rect().center())).x();
        for (int turn = 0; turn < 200 && bar->value() < bar->maximum(); ++turn) {
            for (int y = 10; y < form->viewport()->height(); y += 24) {
                QWidget *under = form->viewport()->childAt(x, y);
                wheelOver(under ? under : form->viewport(), -1);
            }
        }
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(scene.mock->travelTimeMinutes(), travel);
        QCOMPARE(scene.overrides.fontScale(), fontScale);
        for (qsizetype i = 0; i < controls.size(); ++i)
            QVERIFY2(valueOf(controls[i]) == before[i], qPrintable(describe(controls[i])));
    }

    // With focus the control takes the wheel, and the form stays where it is.
    void focusedControlsTakeTheWheel()
    {
        Scene scene(PaneKind::developer);
        auto *view = scene.window.findChild<DeveloperSettingsView *>();
        QScrollBar *bar = scene.form()->verticalScrollBar();

        QSlider *slider = view->travelSlider()->slider();
        scene.form()->ensureWidgetVisible(slider);
        slider->setFocus(Qt::TabFocusReason);
        QVERIFY(slider->hasFocus());
        const int position = slider->value();
        const int scrolled = bar->value();
        wheelOver(slider, 1);
        QVERIFY(slider->value() != position);
        QCOMPARE(bar->value(), scrolled);

        DeveloperStepper *stepper = view->routeCountStepper();
        scene.form()->ensureWidgetVisible(stepper);
        stepper->setFocus(Qt::TabFocusReason);
        QSignalSpy stepped(stepper, &DeveloperStepper::stepped);
        const int count = stepper->value();
        wheelOver(stepper, 1);
        QCOMPARE(stepped.size(), 1);
        QCOMPARE(stepped.first().first().toInt(), count + 1);
    }
};

QTEST_MAIN(FocusedWheelTest)
#include "tst_focusedwheel.moc"
