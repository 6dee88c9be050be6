#pragma once

#include "ui/kit/AccessibleRoles.h"
#include "widget/CommuteEntry.h"
#include "widget/views/WidgetFamily.h"

#include <QUrl>
#include <QWidget>

#include <optional>
#include <variant>

namespace tolvane {

// Which presentation an entry calls for, with what it needs; the one decision of the root view.
struct CommuteWidgetContent {
    // A window is in force: the family layouts.
    struct Body {
        CommuteWindowRecord record;
        bool isDimmed = false;
        bool isAwaiting = false;
        friend bool operator==(const Body &, const Body &) = default;
    };
    // Between windows, worded as seen from the entry's own date.
    struct OffWindow {
        std::optional<CommuteWindow> next;
        std::optional<CommuteWindowRecord> last;
        QDateTime now;
        friend bool operator==(const OffWindow &, const OffWindow &) = default;
    };
    // A notice filling the widget.
    struct Message {
        QString icon;
        QString title;
        QString message;
        friend bool operator==(const Message &, const Message &) = default;
    };

    std::variant<Message, Body, OffWindow> value;
    WidgetFamily family = WidgetFamily::systemMedium;

    friend bool operator==(const CommuteWidgetContent &, const CommuteWidgetContent &) = default;
};

// The family is the override when there is one, else the environment's.
CommuteWidgetContent presentCommuteWidget(const CommuteEntry &entry,
                                          std::optional<WidgetFamily> familyOverride,
                                          WidgetFamily environmentFamily);

// The view built for every timeline entry: the family layout, the off-window view or the message
// view, as the entry's state asks. The whole of it is one link, `widgetUrl()` (the map, or Settings
// while the addresses are missing); the host opens it on a click. It draws no background of its own: the host's container does.
class CommuteWidgetView : public QWidget {
    Q_OBJECT
public:
    explicit CommuteWidgetView(CommuteEntry entry, std::optional<WidgetFamily> familyOverride = std::nullopt,
                               QWidget *parent = nullptr);

    const CommuteEntry &entry() const { return m_entry; }
    void setEntry(CommuteEntry entry);

    // The family of the host the view sits in (set on the host with `setEnvironmentFamily`);
    // medium outside any host.
    WidgetFamily environmentFamily() const;
    static void setEnvironmentFamily(QWidget *host, WidgetFamily family);

    const CommuteWidgetContent &content() const { return m_content; }
    QUrl widgetUrl() const;

    // Builds the content again (after the host's family changed).
    void refresh();

    // What it shows, as screen readers read it (the texts as labels, the chart as a picture), in
    // this view's coordinates.
    QList<AccessiblePart> accessibleParts() const;

signals:
    // The content was built again: what it shows may have changed.
    void contentChanged();

private:
    CommuteEntry m_entry;
    std::optional<WidgetFamily> m_familyOverride;
    CommuteWidgetContent m_content;
    QWidget *m_contentView = nullptr;
    // The parts, with the size they were found at.
    mutable std::optional<std::pair<QSize, QList<AccessiblePart>>> m_parts;
};

} // namespace tolvane
