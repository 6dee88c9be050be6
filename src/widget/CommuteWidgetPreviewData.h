#pragma once

#include "model/CommuteWindowRecord.h"

#include <QDateTime>

namespace tolvane {

// A believable commute for where no real data may be read: the placeholder drawn while the widget
// loads and the widget gallery.
namespace CommuteWidgetPreviewData {

// 2025-08-13 16:00:00 UTC.
const QDateTime &windowStart();

// An evening window of three hours toward home, polled every three minutes: eleven samples over
// the first half hour rising from 29 to 41 minutes and easing to 37 against a usual 28, two
// alternates and two incidents. Built afresh on every call.
CommuteWindowRecord record();

} // namespace CommuteWidgetPreviewData

} // namespace tolvane
