#include "ui/kit/AccessibleRoles.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace tolvane::AccessibleRoles {

namespace {

const char *const kRoleProperty = "tolvaneAccessibleRole";

// Only widgets of our own classes are answered; Qt's own classes keep Qt's answers. A widget of ours
// half-way through its destruction is a plain QWidget again by then, and Qt refuses those itself
// (an interface made then would outlive the widget in Qt's cache).
bool isOwnClass(const char *className)
{
    return QByteArrayView(className).startsWith("tolvane::");
}

// A window of ours built straight on QWidget (not a dialog, a menu or a frame, which Qt names).
bool isPlainWindow(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const QMetaObject *meta = widget->metaObject();
    if (!isOwnClass(meta->className()))
        return false;
    while (meta && isOwnClass(meta->className()))
        meta = meta->superClass();
    return meta == &QWidget::staticMetaObject;
}

bool isDialog(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || widget->isModal();
}

class OwnWidgetAccessible : public QAccessibleWidget {
public:
    explicit OwnWidgetAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override
    {
        const QVariant given = widget()->property(kRoleProperty);
        if (given.isValid())
            return QAccessible::Role(given.toInt());
        if (widget()->isWindow())
            return isDialog(widget()) ? QAccessible::Dialog : QAccessible::Window;
        return QAccessible::Client;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // A widget that hands its focus to a control inside it is no stop of its own: the control is.
        QWidget *proxy = widget()->focusProxy();
        if (proxy && widget()->isAncestorOf(proxy)) {
            state.focusable = false;
            state.focused = false;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty() && role() == QAccessible::StaticText)
            text = widget()->property("text").toString();
        return text;
    }
};

// The application's windows as Qt lists them, and our popovers shown as popups besides.
QObjectList applicationWindows()
{
    QObjectList windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Desktop)
            continue;
        QAccessibleInterface *root = window->accessibleRoot();
        QObject *object = root ? root->object() : nullptr;
        if (!object)
            continue;
        if (window->type() == Qt::Popup) {
            auto *widget = qobject_cast<QWidget *>(object);
            if (!widget || !widget->isVisible() || !isPlainWindow(widget))
                continue;
        }
        windows.append(object);
    }
    return windows;
}

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(applicationWindows().size()); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(applicationWindows().indexOf(child->object())) : -1;
    }

    QAccessibleInterface *child(int index) const override
    {
        const QObjectList windows = applicationWindows();
        if (index < 0 || index >= windows.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(windows[index]);
    }
};

QAccessibleInterface *answer(const QString &className, QObject *object)
{
    if (!object)
        return nullptr;
    if (object == QCoreApplication::instance())
        return new ApplicationAccessible;
    // Asked once per class from the object's own up to QObject: only the first question, for one of
    // our classes, is ours to answer.
    if (!object->isWidgetType() || className != QLatin1String(object->metaObject()->className()) ||
        !isOwnClass(object->metaObject()->className()))
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (widget->property(kRoleProperty).isValid() || isPlainWindow(widget))
        return new OwnWidgetAccessible(widget);
    return nullptr;
}

bool installed = false;

// Our own class, so the role set on it is answered.
class Group : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace

void install()
{
    if (installed || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    installed = true;
    QAccessible::installFactory(answer);
    // An application interface Qt made before (a screen reader that asked early) gives way to ours;
    // the AT-SPI bridge looks the application up afresh on every question.
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (application && !dynamic_cast<ApplicationAccessible *>(application)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
        QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    widget->setProperty(kRoleProperty, int(role));
    // Qt may have made the widget's interface already (an accessibility event on the way, while the
    // widget was still a plain QWidget being built): that one gives way to ours.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<OwnWidgetAccessible *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(widget);
    }
}

QWidget *makeGroup(const QString &name, QWidget *parent)
{
    auto *group = new Group;
    setRole(group, QAccessible::Grouping);
    group->setAccessibleName(name);
    group->setParent(parent);
    return group;
}

} // namespace tolvane::AccessibleRoles

#include "AccessibleRoles.moc"
