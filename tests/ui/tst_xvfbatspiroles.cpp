// What a screen reader reads of the windows over AT-SPI itself, on a real X display: the program's
// accessibility bridge on the accessibility bus, read back through that bus as Orca reads it. Each
// window is one of the application's children, a frame named by its title (the popover too, though
// it is a popup); no focusable filler anywhere; segmented pickers are radio buttons in a named
// panel; the popover's texts are labels, and so are the Traffic Map summary card's, painted though
// they are; spin boxes report a real range. The widget program, started as a desktop starts it,
// shows its drive time, arrival and update time as labels and its chart as a named picture.
// Label "xvfb" in CTest.

#include "PopoverPopupFixture.h"
#include "PreferencesFixture.h"
#include "SettingsWindowFixture.h"
#include "TrafficMapFixture.h"

#include "model/CommuteHistoryCodec.h"
#include "providers/MockTrafficProvider.h"
#include "support/LiveCommuteRecord.h"
#include "support/XvfbTestMain.h"
#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ProgramWindow.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/MapSummaryCard.h"
#include "ui/popover/PopoverView.h"
#include "ui/preferences/PreferencesView.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <array>
#include <optional>

using namespace tolvane;
using namespace tolvane::test;

namespace {

// AT-SPI's state numbers (AtspiStateType).
constexpr int kFocusable = 11;
constexpr int kShowing = 24;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

struct Ref {
    QString service;
    QString path;
    friend bool operator==(const Ref &, const Ref &) = default;
};

// One object as the reader met it, with its parent's role and name.
struct Seen {
    Ref ref;
    QString role;
    QString name;
    bool focusable = false;
    QString parentRole;
    QString parentName;
};

QString describe(const Seen &seen)
{
    return QStringLiteral("%1 \"%2\" in %3 \"%4\"")
        .arg(seen.role, seen.name, seen.parentRole, seen.parentName);
}

// A client of the accessibility bus. The bridge answers from this same thread, so every call waits
// with the event loop running.
class AtSpiReader {
public:
    bool open(QString *error)
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            *error = QStringLiteral("no accessibility bus: ") + reply.errorMessage();
            return false;
        }
        m_bus = QDBusConnection::connectToBus(reply.arguments().first().toString(),
                                              QStringLiteral("atspi-reader"));
        if (!m_bus.isConnected()) {
            *error = QStringLiteral("cannot connect to the accessibility bus");
            return false;
        }
        return true;
    }

    // The root of the program running as `pid` (this one by default), once its bridge has
    // registered it.
    std::optional<Ref> application(qint64 pid = QCoreApplication::applicationPid())
    {
        for (const Ref &candidate : children({QStringLiteral("org.a11y.atspi.Registry"), kRootPath})) {
            const QDBusReply<uint> owner = m_bus.interface()->servicePid(candidate.service);
            if (owner.isValid() && qint64(owner.value()) == pid)
                return Ref{candidate.service, kRootPath};
        }
        return std::nullopt;
    }

    QList<Ref> children(const Ref &of)
    {
        QList<Ref> found;
        const QDBusMessage reply = call(of, kAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found.append({service, path.path()});
        }
        list.endArray();
        return found;
    }

    QString role(const Ref &of)
    {
        const QDBusMessage reply = call(of, kAccessible, QStringLiteral("GetRoleName"));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    }

    QString name(const Ref &of) { return property(of, kAccessible, QStringLiteral("Name")).toString(); }

    bool has(const Ref &of, int state)
    {
        const QDBusMessage reply = call(of, kAccessible, QStringLiteral("GetState"));
        if (reply.arguments().isEmpty())
            return false;
        QList<uint> words;
        reply.arguments().first().value<QDBusArgument>() >> words;
        return state / 32 < words.size() && (words[state / 32] & (1u << (state % 32)));
    }

    // Minimum, current and maximum of a value.
    std::optional<std::array<double, 3>> value(const Ref &of)
    {
        const QString valueInterface = QStringLiteral("org.a11y.atspi.Value");
        bool ok[3] = {false, false, false};
        std::array<double, 3> read{};
        const QStringList names{QStringLiteral("MinimumValue"), QStringLiteral("CurrentValue"),
                                QStringLiteral("MaximumValue")};
        for (int i = 0; i < 3; ++i)
            read[size_t(i)] = property(of, valueInterface, names[i]).toDouble(&ok[i]);
        if (!ok[0] || !ok[1] || !ok[2])
            return std::nullopt;
        return read;
    }

    // Every showing object under `root` (itself included).
    QList<Seen> walk(const Ref &root)
    {
        QList<Seen> seen;
        walk(root, {}, {}, 0, seen);
        return seen;
    }

