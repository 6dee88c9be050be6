#include "ui/popover/QuickSettingsPopup.h"

#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace tolvane {

namespace {
// Between the anchor and the popup's edge.
constexpr int kGap = 4;
} // namespace

QuickSettingsPopup::QuickSettingsPopup(QWidget *content, QWidget *anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content),
      m_anchor(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // The click that closes the popup is not handed on to what lies under it.
    setAttribute(Qt::WA_NoMouseReplay);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    setAccessibleName(content->accessibleName());
    // Its ground and edge too turn with the scheme while it is open.
    connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void QuickSettingsPopup::present()
{
    adjustSize();
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    const QScreen *screen = m_anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    QPoint position(anchor.center().x() - width() / 2, anchor.bottom() + 1 + kGap);
    if (available.isValid()) {
        if (position.y() + height() > available.bottom() + 1)
            position.setY(anchor.top() - kGap - height());
        position.setX(std::clamp(position.x(), available.left(),
                                 std::max(available.left(), available.right() + 1 - width())));
        position.setY(std::max(position.y(), available.top()));
    }
    move(position);
    show();
}

// Arrow keys reach the commands before any has focus.
void QuickSettingsPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickSettingsPopup::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = QRectF(rect());
    const QPainterPath shape = Painting::continuousRoundedRect(surface, cornerRadius);
    Painting::fillVerticalGradient(painter, shape, Palette::backgroundTop().resolved(scheme),
                                   Palette::backgroundBottom().resolved(scheme));
    Painting::strokeInsideRoundedRect(painter, surface, cornerRadius, Palette::separator().resolved(scheme),
                                      1);
}

void QuickSettingsPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}

} // namespace tolvane
