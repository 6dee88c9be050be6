// Every text tone of the kit reads on every background of the kit: 4.5:1 or more (WCAG 2 contrast
// of the tone laid over the background) in both schemes, with the hierarchy primary > secondary >
// tertiary kept; then probes of the darkest (or lightest) pixels of a few rendered texts that
// used to be too faint. What is not text but must be seen stands at 3:1, measured on renders of the
// Settings window and the Send Feedback form: the focus ring of each kind of control against what it
// replaces and against the colours next to it (a selected row's fill, the window's ground), and the
// marks that say something.

#include "FeedbackFormFixture.h"
#include "PreferencesFixture.h"
#include "SettingsWindowFixture.h"

#include "support/DrawnTextContrast.h"

#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PopoverColors.h"
#include "ui/kit/ScrollBarLook.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/ProviderRow.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/TrafficPane.h"

#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/devtools/DeveloperStepper.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/preferences/WeekdayPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <QtTest>

#include <cmath>

using namespace tolvane;

Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(tolvane::AdaptiveColor)
Q_DECLARE_METATYPE(tolvane::SettingsPane)

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// `over` as it shows on the opaque `ground`.
QColor composed(const QColor &over, const QColor &ground)
{
    const double alpha = over.alphaF();
    const auto mix = [alpha](double top, double bottom) { return bottom + alpha * (top - bottom); };
    return QColor::fromRgbF(float(mix(over.redF(), ground.redF())),
                            float(mix(over.greenF(), ground.greenF())),
                            float(mix(over.blueF(), ground.blueF())));
}

double contrast(const QColor &text, const QColor &ground)
{
    const double a = luminance(composed(text, ground));
    const double b = luminance(ground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Every opaque ground a text of the kit is drawn on.
QList<std::pair<QString, QColor>> grounds(ColorScheme scheme)
{
    const QPalette form = formPalette(scheme);
    return {
        {QStringLiteral("surface top"), Palette::backgroundTop().resolved(scheme)},
        {QStringLiteral("surface bottom"), Palette::backgroundBottom().resolved(scheme)},
        {QStringLiteral("plain window"), Palette::windowBackground().resolved(scheme)},
        {QStringLiteral("form group"), formGroupFill(scheme)},
        {QStringLiteral("field"), form.color(QPalette::Base)},
        {QStringLiteral("button"), form.color(QPalette::Button)},
    };
}

// The strongest contrast any pixel of `label`, as rendered in `window`, has against the ground
// beside the text (the label's top-left pixel): what the eye gets from its glyphs' stems.
double renderedContrast(QWidget *window, QWidget *label)
{
    const QImage image = window->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect box(label->mapTo(window, QPoint(0, 0)) * ratio, label->size() * ratio);
    const QColor ground = image.pixelColor(box.topLeft());
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), ground));
    }
    return best;
}

// `window` and what it holds drawn in `scheme`.
void inScheme(QWidget *window, ColorScheme scheme)
{
    auto *environment = new ViewEnvironment(nullptr);
    environment->setColorScheme(scheme);
    ViewEnvironment::install(window, environment);
}

// The first control of its kind shown in `window` that `wanted` picks.
template <typename Control, typename Wanted> Control *firstShown(QWidget *window, Wanted wanted)
{
    for (Control *candidate : window->findChildren<Control *>()) {
        if (candidate->isVisible() && wanted(candidate))
            return candidate;
    }
    return nullptr;
}

} // namespace

