// The keyboard reaches every end of the windows: Tab from the last control of each Settings pane
// comes round to the sidebar, Return presses the focused button, a segmented picker is one stop at
// its choice, the feedback form starts with its kind, and the consent question that comes back is
// centred on Settings and holds the focus.

#include "FeedbackFormFixture.h"
#include "PreferencesFixture.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/kit/ButtonKeys.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ReadingOrder.h"
#include "ui/preferences/PreferencesView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;

Q_DECLARE_METATYPE(SettingsPane)

namespace {

struct DeveloperTools {
    explicit DeveloperTools(PreferencesFixture &f) : fixture(f), mock(f.clock)
    {
        fixture.startEngine(std::make_shared<MockTrafficProvider>(f.clock));
    }
    ~DeveloperTools() { fixture.vm.reset(); }
    PreferencesFixture &fixture;
    MockTrafficProvider mock;
    DevDesignOverrides overrides;
    PreferencesView::DeveloperObjects objects() { return {fixture.vm.get(), &mock, &overrides}; }
};

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->accessibleName(),
             widget->objectName());
}

// Segments of one picker are one stop.
bool inSameStop(const QWidget *a, const QWidget *b)
{
    if (a == b)
        return true;
    return a && b && a->parentWidget() == b->parentWidget() &&
           qobject_cast<const SegmentedPicker *>(a->parentWidget());
}

// Whether Tab's chain through `content` already runs in reading order: the pane sets its order
// once its layout has settled, on a later turn of the event loop.
bool chainFollowsReadingOrder(QWidget *content)
{
    const QList<QWidget *> stops = ReadingOrder::tabStops(content);
    if (stops.isEmpty())
        return false;
    QList<QWidget *> chained{stops.first()};
    for (QWidget *next = stops.first()->nextInFocusChain(); next && next != stops.first() && chained.size() < stops.size();
         next = next->nextInFocusChain()) {
        if (stops.contains(next) && !chained.contains(next))
            chained.append(next);
    }
    return chained == stops;
}

} // namespace

class WindowKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // From the pane's last control Tab goes on to the sidebar (the window's first stop), and from
    // there on to the pane's first control: no pane keeps the keyboard in a loop of its own.
    void tabLeavesEveryPane_data()
    {
        QTest::addColumn<SettingsPane>("pane");
        QTest::addColumn<bool>("simulate");
        for (const SettingsPane pane : {SettingsPane::general, SettingsPane::routes, SettingsPane::traffic,
                                        SettingsPane::schedule, SettingsPane::privacy, SettingsPane::developer})
            QTest::newRow(qPrintable(SettingsPanes::title(pane))) << pane << false;
        // Its sections come as simulated data is switched on, after the pane was shown.
        QTest::newRow("Developer, simulating") << SettingsPane::developer << true;
    }
    void tabLeavesEveryPane()
    {
        QFETCH(SettingsPane, pane);
        QFETCH(bool, simulate);
        PreferencesFixture f;
        f.storeBothPlaces();
        f.settings->setDiagnosticsConsentResolved(true);
        f.settings->setDeveloperModeEnabled(true);
        DeveloperTools tools(f);
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()),
                             tools.objects());
        view.resize(900, 700);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Chosen in the sidebar, as a user does, after the window came up with its first pane.
        view.sidebar()->setFocus(Qt::TabFocusReason);
        view.sidebar()->setCurrentRow(int(view.sidebarPanes().indexOf(pane)));
        QTRY_VERIFY(view.paneContent()->isVisible() && chainFollowsReadingOrder(view.paneContent()));
        if (simulate) {
            auto *on = view.paneContent()->findChild<QAbstractButton *>(QStringLiteral("simulateTrafficData"));
            QVERIFY(on);
            on->setFocus(Qt::TabFocusReason);
            QTest::keyClick(on, Qt::Key_Space);
            QTRY_VERIFY(tools.fixture.vm->isDevMode());
            QTRY_VERIFY(view.paneContent()->isVisible() && chainFollowsReadingOrder(view.paneContent()));
        }
        const QList<QWidget *> stops = ReadingOrder::tabStops(view.paneContent());
        QVERIFY(stops.size() >= 1);
        stops.last()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), stops.last());
        QTest::keyClick(stops.last(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == view.sidebar(), qPrintable(describe(QApplication::focusWidget())));
        QTest::keyClick(view.sidebar(), Qt::Key_Tab);
        QVERIFY2(inSameStop(QApplication::focusWidget(), stops.first()),
                 qPrintable(describe(QApplication::focusWidget())));
        // And every stop of the pane is reached once, in order, on the way round (a segmented
        // picker is one stop, its selection moved with the arrows).
        QList<QWidget *> expected;
        for (QWidget *stop : stops) {
            if (expected.isEmpty() || !inSameStop(expected.last(), stop))
                expected.append(stop);
        }
        QWidget *focused = QApplication::focusWidget();
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // A time field takes Tab from section to section before it lets go.
            QWidget *before = focused;
            for (int press = 0; press < 4 && focused == before; ++press) {
                QTest::keyClick(focused, Qt::Key_Tab);
                focused = QApplication::focusWidget();
                if (!qobject_cast<QAbstractSpinBox *>(before))
                    break;
            }
            QVERIFY2(inSameStop(focused, expected[i]),
                     qPrintable(QStringLiteral("stop %1: %2, wanted %3")
                                    .arg(i)
                                    .arg(describe(focused), describe(expected[i]))));
        }
    }

    // Return presses whatever button has the focus, as on GTK desktops: a plain button, a check
    // box, a segment, a dialog's button that is not its default one. Return on a field stays the
    // field's, and a disabled button takes nothing.
    void returnPressesTheFocusedButton()
    {
        ButtonKeys::installReturnPresses(this);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *plain = new QToolButton;
        plain->setText(QStringLiteral("Recenter"));
        plain->setFocusPolicy(Qt::StrongFocus);
        auto *push = new QPushButton(QStringLiteral("Open Settings\u2026"));
        push->setAutoDefault(false);
        auto *check = new QCheckBox(QStringLiteral("Include the log"));
        auto *picker = new SegmentedPicker({QStringLiteral("Bug"), QStringLiteral("Idea")});
        auto *field = new QLineEdit;
        auto *off = new QPushButton(QStringLiteral("Off"));
        off->setEnabled(false);
        auto *ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        for (QWidget *widget : QList<QWidget *>{plain, push, check, picker, field, off, ok})
            layout->addWidget(widget);
        int plainClicks = 0, pushClicks = 0, okClicks = 0, offClicks = 0;
        QList<int> chosen;
        connect(plain, &QAbstractButton::clicked, this, [&] { ++plainClicks; });
        connect(push, &QAbstractButton::clicked, this, [&] { ++pushClicks; });
        connect(ok, &QAbstractButton::clicked, this, [&] { ++okClicks; });
        connect(off, &QAbstractButton::clicked, this, [&] { ++offClicks; });
        connect(picker, &SegmentedPicker::activated, this, [&](int index) { chosen.append(index); });
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        const auto pressReturn = [](QWidget *on, Qt::Key key = Qt::Key_Return) {
            on->setFocus(Qt::TabFocusReason);
            QTest::keyClick(on, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        };
        pressReturn(plain);
        QCOMPARE(plainClicks, 1);
        pressReturn(push, Qt::Key_Enter);
        QCOMPARE(pushClicks, 1);
        pressReturn(check);
        QVERIFY(check->isChecked());
        pressReturn(picker->segment(1));
        QCOMPARE(chosen, QList<int>{1});
        // Not the dialog's default button: the focused one.
        QCOMPARE(okClicks, 0);
        QVERIFY(dialog.isVisible());
        pressReturn(ok);
        QCOMPARE(okClicks, 1);
        // A field's Return stays the field's (here: the dialog's default button).
        dialog.show();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(okClicks, 2);
        QCOMPARE(offClicks, 0);
        QCOMPARE(plainClicks, 1);
    }

    // A segmented picker keys as a radio group does on GTK desktops: one Tab stop, entered at the
    // selected segment wherever the selection moved (by the arrows or by the program), and the
    // arrows move the selection within it.
    void segmentedPickerIsOneStopAtItsChoice()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        auto *picker =
            new SegmentedPicker({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
        auto *after = new QLineEdit;
        for (QWidget *widget : QList<QWidget *>{before, picker, after})
            layout->addWidget(widget);
        // The owner keeps what is chosen.
        connect(picker, &SegmentedPicker::activated, picker, &SegmentedPicker::setCurrentIndex);
        picker->setCurrentIndex(0);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ReadingOrder::apply(&window);

        const auto tabFrom = [](QWidget *from, Qt::Key key = Qt::Key_Tab) {
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClick(from, key);
            return QApplication::focusWidget();
        };
        QCOMPARE(ReadingOrder::tabStops(&window), (QList<QWidget *>{before, picker->segment(0), after}));
        // Chosen elsewhere (the setting changed): Tab enters at the new choice, and leaves after it.
        picker->setCurrentIndex(2);
        QVERIFY2(tabFrom(before) == picker->segment(2), qPrintable(describe(QApplication::focusWidget())));
        QVERIFY2(tabFrom(picker->segment(2)) == after, qPrintable(describe(QApplication::focusWidget())));
        QVERIFY2(tabFrom(after, Qt::Key_Backtab) == picker->segment(2),
                 qPrintable(describe(QApplication::focusWidget())));
        // The arrows choose and carry the stop along.
        QTest::keyClick(picker->segment(2), Qt::Key_Left);
        QCOMPARE(picker->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), picker->segment(1));
        QVERIFY2(tabFrom(before) == picker->segment(1), qPrintable(describe(QApplication::focusWidget())));
        QVERIFY2(tabFrom(picker->segment(1)) == after, qPrintable(describe(QApplication::focusWidget())));
        // A click on a segment the owner does not take leaves the stop with the choice.
        disconnect(picker, &SegmentedPicker::activated, picker, &SegmentedPicker::setCurrentIndex);
        QTest::mouseClick(picker->segment(0), Qt::LeftButton);
        QCOMPARE(picker->currentIndex(), 1);
        QVERIFY2(tabFrom(after, Qt::Key_Backtab) == picker->segment(1),
                 qPrintable(describe(QApplication::focusWidget())));
    }

    // The form starts with its kind: Tab from the last button comes round to Bug/Idea first, and
    // the message (which has the focus as the window opens) follows it.
    void feedbackKindComesFirst()
    {
        FeedbackFormFixture fixture(200);
        FeedbackForm &form = fixture.form();
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *message = form.findChild<QPlainTextEdit *>();
        QTRY_COMPARE(QApplication::focusWidget(), message);
        // Something to send, so "Send" (the last control) takes the focus.
        QTest::keyClicks(message, QStringLiteral("The map froze"));
        QTest::keyClick(message, Qt::Key_Backtab);
        QWidget *kind = QApplication::focusWidget();
        QVERIFY2(kind && kind->objectName().startsWith(QStringLiteral("segment")), qPrintable(describe(kind)));
        QPushButton *send = fixture.button(QStringLiteral("Send"));
        QVERIFY(send->isEnabled());
        send->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), send);
        QTest::keyClick(send, Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == kind, qPrintable(describe(QApplication::focusWidget())));
        QTest::keyClick(kind, Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == message, qPrintable(describe(QApplication::focusWidget())));
    }

    // Dismissed with Escape, the consent question comes back the next time Settings opens: over
    // the middle of the window, wherever the window is now, and holding the keyboard.
    void returningConsentSheetIsCentredAndFocused()
    {
        PreferencesFixture f;
        f.storeBothPlaces();
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        view.resize(760, 560);
        view.show();
        QVERIFY(view.showingConsent());
        QVERIFY(QTest::qWaitForWindowExposed(view.consentSheet()));
        QTest::keyClick(view.consentSheet(), Qt::Key_Escape);
        QVERIFY(!view.showingConsent());
        view.hide();

        view.move(180, 120);
        view.show();
        view.activateWindow();
        QVERIFY(view.showingConsent());
        DiagnosticsConsentSheet *sheet = view.consentSheet();
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QTRY_VERIFY(QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("accept"));
        const QPoint offset = sheet->geometry().center() - view.geometry().center();
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        // The keys are the sheet's: Return answers it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!view.showingConsent());
        QVERIFY(f.settings->diagnosticsConsentResolved());
    }
};

QTEST_MAIN(WindowKeyboardTest)
#include "tst_windowkeyboard.moc"
