/*
 * Stores the developer overrides and announces each write. A setter stores the value before it
 * emits, so slots read the new one, and sends the field's own signal before the general changed().
 */
#include "ui/kit/DevDesignOverrides.h"

#include <QHash>

namespace tolvane {

DevDesignOverrides::DevDesignOverrides(QObject *parent) : QObject(parent)
{}

void DevDesignOverrides::setMoodOverride(std::optional<TrafficMood> mood)
{
    m_moodOverride = mood;
    emit moodOverrideChanged();
    emit changed();
}

void DevDesignOverrides::setFontScale(double scale)
{
    m_fontScale = scale;
    emit fontScaleChanged();
    emit changed();
}

void DevDesignOverrides::setCollapseOverride(CollapseOverride value)
{
    m_collapseOverride = value;
    emit collapseOverrideChanged();
    emit changed();
}

QString rawValue(CollapseOverride value)
{
    switch (value) {
    case CollapseOverride::auto_:
        return QStringLiteral("Auto");
    case CollapseOverride::collapsed:
        return QStringLiteral("Collapsed");
    case CollapseOverride::expanded:
        return QStringLiteral("Expanded");
    }
    // Reached only by a value outside the enum.
    return {};
}

size_t qHash(CollapseOverride value, size_t seed) noexcept
{
    // Each case has its own text, so hashing the text keeps the cases apart.
    return qHash(rawValue(value), seed);
}

} // namespace tolvane
