// Runs on a private Xvfb display with a window manager (openbox, which hands the keyboard to no
// window when one in front of a tool window closes): whatever closes over Settings, the consent
// question answered with Return, a sheet or a window closed with Escape, gives the keyboard back to
// Settings, with "Show icon in taskbar" off (the program's windows are tool windows) and on. Every
// key is typed as a user would (xdotool, to whichever window has the keyboard). Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "support/KeyboardFocus.h"
#include "support/ProductAnalyticsTesting.h"
#include "support/SettledWindow.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbTestMain.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/kit/TaskbarHints.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/MapboxKeySheet.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/SettingsPane.h"
#include "ui/preferences/TrafficPane.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace tolvane;

namespace {

// What closes over Settings.
const char kConsent[] = "the consent question";
const char kThresholds[] = "the threshold sheet";
const char kKeySheet[] = "the access-key sheet";
const char kFeedback[] = "Send Feedback";
const char kTrafficMap[] = "the Traffic Map";

} // namespace

class XvfbKeyboardReturnTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    void closingGivesTheKeyboardBackToSettings_data()
    {
        QTest::addColumn<bool>("inTaskbar");
        QTest::addColumn<QString>("closing");
        for (const bool inTaskbar : {false, true}) {
            const char *where = inTaskbar ? "in the taskbar" : "not in the taskbar";
            for (const char *closing : {kConsent, kThresholds, kKeySheet, kFeedback, kTrafficMap})
                QTest::addRow("%s, %s", closing, where) << inTaskbar << QString::fromLatin1(closing);
        }
    }
    void closingGivesTheKeyboardBackToSettings()
    {
        QFETCH(bool, inTaskbar);
        QFETCH(QString, closing);
        // A build that can send diagnostics asks its question over Settings at the first start.
        std::optional<test::ConfiguredAnalytics> analytics;
        if (closing == QLatin1String(kConsent))
            analytics.emplace();
        QTemporaryDir folder;
        auto program = std::make_unique<test::TrayTestProgram>(folder.path());
        program->settings.setShowDockIcon(inTaskbar);
        SceneRegistry &scenes = *program->app->scenes();
        QWidget *settings = scenes.open(SceneIdentifier::preferences);
        QVERIFY(test::settledWindow(settings));
        QCOMPARE(skipsTaskbar(settings), !inTaskbar);
        auto *view = settings->findChild<PreferencesView *>();
        QVERIFY(view);
        QVERIFY(view->showingConsent() == analytics.has_value());

        if (closing == QLatin1String(kConsent)) {
            // Answered with Return.
            QWidget *consent = view->consentSheet();
            const QString why = test::waitForKeyboardIn(consent, test::kWindowWaitMs);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QVERIFY(test::typeKey(QStringLiteral("Return")));
            QTRY_VERIFY_WITH_TIMEOUT(!view->showingConsent(), test::kWindowWaitMs);
            QVERIFY(program->settings.diagnosticsConsentResolved());
        } else {
            const QString why = test::waitForKeyboardIn(settings, test::kWindowWaitMs);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QPointer<QWidget> window;
            if (closing == QLatin1String(kThresholds) || closing == QLatin1String(kKeySheet)) {
                view->select(SettingsPane::traffic);
                auto *traffic = qobject_cast<TrafficPane *>(view->paneContent());
                QVERIFY(traffic);
                if (closing == QLatin1String(kThresholds)) {
                    traffic->openThresholds();
                    window = traffic->thresholdSheet();
                } else {
                    traffic->openKeyEditor();
                    window = traffic->keySheet();
                }
            } else if (closing == QLatin1String(kFeedback)) {
                ViewEnvironment::of(settings)->openFeedbackWindow();
                window = scenes.window(SceneIdentifier::feedback);
            } else {
                program->app->popoverEnvironment()->openMapWindow();
                window = scenes.window(SceneIdentifier::trafficMap);
            }
            QVERIFY2(closeWithEscape(window), qPrintable(m_failure));
        }
        const QString why = test::checkTabMovesFocusIn(settings, test::kWindowWaitMs);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("after %1 closed, %2").arg(closing, why)));
        program.reset();
    }

private:
    // Waits until `window` is up and has the keyboard, then closes it with Escape.
    bool closeWithEscape(QWidget *window)
    {
        if (!window) {
            m_failure = QStringLiteral("the window did not open");
            return false;
        }
        const QPointer<QWidget> watched(window);
        if (!test::settledWindow(window)) {
            m_failure = QStringLiteral("\"%1\" did not come up").arg(window->windowTitle());
            return false;
        }
        m_failure = test::waitForKeyboardIn(window, test::kWindowWaitMs);
        if (!m_failure.isEmpty())
            return false;
        if (!test::typeKey(QStringLiteral("Escape"))) {
            m_failure = QStringLiteral("xdotool could not type Escape");
            return false;
        }
        if (!QTest::qWaitFor([&watched] { return !watched || !watched->isVisible(); }, test::kWindowWaitMs)) {
            m_failure = QStringLiteral("Escape did not close \"%1\"").arg(watched->windowTitle());
            return false;
        }
        return true;
    }

    QString m_failure;
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    test::XvfbTestOptions options;
    options.windowManager = true;
    // A tray to sit in, as on most desktops (without one the popover opens as a window of its own,
    // which the window manager would hand the keyboard to).
    options.trayHost = true;
    return test::runOnXvfb<XvfbKeyboardReturnTest>(argc, argv, options);
}

#include "tst_xvfbkeyboardreturn.moc"
