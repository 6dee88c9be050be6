// The popover parts as widgets: what is on show, font scales reaching the drawn sizes, the age
// text moving with the timeline, tooltips and keyboard reach.

#include "support/FakeClock.h"
#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/HeroTimeView.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/PopoverHeader.h"
#include "ui/popover/PulseDotView.h"

#include <QAbstractButton>
#include <QtTest>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// A root with its own environment, as the popover gives its parts.
struct Root {
    // The parent of the parts under test. Those made with `new` are deleted with it; those on the
    // stack must be declared after the Root, so that they go first and take themselves off its
    // list of children.
    QWidget widget;
    ViewEnvironment *environment = new ViewEnvironment(nullptr);
    DevDesignOverrides overrides;

    explicit Root(double fontScale = 1.0, ColorScheme scheme = ColorScheme::dark)
    {
        ViewEnvironment::install(&widget, environment);
        environment->setColorScheme(scheme);
        // At exactly 1.0 no overrides are attached, so the nominal case runs on an environment
        // without any. A test that starts at 1.0 and scales later has to attach them itself.
        if (fontScale != 1.0) {
            overrides.setFontScale(fontScale);
            environment->setDevDesignOverrides(&overrides);
        }
    }
};

// The child lies wholly inside `root` and has at least the room it asks for: nothing is cut off.
bool inside(const QWidget *child, const QWidget *root)
{
    // Mapped into the root's coordinates, so the check also works for a child nested several
    // widgets deep. A child 60 wide at x = 230 in a root 280 wide would reach 290 and fail.
    const QRect area(child->mapTo(root, QPoint(0, 0)), child->size());
    return QRect(QPoint(0, 0), root->size()).contains(area) && child->width() >= child->sizeHint().width() &&
           child->height() >= child->sizeHint().height();
}

// Sets the content first, then calls this: the height is the size hint at the moment of the call.
// Handling the pending events lets the layout place the children before a test reads their
// geometry.
void layOut(QWidget *widget, int width)
{
    widget->resize(width, widget->sizeHint().height());
    widget->show();
    QCoreApplication::processEvents();
}

} // namespace

