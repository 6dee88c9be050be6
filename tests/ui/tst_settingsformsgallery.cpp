// Review sheet of the shared preferences form pieces: a sample pane (values with and without a
// detail, a wrapping footer, a switch and buttons in rows) and the sidebar's pane labels, in both
// colour schemes.

#include "support/GallerySheet.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/SettingsPane.h"
#include "ui/preferences/SettingsPaneLabel.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;

namespace {

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Wraps the content in a new top-level widget that carries the scheme. The layout makes the
// content a child of that root, so deleting the root deletes both. The caller owns the returned
// pointer.
QWidget *inScheme(ColorScheme scheme, QWidget *content)
{
    auto *root = new QWidget;
    auto *environment = new ViewEnvironment();
    environment->setColorScheme(scheme);
    ViewEnvironment::install(root, environment);
    root->setPalette(formPalette(scheme));
    // Makes the root paint the window colour of its palette behind the content.
    root->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
    return root;
}

// Builds the form without a parent; inScheme() gives it one.
SettingsPaneForm *samplePane()
{
    auto *form = new SettingsPaneForm;
    auto *values = new SettingsSection(
        QStringLiteral("Baseline"),
        QStringLiteral("Everything Tolvane says about traffic is measured against this — it's how a "
                       "40-minute drive becomes \"12 minutes slow\"."));
    values->addRow(QStringLiteral("Currently"), new SettingsValue(QStringLiteral("Not measured yet")));
    // The sample figures agree with each other: 1.20 times a 40-minute drive is 48 minutes, which
    // is the 8 minutes in the detail and more than the 5-minute minimum.
    values->addRow(QStringLiteral("Sluggish"),
                   new SettingsValue(QStringLiteral("1.20× and at least 5 min lost"),
                                     QStringLiteral("+8 min on your 40-min drive")));
    auto *choice = new QComboBox;
    choice->addItems({QStringLiteral("Every 3 minutes"), QStringLiteral("Every 5 minutes")});
    values->addRow(QStringLiteral("During a commute"), choice);
    form->addSection(values);

    auto *controls = new SettingsSection(QStringLiteral("Controls"));
    auto *toggle = new PreferenceSwitch(QStringLiteral("Measure with Mapbox"));
    toggle->setChecked(true);
    controls->addRow(toggle);
    // The row takes a single widget, so both buttons share a container. The stretch comes first
    // and pushes them to the trailing side, and the zero margins keep them in line with the other
    // rows.
    auto *buttons = new QWidget;
    auto *line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(new QPushButton(QStringLiteral("Replace Key…")));
    line->addWidget(new QPushButton(QStringLiteral("Remove")));
    controls->addRow(buttons);
    form->addSection(controls);
    return form;
}

QWidget *sidebar()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    // Goes through all cases and not just the always visible ones, so the developer label is drawn
    // too.
    for (const SettingsPane pane : SettingsPanes::allCases)
        column->addWidget(new SettingsPaneLabel(pane));
    return list;
}

} // namespace

class SettingsFormsGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void settingsFormsGallery()
    {
        GallerySheet sheet(QStringLiteral("settings-forms"), 2);
        // Keeps the shown widgets alive until after sheet.write().
        std::vector<std::unique_ptr<QWidget>> views;
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The raw pointer goes straight into a unique_ptr, so the root and its content are
            // freed even if a QVERIFY below leaves the test early.
            auto view = std::unique_ptr<QWidget>(inScheme(scheme, samplePane()));
            view->resize(460, 440);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            QCoreApplication::processEvents();
            // Whatever took focus when the window was shown would otherwise be drawn with its
            // focus mark.
            if (QWidget *focused = view->focusWidget())
                focused->clearFocus();
            sheet.add(QStringLiteral("Form pieces (%1)").arg(schemeName(scheme)), view.get());
            views.push_back(std::move(view));
        }
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            auto view = std::unique_ptr<QWidget>(inScheme(scheme, sidebar()));
            // The height of 10 is only a starting value: adjustSize() fits the widget to its
            // labels once it has been shown, and the sheet gets it after that.
            view->resize(200, 10);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            view->adjustSize();
            sheet.add(QStringLiteral("Sidebar labels (%1)").arg(schemeName(scheme)), view.get());
            views.push_back(std::move(view));
        }
        // An empty result from write() fails the test. How the pieces look is left to whoever
        // views the sheet.
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(SettingsFormsGalleryTest)
#include "tst_settingsformsgallery.moc"
