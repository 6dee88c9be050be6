// Review sheet of the popover's parts: the header in its four states, the mood badge in the four
// moods, the footer's states and the quick-settings menu, each in both colour schemes on the
// popover's own background.

#include "support/EngineFixture.h"
#include "support/FakeClock.h"
#include "support/GallerySheet.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/PopoverHeader.h"
#include "ui/popover/QuickSettingsPopup.h"
#include "ui/popover/QuickSettingsView.h"

#include <QBoxLayout>
#include <QPainter>
#include <QtTest>

using namespace tolvane;

namespace {

// Puts popover parts into fixed states, one at a time, and collects their pictures in a single
// sheet for the eye to judge. Each state gets a fresh Backdrop, which carries the colour scheme
// and font scale, takes the part into its column and sizes itself around it. The quick-settings
// popup is the exception: it is built on a bare backdrop and added itself. The sheet is written
// after the last part, and the one thing checked here is that a path comes back.
constexpr int kPopoverWidth = 320;
constexpr int kPadding = 20;

// The popover's background with one part on it, padded as the popover pads its column.
class Backdrop : public QWidget {
public:
    // A font scale of 1 leaves the environment without any override object, so the plain pictures
    // show the parts' default path. Another scale is stored in m_overrides first, and the
    // environment then gets the address of that member.
    Backdrop(ColorScheme scheme, double fontScale = 1.0)
    {
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        if (fontScale != 1.0) {
            m_overrides.setFontScale(fontScale);
            environment->setDevDesignOverrides(&m_overrides);
        }
        // Installed on the backdrop itself, because paintEvent looks the scheme up again through
        // this widget.
        ViewEnvironment::install(this, environment);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        // fit() decides the size; a wrapping text's tallest shape must not set a minimum.
        column->setSizeConstraint(QLayout::SetNoConstraint);
    }

    // Adding to the layout makes the backdrop the part's parent, so the part is deleted with it
    // and callers must not delete it. The same pointer is returned for setting content. The cast
    // holds because the constructor always installs a QVBoxLayout.
    template <typename Part> Part *hold(Part *part, Qt::Alignment alignment = {})
    {
        static_cast<QVBoxLayout *>(layout())->addWidget(part, 0, alignment);
        fit();
        return part;
    }

