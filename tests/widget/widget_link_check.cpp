// Links the widget library, its views included, without the engine, the settings or the test
// support: a dependency on any of them fails this build.
#include "widget/CommuteChartData.h"
#include "widget/CommuteRecordExtensions.h"
#include "widget/CommuteTimelineProvider.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/views/WidgetEntryView.h"

using namespace tolvane;

int main(int argc, char **)
{
    const CommuteTimelineProvider provider(CommuteTimelineProvider::sharedContainer());
    const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
    const auto ticks = CommuteChartData::minutesTicks(
        CommuteChartData::minutesDomain(record.samples, baselineMinutes(record)), 3);
    // Drawing needs a running application; this check only links the views.
    if (argc > 1)
        return renderWidgetEntry(provider.placeholder(), WidgetFamily::systemSmall, {}, 1).isNull() ? 1 : 0;
    return provider.timeline().entries.isEmpty() || ticks.isEmpty() || shortLabel(record).isEmpty() ? 1 : 0;
}
