#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

#include <expected>

namespace tolvane {

// The widgets placed on the desktop, kept by the widget program in the shared container so the
// application can count them. One entry per placed widget, in placement order.
inline constexpr auto kWidgetPlacementsFileName = "widgets.json";
// Far above any real desktop's widget count; a larger file is not ours.
inline constexpr qint64 kWidgetPlacementsMaxBytes = 256 * 1024;
// The most placements the host adds: a few dozen widgets already cover any desktop, and the record
// stays far below what its readers take.
inline constexpr qsizetype kWidgetPlacementsMaxCount = 48;

struct WidgetPlacement {
    QString kind;    // the widget kind, e.g. "TolvaneCommuteWidget"
    QString family;  // "small", "medium", "large", or another family name of a later version
    QPoint position; // top-left corner on the virtual desktop, in device-independent pixels
    QString screen;  // the name of the screen it was placed on; empty when unknown

    friend bool operator==(const WidgetPlacement &, const WidgetPlacement &) = default;
};

// {"schema": 1, "placements": [{"kind": ..., "family": ..., "x": ..., "y": ..., "screen": ...}, ...]};
// "screen" is left out when empty.
QByteArray encodeWidgetPlacements(const QList<WidgetPlacement> &placements);
// The record as it may be stored: an error text when its readers would refuse it (over
// `kWidgetPlacementsMaxBytes`), so that nothing is written that the next start would have to drop.
std::expected<QByteArray, QString> encodeWidgetPlacementsForStorage(const QList<WidgetPlacement> &placements);
// The placements of a file of schema 1, its first `kWidgetPlacementsMaxCount` at most (the entries
// after them are not read); an error text for anything else (damaged, another schema). `listed`,
// when given, receives how many entries the file lists.
std::expected<QList<WidgetPlacement>, QString> decodeWidgetPlacements(const QByteArray &bytes,
                                                                      qsizetype *listed = nullptr);

} // namespace tolvane
