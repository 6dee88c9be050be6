#include "ui/forms/SettingsPaneForm.h"

#include "ui/kit/Design.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ReadingOrder.h"
#include "ui/kit/ScrollBarLook.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {
namespace look {
constexpr int margin = 20;
constexpr int sectionSpacing = 22;
// Room kept above and below a control scrolled into view for its focus ring.
constexpr int focusMargin = 8;
} // namespace look

// The scrolled content. Wrapped footers report their minimum height at their narrowest width, far
// taller than at the width they have, and the scroll area never lets the content be shorter than
// its minimum: the form then scrolls into blank space. At a known width the content's minimum is
// the height its layout needs at that width.
class FormContent : public QWidget {
public:
    QSize minimumSizeHint() const override
    {
        QSize hint = QWidget::minimumSizeHint();
        if (layout() && layout()->hasHeightForWidth() && width() > 0)
            hint.setHeight(layout()->heightForWidth(width()));
        return hint;
    }
};

bool shownWhole(const QScrollArea *form, const QWidget *control)
{
    const QRect at(control->mapTo(form->viewport(), QPoint(0, 0)), control->size());
    const QRect shown = at & form->viewport()->rect();
    return shown.width() >= std::min(at.width(), form->viewport()->width()) &&
           shown.height() >= std::min(at.height(), form->viewport()->height());
}

// As little as brings the whole control (and room for its ring) into view: up or down, and sideways
// only when the form is narrower than its content (large text on a small screen).
void scrollIntoView(QScrollArea *form, QWidget *content, QWidget *control)
{
    const QPoint at = control->mapTo(content, QPoint(0, 0));
    const auto bringIn = [](QScrollBar *bar, int start, int length, int shown) {
        start -= look::focusMargin;
        const int end = start + length + 2 * look::focusMargin;
        if (start < bar->value())
            bar->setValue(start);
        else if (end > bar->value() + shown)
            bar->setValue(std::min(start, end - shown));
    };
    bringIn(form->verticalScrollBar(), at.y(), control->height(), form->viewport()->height());
    bringIn(form->horizontalScrollBar(), at.x(), control->width(), form->viewport()->width());
}

} // namespace

SettingsPaneForm::SettingsPaneForm(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The window is as wide as the content needs; only a screen too small for it (large text)
    // leaves the content wider than the form, and then it scrolls sideways too.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new FormContent;
    m_content->setObjectName(QStringLiteral("paneContent"));
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(look::margin, look::margin, look::margin, look::margin);
    m_sections->setSpacing(look::sectionSpacing);
    m_sections->addStretch(1);
    setWidget(m_content);
    // The form scrolls, but it is no Tab stop of its own: Tab goes from control to control, in
    // reading order, and the control that takes the focus is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
    m_content->installEventFilter(this);
    m_tabOrder = new QTimer(this);
    m_tabOrder->setSingleShot(true);
    m_tabOrder->setInterval(0);
    connect(m_tabOrder, &QTimer::timeout, this, [this] {
        ReadingOrder::apply(m_content);
        keepFocusInView();
    });
    // The control that takes the focus is shown, and kept in view as the rows around it change,
    // until the user scrolls elsewhere.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        m_keepFocusInView = now && m_content->isAncestorOf(now);
        if (m_keepFocusInView)
            scrollIntoView(this, m_content, now);
    });
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { m_keepFocusInView = false; });
    viewport()->setAutoFillBackground(true);
    m_content->setAutoFillBackground(true);
    setAutoFillBackground(true);
    followEnvironment();
}

// The focus moves out of the form's controls as they go; by then the form is only a widget.
SettingsPaneForm::~SettingsPaneForm()
{
    disconnect(m_focusConnection);
}

void SettingsPaneForm::addSection(QWidget *section)
{
    m_sections->insertWidget(m_sections->count() - 1, section);
}

QSize SettingsPaneForm::minimumSizeHint() const
{
    QSize hint = QScrollArea::minimumSizeHint();
    const int content = m_content->minimumSizeHint().width() + 2 * frameWidth() +
                        verticalScrollBar()->sizeHint().width();
    hint.setWidth(std::max(hint.width(), content));
    return hint;
}

QColor SettingsPaneForm::backgroundColor(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? Design::darkBgTop() : Design::lightBgTop();
}

bool SettingsPaneForm::eventFilter(QObject *watched, QEvent *event)
{
    // Rows shown, hidden or rearranged: the reading order may have changed, and the width the
    // content needs with it.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        m_tabOrder->start();
        updateGeometry();
    }
    // A row above the focused control grew or shrank (a message came, a row was shown): once the
    // scroll bars know the content's new size, the control the user is on is brought back.
    if (watched == m_content && event->type() == QEvent::Resize && m_keepFocusInView)
        QMetaObject::invokeMethod(this, &SettingsPaneForm::keepFocusInView, Qt::QueuedConnection);
    return QScrollArea::eventFilter(watched, event);
}

void SettingsPaneForm::keepFocusInView()
{
    QWidget *focused = QApplication::focusWidget();
    if (m_keepFocusInView && focused && m_content->isAncestorOf(focused) && !shownWhole(this, focused))
        scrollIntoView(this, m_content, focused);
}

void SettingsPaneForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QScrollArea::changeEvent(event);
}

// The environment may have been installed above the form after it was made.
void SettingsPaneForm::showEvent(QShowEvent *event)
{
    followEnvironment();
    QScrollArea::showEvent(event);
    m_tabOrder->start();
}

void SettingsPaneForm::followEnvironment()
{
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &SettingsPaneForm::applyScheme);
    applyScheme();
}

// Chosen again on every change of the environment, so a switch of appearance repaints at once.
void SettingsPaneForm::applyScheme()
{
    m_scheme = ViewEnvironment::of(this)->colorScheme();
    QPalette palette = settingsPalette(m_scheme);
    palette.setColor(QPalette::Window, backgroundColor(m_scheme));
    setPalette(palette);
    ScrollBarLook::apply(verticalScrollBar(), m_scheme);
    ScrollBarLook::apply(horizontalScrollBar(), m_scheme);
    colorSchemeChanged();
}

} // namespace tolvane