private:
    void walk(const Ref &node, const QString &parentRole, const QString &parentName, int depth,
              QList<Seen> &seen)
    {
        if (depth > 40 || seen.size() > 4000 || !has(node, kShowing))
            return;
        const Seen here{node, role(node), name(node), has(node, kFocusable), parentRole, parentName};
        seen.append(here);
        for (const Ref &child : children(node))
            walk(child, here.role, here.name, depth + 1, seen);
    }

    QDBusMessage call(const Ref &of, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(of.service, of.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::BlockWithGui, 20000);
    }

    QVariant property(const Ref &of, const QString &interface, const QString &name)
    {
        const QDBusMessage reply = call(of, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QDBusConnection m_bus{QStringLiteral("atspi-reader-unconnected")};
};

// The settings window as the program shows it, on the developer pane with its every section.
struct DeveloperSettingsWindow : test::SettingsWindow {
    DeveloperSettingsWindow() : test::SettingsWindow({760, 600})
    {
        view->select(SettingsPane::developer);
        frame.show();
        if (auto *developer = view->findChild<DeveloperSettingsView *>())
            developer->simulateSwitch()->click();
    }
};

QStringList namesOf(const QList<Seen> &seen, const QString &role)
{
    QStringList names;
    for (const Seen &object : seen) {
        if (object.role == role)
            names << object.name;
    }
    return names;
}

} // namespace

class XvfbAtSpiRolesTest : public QObject {
    Q_OBJECT

    AtSpiReader m_reader;
    Ref m_application;

    // The application's window named `title`, once the bridge lists it, walked.
    QList<Seen> windowNamed(const QString &title, QString *role)
    {
        std::optional<Ref> window;
        QTest::qWaitFor(
            [&] {
                for (const Ref &child : m_reader.children(m_application)) {
                    if (m_reader.name(child) == title) {
                        window = child;
                        return true;
                    }
                }
                return false;
            },
            30000);
        if (!window)
            return {};
        *role = m_reader.role(*window);
        return m_reader.walk(*window);
    }

    static QStringList focusableFillers(const QList<Seen> &seen)
    {
        QStringList found;
        for (const Seen &object : seen) {
            if (object.focusable && object.role == QLatin1String("filler"))
                found << describe(object);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        AccessibleRoles::install();
        // The first question about accessibility makes the platform's bridge, as the program's
        // first window does.
        QAccessible::isActive();
        QString error;
        QVERIFY2(m_reader.open(&error), qPrintable(error));
        std::optional<Ref> application;
        QVERIFY2(QTest::qWaitFor([&] { return (application = m_reader.application()).has_value(); }, 30000),
                 "the program's bridge never registered with the accessibility registry");
        m_application = *application;
    }

    // Settings on its developer pane: pickers, a time field and steppers.
    void settings()
    {
        DeveloperSettingsWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
        QString role;
        const QList<Seen> seen = windowNamed(QStringLiteral("Settings"), &role);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(role, QStringLiteral("frame"));
        QStringList problems = focusableFillers(seen);
        int radios = 0, spins = 0;
        bool simulatedTime = false;
        for (const Seen &object : seen) {
            if (object.role == QLatin1String("radio button")) {
                ++radios;
                if (object.parentRole != QLatin1String("panel") || object.parentName.isEmpty())
                    problems << QStringLiteral("radio button outside a named panel: ") + describe(object);
            }
            if (object.role == QLatin1String("check box") && object.parentRole == QLatin1String("panel") &&
                object.parentName == QLatin1String("Force mood"))
                problems << QStringLiteral("segment as a check box: ") + describe(object);
            if (object.role == QLatin1String("spin box")) {
                ++spins;
                const auto value = m_reader.value(object.ref);
                if (!value || !((*value)[0] < (*value)[2]) || (*value)[1] < (*value)[0] ||
                    (*value)[1] > (*value)[2])
                    problems << QStringLiteral("spin box without a range: ") + describe(object);
                if (object.name == QLatin1String("Simulated time")) {
                    simulatedTime = true;
                    if (value && ((*value)[0] != 0 || (*value)[2] != 1439))
                        problems
                            << QStringLiteral("simulated time in %1..%2").arg((*value)[0]).arg((*value)[2]);
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
        // The developer pane's five pickers (app state, direction, layout, severity, forced mood).
        QVERIFY2(radios >= 10, qPrintable(QString::number(radios)));
        QVERIFY(spins >= 3);
        QVERIFY(simulatedTime);
    }

    // The popover is a popup window, listed with the application's windows all the same; what it
    // says is read as labels.
    void popover()
    {
        PopoverPopup shown;
        shown.popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.popup));
        QString role;
        const QList<Seen> seen = windowNamed(QStringLiteral("Tolvane"), &role);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(role, QStringLiteral("frame"));
        const QStringList problems = focusableFillers(seen);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
        QStringList labels;
        for (const Seen &object : seen) {
            if (object.role == QLatin1String("label"))
                labels << object.name;
        }
        QVERIFY2(labels.contains(QStringLiteral("38 min")), qPrintable(labels.join(QStringLiteral(" | "))));
    }

    void trafficMap()
    {
        TrafficMapFixture engine;
        engine.showSampleCommute();
        ProgramWindow window;
        window.setWindowTitle(QStringLiteral("Traffic Map"));
        (new QVBoxLayout(&window))->addWidget(new DetachedMapView(*engine.vm, engine.clock, nullptr));
        window.resize(600, 450);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString role;
        const QList<Seen> seen = windowNamed(QStringLiteral("Traffic Map"), &role);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(role, QStringLiteral("frame"));
        const QStringList problems = focusableFillers(seen);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));

        // The summary card: a panel whose texts are labels, each named by what it shows.
        const MapSummaryCardModel card = window.findChild<MapSummaryCard *>()->model();
        QVERIFY(card.body);
        const QStringList labels = namesOf(seen, QStringLiteral("label"));
        const QString said = labels.join(QStringLiteral(" | "));
        QVERIFY2(namesOf(seen, QStringLiteral("panel")).contains(QStringLiteral("Route summary")),
                 qPrintable(said));
        for (const QString &text : {card.body->directionText, card.body->routeName,
                                    card.body->hero.text.value + u' ' + card.body->hero.text.unit,
                                    card.body->hero.delay, card.body->hero.eta})
            QVERIFY2(labels.contains(text), qPrintable(text + QStringLiteral(" not in: ") + said));
        QVERIFY2(card.body->moodPhrase && labels.contains(*card.body->moodPhrase), qPrintable(said));
    }

