// What a screen reader finds in the island: the pill's drive time and arrival, and the card's
// minutes, arrival and the notice of data no longer updating, each a label named by what it shows
// and placed where it is drawn; the card's mood badge stays the widget it is.

#include "IslandFixture.h"
#include "ui/island/NotchIslandView.h"
#include "ui/island/NotchPanel.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/popover/MoodBadge.h"

#include <QAccessible>
#include <QtTest>

using namespace tolvane;
namespace T = NotchIslandText;

Q_DECLARE_METATYPE(tolvane::NotchState)

class NotchIslandAccessibleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AccessibleRoles::install(); }

    void textsAreLabels_data()
    {
        QTest::addColumn<NotchState>("state");
        QTest::addColumn<int>("failures");
        QTest::newRow("pill") << NotchState::glance << 0;
        QTest::newRow("card") << NotchState::peek << 0;
        QTest::newRow("card, not updating") << NotchState::peek << 3;
    }

    void textsAreLabels()
    {
        QFETCH(NotchState, state);
        QFETCH(int, failures);
        test::IslandEngine engine;
        engine.showResult(38, 25, failures);
        NotchModel model{test::plainDisplay()};
        auto *view = new NotchIslandView(model, *engine.vm, makeIslandPopoverPlaceholder, engine.clock);
        CompositorWatch compositor;
        NotchPanel panel{model, view, compositor};
        model.setState(state);
        panel.place();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        view->flush();

        const NotchIslandLook &look = view->look();
        QStringList expected;
        if (state == NotchState::glance) {
            expected << look.glanceDriveTime << look.glanceArriveBy;
        } else {
            expected << look.peekMinutes + u' ' + T::kMinutesUnit;
            if (failures > 0)
                expected << T::kNotUpdating;
            expected << T::kArriveBy + u' ' + look.peekArriveBy;
        }
        QAccessibleInterface *island = QAccessible::queryAccessibleInterface(view);
        QVERIFY(island);
        QAccessibleInterface *badge = QAccessible::queryAccessibleInterface(view->moodBadge());
        QStringList labels;
        const QRect drawn =
            view->drawnIslandRect().translated(view->mapToGlobal(QPoint(0, 0))).toAlignedRect();
        for (int i = 0; i < island->childCount(); ++i) {
            QAccessibleInterface *child = island->child(i);
            QVERIFY(child);
            QCOMPARE(island->indexOfChild(child), i);
            if (child == badge || child->state().invisible)
                continue;
            QCOMPARE(child->role(), QAccessible::StaticText);
            labels << child->text(QAccessible::Name);
            QVERIFY2(!child->rect().isEmpty() && drawn.adjusted(-1, -1, 1, 1).contains(child->rect()),
                     qPrintable(child->text(QAccessible::Name)));
        }
        QCOMPARE(labels, expected);
        QVERIFY(look.glanceDriveTime != T::kNoValue);
        // The card's mood badge is still there, after the texts, while the data are fresh.
        QCOMPARE(!badge->state().invisible, state == NotchState::peek && failures == 0);
        QCOMPARE(island->indexOfChild(badge), int(expected.size()));
    }
};

QTEST_MAIN(NotchIslandAccessibleTest)
#include "tst_notchislandaccessible.moc"
