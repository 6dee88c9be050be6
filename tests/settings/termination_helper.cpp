// Started by tst_settingstermination: "write" assigns two settings and waits to be killed; "quit"
// assigns them and quits 0.1 s later; "read" loads the settings again and prints them.
#include "model/DecimalText.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    tolvane::SettingsStore &store = tolvane::SettingsStore::shared();
    if (mode == "write" || mode == "quit") {
        store.setHomeAddress(QStringLiteral("221 Quiet Lane"));
        store.setMoodYellowRatio(1.3);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        if (mode == "quit")
            QTimer::singleShot(100, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == "read") {
        // The program's own store reads its secrets later, in one batch.
        if (!store.secretsRead()) {
            QEventLoop loop;
            QObject::connect(&store, &tolvane::SettingsStore::secretsReadFinished, &loop, &QEventLoop::quit);
            store.readSecretsInBackground();
            loop.exec();
        }
        std::printf("homeAddress=%s\nmoodYellowRatio=%s\n", qPrintable(store.homeAddress()),
                    qPrintable(tolvane::shortestDecimalText(store.moodYellowRatio())));
        return 0;
    }
    return 2;
}