class TextContrastTest : public QObject {
    Q_OBJECT

private slots:
    void tonesReadOnEveryGround_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<AdaptiveColor>("tone");
        QTest::addColumn<QString>("groundName");
        QTest::addColumn<QColor>("ground");
        const QList<std::pair<QString, AdaptiveColor>> tones{
            {QStringLiteral("primary"), Palette::primaryLabel()},
            {QStringLiteral("secondary"), Palette::secondaryLabel()},
            {QStringLiteral("tertiary"), Palette::tertiaryLabel()},
            // Quiet texts asked for fainter than the kit allows come out at the tertiary tone.
            {QStringLiteral("faint text 0.2"), Palette::faintText(0.2, 0.2)},
            {QStringLiteral("popover faint 0.25"), PopoverColors::faint(0.25, 0.5)},
            {QStringLiteral("dimmed 40%"), Palette::readableText(Palette::tertiaryLabel().withOpacity(0.4))},
            {QStringLiteral("orange text"), Palette::orangeText()},
            {QStringLiteral("green text"), Palette::greenText()},
            {QStringLiteral("red text"), Palette::redText()},
            {QStringLiteral("accent text"), Palette::accentText()},
            {QStringLiteral("clear mood text"), Palette::moodText(TrafficMood::clear)},
            {QStringLiteral("moderate mood text"), Palette::moodText(TrafficMood::moderate)},
            {QStringLiteral("heavy mood text"), Palette::moodText(TrafficMood::heavy)},
            {QStringLiteral("unknown mood text"), Palette::moodText(TrafficMood::unknown)},
        };
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QString schemeName =
                scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const auto &[toneName, tone] : tones) {
                for (const auto &[groundName, ground] : grounds(scheme)) {
                    QTest::addRow("%s %s on %s", qPrintable(schemeName), qPrintable(toneName),
                                  qPrintable(groundName))
                        << scheme << tone << groundName << ground;
                }
            }
        }
    }

    void tonesReadOnEveryGround()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(AdaptiveColor, tone);
        QFETCH(QColor, ground);
        const double ratio = contrast(tone.resolved(scheme), ground);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // The green of marks and focus rings stands out by itself on every ground of the kit.
    void greenMarkShowsOnEveryGround_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("ground");
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (const auto &[groundName, ground] : grounds(scheme))
                QTest::addRow("%s on %s", scheme == ColorScheme::dark ? "dark" : "light",
                              qPrintable(groundName))
                    << scheme << ground;
        }
    }

    void greenMarkShowsOnEveryGround()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, ground);
        const double ratio = contrast(Palette::greenMark().resolved(scheme), ground);
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // Each step of the hierarchy stays visibly apart from the next, in both schemes.
    void hierarchyIsKept_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    void hierarchyIsKept()
    {
        QFETCH(ColorScheme, scheme);
        const QColor ground = Palette::backgroundTop().resolved(scheme);
        const double primary = contrast(Palette::primaryLabel().resolved(scheme), ground);
        const double secondary = contrast(Palette::secondaryLabel().resolved(scheme), ground);
        const double tertiary = contrast(Palette::tertiaryLabel().resolved(scheme), ground);
        QVERIFY2(primary > secondary * 1.3, qPrintable(QStringLiteral("%1 %2").arg(primary).arg(secondary)));
        QVERIFY2(secondary > tertiary * 1.15,
                 qPrintable(QStringLiteral("%1 %2").arg(secondary).arg(tertiary)));
    }

    // The settings window's tint: text on it (a chosen weekday, a selection) reads, and the tint
    // stands out from the window's ground at 3:1 or more where it marks a control that is on.
    void settingsTint_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    void settingsTint()
    {
        QFETCH(ColorScheme, scheme);
        const QPalette palette = settingsPalette(scheme);
        const QColor tint = palette.color(QPalette::Highlight);
        QCOMPARE(tint, Palette::settingsTint().resolved(scheme));
        QVERIFY(contrast(palette.color(QPalette::HighlightedText), tint) >= 4.5);
        if (scheme == ColorScheme::light) {
            // The window's tint itself, as the window's description gives it.
            QCOMPARE(tint, Palette::brandGreen());
        } else {
            QVERIFY(contrast(tint, Palette::backgroundTop().resolved(scheme)) >= 3.0);
        }
        // The dark variant keeps the same hue family: green is its strongest channel.
        QVERIFY(tint.greenF() > tint.redF() && tint.greenF() > tint.blueF());
    }

    // Text on a filled chip or segment takes the ink that reads on the fill: the selected route
    // pills (filled with the moods' light text tones) and the program's greens.
    void inkOnFillReads_data()
    {
        QTest::addColumn<QColor>("fill");
        for (const TrafficMood mood :
             {TrafficMood::clear, TrafficMood::moderate, TrafficMood::heavy, TrafficMood::unknown})
            QTest::addRow("%s pill", qPrintable(rawValue(mood))) << Palette::moodMark(mood).light;
        QTest::newRow("brand green") << Palette::brandGreen();
        QTest::newRow("dark settings tint") << Palette::settingsTint().dark;
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("dark ground") << Palette::backgroundTop().dark;
    }

    void inkOnFillReads()
    {
        QFETCH(QColor, fill);
        const double ratio = contrast(Palette::inkOn(fill), fill);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // A form's scroll-bar handle shows on the form's ground and on a section group.
    void scrollBarHandleShows_data() { settingsTint_data(); }

    void scrollBarHandleShows()
    {
        QFETCH(ColorScheme, scheme);
        const QColor handle = ScrollBarLook::handleColor(scheme);
        QVERIFY(contrast(handle, Palette::backgroundTop().resolved(scheme)) >= 3.0);
        QVERIFY(contrast(handle, formGroupFill(scheme)) >= 3.0);
    }

    // Probes on a render: the Traffic pane without a key (the Mapbox row dimmed, its detail in the
    // faintest tone) and its section footers, in both schemes.
    void renderedTextsRead_data() { settingsTint_data(); }

    void renderedTextsRead()
    {
        QFETCH(ColorScheme, scheme);
        test::PreferencesFixture f;
        f.makeModel();
        QWidget window;
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&window, environment);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *pane = new TrafficPane(*f.settings, f.model.get(), nullptr, &f.clock);
        layout->addWidget(pane);
        window.resize(560, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pane->flush();
        QCoreApplication::processEvents();

        QList<QWidget *> probed{pane->mapboxRow()->detail(), pane->appleMapsRow()->detail()};
        for (QWidget *footer : pane->findChildren<QWidget *>(QStringLiteral("sectionFooter"))) {
            if (footer->isVisible())
                probed.append(footer);
        }
        QVERIFY(probed.size() >= 4);
        for (QWidget *label : std::as_const(probed)) {
            const double ratio = renderedContrast(&window, label);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1: %2").arg(label->accessibleName()).arg(ratio)));
        }
    }
    // The failure written under an address row, in the orange of warnings.
    void lookUpFailureReads_data() { settingsTint_data(); }

    void lookUpFailureReads()
    {
        QFETCH(ColorScheme, scheme);
        test::PreferencesFixture f;
        f.geocodingServer.setRoute(QStringLiteral("/search"),
                                   test::LocalHttpServer::Response::text("slow down", 429));
        PreferencesViewModel &model = f.makeModel();
        f.settings->setHomeAddress(QStringLiteral("1 Peachtree St NW, Atlanta"));
        model.geocode(SettingsStore::AddressKind::home);
        QTRY_VERIFY(model.homeGeocodingError().has_value());
        QWidget window;
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&window, environment);
        window.setFocusPolicy(Qt::StrongFocus);
        window.setFocus();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *pane = new RoutesPane(*f.settings, &model, nullptr);
        layout->addWidget(pane);
        window.resize(560, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        auto *message = pane->findChild<QLabel *>(QStringLiteral("homeMessage"));
        QVERIFY(message);
        QVERIFY(message->isVisible());
        const double ratio = renderedContrast(&window, message);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }

    // The Settings window's focus indicators: the sidebar's current row (selected, so the ring lies
    // on the selection's fill), a segment of a picker (the chosen one and another), a switch (on
    // and off), a weekday chip (chosen and open), a developer stepper, and the desktop style's
    // controls of the Routes pane: a push button ("Look Up"), a combo box, a text field and the
    // "Use Where I Am" button. Each shows all around its control, changes what it covers by 3:1 and
    // stands at 3:1 against what lies beside it.
    void focusIndicatorsShow_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QString>("control");
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const char *name = scheme == ColorScheme::dark ? "dark" : "light";
            for (const char *control :
                 {"sidebar row", "chosen segment", "other segment", "switch on", "switch off",
                  "chosen weekday", "open weekday", "stepper", "push button", "combo box", "text field",
                  "location button", "feedback Bug", "feedback Idea", "feedback log check box"})
                QTest::addRow("%s %s", name, control) << scheme << QString::fromLatin1(control);
        }
    }

    void focusIndicatorsShow()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QString, control);
        if (control.startsWith(QLatin1String("feedback"))) {
            // The Send Feedback form, "Bug" chosen as it opens.
            test::FeedbackFormFixture feedback(204);
            FeedbackForm &form = feedback.form();
            inScheme(&form, scheme);
            form.applyEnvironment();
            QWidget *focused = control.endsWith(QLatin1String("check box"))
                                   ? static_cast<QWidget *>(form.findChild<QCheckBox *>())
                                   : feedback.button(control.section(u' ', 1));
            QVERIFY(focused);
            const test::FocusIndicator indicator = test::measureFocusIndicator(&form, focused);
            qInfo("%s: %s", QTest::currentDataTag(), qPrintable(test::describe(indicator)));
            QVERIFY2(indicator.shows(), qPrintable(test::describe(indicator)));
            return;
        }
        test::SettingsWindow window({760, 600});
        inScheme(&window.frame, scheme);
        const bool weekday = control.endsWith(QLatin1String("weekday"));
        const bool stepper = control == QLatin1String("stepper");
        const QHash<QString, QString> routesControls{
            {QStringLiteral("push button"), QStringLiteral("homeLookUp")},
            {QStringLiteral("combo box"), QStringLiteral("openRoutesIn")},
            {QStringLiteral("text field"), QStringLiteral("homeAddress")},
            {QStringLiteral("location button"), QStringLiteral("homeUseWhereIAm")}};
        const bool routes = routesControls.contains(control);
        window.view->select(weekday   ? SettingsPane::schedule
                            : stepper ? SettingsPane::developer
                            : routes  ? SettingsPane::routes
                                      : SettingsPane::general);
        window.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
        QCoreApplication::processEvents();
        if (stepper) {
            auto *developer = window.frame.findChild<DeveloperSettingsView *>();
            QVERIFY(developer);
            developer->simulateSwitch()->click();
            QCoreApplication::processEvents();
        }
        QWidget *focused = nullptr;
        QRect outline;
        if (control == QLatin1String("sidebar row")) {
            auto *sidebar = window.frame.findChild<QListWidget *>(QStringLiteral("sidebar"));
            QVERIFY(sidebar && sidebar->currentItem() && sidebar->currentItem()->isSelected());
            focused = sidebar;
            const QRect row = sidebar->visualItemRect(sidebar->currentItem());
            outline = QRect(sidebar->viewport()->mapTo(&window.frame, row.topLeft()), row.size());
        } else if (control.endsWith(QLatin1String("segment"))) {
            auto *picker = window.frame.findChild<SegmentedPicker *>();
            QVERIFY(picker && picker->count() > 1 && picker->currentIndex() >= 0);
            const int chosen = picker->currentIndex();
            focused = picker->segment(
                control.startsWith(QLatin1String("chosen")) ? chosen : (chosen + 1) % picker->count());
        } else if (weekday) {
            const bool chosen = control.startsWith(QLatin1String("chosen"));
            focused = firstShown<WeekdayChipButton>(
                &window.frame, [chosen](WeekdayChipButton *chip) { return chip->isChecked() == chosen; });
        } else if (stepper) {
            focused = firstShown<DeveloperStepper>(&window.frame, [](DeveloperStepper *) { return true; });
        } else if (routes) {
            focused = window.frame.findChild<QWidget *>(routesControls.value(control));
            // An empty field: a field reached by Tab selects its text, which is no part of the ring.
            if (auto *field = qobject_cast<QLineEdit *>(focused))
                field->clear();
        } else {
            const bool on = control.endsWith(QLatin1String("on"));
            focused = firstShown<PreferenceSwitch>(
                &window.frame, [on](PreferenceSwitch *candidate) { return candidate->isChecked() == on; });
        }
        QVERIFY(focused);
        const test::FocusIndicator indicator = test::measureFocusIndicator(&window.frame, focused, outline);
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(test::describe(indicator)));
        QVERIFY2(indicator.shows(), qPrintable(test::describe(indicator)));
    }

    // Marks that say something by themselves (the active provider's check, the mark of an address
    // that was found) stand at 3:1 on their ground, in both schemes.
    void marksShow_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<SettingsPane>("pane");
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const char *name = scheme == ColorScheme::dark ? "dark" : "light";
            QTest::addRow("%s active provider", name) << scheme << SettingsPane::traffic;
            QTest::addRow("%s found address", name) << scheme << SettingsPane::routes;
        }
    }

    void marksShow()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(SettingsPane, pane);
        test::SettingsWindow window({760, 600});
        inScheme(&window.frame, scheme);
        window.view->select(pane);
        window.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
        QWidget *mark = nullptr;
        if (pane == SettingsPane::traffic) {
            auto *traffic = window.frame.findChild<TrafficPane *>();
            QVERIFY(traffic);
            traffic->flush();
            mark = traffic->appleMapsRow()->mark();
            QCOMPARE(mark->accessibleName(), QStringLiteral("Active"));
        } else {
            mark = window.frame.findChild<QLabel *>(QStringLiteral("homeStatus"));
            QVERIFY(mark);
            QTRY_VERIFY(mark->isVisible() && !static_cast<QLabel *>(mark)->pixmap().isNull());
        }
        QCoreApplication::processEvents();
        QVERIFY(mark->isVisible());
        const double ratio = test::drawnMarkContrast(&window.frame, mark);
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // The drawn-text measure behind every gallery sheet: it finds a label's text where it is
    // drawn, with its ink, and fails a mood-green text on white (the planted fault) while strong
    // text, large text at 3:1, a large bold text whose glyphs fill most of its box (measured
    // against the white around them, not its own pixels) and disabled controls pass.
    void drawnTextMeasure()
    {
        QWidget window;
        ViewEnvironment::install(&window, new ViewEnvironment(nullptr));
        ViewEnvironment::of(&window)->setColorScheme(ColorScheme::light);
        window.setAutoFillBackground(true);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        auto *layout = new QVBoxLayout(&window);
        const auto label = [&](const QString &text, const QColor &ink, double pixels, bool bold = false) {
            auto *made = new QLabel(text);
            QPalette colors = made->palette();
            colors.setColor(QPalette::WindowText, ink);
            made->setPalette(colors);
            QFont font = made->font();
            font.setPixelSize(int(pixels));
            font.setBold(bold);
            made->setFont(font);
            layout->addWidget(made);
            return made;
        };
        const QColor moodGreen = Palette::moodAccent(TrafficMood::clear);
        label(QStringLiteral("Clear roads"), moodGreen, 13);
        label(QStringLiteral("Readable"), Palette::primaryLabel().resolved(ColorScheme::light), 13);
        label(QStringLiteral("42"), QColor(0x76, 0x76, 0x76), 30); // 4.5:1 is not needed this large
        label(QStringLiteral("Off"), moodGreen, 13)->setEnabled(false);
        label(QStringLiteral("8:53 AM"), Palette::primaryLabel().resolved(ColorScheme::light), 34, true);
        auto *button = new QPushButton(QStringLiteral("Switched off"));
        button->setEnabled(false);
        layout->addWidget(button);
        window.resize(240, 300);

        const QList<test::TextContrast> measured = test::measureDrawnTexts(&window);
        QHash<QString, test::TextContrast> byText;
        for (const test::TextContrast &item : measured)
            byText.insert(item.text.text, item);
        QVERIFY(byText.contains(QStringLiteral("Clear roads")));
        QVERIFY(!byText.contains(QStringLiteral("Off"))); // disabled: left out
        QVERIFY(!byText.contains(QStringLiteral("Switched off")));
        const test::TextContrast bold = byText.value(QStringLiteral("8:53 AM"));
        QCOMPARE(bold.ground, QColor(Qt::white));
        QVERIFY2(bold.ratio > 10, qPrintable(QString::number(bold.ratio)));
        const test::TextContrast fault = byText.value(QStringLiteral("Clear roads"));
        QCOMPARE(fault.ground, QColor(Qt::white));
        QCOMPARE(fault.text.ink.rgb(), moodGreen.rgb());
        QVERIFY(!fault.passes());
        QVERIFY2(fault.ratio < 3.5, qPrintable(QString::number(fault.ratio)));
        QVERIFY(byText.value(QStringLiteral("Readable")).passes());
        const test::TextContrast large = byText.value(QStringLiteral("42"));
        QCOMPARE(large.required, 3.0);
        QVERIFY(large.passes());
        QCOMPARE(test::contrastFailures(measured).size(), 1);
        // Where the label is, the box is: the drawn text lies inside its label.
        QLabel *clear = window.findChildren<QLabel *>().first();
        const QRect where(clear->mapTo(&window, QPoint()), clear->size());
        QVERIFY2(where.adjusted(-1, -1, 1, 1).contains(fault.text.box.toAlignedRect()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(fault.text.box.x())
                                .arg(fault.text.box.y())
                                .arg(fault.text.box.width())
                                .arg(fault.text.box.height())));
    }
};

QTEST_MAIN(TextContrastTest)
#include "tst_textcontrast.moc"
