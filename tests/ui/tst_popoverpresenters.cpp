// The popover parts' rules without any widget: freshness and failure wording, the mood badge,
// the header per status, the footer's presence matrix and the quick-settings commands.

#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/parts/TrafficStatusFormat.h"
#include "ui/popover/MoodBadgePresenter.h"
#include "ui/popover/PopoverFooterPresenter.h"
#include "ui/popover/PopoverHeaderPresenter.h"
#include "ui/popover/QuickSettingsPresenter.h"

#include <QtTest>

// Feeds fixed inputs to the functions that decide the popover's words, colours, sizes and menu
// entries, and compares the returned models field by field. Most checks are tables: a slot ending
// in _data fills rows, and the slot of the same name without the ending runs once per row and
// fetches the columns by name. Absent optional values travel through the tables as the text kNone,
// with optionalText() and shown() converting in either direction. The slots share nothing but
// constants, so they can run in any order or alone. The declarations here let the project's own
// types be table columns.
Q_DECLARE_METATYPE(tolvane::TrafficMood)
Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(tolvane::CommuteDirection)
Q_DECLARE_METATYPE(tolvane::PopoverHeaderStatus)

using namespace tolvane;

namespace {

// The fixed present for everything that has an age, so no expected text depends on when the tests
// run. It is in UTC; the arrival times in headerStatus_data are built separately as local times.
const QDateTime kNow(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC);
// Stands for an absent value in text columns. It cannot be the empty string, because an empty
// error kind is an input with a row of its own.
const QString kNone = QStringLiteral("<none>");

// Turns a table cell into an argument: kNone becomes no value, while an empty cell stays a
// present, empty text.
std::optional<QString> optionalText(const QString &text)
{
    return text == kNone ? std::nullopt : std::optional(text);
}

// The reverse for results, so a missing text and a wrong one both fail as a readable comparison of
// two strings.
QString shown(const std::optional<QString> &text)
{
    return text.value_or(kNone);
}

} // namespace

