// The pane list (identifiers, titles, symbols, tints, sidebar order) and the shared form pieces:
// values with and without detail, footers that wrap instead of being cut, the background that
// follows the colour scheme.

#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/SettingsPane.h"
#include "ui/preferences/SettingsPaneLabel.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace tolvane;

// Qt Test stores the cells of a data table by meta type, so the pane type is declared before
// addColumn() and QFETCH use it.
Q_DECLARE_METATYPE(tolvane::SettingsPane)
Q_DECLARE_METATYPE(std::optional<tolvane::SettingsPane>)

class SettingsFormsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with paneTable() by its _data suffix and runs that test once for
    // each row. Column names and types must match the QFETCH lines there, and the cells of a row
    // must follow the order of the addColumn() calls.
    void paneTable_data()
    {
        QTest::addColumn<SettingsPane>("pane");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("lightTint");
        // A tint is an adaptive colour, while the column holds a plain QColor, so each is resolved
        // for the light scheme first. The dark variants are not covered by this table.
        const auto light = [](const AdaptiveColor &color) { return color.resolved(ColorScheme::light); };
        // This row spells its tint out as numbers. The other five take theirs from Palette, so
        // they follow a change made there.
        QTest::newRow("routes") << SettingsPane::routes << "routes"
                                << "Routes"
                                << "mappin.and.ellipse" << Design::opaqueSrgb(0.29, 0.68, 0.5);
        QTest::newRow("schedule") << SettingsPane::schedule << "schedule"
                                  << "Schedule"
                                  << "clock.fill" << light(Palette::blue());
        QTest::newRow("traffic") << SettingsPane::traffic << "traffic"
                                 << "Traffic"
                                 << "car.fill" << light(Palette::red());
        QTest::newRow("general") << SettingsPane::general << "general"
                                 << "General"
                                 << "gearshape.fill" << light(Palette::gray());
        QTest::newRow("privacy") << SettingsPane::privacy << "privacy"
                                 << "Privacy"
                                 << "hand.raised.fill" << light(Palette::indigo());
        QTest::newRow("developer") << SettingsPane::developer << "developer"
                                   << "Developer"
                                   << "hammer.fill" << light(Palette::orange());
    }

    void paneTable()
    {
        QFETCH(SettingsPane, pane);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QColor, lightTint);
        QCOMPARE(SettingsPanes::rawValue(pane), raw);
        // Together with the line before, this proves the round trip: pane to identifier and back
        // to the same pane. The expected value is wrapped in std::optional because the lookup can
        // come back empty.
        QCOMPARE(SettingsPanes::fromRawValue(raw), std::optional(pane));
        QCOMPARE(SettingsPanes::title(pane), title);
        QCOMPARE(SettingsPanes::symbolName(pane), symbol);
        // A name can match the table and still have no entry in the catalogue, so that is checked
        // separately. The failure message prints the symbol.
        QVERIFY2(SymbolCatalogue::contains(symbol), qPrintable(symbol));
        QCOMPARE(SettingsPanes::tint(pane).resolved(ColorScheme::light), lightTint);

        // The label is given only the pane, so its text and its accessible name must both come
        // from the pane's title.
        SettingsPaneLabel label(pane);
        QCOMPARE(label.titleLabel()->text(), title);
        QCOMPARE(label.accessibleName(), title);
    }

    // Near misses that a lenient lookup would accept: "Developer" differs from a valid identifier
    // only in case, "traffic " only by a trailing space, and "General" is a title where "general"
    // is the identifier.
    void unknownIdentifiersGiveNoPane_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("capitalised") << "Developer";
        QTest::newRow("title") << "General";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing space") << "traffic ";
        QTest::newRow("other") << "advanced";
    }

    void unknownIdentifiersGiveNoPane()
    {
        QFETCH(QString, raw);
        QCOMPARE(SettingsPanes::fromRawValue(raw), std::nullopt);
    }

    // The sidebar order differs from the order of the rows in paneTable_data(). The developer pane
    // is absent from the always visible list but still counts among all cases, hence five entries
    // here and six below. A new pane has to change the count, and the list too if it is always
    // shown.
    void sidebarOrderIsTheVisibleList()
    {
        const QList<SettingsPane> expected{SettingsPane::general, SettingsPane::routes,
                                           SettingsPane::schedule, SettingsPane::traffic,
                                           SettingsPane::privacy};
        QCOMPARE(SettingsPanes::alwaysVisible(), expected);
        QCOMPARE(SettingsPanes::allCases.size(), size_t(6));
    }

    // Lays out one value of each kind in a real, shown form, because the heights and positions
    // compared below exist only after layout. It then removes the detail from the second value.
    void valueHasASecondLineOnlyWithADetail()
    {
        SettingsPaneForm form;
        auto *section = new SettingsSection(QStringLiteral("Values"));
        auto *single = new SettingsValue(QStringLiteral("Not measured yet"));
        auto *twoLines = new SettingsValue(QStringLiteral("40 min to work · 45 min to home"),
                                           QStringLiteral("measured Dec 15, 2026"));
        section->addRow(QStringLiteral("One"), single);
        section->addRow(QStringLiteral("Two"), twoLines);
        form.addSection(section);
        form.resize(480, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // isHidden() reports whether the label itself was hidden, whatever the state of its
        // parents, so it tells an unused detail from one that is merely not on screen.
        QVERIFY(single->detailLabel()->isHidden());
        // Equal heights mean that the hidden detail line leaves no gap behind.
        QCOMPARE(single->height(), single->textLabel()->height());
        QVERIFY(!twoLines->detailLabel()->isHidden());
        QVERIFY(twoLines->height() > twoLines->textLabel()->height());
        // Right-aligned to each other, and to the trailing side of the row.
        const QRect text = twoLines->textLabel()->geometry();
        const QRect detail = twoLines->detailLabel()->geometry();
        QCOMPARE(text.right(), detail.right());
        // QRect::bottom() is the last row inside the rectangle, so lines that touch still pass:
        // text at top 0 with height 16 has its bottom at 15, and a detail starting at 16 lies
        // below it.
        QVERIFY(detail.top() > text.bottom());
        QCOMPARE(twoLines->textLabel()->font().weight(), QFont::Medium);

        // Setting a value without a detail must clear the earlier one, both in the label and in
        // what detail() returns.
        twoLines->setValue(QStringLiteral("Not measured yet"));
        QVERIFY(twoLines->detailLabel()->isHidden());
        QCOMPARE(twoLines->detail(), std::nullopt);
    }

    void longFooterWrapsAndPushesTheNextSectionDown()
    {
        SettingsPaneForm form;
        // The sentence has 61 characters with its trailing space, so six copies make 366, far too
        // many for one line in a form 320 pixels wide.
        const QString footer =
            QStringLiteral("Outside these hours Tolvane keeps checking, just less often. ").repeated(6);
        auto *first = new SettingsSection(QStringLiteral("First"), footer);
        first->addRow(QStringLiteral("Row"), new QLabel(QStringLiteral("value")));
        auto *second = new SettingsSection(QStringLiteral("Second"));
        second->addRow(QStringLiteral("Row"), new QLabel(QStringLiteral("value")));
        form.addSection(first);
        form.addSection(second);
        form.resize(320, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();

        FormLabel *label = first->footerLabel();
        const int oneLine = QFontMetrics(label->font()).height();
        // With a line height of 16, for example, the label must be taller than 48 pixels. This
        // shows that the text wrapped; the next check shows that the label is tall enough for all
        // of it.
        QVERIFY2(label->height() > 3 * oneLine, qPrintable(QString::number(label->height())));
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        // The footer and the second section have different parents, so both points are mapped to
        // the form's content widget before they are compared. The footer's point lies one row past
        // its last, which lets the section start exactly there.
        const QPoint footerBottom = label->mapTo(form.widget(), QPoint(0, label->height()));
        const QPoint secondTop = second->mapTo(form.widget(), QPoint(0, 0));
        QVERIFY(secondTop.y() >= footerBottom.y());

        // Removing the footer hides its label but keeps the object, so footerLabel() can still be
        // called afterwards.
        first->setFooter(std::nullopt);
        QVERIFY(first->footerLabel()->isHidden());
    }

    // With a large desktop font a row's label and content no longer fit side by side in a narrow
    // form: the content goes under the label and a switch wraps its title, so the form keeps its
    // window's width and every part has the room it asks for.
    void largeTextRowsStackInsteadOfWidening()
    {
        // The doubled font is set on this form and not on the application, so it reaches the
        // form's children by inheritance and leaves the other tests alone.
        QFont large = QApplication::font();
        large.setPointSizeF(large.pointSizeF() * 2);
        SettingsPaneForm form;
        form.setFont(large);
        auto *section = new SettingsSection(QStringLiteral("Section"));
        // Values keep their own size; labels and switches follow the desktop.
        auto *value = new QLabel(QStringLiteral("40 min to work \u00b7 1h 15m to home"));
        value->setFont(SettingsStyle::valueFont());
        section->addRow(QStringLiteral("Currently"), value);
        auto *toggle = new PreferenceSwitch(QStringLiteral("Include congestion data (Mapbox-style)"));
        section->addRow(toggle);
        form.addSection(section);
        form.resize(320, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();

        // Content wider than the viewport would mean that the rows had widened the form and it had
        // to scroll sideways.
        QVERIFY2(form.widget()->width() <= form.viewport()->width(),
                 qPrintable(QString::number(form.widget()->width())));
        for (QWidget *part : {static_cast<QWidget *>(value), static_cast<QWidget *>(toggle)}) {
            // Each part sits inside a row, so its position is mapped to the section before asking
            // whether it lies wholly within it.
            const QRect placed(part->mapTo(section, QPoint(0, 0)), part->size());
            QVERIFY(section->rect().contains(placed));
            // For a part that wraps, the height it needs depends on the width it was given; for
            // the others the size hint is the measure. Asking every part for heightForWidth()
            // would not do, as a plain QWidget answers -1 and any height passes that.
            QVERIFY(part->height() >= (part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                                                 : part->sizeHint().height()));
        }
        QVERIFY(value->width() >= value->sizeHint().width());
        // The value sits under its label, not beside it.
        const SettingsRow *row = qobject_cast<SettingsRow *>(value->parentWidget());
        // qobject_cast gives null if the value's parent is not a SettingsRow, so this must hold
        // before the row is used.
        QVERIFY(row);
        QVERIFY(value->geometry().top() >= row->label()->geometry().bottom());
        // The switch's title takes a second line.
        QVERIFY(toggle->height() > toggle->sizeHint().height());
    }

    // Wrapped footers report their minimum height at their narrowest width; in a window shorter than
    // the form the content still ends where its sections end, with no blank space to scroll into,
    // and every footer keeps the height its text needs.
    void shortWindowScrollsOnlyAsFarAsTheSectionsReach()
    {
        SettingsPaneForm form;
        const QString footer =
            QStringLiteral("Everything is measured against this, so a long drive reads as a slow one. ")
                .repeated(2);
        QList<SettingsSection *> sections;
        for (int i = 0; i < 4; ++i) {
            auto *section = new SettingsSection(QStringLiteral("Section"), footer);
            section->addRow(QStringLiteral("Row"), new QLabel(QStringLiteral("value")));
            form.addSection(section);
            sections.append(section);
        }
        form.resize(560, 300);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();

        QWidget *content = form.widget();
        // Confirms that the window really is shorter than the content. Without that, the test
        // would not be looking at a form that scrolls.
        QVERIFY(content->height() > form.viewport()->height());
        // An exact match is needed, as a lower bound would let blank space through: if the layout
        // needs 700 and the content is 760 high, the user could scroll through 60 empty pixels.
        QCOMPARE(content->height(), content->layout()->heightForWidth(content->width()));
        for (SettingsSection *section : sections) {
            FormLabel *label = section->footerLabel();
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
        }
    }

    // The control the user is on stays in view: when a message above it grows the content, and in
    // a form narrower than its content (a window held to a small screen), sideways too.
    void focusedControlIsKeptInView()
    {
        SettingsPaneForm form;
        auto *top = new SettingsSection(QStringLiteral("Top"), QStringLiteral("Short."));
        top->addRow(QStringLiteral("Row"), new QLabel(QStringLiteral("value")));
        form.addSection(top);
        auto *bottom = new SettingsSection(QStringLiteral("Bottom"), QString());
        auto *wide = new QPushButton(QStringLiteral("A button far wider than the form around it"));
        // More than twice the form's width of 400, so the content has to be wider than the
        // viewport and the sideways case arises.
        wide->setMinimumWidth(900);
        auto *button = new QPushButton(QStringLiteral("Measure"));
        bottom->addRow(QStringLiteral("Wide"), wide);
        bottom->addRow(QStringLiteral("Last"), button);
        form.addSection(bottom);
        form.resize(400, 200);
        form.show();
        // Waits for an active window and not just an exposed one, because a widget receives
        // keyboard focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Maps the control to viewport coordinates, which shift as the form scrolls, and asks for
        // the whole rectangle: a control that is partly cut off does not count as shown.
        const auto shownWhole = [&form](QWidget *control) {
            const QRect at(control->mapTo(form.viewport(), QPoint(0, 0)), control->size());
            return form.viewport()->rect().contains(at);
        };

        button->setFocus(Qt::TabFocusReason);
        // Retries while events are processed, so the scrolling may happen some time after the
        // focus change.
        QTRY_VERIFY(shownWhole(button));
        QVERIFY(form.horizontalScrollBar()->isVisible());

        const int before = form.widget()->height();
        top->footerLabel()->setText(QStringLiteral("A message that takes many lines now. ").repeated(30));
        // Waits until the longer footer has really changed the layout. Checking the button
        // straight away could pass on the old positions.
        QTRY_VERIFY(form.widget()->height() > before + 50);
        QTRY_VERIFY(shownWhole(button));

        // Scrolled away by the user, the form stays where the user put it.
        form.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        top->footerLabel()->setText(QStringLiteral("Shorter again. ").repeated(20));
        // The content was more than 50 above its first height, so this becomes true only once the
        // shorter text has been laid out. The scroll position is read after that, when a wrong
        // jump back to the button would show.
        QTRY_VERIFY(form.widget()->height() < before + 50);
        QCOMPARE(form.verticalScrollBar()->value(), 0);
        QVERIFY(!shownWhole(button));
    }

    void backgroundFollowsTheColourScheme()
    {
        QWidget window;
        auto *environment = new ViewEnvironment();
        environment->setColorScheme(ColorScheme::light);
        // The environment is installed on the parent window before the form is created, and the
        // form itself is never given one, so it has to find it through its parent.
        ViewEnvironment::install(&window, environment);
        auto *form = new SettingsPaneForm(&window);
        QCOMPARE(form->palette().color(QPalette::Window), Design::lightBgTop());
        // The scroll area and its content widget have separate palettes, so both are checked.
        QCOMPARE(form->widget()->palette().color(QPalette::Window), Design::lightBgTop());

        // The same environment object is changed in place and no events are processed before the
        // checks, so the form must update during the call itself.
        environment->setColorScheme(ColorScheme::dark);
        QCOMPARE(form->colorScheme(), ColorScheme::dark);
        QCOMPARE(form->widget()->palette().color(QPalette::Window), Design::darkBgTop());

        // A toned text switches with it.
        auto *label = new FormLabel(QStringLiteral("to"), Palette::secondaryLabel(), form->widget());
        // The label was created while the scheme was dark, so it must start with the dark tone;
        // the switch back to light then tests the update of an existing label.
        QCOMPARE(label->textColor(), Palette::secondaryLabel().dark);
        environment->setColorScheme(ColorScheme::light);
        QCOMPARE(label->textColor(), Palette::secondaryLabel().light);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The .moc file is
// included after it because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(SettingsFormsTest)
#include "tst_settingsforms.moc"
