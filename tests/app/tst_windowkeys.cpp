// The program's windows close with Escape and with Ctrl+W from wherever the focus is inside them,
// unless a control there takes the key itself.

#include "app/SceneRegistry.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;

namespace {

// A window's content: a field and a combo box, like a form.
QWidget *formContent(ViewEnvironment *)
{
    // The content is returned without a parent; the layout makes the field and the combo box its
    // children, so they are deleted with it.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *field = new QLineEdit;
    // The tests find the field again by this name through findChild().
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    layout->addWidget(new QComboBox);
    return content;
}

} // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

private slots:
    void closeKeys_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Three identifiers with two key combinations each give six rows, so a failure names both
        // the window and the key.
        for (const char *identifier : {"preferences", "trafficMap", "feedback"}) {
            QTest::addRow("%s, Escape", identifier)
                << QString::fromLatin1(identifier) << int(Qt::Key_Escape) << int(Qt::NoModifier);
            QTest::addRow("%s, Ctrl+W", identifier)
                << QString::fromLatin1(identifier) << int(Qt::Key_W) << int(Qt::ControlModifier);
        }
    }

    void closeKeys()
    {
        QFETCH(QString, identifier);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The environment is declared before the registry that points to it, so it is destroyed
        // after it.
        ViewEnvironment root;
        SceneRegistry registry(&root);
        registry.add({identifier, QStringLiteral("Window"), QSize(300, 200), &formContent, {}});
        // Closing may delete the window as well as hide it, and QPointer turns null in the first
        // case instead of dangling.
        QPointer<QWidget> window = registry.open(identifier);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("field"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The macro keeps the event loop running until the condition holds or time runs out, so a
        // deferred close is seen too. The null check comes first because the window may be gone.
        QTRY_VERIFY(!window || !window->isVisible());
        QVERIFY(!registry.hasVisibleWindow());
    }

    // A key the content answers itself stays there: the window stays open.
    void contentKeepsItsOwnEscape()
    {
        ViewEnvironment root;
        SceneRegistry registry(&root);
        int ownEscapes = 0;
        registry.add({QStringLiteral("feedback"),
                      QStringLiteral("Send Feedback"),
                      std::nullopt,
                      [&ownEscapes](ViewEnvironment *environment) {
                          QWidget *content = formContent(environment);
                          // A QShortcut reacts within its whole window by default, so it fires
                          // although the focus is in the field, not on the content itself.
                          auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), content);
                          QObject::connect(escape, &QShortcut::activated, [&ownEscapes] { ++ownEscapes; });
                          return content;
                      },
                      {}});
        QPointer<QWidget> window = registry.open(QStringLiteral("feedback"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("field"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        // Exactly one activation is expected: zero would mean the window's own Escape handling
        // took the key or the two shortcuts blocked each other as ambiguous.
        QCOMPARE(ownEscapes, 1);
        QVERIFY(window && window->isVisible());
        // Other keys pass as before.
        QTest::keyClicks(field, QStringLiteral("w"));
        QCOMPARE(field->text(), QStringLiteral("w"));
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(WindowKeysTest)
#include "tst_windowkeys.moc"
