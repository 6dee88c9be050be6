#include "widget/CommuteWidgetContentView.h"

#include "ui/kit/ViewEnvironment.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteFamilyLayouts.h"
#include "widget/views/OffWindowView.h"
#include "widget/views/WidgetCanvas.h"

#include <QPainter>

namespace tolvane {

namespace {

// Draws the presentation the root view chose with the widget's views, in the colour scheme of the
// view environment and the desktop's time zone and language.
class ContentView : public QWidget {
public:
    ContentView(CommuteWidgetContent content, QWidget *parent)
        : QWidget(parent), m_content(std::move(content))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        WidgetEnvironment environment;
        environment.colorScheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const WidgetCanvas canvas(painter, environment);
        const QRectF box(rect());
        if (const auto *body = std::get_if<CommuteWidgetContent::Body>(&m_content.value))
            CommuteBodyView{body->record, body->isDimmed, body->isAwaiting, m_content.family}.paint(canvas,
                                                                                                    box);
        else if (const auto *off = std::get_if<CommuteWidgetContent::OffWindow>(&m_content.value))
            OffWindowView{off->next, off->last, off->now, m_content.family}.paint(canvas, box);
        else if (const auto *message = std::get_if<CommuteWidgetContent::Message>(&m_content.value))
            CommuteMessageView{message->icon, message->title, message->message}.paint(canvas, box);
    }

private:
    CommuteWidgetContent m_content;
};

} // namespace

QWidget *makeCommuteWidgetContentView(const CommuteWidgetContent &content, QWidget *parent)
{
    return new ContentView(content, parent);
}

} // namespace tolvane
