// The desktop portal's settings as a program of its own, for a test's private bus to start on
// demand as a desktop's bus starts the real portal: "tolvane-test-portal <color-scheme>" states that
// colour scheme (0 no preference, 1 dark, 2 light). A test changes it, or ends the program, through
// the service "app.tolvane.TestPortal" at "/".
#include "support/FakeSettingsPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

using namespace tolvane;

namespace {

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvane.TestPortal")
public:
    explicit Control(test::FakeSettingsPortal &portal) : m_portal(portal) {}

public slots:
    void ChangeColorScheme(uint value) { m_portal.changeColorScheme(value); }
    Q_NOREPLY void Quit() { QCoreApplication::quit(); }

private:
    test::FakeSettingsPortal &m_portal;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    test::FakeSettingsPortal portal;
    portal.setColorScheme(application.arguments().value(1).toUInt());
    Control control(portal);
    // The control first: once the portal's name is taken, a test may change it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/"), &control, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("app.tolvane.TestPortal")) || !portal.start())
        return 1;
    return application.exec();
}

#include "settings_portal_service.moc"
