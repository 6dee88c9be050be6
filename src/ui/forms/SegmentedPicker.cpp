#include "ui/forms/SegmentedPicker.h"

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
        auto *button = new QPushButton(titles[i], this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setAccessibleName(titles[i]);
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(this);
        m_group->addButton(button, int(i));
        row->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        // The click toggled the button by itself; the owner decides what is selected.
        showCurrent();
        emit activated(index);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
        emit activated(next);
    }
    return true;
}

} // namespace tolvane
