// Starts like the program with diagnostics on, its analytics going to the host given on the command
// line and its crash marker kept at the given path. Then, by the first argument:
//   crash <trap|bad-access>  builds the developer pane's crash-test buttons and clicks one;
//   start                    sends what the start queued (a crash report among it) and ends.
#include "logging/DiagnosticsService.h"
#include "logging/ProductAnalytics.h"
#include "platform/net/HttpAnalyticsClient.h"
#include "platform/net/HttpClient.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "support/ProductAnalyticsTesting.h"
#include "ui/devtools/CrashTestSection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>

using namespace tolvane;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fputs("usage: crashtest_probe <marker path> <analytics host> crash <trap|bad-access> | start\n",
                   stderr);
        return 2;
    }
    const QString markerPath = arguments[1];
    const QString host = arguments[2];
    const QString mode = arguments[3];

    HttpClient http;
    HttpAnalyticsClient client(http, Clock::system(), markerPath,
                               QStringLiteral("app.tolvane.Tolvane@1.0.0+7"));
    const BundleInfo bundle(
        QVariantMap{{BundleInfo::kAnalyticsAPIKeyKey, QStringLiteral("phc_local_project")},
                    {BundleInfo::kAnalyticsHostKey, host}});
    ProductAnalyticsTesting::setClient(&client);
    ProductAnalyticsTesting::setBundle(&bundle);
    DiagnosticsService::shared().configure(true);
    if (!ProductAnalytics::isSetUp())
        return 3;

    if (mode == QLatin1String("crash") && arguments.size() >= 5) {
        const CrashTestKind kind =
            arguments[4] == QLatin1String("trap") ? CrashTestKind::trap : CrashTestKind::badAccess;
        CrashTestSection section;
        section.button(kind)->click();
        return 4; // never reached
    }
    if (mode == QLatin1String("start")) {
        client.flush();
        QElapsedTimer waited;
        waited.start();
        while (client.queuedEventCount() > 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const int left = int(client.queuedEventCount());
        DiagnosticsService::shared().setEnabled(false);
        ProductAnalyticsTesting::setClient(nullptr);
        ProductAnalyticsTesting::setBundle(nullptr);
        return left == 0 ? 0 : 5;
    }
    return 2;
}