    // The desktop widget as the widget program shows it, in a commute window: its texts are labels
    // right inside its window, its chart a named picture.
    void widget()
    {
        QTemporaryDir container;
        QVERIFY(container.isValid());
        {
            QSaveFile file(container.filePath(QStringLiteral("current.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(CommuteHistoryCodec::encode(test::liveCommuteSnapshot(QDateTime::currentDateTimeUtc()))
                           .value_or(QByteArray()));
            QVERIFY(file.commit());
        }
        // The widget reads its container as outside a test run: the one given here.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TOLVANE_TEST_RUN"));
        environment.insert(QStringLiteral("TOLVANE_CONTAINER_DIR"), container.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TOLVANE_WIDGET_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&program] {
            program.terminate();
            if (!program.waitForFinished(30000))
                program.kill();
        });

        std::optional<Ref> application;
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return (application = m_reader.application(program.processId())).has_value(); }, 30000),
            "the widget program's bridge never registered with the accessibility registry");
        QList<Seen> seen;
        QStringList labels;
        const QString drive = QStringLiteral("34 min");
        // The window shows once placed, with the snapshot's entry.
        QTest::qWaitFor(
            [&] {
                for (const Ref &window : m_reader.children(*application)) {
                    if (m_reader.name(window) == QLatin1String("Commute")) {
                        seen = m_reader.walk(window);
                        labels = namesOf(seen, QStringLiteral("label"));
                    }
                }
                return labels.contains(drive);
            },
            30000);
        const QString said = labels.join(QStringLiteral(" | "));
        QVERIFY2(!seen.isEmpty(), "no window named Commute");
        QCOMPARE(seen.first().role, QStringLiteral("frame"));
        QVERIFY2(labels.contains(drive), qPrintable(said));
        QVERIFY2(labels.contains(QStringLiteral("+6 min vs usual")), qPrintable(said));
        const QStringList arrival = labels.filter(QStringLiteral("ARRIVE BY "));
        QVERIFY2(arrival.size() == 1, qPrintable(said));
        QVERIFY2(labels.filter(QStringLiteral("Updated ")).size() == 1, qPrintable(said));
        const QStringList pictures = namesOf(seen, QStringLiteral("graphic"));
        QVERIFY2(pictures.size() == 1 &&
                     pictures.first().startsWith(QStringLiteral("Drive time chart: 29 min to 36 min")),
                 qPrintable(pictures.join(QStringLiteral(" | "))));
        // The labels are what the window holds: nothing unnamed between.
        for (const Seen &object : seen.mid(1))
            QVERIFY2(object.parentRole == QLatin1String("frame") && !object.name.isEmpty(),
                     qPrintable(describe(object)));
    }
};

int main(int argc, char **argv)
{
    // The bridge speaks whether or not a screen reader has asked for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return tolvane::test::runOnXvfb<XvfbAtSpiRolesTest>(argc, argv);
}

#include "tst_xvfbatspiroles.moc"
