#include "widget/CommuteWidgetContentView.h"

#include "model/DurationFormat.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPainter>

namespace tolvane {

namespace {

// A plain stand-in until the family layouts are in: the direction, the latest drive time and the
// notice texts, so the widget is usable meanwhile.
class PlainContentView : public QWidget {
public:
    PlainContentView(CommuteWidgetContent content, QWidget *parent)
        : QWidget(parent), m_content(std::move(content))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QStringList lines;
        QString headline;
        if (const auto *body = std::get_if<CommuteWidgetContent::Body>(&m_content.value)) {
            lines << (body->record.direction == CommuteDirection::toWork ? QStringLiteral("TO WORK")
                                                                         : QStringLiteral("TO HOME"));
            headline = body->record.samples.isEmpty()
                           ? QStringLiteral("— min")
                           : DurationFormat::readable(
                                 DurationFormat::roundedMinutes(body->record.samples.last().travelTime));
        } else if (const auto *message = std::get_if<CommuteWidgetContent::Message>(&m_content.value)) {
            headline = message->title;
            lines << message->message;
        } else {
            lines << QStringLiteral("NEXT COMMUTE");
            headline = QStringLiteral("Between windows");
        }
        QRectF area = rect();
        painter.setPen(Palette::secondaryLabel().resolved(scheme));
        painter.setFont(Typeface::font(11, QFont::DemiBold));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.join('\n'));
        painter.setPen(Palette::primaryLabel().resolved(scheme));
        painter.setFont(Typeface::font(28, QFont::Bold));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, headline);
    }

private:
    CommuteWidgetContent m_content;
};

} // namespace

QWidget *makeCommuteWidgetContentView(const CommuteWidgetContent &content, QWidget *parent)
{
    return new PlainContentView(content, parent);
}

} // namespace tolvane
