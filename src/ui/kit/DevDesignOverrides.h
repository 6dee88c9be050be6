#pragma once

#include "model/TrafficMood.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tolvane {

// What developer mode forces on the popover's looks without touching the engine: the mood it is
// coloured by, a scale for its font sizes and whether its routes collapse into one card. One
// instance per run, never persisted; every write notifies, also of an equal value.
class DevDesignOverrides : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tolvane::TrafficMood> moodOverride READ moodOverride WRITE setMoodOverride NOTIFY
                   moodOverrideChanged)
    Q_PROPERTY(double fontScale READ fontScale WRITE setFontScale NOTIFY fontScaleChanged)
    Q_PROPERTY(CollapseOverride collapseOverride READ collapseOverride WRITE setCollapseOverride NOTIFY
                   collapseOverrideChanged)

public:
    // `auto_` is the case "Auto" (the keyword cannot name it).
    enum class CollapseOverride { auto_, collapsed, expanded };
    Q_ENUM(CollapseOverride)

    explicit DevDesignOverrides(QObject *parent = nullptr);

    std::optional<TrafficMood> moodOverride() const { return m_moodOverride; }
    void setMoodOverride(std::optional<TrafficMood> mood);

    double fontScale() const { return m_fontScale; }
    void setFontScale(double scale);

    CollapseOverride collapseOverride() const { return m_collapseOverride; }
    void setCollapseOverride(CollapseOverride value);

signals:
    void moodOverrideChanged();
    void fontScaleChanged();
    void collapseOverrideChanged();
    // After every write of any field.
    void changed();

private:
    std::optional<TrafficMood> m_moodOverride;
    double m_fontScale = 1.0;
    CollapseOverride m_collapseOverride = CollapseOverride::auto_;
};

using CollapseOverride = DevDesignOverrides::CollapseOverride;

// The stored text, which doubles as the developer pane's label: "Auto", "Collapsed", "Expanded".
QString rawValue(CollapseOverride value);
size_t qHash(CollapseOverride value, size_t seed = 0) noexcept;

template <> struct EnumCases<CollapseOverride> {
    static constexpr std::array values{CollapseOverride::auto_, CollapseOverride::collapsed,
                                       CollapseOverride::expanded};
};

} // namespace tolvane
