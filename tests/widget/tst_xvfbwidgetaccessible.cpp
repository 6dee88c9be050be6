// A placed widget tells a screen reader when what it shows changes: with the platform's
// accessibility bridge running on a real X display, a new entry renames the labels that now read
// differently (the drive time, the chart) and leaves the others alone. Label "xvfb" in CTest.

#include "support/XvfbTestMain.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/views/CommuteChartView.h"
#include "widget/WidgetWindow.h"

#include "ui/kit/AccessibleRoles.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>

using namespace tolvane;
using State = CommuteWidgetState;

namespace {

// The names announced as changed while `recordRenames` is installed.
QStringList *renamed = nullptr;

void recordRenames(QAccessibleEvent *event)
{
    if (renamed && event->type() == QAccessible::NameChanged && event->accessibleInterface())
        renamed->append(event->accessibleInterface()->text(QAccessible::Name));
}

} // namespace

class XvfbWidgetAccessibleTest : public QObject {
    Q_OBJECT
private slots:
    void changesAreAnnounced()
    {
        AccessibleRoles::install();
        // The accessibility bus, started as a screen reader starts it: the bridge joins it once it
        // is there.
        const QDBusMessage bus = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, test::kWindowWaitMs);
        QVERIFY2(bus.type() == QDBusMessage::ReplyMessage,
                 qPrintable(QStringLiteral("no accessibility bus: ") + bus.errorMessage()));
        const QDateTime now = CommuteWidgetPreviewData::windowStart().addSecs(1850);
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        WidgetWindow window(WidgetFamily::systemMedium, {now, State::live(record, false)}, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test::kWindowWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), test::kWindowWaitMs);
        // A screen reader meets the labels.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QStringList before;
        for (int i = 0; i < accessible->childCount(); ++i)
            before << accessible->child(i)->text(QAccessible::Name);
        QVERIFY2(before.contains(QStringLiteral("37 min")), qPrintable(before.join(QStringLiteral(" | "))));

        QStringList names;
        renamed = &names;
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordRenames);
        CommuteWindowRecord later = record;
        later.samples.last().travelTime = 45 * 60;
        window.setEntry({now, State::live(later, false)});
        QAccessible::installUpdateHandler(previous);
        renamed = nullptr;

        const QString said = names.join(QStringLiteral(" | "));
        QVERIFY2(names.contains(QStringLiteral("45 min")), qPrintable(said));
        QVERIFY2(names.contains(CommuteChartView::accessibleName(later, systemTimeZone())), qPrintable(said));
        QVERIFY2(!names.contains(QStringLiteral("TO HOME")), qPrintable(said));
    }
};

int main(int argc, char **argv)
{
    // The bridge speaks whether or not a screen reader has asked for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return tolvane::test::runOnXvfb<XvfbWidgetAccessibleTest>(argc, argv);
}

#include "tst_xvfbwidgetaccessible.moc"
