#pragma once

#include "model/CommuteWindow.h"
#include "model/CommuteWindowRecord.h"
#include "widget/views/WidgetCanvas.h"
#include "widget/views/WidgetFamily.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>

namespace tolvane {

// Between commute windows: when the next one starts and, at the bottom, how the last one went. With
// neither, the "No commute scheduled" notice. Every day is worded as seen from `now`, the entry's
// own instant.
struct OffWindowView {
    std::optional<CommuteWindow> next;
    std::optional<CommuteWindowRecord> last;
    QDateTime now;
    WidgetFamily family = WidgetFamily::systemMedium;

    bool showsMessage() const { return !next && !last; }

    // The header's symbol: a house before an evening window, an office otherwise.
    static QString glyph(const std::optional<CommuteWindow> &next);
    // "7:30 AM": the next window's start.
    static QString startText(const CommuteWindow &window, const QTimeZone &timeZone);
    // "today, to work", "tomorrow, to home", "Thursday, to work".
    QString subtitle(const CommuteWindow &window, const QLocale &locale, const QTimeZone &timeZone) const;
    // "today", "tomorrow", or the weekday's full name: calendar days from `now`, not 24-hour spans.
    QString dayPhrase(const QDateTime &instant, const QLocale &locale, const QTimeZone &timeZone) const;

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

} // namespace tolvane
