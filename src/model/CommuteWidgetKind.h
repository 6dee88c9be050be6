#pragma once

namespace tolvane {

// The one widget kind the widget program draws; reload requests and the census name it.
inline constexpr auto kCommuteWidgetKind = "TolvaneCommuteWidget";

} // namespace tolvane