    // The popover's width (more only when the content cannot go narrower), and the height the
    // content takes at that width.
    void fit()
    {
        // A content change only posts a layout request, and no event loop runs between the steps
        // here. Activating the layout at once makes the hints below describe the current content.
        layout()->activate();
        // The hint includes both paddings. A column that needs 290 still gets 320, which leaves
        // the part 280; one that needs 350 gets 350 instead of being clipped.
        const int width = std::max(kPopoverWidth, minimumSizeHint().width());
        // Wrapped text grows taller as it gets narrower, so its height must be asked for at the
        // width just chosen. Content without that dependence uses its plain size hint.
        resize(width, hasHeightForWidth() ? heightForWidth(width) : sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::fillVerticalGradient(painter, Painting::continuousRoundedRect(QRectF(rect()), 12),
                                       Palette::backgroundTop().resolved(scheme),
                                       Palette::backgroundBottom().resolved(scheme));
    }

private:
    // Held by value because the environment is given its address, so it has to exist for as long
    // as the part is being drawn.
    DevDesignOverrides m_overrides;
};

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Every loop below runs the schemes inside the states, so the dark and light pictures of one state
// are added one after the other.
const ColorScheme kSchemes[] = {ColorScheme::dark, ColorScheme::light};

} // namespace

class PopoverPartsGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("popover-parts"), 2);
        // No time zone is given, so this is local time, and the header reads 8:47 AM wherever the
        // sheet is made. It is not worked out from the minutes: the 42, 65 and 38 minute routes
        // all use it.
        const QDateTime eta(QDate(2025, 1, 6), QTime(8, 47));
        struct HeaderCase {
            QString caption;
            CommuteDirection direction;
            bool switching;
            PopoverHeaderStatus status;
            TrafficMood mood;
            double fontScale;
        };
        // The routes lie on both sides of an hour: 42 stays in minutes, while 65 turns into 1:05
        // hr. States without a route pass the unknown mood.
        const QList<HeaderCase> headers{
            {QStringLiteral("header loading"), CommuteDirection::toWork, false,
             PopoverHeaderStatus::loading(QStringLiteral("Scouting the roads")), TrafficMood::unknown, 1},
            {QStringLiteral("header error"), CommuteDirection::toWork, false,
             PopoverHeaderStatus::error(QStringLiteral("Can't reach the traffic gods")), TrafficMood::unknown,
             1},
            {QStringLiteral("header route 42 min"), CommuteDirection::toWork, false,
             PopoverHeaderStatus::route(42, eta), TrafficMood::clear, 1},
            {QStringLiteral("header empty"), CommuteDirection::toHome, false, PopoverHeaderStatus::empty(),
             TrafficMood::unknown, 1},
            {QStringLiteral("header route 1:05 hr, switching"), CommuteDirection::toHome, true,
             PopoverHeaderStatus::route(65, eta), TrafficMood::heavy, 1},
            {QStringLiteral("header route, font scale 1.5"), CommuteDirection::toWork, false,
             PopoverHeaderStatus::route(38, eta), TrafficMood::moderate, 1.5},
        };
        for (const HeaderCase &header : headers) {
            for (const ColorScheme scheme : kSchemes) {
                // Scheme and scale are fixed at construction, hence a new backdrop for each
                // picture. It dies at the end of the pass, so the sheet must have what it needs
                // when add() returns.
                Backdrop backdrop(scheme, header.fontScale);
                auto *part = backdrop.hold(new PopoverHeader);
                part->setContent(header.direction, header.switching, header.status, header.mood);
                // hold() measured the header while it was still empty. The content set since then
                // can change its height, so the backdrop is fitted again before it is added.
                backdrop.fit();
                sheet.add(header.caption + QStringLiteral(", ") + schemeName(scheme), &backdrop);
            }
        }

        struct BadgeCase {
            TrafficMood mood;
            QString phrase;
            int delay;
        };
        // The delays cover the forms of the badge: -4 reads as minutes ahead, 7 as plain minutes,
        // 75 as 1h 15m, and 0 shows no delay.
        const QList<BadgeCase> badges{{TrafficMood::clear, QStringLiteral("Smooth sailing"), -4},
                                      {TrafficMood::moderate, QStringLiteral("A little sluggish"), 7},
                                      {TrafficMood::heavy, QStringLiteral("Brake-light city"), 75},
                                      {TrafficMood::unknown, QStringLiteral("Getting a read"), 0}};
        for (const BadgeCase &badge : badges) {
            for (const ColorScheme scheme : kSchemes) {
                Backdrop backdrop(scheme);
                // With an alignment the layout gives the badge its own preferred width; without
                // one it would be stretched across the column.
                auto *part = backdrop.hold(new MoodBadge, Qt::AlignLeft);
                part->setContent(badge.mood, badge.phrase, badge.delay, QStringLiteral("explanation"));
                sheet.add(QStringLiteral("badge %1, %2").arg(rawValue(badge.mood), schemeName(scheme)),
                          &backdrop);
            }
        }

        // The ages below are set back from this clock, and the footers are given the same one, so
        // the wording does not hang on the time of the run.
        test::FakeClock clock;
        struct FooterCase {
            QString caption;
            PopoverFooterInput input;
            double fontScale;
        };
        PopoverFooterInput loading;
        loading.isLoading = true;
        // Copied from the loading input, so isLoading stays set and the spinner appears beside an
        // age. 125 seconds read as 2m.
        PopoverFooterInput refreshing = loading;
        refreshing.lastUpdated = clock.now().addSecs(-125);
        PopoverFooterInput failing;
        failing.lastUpdated = clock.now().addSecs(-7500);
        failing.hasError = true;
        failing.errorKind = QStringLiteral("invalid_api_key");
        failing.showsDevBadge = true;
        // The error flag without a kind gives the Offline wording. The reading is 300 seconds old,
        // so its age stays visible as 5m.
        PopoverFooterInput offline;
        offline.lastUpdated = clock.now().addSecs(-300);
        offline.hasError = true;
        const QList<FooterCase> footers{
            {QStringLiteral("footer loading"), loading, 1},
            {QStringLiteral("footer loading with age"), refreshing, 1},
            {QStringLiteral("footer key rejected, DEV"), failing, 1},
            {QStringLiteral("footer offline, font scale 2"), offline, 2},
        };
        for (const FooterCase &footer : footers) {
            for (const ColorScheme scheme : kSchemes) {
                Backdrop backdrop(scheme, footer.fontScale);
                auto *part = backdrop.hold(new PopoverFooter(clock));
                part->setInput(footer.input);
                backdrop.fit();
                sheet.add(footer.caption + QStringLiteral(", ") + schemeName(scheme), &backdrop);
            }
        }

        test::EngineFixture engine;
        engine.startEngine(nullptr);
        CommuteViewModel &vm = *engine.vm;
        // The menu has its automatic-direction entry only while an override is set, so one is
        // forced to get the longer menu into the picture. Its time comes from the engine's own
        // clock, not from the footer's clock above.
        vm.applyForcedState({.directionOverride = CommuteForcedState::DirectionOverride{
                                 CommuteDirection::toHome, engine.clock.now()}});
        for (const ColorScheme scheme : kSchemes) {
            Backdrop backdrop(scheme);
            // Nothing is held in this backdrop, so fit() never runs and the size is set by hand.
            backdrop.resize(kPopoverWidth, 60);
            auto *popup = new QuickSettingsPopup(new QuickSettingsView(vm), &backdrop);
            // The popup is never shown here, so it has to be brought to its content's size
            // explicitly before it is added.
            popup->adjustSize();
            sheet.add(QStringLiteral("quick settings, override set, %1").arg(schemeName(scheme)), popup);
        }

        const QString path = sheet.write();
        // An empty path is how a failed write shows itself; without this check the run would pass
        // with no sheet to look at.
        QVERIFY(!path.isEmpty());
        qInfo("gallery written to %s", qPrintable(path));
    }
};

QTEST_MAIN(PopoverPartsGalleryTest)
#include "tst_popoverpartsgallery.moc"
