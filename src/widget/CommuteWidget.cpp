#include "widget/CommuteWidget.h"

#include "model/CommuteWidgetKind.h"

namespace tolvane {

namespace {
constexpr auto kDisplayName = "Commute";
constexpr auto kDescription = "Your drive time, and how it moved through the commute.";
constexpr auto kWidgetUrl = "tolvane://map?from=widget";
constexpr auto kSetUpUrl = "tolvane://preferences?from=widget";
} // namespace

const WidgetConfiguration &CommuteWidget::configuration()
{
    static const WidgetConfiguration configuration{
        QString::fromLatin1(kCommuteWidgetKind),
        QString::fromLatin1(kDisplayName),
        QString::fromLatin1(kDescription),
        {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge},
    };
    return configuration;
}

QUrl CommuteWidget::widgetUrl()
{
    return QUrl(QString::fromLatin1(kWidgetUrl));
}

QUrl CommuteWidget::widgetUrl(const CommuteWidgetState &state)
{
    if (state.as<CommuteWidgetState::NotConfigured>())
        return QUrl(QString::fromLatin1(kSetUpUrl));
    return widgetUrl();
}

WidgetFamily CommuteWidget::familyForDrawing(const QString &name)
{
    return widgetFamilyFromName(name).value_or(WidgetFamily::systemMedium);
}

QList<WidgetConfiguration> TolvaneWidgetBundle::widgets()
{
    return {CommuteWidget::configuration()};
}

} // namespace tolvane
