// The island view: its three looks on a light and a dark desktop (the island itself is always
// dark), the card's measured width, the embedded popover's identity and links, and clicks.

#include "IslandFixture.h"
#include "model/DevClock.h"
#include "model/LocalTime.h"
#include "support/GallerySheet.h"
#include "ui/island/NotchGeometry.h"
#include "ui/island/NotchIslandView.h"
#include "ui/island/NotchPanel.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverView.h"

#include <QDesktopServices>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;

namespace {

// Builds the metrics of a 1512 by 982 display in one of two shapes. With a housing, the auxiliary
// areas end at x 656 and begin again at 856, which leaves a gap 200 wide and 37 high in the
// middle. Without one, only the 26 taken off the top of the available area tells of a top panel.
NotchMetrics displayMetrics(bool housing)
{
    ScreenInfo screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.availableGeometry = housing ? screen.frame : screen.frame.adjusted(0, 26, 0, 0);
    if (housing) {
        screen.safeAreaTopInset = 37;
        screen.auxiliaryTopLeftArea = QRectF(0, 0, 656, 37);
        screen.auxiliaryTopRightArea = QRectF(856, 0, 656, 37);
    }
    return NotchGeometry::metrics(screen);
}

// A strip of desktop in one colour scheme with its top panel, the island hanging from it.
class Desktop : public QWidget {
public:
    Desktop(ColorScheme scheme, double band) : m_scheme(scheme), m_band(band)
    {
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(this, environment);
    }
    // Hangs the view at the top edge with 40 of desktop on both sides and 24 below, so a size hint
    // of 400 by 100 makes a desktop of 480 by 124. It may be called again with the same view to
    // follow a changed hint.
    void hold(NotchIslandView *view)
    {
        // The desktop owns the view from here on and deletes it, so the caller makes it with new
        // and must not delete it.
        view->setParent(this);
        view->flush();
        const QSize size = view->sizeHint();
        view->setGeometry(40, 0, size.width(), size.height());
        resize(size.width() + 80, size.height() + 24);
    }

protected:
    // The order matters, as each fill covers part of the one before. With a band of 26 the
    // separator takes the band's last row, from 25 to 26.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::backgroundBottom().resolved(m_scheme));
        painter.fillRect(QRectF(0, 0, width(), m_band), Palette::backgroundTop().resolved(m_scheme));
        painter.fillRect(QRectF(0, m_band - 1, width(), 1), Palette::separator().resolved(m_scheme));
    }

private:
    ColorScheme m_scheme;
    double m_band;
};

class UrlReceiver : public QObject {
    Q_OBJECT
public slots:
    // setUrlHandler finds this slot by the string "receive", so a new name must be changed there
    // too; the compiler does not notice a mismatch.
    void receive(const QUrl &url) { received << url.toString(); }

public:
    QStringList received;
};

} // namespace

class NotchIslandGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void init() { setPinnedPhraseIndex(0); }
    // Runs after each test function, even a failed one. sheet() and pinnedClock() set the clock
    // and leave it to this function to release it.
    void cleanup()
    {
        DevClock::setOverride(std::nullopt);
        setPinnedPhraseIndex(std::nullopt);
    }

    // Draws 8 cases on 2 desktops, 16 pictures in all. No look is compared here: the test only
    // asks that write() returns something that is not empty.
    void sheet()
    {
        DevClock::setOverride(makeLocalDateTime(QDate(2025, 1, 6), QTime(8, 15)));
        struct Case {
            QString caption;
            NotchState state;
            bool housing;
            // Both arguments of showResult; none leaves the engine without a result. The captions
            // tell the mood a pair gives: 31 with 30 is clear, 42 with 34 moderate, 65 with 35
            // heavy.
            std::optional<std::pair<double, double>> minutes;
            // Used only together with minutes, since a case without a result never calls
            // showResult.
            int failures;
        };
        const QList<Case> cases{
            {QStringLiteral("pill, no result yet"), NotchState::glance, false, std::nullopt, 0},
            {QStringLiteral("pill, 31 min, clear"), NotchState::glance, false, std::pair(31.0, 30.0), 0},
            {QStringLiteral("pill around a housing, 1h5m, heavy"), NotchState::glance, true,
             std::pair(65.0, 35.0), 0},
            {QStringLiteral("card, 42 min, moderate"), NotchState::peek, false, std::pair(42.0, 34.0), 0},
            {QStringLiteral("card, not updating"), NotchState::peek, false, std::pair(42.0, 34.0), 3},
            {QStringLiteral("card around a housing, clear"), NotchState::peek, true, std::pair(28.0, 30.0),
             0},
            {QStringLiteral("expanded, the popover in it"), NotchState::expanded, false,
             std::pair(31.0, 30.0), 0},
            {QStringLiteral("expanded around a housing, heavy"), NotchState::expanded, true,
             std::pair(65.0, 35.0), 0},
        };
        GallerySheet sheet(QStringLiteral("island"), 2);
        for (const Case &c : cases) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                test::IslandEngine engine;
                if (c.minutes) {
                    engine.showResult(c.minutes->first, c.minutes->second, c.failures);
                    // Stamps the result with the clock that the view is given too, so both agree
                    // on how old it is.
                    engine.vm->applyForcedState({.lastUpdated = engine.clock.now()});
                }
                NotchModel model(displayMetrics(c.housing));
                model.setState(c.state);
                // Declared after the engine and the model, so it is destroyed before them and
                // takes along the view, which refers to both.
                Desktop desktop(scheme, model.metrics().menuBarHeight);
                // The island's own popover, as the program embeds it.
                const IslandPopoverFactory popover = [&engine](CommuteViewModel &vm, QWidget *parent) {
                    PopoverView::Options options;
                    options.embedInNotch = true;
                    return static_cast<QWidget *>(new PopoverView(vm, engine.clock, options, parent));
                };
                auto *view = new NotchIslandView(model, *engine.vm, popover, engine.clock);
                view->setShadowMargins(NotchPanel::shadowMarginsFor(true));
                desktop.hold(view);
                // The measures settle in one more pass.
                desktop.hold(view);
                sheet.add(c.caption + (scheme == ColorScheme::dark ? QStringLiteral(", dark desktop")
                                                                   : QStringLiteral(", light desktop")),
                          &desktop);
            }
        }
        QVERIFY(!sheet.write().isEmpty());
    }

    // The card's row is measured into the model, which sizes the card and the expanded island.
    void peekWidthIsMeasured()
    {
        test::IslandEngine engine;
        engine.showResult(42, 34);
        NotchModel model(displayMetrics(false));
        model.setState(NotchState::peek);
        NotchIslandView view(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
        view.flush();
        // Keeps the next comparison from passing with two zeros.
        QVERIFY(view.peekRowWidth() > 200);
        // The model gets the row's width rounded up to a whole number, so a row of 401.2 is stored
        // as 402 and is not cut off.
        QCOMPARE(model.peekContentWidth(), std::ceil(view.peekRowWidth()));
        // 384 is the card's least width: a row of 350 still gives 384, one of 410 gives 410.
        QCOMPARE(model.islandSize().width(), std::max(384.0, model.peekContentWidth()));
        QVERIFY(view.moodBadge()->isVisible() || !view.isVisible());
        QCOMPARE(view.moodBadge()->model().mood, engine.vm->mood());
        QCOMPARE(view.moodBadge()->model().toolTip, QString());

        // A longer phrase makes the row wider; the island follows.
        const double before = model.peekContentWidth();
        // Three failures bring the notice that the data are not updating; the check accepts any
        // other width.
        engine.showResult(42, 34, 3);
        view.flush();
        QVERIFY(model.peekContentWidth() != before);
    }

    // Every collapse (a new reset token) discards the popover; the next expansion builds a fresh one
    // in the island's own environment: dark, without overrides, windows opened through links.
    void embeddedPopover()
    {
        test::IslandEngine engine;
        engine.showResult(31, 30);
        NotchModel model(displayMetrics(false));
        int built = 0;
        // A QPointer turns null when its widget is destroyed, so this list tells which popovers
        // are still alive.
        QList<QPointer<QWidget>> popovers;
        auto factory = [&](CommuteViewModel &vm, QWidget *parent) {
            ++built;
            popovers << makeIslandPopoverPlaceholder(vm, parent);
            return popovers.last().data();
        };
        NotchIslandView view(model, *engine.vm, factory, engine.clock);
        view.flush();
        QCOMPARE(built, 0);

        model.setState(NotchState::expanded);
        view.flush();
        QCOMPARE(built, 1);
        QCOMPARE(view.popover(), popovers.at(0).data());
        // Below the top panel the popover starts at the island's top: no empty band above it.
        QCOMPARE(model.expandedTopBand(), 0.0);
        // With no band on top, the content's 300 is the whole height of the island.
        QCOMPARE(model.expandedContentHeight(), 300.0);
        QCOMPARE(model.islandSize().height(), 300.0);
        QCOMPARE(view.popover()->geometry().top(), qRound(view.islandRect().top()));
        ViewEnvironment *environment = ViewEnvironment::of(view.popover());
        QCOMPARE(environment->colorScheme(), ColorScheme::dark);
        QCOMPARE(environment->devDesignOverrides(), nullptr);

        UrlReceiver receiver;
        QDesktopServices::setUrlHandler(QStringLiteral("tolvane"), &receiver, "receive");
        // Declared after the receiver, so the handler is removed before the receiver goes, even
        // when a check below returns early.
        const auto restore =
            qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("tolvane")); });
        environment->openPreferencesWindow();
        environment->openMapWindow();
        environment->openFeedbackWindow();
        // Three calls but two links: the feedback window sends none through this scheme.
        QCOMPARE(receiver.received, (QStringList{"tolvane://preferences", "tolvane://map"}));

        // Peeking again without a collapse keeps it; a collapse discards it.
        model.setState(NotchState::glance);
        view.flush();
        QVERIFY(popovers.at(0));
        // The new token alone stands for the collapse; the state stays at glance.
        model.setResetToken(model.resetToken() + 1);
        view.flush();
        // Hiding the popover would not be enough, as the pointer is null only once the widget is
        // destroyed.
        QVERIFY(!popovers.at(0));
        model.setState(NotchState::expanded);
        view.flush();
        QCOMPARE(built, 2);
        QCOMPARE(view.popover(), popovers.at(1).data());
    }

    // A press on the pill or the card asks to expand; presses beside the island or on the
    // expanded popover do not.
    void clicks()
    {
        test::IslandEngine engine;
        NotchModel model(displayMetrics(false));
        NotchIslandView view(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
        view.setShadowMargins(NotchPanel::shadowMarginsFor(true));
        view.flush();
        // The view is never shown in this test, so it must be given its size by hand after each
        // change of state, before its island rectangle is read.
        view.resize(view.sizeHint());
        QSignalSpy expand(&view, &NotchIslandView::clickedToExpand);
        const QRectF island = view.islandRect();
        QTest::mouseClick(&view, Qt::LeftButton, {}, island.center().toPoint());
        QCOMPARE(expand.size(), 1);
        // Two to the left of the island but at a height the pill covers, so only the horizontal
        // position is outside.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(int(island.left()) - 2, 5));
        QCOMPARE(expand.size(), 1);
        model.setState(NotchState::peek);
        view.flush();
        view.resize(view.sizeHint());
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.islandRect().center().toPoint());
        QCOMPARE(expand.size(), 2);
        model.setState(NotchState::expanded);
        view.flush();
        view.resize(view.sizeHint());
        // mouseClick sends the event to the view itself, not to a child lying there, so this
        // checks the view's own answer while expanded.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(int(view.islandRect().left()) + 2, 5));
        QCOMPARE(expand.size(), 2);
    }

    // The pinned clock sets the arrival: 8:15 and 30 minutes is 8:45 in both looks.
    void pinnedClock()
    {
        test::IslandEngine engine;
        engine.showResult(30, 28);
        // Set after the result is in, so the arrival counts from the pinned clock; the second
        // number, 28, would give 8:43.
        DevClock::setOverride(makeLocalDateTime(QDate(2025, 1, 6), QTime(8, 15)));
        NotchModel model(displayMetrics(false));
        NotchIslandView view(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
        view.flush();
        QCOMPARE(view.look().glanceArriveBy, QStringLiteral("8:45 AM"));
        QCOMPARE(view.look().peekArriveBy, QStringLiteral("8:45 AM"));
    }
};

QTEST_MAIN(NotchIslandGalleryTest)
#include "tst_notchislandgallery.moc"
