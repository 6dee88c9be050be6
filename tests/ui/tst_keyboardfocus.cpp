// Where the keyboard's focus goes: Tab out of an address field lands on its row's "Look Up" even as
// the look-up it starts runs; a form's scroll area is no Tab stop and a control tabbed to out of view
// scrolls into it; after "Remove" the focus waits on "Add API Key…", after a failed send on "Send";
// the popover opens with the focus but rings no control until the keyboard moves it.

#include "FeedbackFormFixture.h"
#include "PreferencesFixture.h"
#include "TrafficMapFixture.h"

#include "engine/CommuteViewModel.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ReadingOrder.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/PopoverView.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/SchedulePane.h"
#include "ui/preferences/TrafficPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;
using namespace tolvane::test;

namespace {

// `content` in a window of its own, active, so keys and focus behave as on a desktop.
struct Shown {
    QWidget window;
    explicit Shown(QWidget *content, QSize size = QSize(620, 700))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window.resize(size);
        window.show();
        window.activateWindow();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window); }
};

} // namespace

class KeyboardFocusTest : public QObject {
    Q_OBJECT

private slots:
    // Leaving the Home field with Tab starts its look-up, which disables "Look Up"; the focus
    // stays on it all the same, and a press meanwhile starts nothing more.
    void tabFromAnAddressLandsOnLookUp()
    {
        PreferencesFixture f;
        f.makeModel();
        // A look-up that stays open while the test looks.
        LocalHttpServer::Response slow = LocalHttpServer::Response::json(searchAnswer(kHome));
        // Long enough that a loaded machine still presses the key while it is open.
        slow.delayMs = 3000;
        f.geocodingServer.setFallback([slow](const LocalHttpServer::Request &) { return slow; });
        auto *pane = new RoutesPane(*f.settings, f.model.get(), f.locationManager());
        Shown shown(pane);
        QVERIFY(shown.ready());
        auto *field = pane->findChild<QLineEdit *>(QStringLiteral("homeAddress"));
        auto *lookUp = pane->findChild<QPushButton *>(QStringLiteral("homeLookUp"));
        QVERIFY(field && lookUp);
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, QStringLiteral("1 Main Street, Springfield"));
        // The pane redraws between keys, as it does while someone types.
        QCoreApplication::processEvents();
        QVERIFY(lookUp->isEnabled());
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(f.model->isGeocoding(SettingsStore::AddressKind::home));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), lookUp);
        QTest::keyClick(lookUp, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->isGeocoding(SettingsStore::AddressKind::home), 20000);
        // Only the look-up that leaving the field started.
        QCOMPARE(f.geocodingServer.requests().size(), 1);
        QCOMPARE(QApplication::focusWidget(), lookUp);
        // Left behind, the field shows the start of its address.
        QCOMPARE(field->cursorPosition(), 0);
    }

    // The Schedule pane: its weekday chips come before the pickers below them; the form is no
    // stop; a control reached with the keyboard below the fold is scrolled into view.
    void formsAreWalkedInReadingOrderAndScrollToFocus()
    {
        PreferencesFixture f;
        auto *pane = new SchedulePane(*f.settings);
        Shown shown(pane, QSize(620, 260));
        QVERIFY(shown.ready());
        QCOMPARE(pane->focusPolicy(), Qt::NoFocus);
        const QList<QWidget *> stops = ReadingOrder::tabStops(pane->widget());
        QVERIFY(stops.size() >= 9);
        // The first seven stops are the week's days, left to right.
        for (int i = 1; i < 7; ++i) {
            QVERIFY2(stops[i]->mapTo(pane->widget(), QPoint()).x() >
                         stops[i - 1]->mapTo(pane->widget(), QPoint()).x(),
                     qPrintable(stops[i]->accessibleName()));
        }
        QWidget *last = stops.last();
        QWidget *beforeLast = stops[stops.size() - 2];
        // The form sets its Tab order once its layout has settled.
        const auto tabFromBeforeLast = [&] {
            beforeLast->setFocus(Qt::TabFocusReason);
            QTest::keyClick(beforeLast, Qt::Key_Tab);
            return QApplication::focusWidget() == last;
        };
        QTRY_VERIFY_WITH_TIMEOUT(tabFromBeforeLast(), 10000);
        // Wholly inside the visible part of the form.
        const QRect inView(last->mapTo(pane->viewport(), QPoint()), last->size());
        QVERIFY2(pane->viewport()->rect().contains(inView),
                 qPrintable(QStringLiteral("%1,%2").arg(inView.top()).arg(inView.bottom())));
        QVERIFY(pane->verticalScrollBar()->value() > 0);
        // Back to the first stop scrolls back up to it.
        stops.first()->setFocus(Qt::BacktabFocusReason);
        const QRect firstInView(stops.first()->mapTo(pane->viewport(), QPoint()), stops.first()->size());
        QVERIFY(pane->viewport()->rect().contains(firstInView));
    }

    // "Remove" goes with the key; the focus goes to "Add API Key…", the next step, not on down the
    // pane.
    void afterRemoveTheFocusIsOnAddKey()
    {
        PreferencesFixture f;
        f.makeModel();
        f.settings->setMapboxKey(QStringLiteral("pk.abcdef"), QStringLiteral("byok"));
        auto *pane = new TrafficPane(*f.settings, f.model.get(), nullptr, &f.clock);
        Shown shown(pane);
        QVERIFY(shown.ready());
        pane->flush();
        QVERIFY(pane->removeKeyButton()->isVisible());
        pane->removeKeyButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pane->removeKeyButton(), Qt::Key_Space);
        QCOMPARE(f.settings->mapboxAPIKey(), QString());
        QVERIFY(pane->addKeyButton()->isVisible());
        QCOMPARE(QApplication::focusWidget(), pane->addKeyButton());
    }

    // A failed send gives the focus back to "Send", so Return sends again instead of closing.
    void afterAFailedSendTheFocusIsOnSend()
    {
        FeedbackFormFixture fixture(503);
        FeedbackForm &form = fixture.form();
        // The fixture owns the form: it is its own window here.
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.findChild<QCheckBox *>()->setChecked(false);
        auto *message = form.findChild<QPlainTextEdit *>();
        message->setFocus();
        QTest::keyClicks(message, QStringLiteral("The map froze"));
        form.send();
        QTRY_VERIFY(!form.state().isSending);
        QVERIFY(form.state().submissionError.has_value());
        QCOMPARE(QApplication::focusWidget(), fixture.button(QStringLiteral("Send")));
    }

    // The popover takes the focus as it opens, on itself: its controls show no ring until Tab
    // moves the focus onto one.
    void popoverRingsOnlyAfterTheKeyboard()
    {
        TrafficMapFixture engine;
        engine.showSampleCommute();
        QWidget host;
        ViewEnvironment::install(&host, new ViewEnvironment(nullptr));
        auto *layout = new QVBoxLayout(&host);
        auto *popover = new PopoverView(*engine.vm, engine.clock);
        layout->addWidget(popover);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), popover);
        for (QWidget *widget : popover->findChildren<QWidget *>())
            QVERIFY2(!FocusRing::shown(widget), qPrintable(widget->objectName()));

        // The footer's "…" once the keyboard reaches it.
        QAbstractButton *more = popover->footer()->findChild<QAbstractButton *>();
        QVERIFY(more);
        QWidget *focused = popover;
        for (int step = 0; step < 20 && focused != more; ++step) {
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
        }
        QCOMPARE(focused, more);
        QVERIFY(FocusRing::shown(more));
        // A click puts the keyboard aside again.
        QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(5, 5));
        more->setFocus(Qt::MouseFocusReason);
        QVERIFY(!FocusRing::shown(more));
    }
};

QTEST_MAIN(KeyboardFocusTest)
#include "tst_keyboardfocus.moc"
