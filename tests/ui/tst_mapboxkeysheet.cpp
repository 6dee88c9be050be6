// The access-key sheet: what can be saved (only a non-blank key, trimmed at both ends), the
// placeholder, and what leaving the screen reports and clears.

#include "logging/AnalyticsEvents.h"
#include "support/DiagnosticsRecorder.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/MapboxKeySheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tolvane;

namespace {

// Stands in for the presenting pane: its input text and its two actions.
struct Presenter {
    QString keyInput;
    QStringList saved;
    MapboxKeySheet *sheet = nullptr;

    // The caller owns the returned sheet. The sheet's functions hold a pointer to this presenter,
    // so the presenter has to outlive it; the tests declare the presenter first, which destroys it
    // last.
    MapboxKeySheet *present()
    {
        // The actions look up the sheet pointer when they run, not when they are made, so it does
        // not matter that it is still being assigned here.
        sheet = new MapboxKeySheet(
            {[this] { return keyInput; }, [this](const QString &text) { keyInput = text; }},
            [this](const QString &key) {
                // The text is cleared before the sheet is dismissed, so nothing typed is left in
                // the presenter while the sheet closes.
                saved << key;
                keyInput.clear();
                sheet->dismiss();
            },
            [this] { sheet->dismiss(); });
        sheet->show();
        return sheet;
    }
};

void type(MapboxKeySheet *sheet, const QString &text)
{
    // QLineEdit emits textEdited only for edits by the user, not for setText, so the signal is
    // sent by hand to make the change count as typing.
    sheet->input()->setText(text);
    emit sheet->input()->textEdited(text);
}

} // namespace

class MapboxKeySheetTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs validation() once for each row here; the two are tied together only by the
    // _data suffix.
    void validation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("spaces") << "   " << false << "";
        QTest::newRow("line breaks and tabs") << "\n\t \r\n" << false << "";
        QTest::newRow("pasted with spaces and a line break") << "  pk.eyJ1.abc \n" << true << "pk.eyJ1.abc";
        QTest::newRow("inner space stays") << "pk.a b" << true << "pk.a b";
        // Trimming covers Unicode white space too: the line separator in front and the no-break
        // and ideographic spaces behind go, which leaves pk.x.
        QTest::newRow("unicode separators") << "\u2028pk.x\u00a0\u3000" << true << "pk.x";
        QTest::newRow("anything non-blank") << "not-a-token" << true << "not-a-token";
    }

    void validation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, canSave);
        QFETCH(QString, stored);
        DiagnosticsRecorder recorder;
        Presenter pane;
        std::unique_ptr<MapboxKeySheet> sheet(pane.present());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        type(sheet.get(), typed);
        // The presenter receives the text exactly as typed; trimming shows only in the saved key.
        QCOMPARE(pane.keyInput, typed);
        QCOMPARE(sheet->saveButton()->isEnabled(), canSave);
        // The placeholder shows only while the text is exactly empty.
        QCOMPARE(sheet->input()->text().isEmpty(), typed.isEmpty());
        // Only the length is compared, and it is the same in every row because typing does not
        // change the placeholder itself.
        QCOMPARE(sheet->input()->placeholderText().size(), 33);

        // Return is pressed in every row. With Save disabled it must neither save nor close the
        // sheet.
        QTest::keyClick(sheet->input(), Qt::Key_Return);
        if (canSave) {
            // Comparing the whole list also catches a key that is saved twice.
            QCOMPARE(pane.saved, QStringList{stored});
            QVERIFY(!sheet->isVisible());
            QCOMPARE(pane.keyInput, QString());
        } else {
            QVERIFY(pane.saved.isEmpty());
            QVERIFY(sheet->isVisible());
        }
        // Neither a save nor a refused Return counts as leaving with typed text.
        QVERIFY(!recorder.eventNames().contains(AnalyticsEvent::byokInputAbandoned));
    }

    void cancellingTypedTextReportsAndClearsIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("left");
        QTest::newRow("typed key, Cancel") << "pk.abc" << false << 1 << "";
        QTest::newRow("typed key, Escape") << "pk.abc" << true << 1 << "";
        // White space alone is not worth a report, and it is also left in the presenter as it was.
        QTest::newRow("blanks stay") << "  \n" << false << 0 << "  \n";
        QTest::newRow("empty, Escape") << "" << true << 0 << "";
    }

    void cancellingTypedTextReportsAndClearsIt()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEscape);
        QFETCH(int, reports);
        QFETCH(QString, left);
        // The recorder is created before the sheet, so it is already there for whatever the sheet
        // reports.
        DiagnosticsRecorder recorder;
        Presenter pane;
        std::unique_ptr<MapboxKeySheet> sheet(pane.present());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        type(sheet.get(), typed);
        if (byEscape)
            QTest::keyClick(sheet->input(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QVERIFY(pane.saved.isEmpty());
        QCOMPARE(recorder.eventNames().count(AnalyticsEvent::byokInputAbandoned), reports);
        QCOMPARE(pane.keyInput, left);
    }

    void everyControlIsNamedAndReachable()
    {
        Presenter pane;
        std::unique_ptr<MapboxKeySheet> sheet(pane.present());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QCOMPARE(sheet->input()->accessibleName(), MapboxKeySheetText::inputName);
        QVERIFY(sheet->input()->hasFocus());
        // The casts give the list one element type. StrongFocus contains the TabFocus bit, so the
        // mask accepts it as well.
        for (QWidget *control :
             {static_cast<QWidget *>(sheet->input()), static_cast<QWidget *>(sheet->saveButton()),
              static_cast<QWidget *>(sheet->cancelButton())})
            QVERIFY(control->focusPolicy() & Qt::TabFocus);
        QVERIFY(sheet->saveButton()->isDefault());
        QVERIFY(sheet->windowTitle().contains(QStringLiteral("Mapbox")));
    }

    // Open while the scheme around it changes (the desktop turning dark under Settings): the sheet
    // takes the new one at once.
    void followsTheSchemeWhileOpen()
    {
        QWidget settings;
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(ColorScheme::light);
        ViewEnvironment::install(&settings, environment);
        // This sheet has a parent, which deletes it, so no unique_ptr holds it. Its functions can
        // be empty because the test neither types nor presses a button.
        auto *sheet = new MapboxKeySheet({}, {}, {}, &settings);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const auto ground = [](ColorScheme scheme) { return settingsPalette(scheme).color(QPalette::Window); };
        QCOMPARE(sheet->palette().color(QPalette::Window), ground(ColorScheme::light));
        // No events are processed between the change and the check, so the palette has to be
        // updated within the setter call. Switching back afterwards shows that the sheet keeps
        // listening.
        environment->setColorScheme(ColorScheme::dark);
        QCOMPARE(sheet->palette().color(QPalette::Window), ground(ColorScheme::dark));
        environment->setColorScheme(ColorScheme::light);
        QCOMPARE(sheet->palette().color(QPalette::Window), ground(ColorScheme::light));
    }
};

QTEST_MAIN(MapboxKeySheetTest)
#include "tst_mapboxkeysheet.moc"
