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

// Up or down only, as little as brings the whole control (and room for its ring) into view; the
// form never scrolls sideways.
void scrollIntoView(QScrollArea *form, QWidget *content, QWidget *control)
{
    const int top = control->mapTo(content, QPoint(0, 0)).y() - look::focusMargin;
    const int bottom = top + control->height() + 2 * look::focusMargin;
    QScrollBar *bar = form->verticalScrollBar();
    const int shownTop = bar->value();
    const int shownBottom = shownTop + form->viewport()->height();
    if (top < shownTop)
        bar->setValue(top);
    else if (bottom > shownBottom)
        bar->setValue(std::min(top, bottom - form->viewport()->height()));
}

} // namespace

SettingsPaneForm::SettingsPaneForm(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    connect(m_tabOrder, &QTimer::timeout, this, [this] { ReadingOrder::apply(m_content); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_content->isAncestorOf(now))
            scrollIntoView(this, m_content, now);
    });
    viewport()->setAutoFillBackground(true);
    m_content->setAutoFillBackground(true);
    setAutoFillBackground(true);
    followEnvironment();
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
    return QScrollArea::eventFilter(watched, event);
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
    colorSchemeChanged();
}

} // namespace tolvane