class PopoverPresentersTest : public QObject {
    Q_OBJECT
private slots:
    // The rows sit on both sides of each change of unit. Ages are cut down, never rounded up, and
    // a part that would be zero is left out.
    void updatedText_data()
    {
        // The streamed values must have exactly the column's type, hence the LL on every number.
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 s") << 0LL << "Updated just now";
        QTest::newRow("59 s") << 59'000LL << "Updated just now";
        // One millisecond short of a minute still counts as under a minute; rounding to whole
        // seconds first would give 1m.
        QTest::newRow("59.999 s") << 59'999LL << "Updated just now";
        QTest::newRow("60 s") << 60'000LL << "Updated 1m ago";
        QTest::newRow("3,599 s") << 3'599'000LL << "Updated 59m ago";
        QTest::newRow("3,600 s") << 3'600'000LL << "Updated 1h ago";
        // 3,660 seconds are one hour and 60 seconds over, so the minute part appears. At 3,600 it
        // would be zero and is dropped.
        QTest::newRow("3,660 s") << 3'660'000LL << "Updated 1h 1m ago";
        QTest::newRow("2 h 5 min") << 7'500'000LL << "Updated 2h 5m ago";
        QTest::newRow("86,399 s") << 86'399'000LL << "Updated 23h 59m ago";
        // From a full day on only days are named. The next row, one second short of two days,
        // therefore still reads 1d and shows no hours.
        QTest::newRow("86,400 s") << 86'400'000LL << "Updated 1d ago";
        QTest::newRow("172,799 s") << 172'799'000LL << "Updated 1d ago";
        QTest::newRow("3 days") << 259'200'000LL << "Updated 3d ago";
        // 34,560,000 seconds divided by 86,400 are 400 days. In milliseconds the number no longer
        // fits 32 bits, so this row also catches a narrowed age.
        QTest::newRow("400 days, no grouping") << 34'560'000'000LL << "Updated 400d ago";
        // A negative age means the reading is stamped later than now, as after a clock change. It
        // reads as just now, and no minus sign or future wording appears.
        QTest::newRow("since 5 min in the future") << -300'000LL << "Updated just now";
        QTest::newRow("since 61 s in the future") << -61'000LL << "Updated just now";
    }
    void updatedText()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        // The age is subtracted from the present, so the row with -300,000 ms puts the reading
        // five minutes after kNow.
        QCOMPARE(TrafficStatusFormat::updatedText(kNow.addMSecs(-ageMs), kNow), text);
    }

    // Four kinds have wording of their own, and everything else falls back to the offline icon,
    // label and help. A new kind with its own wording needs a row here, and must leave the
    // fallback list below if it stands there.
    void errorWording_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("help");
        const QString offlineHelp =
            QStringLiteral("Can't reach the traffic provider. Showing the last reading.");
        QTest::newRow("invalid_api_key")
            << "invalid_api_key"
            << "key.slash"
            << "Key rejected"
            << QStringLiteral("Mapbox rejected your API key. Check it in Settings \u2192 Traffic.");
        QTest::newRow("rate_limited") << "rate_limited"
                                      << "hourglass"
                                      << "Rate limited"
                                      << "Mapbox is rate limiting us. Tolvane is already backing off.";
        QTest::newRow("no_route_found") << "no_route_found"
                                        << "mappin.slash"
                                        << "No route"
                                        << "No driving route between your home and work addresses.";
        QTest::newRow("geocoding_failed")
            << "geocoding_failed"
            << "mappin.slash"
            << "Address not found"
            << "One of your addresses couldn't be located. Check them in Settings.";
        QTest::newRow("no kind") << kNone << "icloud.slash"
                                 << "Offline" << offlineHelp;
        // Unlike the row before, this passes a present but empty kind. Both have to end in the
        // same fallback.
        QTest::newRow("empty kind") << ""
                                    << "icloud.slash"
                                    << "Offline" << offlineHelp;
        // Kinds are matched by exact case, so a known kind in capitals is treated as an unknown
        // one.
        QTest::newRow("capitals") << "INVALID_API_KEY"
                                  << "icloud.slash"
                                  << "Offline" << offlineHelp;
        // These kinds are told apart elsewhere by name but share one wording for the user. The
        // kind doubles as the row name, so a failure says which one broke.
        for (const char *kind : {"http_4xx", "http_5xx", "api_error", "timeout", "cancelled", "offline",
                                 "decode", "network", "other"}) {
            QTest::newRow(kind) << kind << "icloud.slash"
                                << "Offline" << offlineHelp;
        }
    }
    void errorWording()
    {
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        QFETCH(QString, help);
        // Icon, label and help come from three separate lookups, so each row checks that they
        // agree about the same kind.
        QCOMPARE(TrafficStatusFormat::errorIcon(optionalText(kind)), icon);
        QCOMPARE(TrafficStatusFormat::errorLabel(optionalText(kind)), label);
        QCOMPARE(TrafficStatusFormat::errorHelp(optionalText(kind)), help);
    }

    // The two directions have different thresholds: one minute late is already shown, while being
    // ahead is shown only from three minutes on. Whole hours drop their minutes, so 60 reads 1h
    // and 75 reads 1h 15m.
    void badgeDelayText_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("\u00b7 +1 min");
        QTest::newRow("7") << 7 << QStringLiteral("\u00b7 +7 min");
        QTest::newRow("60") << 60 << QStringLiteral("\u00b7 +1h");
        QTest::newRow("75") << 75 << QStringLiteral("\u00b7 +1h 15m");
        QTest::newRow("125") << 125 << QStringLiteral("\u00b7 +2h 5m");
        QTest::newRow("0") << 0 << kNone;
        // One and two minutes ahead stay silent just like zero; the row with -3 is the first to
        // speak.
        QTest::newRow("-1") << -1 << kNone;
        QTest::newRow("-2") << -2 << kNone;
        QTest::newRow("-3") << -3 << QStringLiteral("\u00b7 3 min ahead");
        QTest::newRow("-90") << -90 << QStringLiteral("\u00b7 1h 30m ahead");
        // The lowest int has no positive counterpart, so negating it would overflow. The expected
        // text belongs to 2,147,483,647 minutes: 35,791,394 hours take 2,147,483,640 of them and
        // leave 7. The exact magnitude is one larger and would leave 8.
        QTest::newRow("lowest int") << std::numeric_limits<int>::min()
                                    << QStringLiteral("\u00b7 35791394h 7m ahead");
    }
    void badgeDelayText()
    {
        QFETCH(int, delay);
        QFETCH(QString, text);
        QCOMPARE(shown(moodBadgeDelayText(delay)), text);
        // The same delay goes through the whole badge model too, which shows that the model passes
        // the text on unchanged and keeps an absent one absent.
        QCOMPARE(shown(presentMoodBadge(TrafficMood::clear, QStringLiteral("Smooth"), delay, std::nullopt,
                                        ColorScheme::dark, 1)
                           .delayText),
                 text);
    }

    // The room is given as the text that just fits it, so the rows hold whatever the font measures.
    void badgeLines_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("room");
        // No value means that everything fits on one line and the caller needs no broken lines.
        // That is different from a list holding a single line.
        QTest::addColumn<std::optional<QStringList>>("lines");
        const QString sluggish = QStringLiteral("A bit sluggish");
        const QString plus6 = QStringLiteral("\u00b7 +6 min");
        // The four spaces leave room for the gap between phrase and delay, so the room is wider
        // than the two texts joined by one space.
        QTest::newRow("both fit: one line")
            << sluggish << plus6 << QStringLiteral("A bit sluggish    \u00b7 +6 min")
            << std::optional<QStringList>();
        // The room holds the phrase and nothing more. The dot only separates two texts on the same
        // line, so it goes when the delay gets a line of its own.
        QTest::newRow("the delay goes below, without its dot")
            << sluggish << plus6 << sluggish
            << std::optional(QStringList{sluggish, QStringLiteral("+6 min")});
        // Words are gathered while they fit: the room takes the first two, and the third starts a
        // new line. The delay then follows on its own line and does not join the last word.
        QTest::newRow("the phrase breaks at its spaces")
            << QStringLiteral("Buckle up, buttercup") << plus6 << QStringLiteral("Buckle up,")
            << std::optional(QStringList{QStringLiteral("Buckle up,"), QStringLiteral("buttercup"),
                                         QStringLiteral("+6 min")});
        // The hyphen is no place to break, so the first word keeps its full length although it is
        // wider than the room. An empty delay cell is passed on as no delay, and no line is added
        // for it.
        QTest::newRow("no delay, a word longer than the room stands alone")
            << QStringLiteral("Brake-light city") << QString() << QStringLiteral("Brake")
            << std::optional(QStringList{QStringLiteral("Brake-light"), QStringLiteral("city")});
    }
    void badgeLines()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, delay);
        QFETCH(QString, room);
        QFETCH(std::optional<QStringList>, lines);
        // The room is measured with the same font that is handed to moodBadgeLines(); with two
        // different fonts the rows would no longer describe a just-fitting text.
        const QFont font = Typeface::font(24, QFont::Medium);
        // The half unit on top keeps a text that fits exactly from being pushed to the next line
        // by a rounding difference.
        const double width = QFontMetricsF(font).horizontalAdvance(room) + 0.5;
        QCOMPARE(moodBadgeLines(phrase, delay.isEmpty() ? std::nullopt : std::optional(delay), font, width),
                 lines);
    }

    // The glow widens from 4 to 5 to 6 as traffic gets worse, and heavy also glows more strongly.
    // Only the unknown mood dims the dot itself.
    void pulseDot_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<double>("glowOpacity");
        QTest::addColumn<double>("glowRadius");
        QTest::addColumn<double>("dotOpacity");
        QTest::newRow("clear") << TrafficMood::clear << 0.5 << 4.0 << 1.0;
        QTest::newRow("moderate") << TrafficMood::moderate << 0.5 << 5.0 << 1.0;
        QTest::newRow("heavy") << TrafficMood::heavy << 0.6 << 6.0 << 1.0;
        QTest::newRow("unknown, faint") << TrafficMood::unknown << 0.3 << 3.0 << 0.4;
    }
    void pulseDot()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(double, glowOpacity);
        QFETCH(double, glowRadius);
        QFETCH(double, dotOpacity);
        const PulseDotStyle style = pulseDotStyle(mood);
        // The style takes no colour scheme, so the dot has the same accent on dark and light.
        QCOMPARE(style.color, Palette::moodAccent(mood));
        QCOMPARE(style.glowOpacity, glowOpacity);
        QCOMPARE(style.glowRadius, glowRadius);
        QCOMPARE(style.dotOpacity, dotOpacity);
    }

    // Text colour follows the scheme; the capsule keeps the dark accent; the font scales.
    void badgeLook_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<double>("fontScale");
        // The rows are made from the enum's own list, so a mood added there is covered without
        // touching this table. Each mood gets one dark row and two light ones, which also carry
        // the larger scales.
        for (const TrafficMood mood : allCases<TrafficMood>()) {
            // Row names are taken as C strings, so the name is built as bytes. QTest copies it,
            // and the joined temporaries may go at the end of each statement.
            const QByteArray name = rawValue(mood).toLatin1();
            QTest::newRow(name + " dark") << mood << ColorScheme::dark << 1.0;
            QTest::newRow(name + " light 1.5") << mood << ColorScheme::light << 1.5;
            QTest::newRow(name + " light 2") << mood << ColorScheme::light << 2.0;
        }
    }
    void badgeLook()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(ColorScheme, scheme);
        QFETCH(double, fontScale);
        const MoodBadgeModel model =
            presentMoodBadge(mood, QStringLiteral("Phrase"), 9, QStringLiteral("Why"), scheme, fontScale);
        const QColor accent = Palette::moodAccent(mood);
        // The expected colours are built from the palette and not written out as numbers, so a
        // palette change passes while a switch to another colour role fails.
        QCOMPARE(model.textColor, Palette::moodText(mood).resolved(scheme));
        QCOMPARE(model.fillColor, AdaptiveColor::withAlpha(accent, 0.08));
        QCOMPARE(model.borderColor, AdaptiveColor::withAlpha(accent, 0.15));
        // Nominal 12 points become 18 at scale 1.5 and 24 at scale 2.
        QCOMPARE(model.textPoints, 12 * fontScale);
        QCOMPARE(model.toolTip, QStringLiteral("Why"));
        QCOMPARE(model.phrase, QStringLiteral("Phrase"));
    }

    void badgeWithoutExplanationHasNoTooltip()
    {
        const MoodBadgeModel model = presentMoodBadge(TrafficMood::heavy, QStringLiteral("Ugh"), 0,
                                                      std::nullopt, ColorScheme::dark, 1);
        // The model holds a plain string, so a missing explanation has to become an empty one, and
        // Qt shows no tooltip for an empty text.
        QVERIFY(model.toolTip.isEmpty());
    }

    // In each row either the status row or the hero is present, never both: a route fills the
    // hero, the other kinds fill the status row. A kNone in the symbol or hero column means that
    // whole block must be missing.
    void headerStatus_data()
    {
        QTest::addColumn<PopoverHeaderStatus>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("hero");
        QTest::addColumn<QString>("arriveBy");
        // Dashes in the shape of a clock time, so the arrival field has something to show before
        // there is a route.
        const QString placeholder = QStringLiteral("\u2014:\u2014\u2014");
        const QDate day(2025, 1, 6);
        QTest::newRow("loading: phrase, no subtitle, placeholder")
            << PopoverHeaderStatus::loading(QStringLiteral("Scouting the roads")) << "binoculars"
            << "Scouting the roads" << kNone << kNone << placeholder;
        // The caller supplies only the title; the retry line beneath it is the presenter's own
        // wording and the same for every error.
        QTest::newRow("error: retry subtitle, placeholder")
            << PopoverHeaderStatus::error(QStringLiteral("Lost signal")) << "cloud.bolt"
            << "Lost signal"
            << "Will retry automatically" << kNone << placeholder;
        QTest::newRow("empty: set-up prompt, placeholder")
            << PopoverHeaderStatus::empty() << "car.side"
            << "Where to?"
            << "Set up your addresses in Settings to get started." << kNone << placeholder;
        // Uses the same symbol, title and help as the geocoding_failed row in errorWording_data,
        // so header and footer describe this failure alike. A change of wording has to be made in
        // both tables.
        QTest::newRow("addresses typed, not found: what happened and where to check")
            << PopoverHeaderStatus::addressNotFound() << "mappin.slash"
            << "Address not found"
            << "One of your addresses couldn't be located. Check them in Settings." << kNone << placeholder;
        QTest::newRow("route 42 min at 08:47") << PopoverHeaderStatus::route(42, QDateTime(day, QTime(8, 47)))
                                               << kNone << kNone << kNone << "42 min"
                                               << "8:47 AM";
        // From an hour on the value becomes hours and two-digit minutes: 65 is one hour and 5,
        // written 1:05, and the unit changes from min to hr.
        QTest::newRow("route 65 min") << PopoverHeaderStatus::route(65, QDateTime(day, QTime(17, 5))) << kNone
                                      << kNone << kNone << "1:05 hr"
                                      << "5:05 PM";
        // Hour 0 must be written as 12 with AM; taking the hour as it stands would give 0:05.
        QTest::newRow("eta 00:05") << PopoverHeaderStatus::route(5, QDateTime(day, QTime(0, 5))) << kNone
                                   << kNone << kNone << "5 min"
                                   << "12:05 AM";
        // Noon is the opposite trap, since 12 stays 12 but needs PM. The 59 minutes are the last
        // value before the hour form begins.
        QTest::newRow("eta 12:00") << PopoverHeaderStatus::route(59, QDateTime(day, QTime(12, 0))) << kNone
                                   << kNone << kNone << "59 min"
                                   << "12:00 PM";
        // The same instant as 21:30 local, only expressed in UTC. The presenter must convert it
        // back, or every machine outside UTC would show the wrong hour. On a machine set to UTC
        // this row cannot tell the difference.
        QTest::newRow("eta given in UTC shows local time")
            << PopoverHeaderStatus::route(30, QDateTime(day, QTime(21, 30)).toUTC()) << kNone << kNone
            << kNone << "30 min"
            << "9:30 PM";
    }
    void headerStatus()
    {
        QFETCH(PopoverHeaderStatus, status);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, hero);
        QFETCH(QString, arriveBy);
        // Each row runs in both schemes because the words must not depend on them; only the
        // arrival colour at the end differs.
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            const PopoverHeaderModel model =
                presentPopoverHeader(CommuteDirection::toWork, false, status, TrafficMood::clear, scheme, 1);
            // Presence is compared before the blocks are opened. The conditions below then only
            // guard the access and cannot hide a missing block, since a failed comparison leaves
            // the slot.
            QCOMPARE(model.statusRow.has_value(), symbol != kNone);
            QCOMPARE(model.hero.has_value(), hero != kNone);
            if (model.statusRow) {
                QCOMPARE(model.statusRow->symbol, symbol);
                QCOMPARE(model.statusRow->title, title);
                QCOMPARE(shown(model.statusRow->subtitle), subtitle);
            }
            // Value and unit are separate fields because they are drawn at different sizes; they
            // are joined here only to fit one table column.
            if (model.hero)
                QCOMPARE(model.hero->text.value + u' ' + model.hero->text.unit, hero);
            QCOMPARE(model.arriveByCaption, QStringLiteral("ARRIVE BY"));
            QCOMPARE(model.arriveByText, arriveBy);
            // Taken from the kind of status and not from the arrival text, so the colour is
            // checked independently of the placeholder's wording.
            const bool placeholder = status.kind != PopoverHeaderStatus::Kind::route;
            const bool dark = scheme == ColorScheme::dark;
            // A missing time reads as text: the secondary tone.
            if (placeholder)
                QCOMPARE(model.arriveByColor, Palette::secondaryLabel().resolved(scheme));
            else
                QCOMPARE(model.arriveByColor, dark ? Palette::white(0.8) : Palette::primaryLabel().light);
        }
    }

    void headerColours()
    {
        // Only colours are compared in this slot, so the present serves as arrival time and its
        // text does not matter.
        const auto route = PopoverHeaderStatus::route(42, kNow);
        const auto dark = presentPopoverHeader(CommuteDirection::toWork, false, route, TrafficMood::heavy,
                                               ColorScheme::dark, 1);
        const auto light = presentPopoverHeader(CommuteDirection::toWork, false, route, TrafficMood::heavy,
                                                ColorScheme::light, 1);
        // The hero: white on dark, the dark-text token on light.
        QCOMPARE(dark.hero->valueColor, Palette::white());
        QCOMPARE(light.hero->valueColor, Design::darkText());
        // The direction symbol wears the mood's dark accent in both schemes.
        QCOMPARE(dark.directionSymbolColor, Palette::moodAccent(TrafficMood::heavy));
        QCOMPARE(light.directionSymbolColor, Palette::moodAccent(TrafficMood::heavy));
        // Quiet texts are never fainter than the kit's faintest text tone.
        QCOMPARE(dark.directionTextColor, Palette::white(Palette::kFaintestDarkText));
        QCOMPARE(light.directionTextColor, Palette::secondaryLabel().light);
        // The error symbol is orange in both schemes; the loading one is muted.
        const auto error = PopoverHeaderStatus::error(QStringLiteral("Lost signal"));
        // The mood passed here is clear, so an orange symbol shows that an error sets its own
        // colour and does not borrow the mood's accent.
        QCOMPARE(presentPopoverHeader(CommuteDirection::toWork, false, error, TrafficMood::clear,
                                      ColorScheme::dark, 1)
                     .statusRow->symbolColor,
                 Palette::orange().dark);
        QCOMPARE(presentPopoverHeader(CommuteDirection::toWork, false, error, TrafficMood::clear,
                                      ColorScheme::light, 1)
                     .statusRow->symbolColor,
                 Palette::orange().light);
        const auto loading = PopoverHeaderStatus::loading(QStringLiteral("Hmm"));
        QCOMPARE(presentPopoverHeader(CommuteDirection::toWork, false, loading, TrafficMood::clear,
                                      ColorScheme::dark, 1)
                     .statusRow->symbolColor,
                 Palette::white(Palette::kFaintestDarkText));
    }

    void headerDirection_data()
    {
        QTest::addColumn<CommuteDirection>("direction");
        QTest::addColumn<bool>("switching");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("to work") << CommuteDirection::toWork << false << "building.2"
                                 << "TO WORK";
        QTest::newRow("to home") << CommuteDirection::toHome << false << "house"
                                 << "TO HOME";
        // Switching adds the indicator; the label still names the shown direction.
        QTest::newRow("to work, switching") << CommuteDirection::toWork << true << "building.2"
                                            << "TO WORK";
    }
    void headerDirection()
    {
        QFETCH(CommuteDirection, direction);
        QFETCH(bool, switching);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        // The empty status is enough, since the direction line has to be filled whatever the
        // header shows below it.
        const auto model = presentPopoverHeader(direction, switching, PopoverHeaderStatus::empty(),
                                                TrafficMood::clear, ColorScheme::dark, 1);
        QCOMPARE(model.directionSymbol, symbol);
        QCOMPARE(model.directionText, text);
        QCOMPARE(model.showsSwitching, switching);
        // The text is filled in even when showsSwitching is false. Whoever draws the header must
        // go by the flag and not by whether the text is empty.
        QCOMPARE(model.switchingText, QStringLiteral("switching\u2026"));
    }

    void headerFontScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("nominal") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }
    void headerFontScale()
    {
        QFETCH(double, scale);
        const auto route =
            presentPopoverHeader(CommuteDirection::toWork, false, PopoverHeaderStatus::route(42, kNow),
                                 TrafficMood::clear, ColorScheme::dark, scale);
        // Each size is its nominal points times the scale, so at 1.5 the hero value is 72 and its
        // unit 30. A size that ignored the scale would pass the nominal row and fail the other
        // two.
        QCOMPARE(route.hero->valuePoints, 48 * scale);
        QCOMPARE(route.hero->unitPoints, 20 * scale);
        QCOMPARE(route.arriveByPoints, 22 * scale);
        QCOMPARE(route.arriveByCaptionPoints, 11 * scale);
        QCOMPARE(route.directionTextPoints, 11 * scale);
        // A route has no status row to measure, so the subtitle size needs a second model with an
        // error.
        const auto error = presentPopoverHeader(CommuteDirection::toWork, false,
                                                PopoverHeaderStatus::error(QStringLiteral("x")),
                                                TrafficMood::clear, ColorScheme::dark, scale);
        QCOMPARE(error.statusRow->subtitlePoints, 11 * scale);
    }

    // The footer's parts are independent of one another: spinner, age, error and badge may appear
    // in any mix, and none of them pushes another out.
    void footerPresence_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dev");
        QTest::addColumn<QString>("errorLabel");
        QTest::newRow("nothing") << false << false << false << kNone << false << kNone;
        QTest::newRow("loading alone, no age placeholder")
            << true << false << false << kNone << false << kNone;
        QTest::newRow("spinner and age together") << true << true << false << kNone << false << kNone;
        QTest::newRow("age alone") << false << true << false << kNone << false << kNone;
        // A leftover kind must not bring an error back; the flag alone decides whether one is
        // shown, and the kind only chooses its words.
        QTest::newRow("kind without error flag")
            << false << true << false << "rate_limited" << false << kNone;
        QTest::newRow("error without kind") << false << true << true << kNone << false << "Offline";
        QTest::newRow("error with kind")
            << false << true << true << "rate_limited" << false << "Rate limited";
        // No reading has ever arrived in this row, so the error has to stand without an age beside
        // it.
        QTest::newRow("error and dev")
            << false << false << true << "invalid_api_key" << true << "Key rejected";
        QTest::newRow("dev alone") << false << false << false << kNone << true << kNone;
    }
    void footerPresence()
    {
        QFETCH(bool, loading);
        QFETCH(bool, updated);
        QFETCH(bool, hasError);
        QFETCH(QString, kind);
        QFETCH(bool, dev);
        QFETCH(QString, errorLabel);
        PopoverFooterInput input;
        input.isLoading = loading;
        // Left unset otherwise, which is how the input says that nothing was ever loaded. 300
        // seconds before kNow give the 5m expected below.
        if (updated)
            input.lastUpdated = kNow.addSecs(-300);
        input.hasError = hasError;
        input.errorKind = optionalText(kind);
        input.showsDevBadge = dev;
        const PopoverFooterModel model = presentPopoverFooter(input, kNow, ColorScheme::dark, 1);
        QCOMPARE(model.showsSpinner, loading);
        QCOMPARE(shown(model.updatedText), updated ? QStringLiteral("Updated 5m ago") : kNone);
        QCOMPARE(shown(model.error ? std::optional(model.error->label) : std::nullopt), errorLabel);
        // The help is compared with the shared wording for the same kind, so the footer cannot
        // grow a text of its own. The texts themselves are checked in errorWording.
        if (model.error)
            QCOMPARE(model.error->help, TrafficStatusFormat::errorHelp(input.errorKind));
        QCOMPARE(model.showsDevBadge, dev);
    }

    void footerLook()
    {
        PopoverFooterInput input;
        input.lastUpdated = kNow;
        // Without the flag the model would have no error part. No kind is set, because the colours
        // and sizes compared here do not need one.
        input.hasError = true;
        // 11 points become 16.5 and 22, so fractional sizes are kept and not rounded.
        for (const double scale : {1.0, 1.5, 2.0})
            QCOMPARE(presentPopoverFooter(input, kNow, ColorScheme::dark, scale).textPoints, 11 * scale);
        const auto dark = presentPopoverFooter(input, kNow, ColorScheme::dark, 1);
        const auto light = presentPopoverFooter(input, kNow, ColorScheme::light, 1);
        // The faint texts of the footer are raised to the kit's faintest readable tone.
        QCOMPARE(dark.updatedColor, Palette::tertiaryLabel().dark);
        QCOMPARE(light.updatedColor, Palette::tertiaryLabel().light);
        QCOMPARE(dark.errorColor, Palette::orangeText().dark);
        QCOMPARE(light.errorColor, Palette::orangeText().light);
        QCOMPARE(dark.devBadgeBackground, AdaptiveColor::withAlpha(Palette::orange().dark, 0.12));
        QCOMPARE(light.buttonColor, Palette::tertiaryLabel().light);
    }

    void quickSettingsEntries_data()
    {
        QTest::addColumn<CommuteDirection>("direction");
        // An int, because the table has to express no override as well. This relies on every
        // direction having a value of zero or more, or it would be taken for none.
        QTest::addColumn<int>("override"); // -1 none
        QTest::addColumn<QStringList>("labels");
        // The entries that no direction or override changes, so each row spells out only the start
        // of the menu.
        const QStringList rest{QStringLiteral("Refresh Now"), QStringLiteral("Settings\u2026"),
                               QStringLiteral("Send Feedback\u2026"), QStringLiteral("Quit Tolvane")};
        QTest::newRow("to work, automatic")
            << CommuteDirection::toWork << -1 << (QStringList{QStringLiteral("Switch to Home")} + rest);
        QTest::newRow("to home, automatic")
            << CommuteDirection::toHome << -1 << (QStringList{QStringLiteral("Switch to Work")} + rest);
        // While the engine still shows the old direction the label keeps naming the other one.
        QTest::newRow("to work, override to home")
            << CommuteDirection::toWork << int(CommuteDirection::toHome)
            << (QStringList{QStringLiteral("Switch to Home"), QStringLiteral("Auto-detect direction")} +
                rest);
        // The override already names home and so does the shown direction, yet the label offers
        // work: it follows the direction shown, never the override. The override only adds the
        // automatic entry.
        QTest::newRow("to home, override to home")
            << CommuteDirection::toHome << int(CommuteDirection::toHome)
            << (QStringList{QStringLiteral("Switch to Work"), QStringLiteral("Auto-detect direction")} +
                rest);
    }
    void quickSettingsEntries()
    {
        QFETCH(CommuteDirection, direction);
        QFETCH(int, override);
        QFETCH(QStringList, labels);
        // Turns the int back into an optional direction; any negative number counts as no
        // override.
        const auto entries = presentQuickSettings(
            direction, override < 0 ? std::nullopt : std::optional(CommuteDirection(override)));
        QStringList shownLabels;
        for (const QuickSettingsEntry &entry : entries) {
            shownLabels << entry.label;
            // Every command closes the menu except quitting.
            QCOMPARE(entry.dismisses, entry.item != QuickSettingsItem::quit);
        }
        // Compared as one list, so a missing, extra or reordered entry fails together with the
        // wrong labels.
        QCOMPARE(shownLabels, labels);
    }

    void quickSettingsLook()
    {
        // An override is passed so that the optional automatic entry is present and the full menu
        // of six can be compared.
        const auto entries = presentQuickSettings(CommuteDirection::toWork, CommuteDirection::toHome);
        struct Expected {
            QuickSettingsItem item;
            const char *symbol;
            AdaptiveColor tint;
            bool subtle;
            bool separatorBefore;
        };
        // The order is that of the menu. The last column divides it into groups: the direction
        // commands, refresh, preferences with feedback, and quit. The first entry also asks for a
        // separator, so the menu is set off from whatever stands above it.
        const QList<Expected> expected{
            {QuickSettingsItem::direction, "arrow.triangle.swap", Palette::blue(), false, true},
            {QuickSettingsItem::automaticDirection, "location", Palette::green(), true, false},
            {QuickSettingsItem::refresh, "arrow.clockwise", Palette::blue(), false, true},
            {QuickSettingsItem::preferences, "gearshape.2", Palette::secondaryLabel(), false, true},
            {QuickSettingsItem::feedback, "exclamationmark.bubble", Palette::secondaryLabel(), false, false},
            {QuickSettingsItem::quit, "xmark.circle", Palette::secondaryLabel(), true, true},
        };
        // Must come before the loop: a failure leaves the slot here, so a shorter expected list is
        // never read past its end.
        QCOMPARE(entries.size(), expected.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].item, expected[i].item);
            QCOMPARE(entries[i].symbol, QString::fromLatin1(expected[i].symbol));
            // Tints are compared as adaptive colours, which covers both schemes at once without
            // resolving either.
            QVERIFY(entries[i].tint == expected[i].tint);
            QCOMPARE(entries[i].subtle, expected[i].subtle);
            QCOMPARE(entries[i].separatorBefore, expected[i].separatorBefore);
        }
    }
};

// Starts a GUI application around the tests. No widget is made, but measuring text in badgeLines
// needs one for its fonts.
QTEST_MAIN(PopoverPresentersTest)
#include "tst_popoverpresenters.moc"
