// Runs on a private Xvfb display with a window manager, the desktop scaled to twice its size (192 dots
// per inch) on a 1280 x 900 screen, so the screen has room for 640 x 450 points: less than Settings'
// smallest size. Settings opens wholly on screen at the first start, and every control of every pane
// can still be reached: the pane scrolls, up and down and if need be sideways, to the control that
// takes the focus; the windows opened from it and the consent sheet open on screen too. Label "xvfb"
// in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "support/KeyboardFocus.h"
#include "support/ProductAnalyticsTesting.h"
#include "support/ScaledDesktopFont.h"
#include "support/SettledWindow.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/SettingsPane.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tolvane;

namespace {

// How much of `control` the form shows, against how much of it a view of the form's size could show.
bool shownWhole(const SettingsPaneForm *form, const QWidget *control)
{
    const QRect at(control->mapTo(form->viewport(), QPoint(0, 0)), control->size());
    const QRect shown = at & form->viewport()->rect();
    return shown.width() >= std::min(at.width(), form->viewport()->width()) &&
           shown.height() >= std::min(at.height(), form->viewport()->height());
}

} // namespace

class XvfbSettingsSmallScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    }

    void settingsFitsAndEveryControlIsReachable_data()
    {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("scaled desktop") << 1.0;
        QTest::newRow("scaled desktop, text 1.5x") << 1.5;
    }
    void settingsFitsAndEveryControlIsReachable()
    {
        QFETCH(double, fontScale);
        const test::ScaledDesktopFont font(fontScale);
        auto program = std::make_unique<test::TrayTestProgram>(m_dir.path());
        // The first start: Settings opened from no window.
        QWidget *settings = program->app->scenes()->open(SceneIdentifier::preferences);
        QVERIFY(test::settledWindow(settings));
        const QRect available = settings->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(settings->frameGeometry()),
                                  qPrintable(QStringLiteral("Settings at %1 on a screen of %2")
                                                 .arg(test::describeRect(settings->frameGeometry()),
                                                      test::describeRect(available))),
                                  test::kWindowWaitMs);

        auto *view = settings->findChild<PreferencesView *>();
        QVERIFY(view);
        settings->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), settings, test::kWindowWaitMs);
        for (const SettingsPane pane : SettingsPanes::alwaysVisible()) {
            view->select(pane);
            auto *form = qobject_cast<SettingsPaneForm *>(view->paneContent());
            QVERIFY(form);
            QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), test::kWindowWaitMs);
            for (QWidget *control : form->widget()->findChildren<QWidget *>()) {
                if (!control->isVisibleTo(form->widget()) || !control->isEnabled() ||
                    !(control->focusPolicy() & Qt::TabFocus))
                    continue;
                control->setFocus(Qt::TabFocusReason);
                const QString what = QStringLiteral("%1 \"%2\" in the pane \"%3\"")
                                         .arg(QString::fromLatin1(control->metaObject()->className()),
                                              control->accessibleName(), SettingsPanes::title(pane));
                QTRY_VERIFY2_WITH_TIMEOUT(shownWhole(form, control), qPrintable(what), test::kWindowWaitMs);
            }
        }

        // The windows opened from Settings open wholly on screen as well.
        ViewEnvironment::of(settings)->openFeedbackWindow();
        program->app->popoverEnvironment()->openMapWindow();
        for (const QString &scene : {SceneIdentifier::feedback, SceneIdentifier::trafficMap}) {
            QWidget *window = program->app->scenes()->window(scene);
            QVERIFY(window);
            QVERIFY(test::settledWindow(window));
            QTRY_VERIFY2_WITH_TIMEOUT(
                available.contains(window->frameGeometry()),
                qPrintable(QStringLiteral("%1 at %2 on a screen of %3")
                               .arg(window->windowTitle(), test::describeRect(window->frameGeometry()),
                                    test::describeRect(available))),
                test::kWindowWaitMs);
        }
        program.reset();
    }

    // In a build that can send diagnostics, with both addresses known and nothing answered yet, the
    // consent sheet comes up over Settings at the first start: on screen as well. Answered with a
    // click, it gives the keyboard back to Settings.
    void consentSheetFitsAndGivesTheKeyboardBack()
    {
        const test::ConfiguredAnalytics analytics;
        auto program = std::make_unique<test::TrayTestProgram>(m_dir.path());
        QWidget *settings = program->app->scenes()->open(SceneIdentifier::preferences);
        QVERIFY(test::settledWindow(settings));
        const QRect available = settings->screen()->availableGeometry();
        auto *view = settings->findChild<PreferencesView *>();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->consentSheet() && view->consentSheet()->isVisible(),
                                 test::kWindowWaitMs);
        QDialog *sheet = view->consentSheet();
        QVERIFY(test::settledWindow(sheet));
        QTRY_VERIFY2_WITH_TIMEOUT(
            available.contains(sheet->frameGeometry()),
            qPrintable(QStringLiteral("the consent sheet at %1 on a screen of %2")
                           .arg(test::describeRect(sheet->frameGeometry()), test::describeRect(available))),
            test::kWindowWaitMs);

        auto *accept = sheet->findChild<QPushButton *>(QStringLiteral("accept"));
        QVERIFY(accept);
        // The pointer works in the screen's pixels, twice the points here.
        const QPoint at = accept->mapToGlobal(accept->rect().center()) * settings->devicePixelRatio();
        const QStringList click{"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"};
        QCOMPARE(test::XvfbSession::run(QStringLiteral("xdotool"), click), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!view->showingConsent(), test::kWindowWaitMs);
        QVERIFY(program->settings.diagnosticsEnabled());
        const QString why = test::checkTabMovesFocusIn(settings, test::kWindowWaitMs);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        program.reset();
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    // A desktop set to twice the size, as its settings hand it to the program.
    qputenv("QT_FONT_DPI", "192");
    test::XvfbTestOptions options;
    options.width = 1280;
    options.height = 900;
    options.windowManager = true;
    // A tray to sit in, as on most desktops (without one the popover opens as a window of its own).
    options.trayHost = true;
    return test::runOnXvfb<XvfbSettingsSmallScreenTest>(argc, argv, options);
}

#include "tst_xvfbsettingssmallscreen.moc"
