#include "ui/kit/AccessibleRoles.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <utility>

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

// What `widget` paints, when it is a source of parts; asked afresh each time, since a widget half-way
// through its destruction is no source any more.
const AccessiblePartsSource *partsSource(const QWidget *widget)
{
    return dynamic_cast<const AccessiblePartsSource *>(widget);
}

QList<AccessiblePart> partsOf(const QWidget *widget)
{
    const AccessiblePartsSource *source = widget ? partsSource(widget) : nullptr;
    return source ? source->accessibleParts() : QList<AccessiblePart>();
}

// One painted part: a child without an object of its own, read from its widget when asked.
class PartAccessible : public QAccessibleInterface {
public:
    PartAccessible(QWidget *widget, int index) : m_widget(widget), m_index(index) {}

    int index() const { return m_index; }
    const QWidget *owner() const { return m_widget; }

    bool isValid() const override { return m_widget && partsSource(m_widget); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_widget ? QAccessible::queryAccessibleInterface(m_widget) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? part().name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_widget)
            return {};
        return part().rect.translated(QPointF(m_widget->mapToGlobal(QPoint(0, 0)))).toAlignedRect();
    }
    QAccessible::Role role() const override { return part().role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_widget || !m_widget->isVisible();
        if (QAccessibleInterface *owner = parent())
            state.offscreen = owner->state().offscreen;
        return state;
    }

private:
    AccessiblePart part() const { return partsOf(m_widget).value(m_index); }

    QPointer<QWidget> m_widget;
    int m_index;
};

class OwnWidgetAccessible : public QAccessibleWidget {
public:
    // Made as soon as anything about the widget is announced, also while it is being built: the
    // parts are only asked for once a reader reads them.
    explicit OwnWidgetAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    ~OwnWidgetAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_partIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return int(readParts().size()) + (listsChildWidgets() ? QAccessibleWidget::childCount() : 0);
    }

    QAccessibleInterface *child(int index) const override
    {
        const int parts = int(readParts().size());
        if (index >= 0 && index < parts)
            return part(index);
        return listsChildWidgets() ? QAccessibleWidget::child(index - parts) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (const auto *painted = dynamic_cast<const PartAccessible *>(child))
            return painted->owner() == widget() ? painted->index() : -1;
        if (!listsChildWidgets())
            return -1;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + int(partsOf(widget()).size());
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QList<AccessiblePart> parts = readParts();
        const QPointF local = QPointF(widget()->mapFromGlobal(QPoint(x, y)));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (parts[i].rect.contains(local))
                return part(int(i));
        }
        return listsChildWidgets() ? QAccessibleWidget::childAt(x, y) : nullptr;
    }

    // Tells screen readers what changed among the parts since they last read them.
    void announceParts()
    {
        if (!m_known)
            return; // nobody has read them: there is nothing to correct
        const QList<AccessiblePart> now = partsOf(widget());
        for (qsizetype i = now.size(); i < m_known->size(); ++i) {
            const QAccessible::Id id = m_partIds.take(int(i));
            if (!id)
                continue;
            QAccessibleEvent gone(QAccessible::accessibleInterface(id), QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
            QAccessible::deleteAccessibleInterface(id);
        }
        const QList<AccessiblePart> before = *std::exchange(m_known, now);
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (i >= before.size()) {
                QAccessibleEvent came(part(int(i)), QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&came);
            } else if (m_partIds.contains(int(i)) &&
                       (now[i].name != before[i].name || now[i].role != before[i].role)) {
                QAccessibleEvent renamed(part(int(i)), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
            }
        }
    }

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

private:
    // The parts as a reader finds them now, noted as what readers know.
    QList<AccessiblePart> readParts() const
    {
        const QList<AccessiblePart> parts = partsOf(widget());
        if (!m_known)
            m_known = parts;
        return parts;
    }

    bool listsChildWidgets() const
    {
        const AccessiblePartsSource *source = partsSource(widget());
        return !source || source->listsChildWidgets();
    }

    // The part's interface, made once and kept (screen readers know it by its id) until the part
    // goes or the widget does.
    QAccessibleInterface *part(int index) const
    {
        if (const QAccessible::Id id = m_partIds.value(index))
            return QAccessible::accessibleInterface(id);
        auto *made = new PartAccessible(widget(), index);
        m_partIds.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // What readers were last told of, from the first time they read the parts on.
    mutable std::optional<QList<AccessiblePart>> m_known;
    mutable QHash<int, QAccessible::Id> m_partIds;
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
    if (widget->property(kRoleProperty).isValid() || isPlainWindow(widget) || partsSource(widget))
        return new OwnWidgetAccessible(widget);
    return nullptr;
}

// The widget's interface, ours: one Qt made before (an accessibility event on the way while the
// widget was still being built) gives way to ours.
OwnWidgetAccessible *ownInterface(QWidget *widget)
{
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<OwnWidgetAccessible *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        made = QAccessible::queryAccessibleInterface(widget);
    }
    return dynamic_cast<OwnWidgetAccessible *>(made);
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
    ownInterface(widget);
}

void partsChanged(QWidget *widget)
{
    install();
    if (!partsSource(widget))
        return;
    if (OwnWidgetAccessible *accessible = ownInterface(widget))
        accessible->announceParts();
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

tolvane::AccessiblePartsSource::~AccessiblePartsSource() = default;

#include "AccessibleRoles.moc"
