#include "ui/forms/SegmentedPicker.h"

#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/FormPalette.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace tolvane {

SegmentedPicker::SegmentedPicker(const QStringList &titles, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // A push button: the style rings its focus on its face, in the ink made for the face (the
        // chosen segment's tint too).
        auto *button = new QPushButton(titles[i], this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setAccessibleName(titles[i]);
        // Exclusive by the picker's own rule (the group below is not): the flag only makes the
        // segment a radio button for screen readers.
        button->setAutoExclusive(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(this);
        m_group->addButton(button, int(i));
        row->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        // The click toggled the button by itself; the owner decides what is selected.
        showCurrent();
        keepTabStop();
        emit activated(index);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AccessibleRoles::setRole(this, QAccessible::Grouping);
    keepTabStop();
}

int SegmentedPicker::count() const
{
    return int(m_group->buttons().size());
}

QAbstractButton *SegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    m_current = index;
    showCurrent();
    keepTabStop();
}

void SegmentedPicker::keepTabStop()
{
    // Tab stops at the selected segment only. Qt's button groups hand the Tab stop to whichever
    // segment last took the focus (a click, an arrow) and leave every segment a stop until then;
    // this puts it back on the selected one. The new stop takes the old one's place in the window's
    // Tab order, and the other segments follow it there, so whichever becomes the stop next is in
    // the right place too.
    if (count() == 0)
        return;
    const int stop = m_current >= 0 && m_current < count() ? m_current : 0;
    QAbstractButton *current = segment(stop);
    for (QAbstractButton *button : m_group->buttons())
        button->setFocusPolicy(button == current ? Qt::StrongFocus : Qt::ClickFocus);
    if (stop == m_tabStop)
        return;
    if (m_tabStop >= 0 && m_tabStop < count())
        QWidget::setTabOrder(segment(m_tabStop), current);
    QWidget *after = current;
    for (QAbstractButton *button : m_group->buttons()) {
        if (button != current) {
            QWidget::setTabOrder(after, button);
            after = button;
        }
    }
    m_tabStop = stop;
}

void SegmentedPicker::showCurrent()
{
    // A checked push button alone differs from its neighbours by a faint inset, which the dark scheme
    // all but hides: the selected segment also takes a tint of the accent colour, from whatever
    // palette the picker has now (so a change of scheme re-tints it).
    const QColor face = palette().color(QPalette::Button);
    const QColor selectedFace = mixedColor(face, palette().color(QPalette::Highlight), 0.35);
    for (QAbstractButton *button : m_group->buttons()) {
        const bool selected = m_group->id(button) == m_current;
        button->setChecked(selected);
        QPalette own = button->palette();
        own.setColor(QPalette::Button, selected ? selectedFace : face);
        button->setPalette(own);
    }
}

void SegmentedPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showCurrent();
}

bool SegmentedPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || count() == 0)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    if (step == 0)
        return QWidget::eventFilter(watched, event);
    const int next = std::clamp(m_current + step, 0, count() - 1);
    if (next != m_current) {
        segment(next)->setFocus(Qt::TabFocusReason);
        // Where the owner keeps the old choice, the Tab stop stays with it.
        keepTabStop();
        emit activated(next);
    }
    return true;
}

} // namespace tolvane
