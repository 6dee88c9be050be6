#include "widget/CommuteWidgetContentView.h"

#include "ui/kit/ViewEnvironment.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteFamilyLayouts.h"
#include "widget/views/OffWindowView.h"
#include "widget/views/WidgetCanvas.h"

#include <QPainter>
#include <QPicture>

namespace tolvane {

namespace {

void paintContent(const WidgetCanvas &canvas, const CommuteWidgetContent &content, const QRectF &box)
{
    if (const auto *body = std::get_if<CommuteWidgetContent::Body>(&content.value))
        CommuteBodyView{body->record, body->isDimmed, body->isAwaiting, content.family}.paint(canvas, box);
    else if (const auto *off = std::get_if<CommuteWidgetContent::OffWindow>(&content.value))
        OffWindowView{off->next, off->last, off->now, content.family}.paint(canvas, box);
    else if (const auto *message = std::get_if<CommuteWidgetContent::Message>(&content.value))
        CommuteMessageView{message->icon, message->title, message->message}.paint(canvas, box);
}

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
        paintContent(WidgetCanvas(painter, environment), m_content, QRectF(rect()));
    }

private:
    CommuteWidgetContent m_content;
};

} // namespace

QList<AccessiblePart> describeCommuteWidgetContent(const CommuteWidgetContent &content, const QSizeF &size)
{
    // Drawn into a picture, which keeps the marks without rasterising them: the layout is the
    // paint's own, so what is read is what is shown. The colour scheme changes no text or place.
    QList<AccessiblePart> parts;
    QPicture picture;
    QPainter painter(&picture);
    paintContent(WidgetCanvas(painter, WidgetEnvironment{}, &parts), content, QRectF(QPointF(), size));
    return parts;
}

QWidget *makeCommuteWidgetContentView(const CommuteWidgetContent &content, QWidget *parent)
{
    return new ContentView(content, parent);
}

} // namespace tolvane
