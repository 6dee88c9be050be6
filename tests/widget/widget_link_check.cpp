// Links the widget library without the engine, the settings or the test support: a dependency on
// any of them fails this build.
#include "widget/CommuteChartData.h"
#include "widget/CommuteRecordExtensions.h"
#include "widget/CommuteTimelineProvider.h"
#include "widget/CommuteWidgetPreviewData.h"

using namespace tolvane;

int main()
{
    const CommuteTimelineProvider provider(CommuteTimelineProvider::sharedContainer());
    const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
    const auto ticks = CommuteChartData::minutesTicks(
        CommuteChartData::minutesDomain(record.samples, baselineMinutes(record)), 3);
    return provider.timeline().entries.isEmpty() || ticks.isEmpty() || shortLabel(record).isEmpty() ? 1 : 0;
}
