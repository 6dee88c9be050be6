#include "ui/popover/PopoverWindowFitter.h"

#include "platform/system/RunEnvironment.h"

#include <QLayout>
#include <QTimer>

#include <cmath>

namespace tolvane {

PopoverWindowFitter::PopoverWindowFitter(QWidget *content) : QObject(content), m_content(content)
{}

void PopoverWindowFitter::update(int openToken, double contentHeight)
{
    if (RunEnvironment::isPreviewHost())
        return;
    const Key key{openToken, contentHeight};
    if (m_lastKey == key)
        return;
    m_lastKey = key;
    QTimer::singleShot(0, this, [this, contentHeight] { fit(contentHeight); });
}

void PopoverWindowFitter::fit(double height)
{
    if (height <= 0 || !m_content)
        return;
    QWidget *window = m_content->window();
    if (window == m_content || !window->isVisible())
        return;
    const bool untitled =
        window->windowFlags().testFlag(Qt::FramelessWindowHint) || window->windowType() == Qt::Popup;
    if (!untitled)
        return;
    const QRect frame = window->frameGeometry();
    const double chrome = frame.height() - window->geometry().height();
    // Room the window's layout keeps around the content (a panel's shadow).
    const QMargins margins = window->layout() ? window->layout()->contentsMargins() : QMargins();
    const int around = margins.top() + margins.bottom();
    const double target = height + around + chrome;
    if (std::abs(frame.height() - target) <= 1)
        return;
    // The top edge stays where it was.
    window->setGeometry(window->geometry().x(), window->geometry().y(), window->geometry().width(),
                        int(std::lround(target - chrome)));
    window->repaint();
}

} // namespace tolvane
