/*
 * Checks how display settings reach widgets: a set of design overrides announces its writes, and a
 * tree of environments passes colour scheme, overrides, window actions and the offscreen flag from
 * parent to child. A value set on an environment wins for it and its descendants, while an unset
 * one is looked up through the parent, ending at shared defaults. Widgets take the environment
 * installed on themselves or on their nearest ancestor. The tests read values back and count
 * change signals, and each builds its own objects, so they can run in any order.
 */
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ViewEnvironment.h"

#include <QSignalSpy>
#include <QtTest>
#include <QWidget>

using namespace tolvane;

class KitEnvironmentTest : public QObject {
    Q_OBJECT
private slots:
    void overridesStartOff()
    {
        const DevDesignOverrides overrides;
        QCOMPARE(overrides.moodOverride(), std::nullopt);
        QCOMPARE(overrides.fontScale(), 1.0);
        QCOMPARE(overrides.collapseOverride(), CollapseOverride::auto_);
    }

    // Each setter emits its own signal and the general one, without comparing old and new values.
    // The five writes before the counts are two moods, one scale and two collapses, so the general
    // signal comes 2 + 1 + 2 = 5 times.
    void everyWriteNotifies()
    {
        DevDesignOverrides overrides;
        QSignalSpy changed(&overrides, &DevDesignOverrides::changed);
        QSignalSpy mood(&overrides, &DevDesignOverrides::moodOverrideChanged);
        QSignalSpy scale(&overrides, &DevDesignOverrides::fontScaleChanged);
        QSignalSpy collapse(&overrides, &DevDesignOverrides::collapseOverrideChanged);
        overrides.setMoodOverride(TrafficMood::heavy);
        overrides.setMoodOverride(TrafficMood::heavy); // an equal value notifies too
        overrides.setFontScale(1.5);
        overrides.setCollapseOverride(CollapseOverride::collapsed);
        overrides.setCollapseOverride(CollapseOverride::collapsed);
        QCOMPARE(mood.count(), 2);
        QCOMPARE(scale.count(), 1);
        QCOMPARE(collapse.count(), 2);
        QCOMPARE(changed.count(), 5);
        QCOMPARE(overrides.moodOverride(), TrafficMood::heavy);
        // Clearing is a write of nullopt. It comes after the counts are compared, so it doesn't
        // disturb them.
        overrides.setMoodOverride(std::nullopt);
        QCOMPARE(overrides.moodOverride(), std::nullopt);
    }

    void propertiesAreObservable()
    {
        DevDesignOverrides overrides;
        // setProperty returns true only for a property declared in the class. A misspelt or
        // undeclared name would become a dynamic property and return false, so this also proves
        // that the name is known to the meta-object.
        QVERIFY(overrides.setProperty("fontScale", 2.0));
        QCOMPARE(overrides.fontScale(), 2.0);
        QCOMPARE(overrides.property("collapseOverride").value<CollapseOverride>(), CollapseOverride::auto_);
        const QMetaObject *meta = overrides.metaObject();
        for (const char *name : {"moodOverride", "fontScale", "collapseOverride"}) {
            // An unknown name gives index -1 and with it an invalid property, so isValid() catches
            // a renamed property and the message names it.
            const QMetaProperty property = meta->property(meta->indexOfProperty(name));
            QVERIFY2(property.isValid() && property.hasNotifySignal(), name);
        }
    }