// Each test builds its own Root, so scales and schemes don't leak between tests. The footer runs
// on a fake clock; the header's arrival times come from the real one, so the header tests compare
// sizes and visibility and not the text of that time.
class PopoverPartsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is one run of the test function below, and the expected sizes there are multiplied
    // by the row's scale.
    void fontScaleReachesTheDrawnSizes_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("nominal") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }
    void fontScaleReachesTheDrawnSizes()
    {
        QFETCH(double, scale);
        Root root(scale);
        auto *header = new PopoverHeader(&root.widget);
        header->setContent(CommuteDirection::toWork, false,
                           PopoverHeaderStatus::route(65, QDateTime::currentDateTime()), TrafficMood::clear);
        // 48 points become 72 at 1.5 and 96 at 2. QCOMPARE allows doubles a tiny rounding
        // difference.
        QCOMPARE(Typeface::points(header->heroView()->valueFont()), 48 * scale);
        QCOMPARE(Typeface::points(header->arriveByTime()->style().font), 22 * scale);
        // The symbol beside the direction keeps its 10 points in each row.
        QCOMPARE(header->directionLabel()->style().symbolPoints, 10.0);
        // The same header now gets an error, so this also covers a header that changes from one
        // status to another.
        header->setContent(CommuteDirection::toWork, false,
                           PopoverHeaderStatus::error(QStringLiteral("Lost signal")), TrafficMood::clear);
        // The status title and the symbols do not scale.
        QCOMPARE(Typeface::points(header->statusTitle()->style().font), 16.0);
        QCOMPARE(header->statusTitle()->style().symbolPoints, 20.0);
        QCOMPARE(Typeface::points(header->statusSubtitle()->style().font), 11 * scale);

        auto *badge = new MoodBadge(&root.widget);
        badge->setContent(TrafficMood::moderate, QStringLiteral("Sluggish"), 7, std::nullopt);
        // 12 points become 18 at 1.5 and 24 at 2, while the dot compared next stays at 10.
        QCOMPARE(Typeface::points(badge->textFont()), 12 * scale);
        QCOMPARE(badge->pulseDot()->dotSize(), 10.0);

        test::FakeClock clock;
        auto *footer = new PopoverFooter(clock, &root.widget);
        PopoverFooterInput input;
        input.lastUpdated = clock.now();
        input.hasError = true;
        input.showsDevBadge = true;
        footer->setInput(input);
        QCOMPARE(Typeface::points(footer->updatedLabel()->style().font), 11 * scale);
        QCOMPARE(Typeface::points(footer->errorLabel()->style().font), 11 * scale);
        QCOMPARE(footer->errorLabel()->style().symbolPoints, 10.0);
        // The developer badge keeps 10 points, unlike the two labels compared above it, which
        // follow the scale.
        QCOMPARE(Typeface::points(footer->devBadge()->style().font), 10.0);
        // The button asks for 19 by 19 in each row, whatever the scale.
        QCOMPARE(footer->quickSettingsButton()->sizeHint(), QSize(19, 19));
    }

    // Bigger type makes the parts grow instead of cutting their texts.
    void scaledPartsGrowAndKeepTheirTexts()
    {
        QList<QSize> headerSizes;
        QList<QSize> badgeSizes;
        // The sizes are collected by scale and compared after the loop, since each Root is gone at
        // the end of its turn.
        for (const double scale : {1.0, 1.5, 2.0}) {
            Root root(scale);
            auto *header = new PopoverHeader(&root.widget);
            // 125 minutes is over two hours, so the time has two parts to fit. With the switching
            // flag on as well, the top row is crowded.
            header->setContent(CommuteDirection::toHome, true,
                               PopoverHeaderStatus::route(125, QDateTime::currentDateTime()),
                               TrafficMood::heavy);
            // The popover's column is 280 points wide; very large type may ask for more.
            layOut(header, std::max(280, header->sizeHint().width()));
            headerSizes << header->size();
            for (QWidget *part :
                 {static_cast<QWidget *>(header->heroView()), static_cast<QWidget *>(header->arriveByTime()),
                  static_cast<QWidget *>(header->directionLabel())})
                QVERIFY2(inside(part, header), qPrintable(QStringLiteral("scale %1").arg(scale)));
            auto *badge = new MoodBadge(&root.widget);
            badge->setContent(TrafficMood::heavy, QStringLiteral("Brake-light city"), 75, std::nullopt);
            // The size hint is enough here: the badge need not be laid out to tell how much room
            // its text asks for.
            badgeSizes << badge->sizeHint();
        }
        // Strictly taller at each step. Equal heights would mean that a scale had not reached the
        // layout.
        QVERIFY(headerSizes[0].height() < headerSizes[1].height());
        QVERIFY(headerSizes[1].height() < headerSizes[2].height());
        QVERIFY(badgeSizes[0].width() < badgeSizes[1].width());
        QVERIFY(badgeSizes[1].width() < badgeSizes[2].width());
        // The badge's padding does not scale: 12 points of text in 6 + 6 of padding.
        QVERIFY(badgeSizes[0].height() >= 12 + 12);
    }

    void ageFollowsTheTimelineOnTheFakeClock()
    {
        // Declared before the footer, which goes on following it, and so destroyed after it.
        test::FakeClock clock;
        Root root;
        PopoverFooter footer(clock, &root.widget);
        PopoverFooterInput input;
        // The update is 30 s old when the footer shows. Age and timeline are therefore half a
        // minute apart, which lets the steps below tell one from the other.
        input.lastUpdated = clock.now().addSecs(-30);
        footer.setInput(input);
        root.widget.show();
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated just now"));
        // The age is now 89 s, past a minute, but the timeline has not reached its first entry.
        clock.advance(59s);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated just now"));
        // At this entry the age is 90 s, told in whole minutes as 1m.
        clock.advance(1s); // the first entry, 60 s after the footer showed
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 1m ago"));
        // 60 minutes after showing, the age is 60 min 30 s; no minutes are left over the hour, so
        // the text drops them.
        clock.advance(59min);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 1h ago"));
        // Between entries the text waits for the next one.
        clock.advance(50s);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 1h ago"));
        // The entry 61 minutes after showing: the age is 61 min 30 s.
        clock.advance(10s);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 1h 1m ago"));
        // A rebuild after a refresh shows the new age at once.
        input.lastUpdated = clock.now();
        footer.setInput(input);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated just now"));

        // Hidden (a closed popover), it follows no clock; shown again it tells the age at once and
        // its entries count from then.
        root.widget.hide();
        // The age grows to 5 minutes while the text stays as it was when the popover closed.
        clock.advance(5min);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated just now"));
        clock.advance(30s);
        // The age is 5 min 30 s, and showing works it out afresh without waiting for an entry.
        root.widget.show();
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 5m ago"));
        // The age is now exactly 6 minutes, yet the text stays: entries count from the showing,
        // and this is 30 s after it.
        clock.advance(30s);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 5m ago"));
        // A full 60 s after the showing the entry comes, at an age of 6 min 30 s.
        clock.advance(30s);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 6m ago"));
    }

    // Setting the input tells the age once, even while hidden, but the timeline must not start
    // before the first showing.
    void footerBuiltButNeverShownFollowsNoClock()
    {
        // A popover built ahead of its first opening.
        test::FakeClock clock;
        Root root;
        PopoverFooter footer(clock, &root.widget);
        PopoverFooterInput input;
        input.lastUpdated = clock.now();
        footer.setInput(input);
        // The footer's parent has not been shown, so these three minutes must leave the text
        // alone.
        clock.advance(3min);
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated just now"));
        root.widget.show();
        QCOMPARE(footer.updatedLabel()->text(), QStringLiteral("Updated 3m ago"));
    }

    void footerShowsWhatItIsGiven()
    {
        test::FakeClock clock;
        Root root;
        auto *footer = new PopoverFooter(clock, &root.widget);
        // The root is shown first because isVisible() is true only when the parents are visible
        // too. Otherwise the checks for visible items would fail whatever the footer did.
        layOut(&root.widget, 320);
        PopoverFooterInput input;
        // Loading with no update time yet, as at a first load.
        input.isLoading = true;
        footer->setInput(input);
        QVERIFY(footer->spinner()->isVisible());
        QVERIFY(!footer->updatedLabel()->isVisible()); // no placeholder age
        QVERIFY(!footer->errorLabel()->isVisible());
        QVERIFY(!footer->devBadge()->isVisible());
        QVERIFY(footer->quickSettingsButton()->isVisible());

        input.lastUpdated = clock.now().addSecs(-120);
        // An error kind without `hasError`. The kind stays in `input` for the last step, where the
        // flag is finally set.
        input.errorKind = QStringLiteral("rate_limited");
        footer->setInput(input);
        // Spinner and age side by side; a kind alone shows no error.
        QVERIFY(footer->spinner()->isVisible());
        QVERIFY(footer->updatedLabel()->isVisible());
        QVERIFY(!footer->errorLabel()->isVisible());

        input.isLoading = false;
        input.hasError = true;
        input.showsDevBadge = true;
        footer->setInput(input);
        QVERIFY(!footer->spinner()->isVisible());
        QVERIFY(footer->errorLabel()->isVisible());
        // The kind set earlier is turned into a readable title, with the longer explanation in the
        // tooltip.
        QCOMPARE(footer->errorLabel()->text(), QStringLiteral("Rate limited"));
        QCOMPARE(footer->errorLabel()->toolTip(),
                 QStringLiteral("Mapbox is rate limiting us. Tolvane is already backing off."));
        QVERIFY(footer->devBadge()->isVisible());
        // Absent items take no room: the age starts where the spinner stood.
        QCOMPARE(footer->updatedLabel()->x(), 0);
    }

    void headerShowsOnlyWhatTheStatusHas()
    {
        Root root;
        auto *header = new PopoverHeader(&root.widget);
        layOut(&root.widget, 320);
        // A loading status brings a title and no time, so the subtitle and the large time must
        // both stay hidden.
        header->setContent(CommuteDirection::toWork, false,
                           PopoverHeaderStatus::loading(QStringLiteral("Peeking")), TrafficMood::unknown);
        QVERIFY(header->statusTitle()->isVisible());
        QVERIFY(!header->statusSubtitle()->isVisible());
        QVERIFY(!header->heroView()->isVisible());
        QVERIFY(!header->switchingGroup()->isVisible());
        // The same header moves on to a route: the title from the loading status has to disappear,
        // and the second argument, now true, brings up the switching group.
        header->setContent(CommuteDirection::toWork, true,
                           PopoverHeaderStatus::route(42, QDateTime::currentDateTime()), TrafficMood::clear);
        QVERIFY(!header->statusTitle()->isVisible());
        QVERIFY(header->heroView()->isVisible());
        QVERIFY(header->switchingGroup()->isVisible());
        QCOMPARE(header->directionLabel()->text(), QStringLiteral("TO WORK"));
        // The switching group follows the direction label.
        QVERIFY(header->switchingGroup()->x() > header->directionLabel()->geometry().right());
    }

    void badgeTooltipAndDot()
    {
        Root root(1.0, ColorScheme::light);
        MoodBadge badge(&root.widget);
        // A negative delay means ahead of the normal time: -3 is read out as "3 min ahead",
        // without the sign.
        badge.setContent(TrafficMood::clear, QStringLiteral("Smooth sailing"), -3,
                         QStringLiteral("Clear \u2014 why"));
        QCOMPARE(badge.toolTip(), QStringLiteral("Clear \u2014 why"));
        QCOMPARE(badge.accessibleName(), QStringLiteral("Smooth sailing \u00b7 3 min ahead"));
        // Content without a tooltip must clear the one left by the call before, not keep it.
        badge.setContent(TrafficMood::unknown, QStringLiteral("Hmm"), 0, std::nullopt);
        QVERIFY(badge.toolTip().isEmpty());
        QCOMPARE(badge.pulseDot()->mood(), TrafficMood::unknown);
        // The root has no layout, so the badge gets its size by hand before its dot is measured.
        badge.resize(badge.sizeHint());
        root.widget.show();
        QCoreApplication::processEvents();
        // The dot sits 14 points in from the left, centred vertically.
        const QRectF dot = badge.pulseDot()->dotRect().translated(badge.pulseDot()->pos());
        QCOMPARE(dot.left(), 14.0);
        // Half a point of slack: a badge 25 high has its centre at 12.5, which a widget at whole
        // coordinates may miss by that much.
        QVERIFY(qAbs(dot.center().y() - badge.height() / 2.0) <= 0.5);
    }

    void colourSchemeChangeRedraws()
    {
        Root root(1.0, ColorScheme::dark);
        MoodBadge badge(&root.widget);
        badge.setContent(TrafficMood::heavy, QStringLiteral("Ugh"), 0, std::nullopt);
        // Kept from before the change; the content is not set again, so a new colour can come only
        // from the environment.
        const QColor dark = badge.model().textColor;
        root.environment->setColorScheme(ColorScheme::light);
        QVERIFY(badge.model().textColor != dark);
        // This Root was built at 1.0 and has no overrides attached yet. Attaching them must reach
        // the badge by itself: 12 points times 2 is 24.
        root.overrides.setFontScale(2);
        root.environment->setDevDesignOverrides(&root.overrides);
        QCOMPARE(badge.model().textPoints, 24.0);
    }

    // The popover may install its environment after building its parts.
    void environmentInstalledLaterIsFollowed()
    {
        QWidget root;
        // Built while no environment is installed above it, so the badge has to notice the one
        // that arrives later.
        MoodBadge badge(&root);
        badge.setContent(TrafficMood::clear, QStringLiteral("Smooth"), 0, std::nullopt);
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(ColorScheme::light);
        ViewEnvironment::install(&root, environment);
        root.show();
        // The expected colour is the light half of the palette's pair, so a badge still on the
        // dark scheme would fail here.
        QCOMPARE(badge.model().textColor, Palette::moodText(TrafficMood::clear).light);
        DevDesignOverrides overrides;
        overrides.setFontScale(1.5);
        environment->setDevDesignOverrides(&overrides);
        // The overrides come later still, on an environment already in use: 12 points times 1.5 is
        // 18.
        QCOMPARE(badge.model().textPoints, 18.0);
    }

    void quickSettingsButtonIsReachable()
    {
        test::FakeClock clock;
        Root root;
        PopoverFooter footer(clock, &root.widget);
        QAbstractButton *button = footer.quickSettingsButton();
        // The name is what a screen reader speaks for the button.
        QCOMPARE(button->accessibleName(), QStringLiteral("Quick Settings"));
        // StrongFocus accepts focus by Tab as well as by click, so the button can be reached
        // without a mouse.
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    }
};

QTEST_MAIN(PopoverPartsTest)
#include "tst_popoverparts.moc"