    // The text has to match a raw value exactly: other letter case, the enumerator's own name and
    // a leading space all give no value. The empty results are spelled out as typed optionals
    // because a row's data must have exactly the type its column was declared with.
    void collapseOverrideFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<CollapseOverride>>("value");
        QTest::newRow("Auto") << "Auto" << std::optional(CollapseOverride::auto_);
        QTest::newRow("Collapsed") << "Collapsed" << std::optional(CollapseOverride::collapsed);
        QTest::newRow("Expanded") << "Expanded" << std::optional(CollapseOverride::expanded);
        QTest::newRow("lower case") << "collapsed" << std::optional<CollapseOverride>();
        QTest::newRow("case name") << "auto" << std::optional<CollapseOverride>();
        QTest::newRow("upper case") << "EXPANDED" << std::optional<CollapseOverride>();
        QTest::newRow("padded") << " Collapsed" << std::optional<CollapseOverride>();
        QTest::newRow("empty") << "" << std::optional<CollapseOverride>();
    }
    void collapseOverrideFromText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<CollapseOverride>, value);
        QCOMPARE(fromRawValue<CollapseOverride>(text), value);
        // Accepted texts must also convert back to themselves. Rejected rows hold no value, so
        // dereferencing without this check would be undefined.
        if (value)
            QCOMPARE(rawValue(*value), text);
    }

    // Pins the order of the cases as well as their number. The hash of a case equals that of its
    // raw text under the same seed, so changing either the text or the way of hashing fails here.
    void collapseOverrideCasesAndHash()
    {
        const auto &cases = allCases<CollapseOverride>();
        QCOMPARE(cases.size(), size_t(3));
        QCOMPARE(cases[0], CollapseOverride::auto_);
        QCOMPARE(cases[1], CollapseOverride::collapsed);
        QCOMPARE(cases[2], CollapseOverride::expanded);
        QCOMPARE(qHash(CollapseOverride::expanded, 7), qHash(QStringLiteral("Expanded"), 7));
    }

    void fontScaleMultipliesNominalSizes()
    {
        DevDesignOverrides overrides;
        ViewEnvironment environment;
        QCOMPARE(environment.scaled(12), 12.0);
        // The overrides are declared before the environment that points to them, so they outlive
        // it. Once they are attached, a later write takes effect without setting them again: 12 ×
        // 1.5 = 18.
        environment.setDevDesignOverrides(&overrides);
        overrides.setFontScale(1.5);
        QCOMPARE(environment.fontScale(), 1.5);
        QCOMPARE(environment.scaled(12), 18.0);
    }

    // A widget with no environment on itself or above it, and a null widget, both get the one
    // shared defaults object, so callers need no null check on the result of of().
    void defaultsDoNothing()
    {
        QWidget loose;
        ViewEnvironment *environment = ViewEnvironment::of(&loose);
        QCOMPARE(environment, ViewEnvironment::defaults());
        QCOMPARE(ViewEnvironment::of(nullptr), ViewEnvironment::defaults());
        QCOMPARE(environment->devDesignOverrides(), nullptr);
        QCOMPARE(environment->fontScale(), 1.0);
        // The offscreen desktop's palette is light.
        QCOMPARE(environment->colorScheme(), ColorScheme::light);
        // Nothing is compared for these calls: the test passes if opening a window with no action
        // set simply returns.
        environment->openPreferencesWindow();
        environment->openMapWindow();
        environment->openFeedbackWindow();
        ViewEnvironment fresh;
        fresh.setOpenMapWindow(nullptr); // an empty action is still harmless
        fresh.openMapWindow();
    }

    void childOverridesDoNotLeakIntoTheParent()
    {
        DevDesignOverrides overrides;
        ViewEnvironment parent;
        parent.setColorScheme(ColorScheme::light);
        parent.setDevDesignOverrides(&overrides);
        overrides.setFontScale(2);
        ViewEnvironment child(&parent);
        child.setColorScheme(ColorScheme::dark);
        // Setting null is a setting of its own, not a return to inheriting. The child then has no
        // overrides and a scale of 1.0, although its parent's scale is 2.0.
        child.setDevDesignOverrides(nullptr);
        QCOMPARE(child.colorScheme(), ColorScheme::dark);
        QCOMPARE(child.devDesignOverrides(), nullptr);
        QCOMPARE(child.fontScale(), 1.0);
        QCOMPARE(parent.colorScheme(), ColorScheme::light);
        QCOMPARE(parent.devDesignOverrides(), &overrides);
        QCOMPARE(parent.fontScale(), 2.0);
        // A grandchild sees its nearest setting.
        ViewEnvironment grandchild(&child);
        QCOMPARE(grandchild.colorScheme(), ColorScheme::dark);
        QCOMPARE(grandchild.devDesignOverrides(), nullptr);
        // Dropping the child's own settings lets the parent's through again. The grandchild set
        // nothing itself, so it changes from dark without overrides to light with them, although
        // only the child was touched.
        child.inheritDevDesignOverrides();
        child.inheritColorScheme();
        QCOMPARE(grandchild.devDesignOverrides(), &overrides);
        QCOMPARE(grandchild.colorScheme(), ColorScheme::light);
    }

    // One change in the parent gives exactly one signal in the child, whether it is a new scheme,
    // newly attached overrides or a write inside those overrides. The scale is then read through
    // the parent: 10 × 1.2 = 12.
    void changesReachTheChildren()
    {
        DevDesignOverrides overrides;
        ViewEnvironment parent;
        ViewEnvironment child(&parent);
        QSignalSpy childChanged(&child, &ViewEnvironment::changed);
        parent.setColorScheme(ColorScheme::dark);
        QCOMPARE(child.colorScheme(), ColorScheme::dark);
        QCOMPARE(childChanged.count(), 1);
        parent.setDevDesignOverrides(&overrides);
        QCOMPARE(childChanged.count(), 2);
        overrides.setFontScale(1.2);
        QCOMPARE(childChanged.count(), 3);
        QCOMPARE(child.scaled(10), 12.0);
        // Overrides no longer in effect stop notifying.
        parent.setDevDesignOverrides(nullptr);
        // Counted after the overrides are detached, because detaching may itself notify. Only the
        // later write to the detached object must stay silent.
        const int before = childChanged.count();
        overrides.setFontScale(1.3);
        QCOMPARE(childChanged.count(), before);
    }

    void deletedOverridesCountAsNone()
    {
        ViewEnvironment environment;
        auto *overrides = new DevDesignOverrides;
        environment.setDevDesignOverrides(overrides);
        // The environment is left with no dangling pointer: once the overrides are destroyed it
        // reports null and falls back to a scale of 1.0.
        delete overrides;
        QCOMPARE(environment.devDesignOverrides(), nullptr);
        QCOMPARE(environment.fontScale(), 1.0);
    }

    void actionsAreInheritedAndReplaceable()
    {
        QStringList opened;
        ViewEnvironment root;
        root.setOpenPreferencesWindow([&] { opened << QStringLiteral("preferences"); });
        root.setOpenMapWindow([&] { opened << QStringLiteral("map"); });
        root.setOpenFeedbackWindow([&] { opened << QStringLiteral("feedback"); });
        ViewEnvironment child(&root);
        // Replaces one action for the child alone. Its other two calls still reach the root's
        // actions, and the root's own map action stays as it was, which the last entry of the list
        // shows.
        child.setOpenMapWindow([&] { opened << QStringLiteral("child map"); });
        child.openPreferencesWindow();
        child.openMapWindow();
        child.openFeedbackWindow();
        root.openMapWindow();
        QCOMPARE(opened, QStringList({"preferences", "child map", "feedback", "map"}));
    }

    // The offscreen flag is handed down like every value, and set on a child only there.
    void offscreenRenderingIsInherited()
    {
        ViewEnvironment root;
        ViewEnvironment child(&root);
        ViewEnvironment grandchild(&child);
        QVERIFY(!ViewEnvironment::defaults()->isRenderingOffscreen());
        QSignalSpy changes(&grandchild, &ViewEnvironment::changed);
        child.setRenderingOffscreen(true);
        // The change is made one level up, yet the grandchild signals once. Its own false later
        // wins over the inherited true without altering the child.
        QCOMPARE(changes.count(), 1);
        QVERIFY(child.isRenderingOffscreen());
        QVERIFY(grandchild.isRenderingOffscreen());
        QVERIFY(!root.isRenderingOffscreen());
        grandchild.setRenderingOffscreen(false);
        QVERIFY(!grandchild.isRenderingOffscreen());
        QVERIFY(child.isRenderingOffscreen());
    }

    void widgetsFindTheNearestEnvironment()
    {
        QWidget window;
        auto *panel = new QWidget(&window);
        auto *label = new QWidget(panel);
        auto *root = new ViewEnvironment;
        ViewEnvironment::install(&window, root);
        QCOMPARE(ViewEnvironment::of(label), root);
        // Two links are at work here: the environment's parent supplies the values it doesn't set,
        // while the widget tree decides which environment is found. The label lies inside the
        // panel, so it gets this one, and the window keeps the root.
        auto *forced = new ViewEnvironment(root);
        forced->setColorScheme(ColorScheme::dark);
        ViewEnvironment::install(panel, forced);
        QCOMPARE(ViewEnvironment::of(label), forced);
        QCOMPARE(ViewEnvironment::of(label)->colorScheme(), ColorScheme::dark);
        QCOMPARE(ViewEnvironment::of(&window), root);
        QCOMPARE(ViewEnvironment::of(&window)->colorScheme(), ColorScheme::light);
    }
};

QTEST_MAIN(KitEnvironmentTest)
#include "tst_kitenvironment.moc"
