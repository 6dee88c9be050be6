#pragma once

#include "model/IncidentSeverity.h"

#include <QString>

namespace tolvane {

// One incident of the newest answer, reduced to what the widget shows.
struct IncidentSummary {
    QString label; // upper-case caption of the incident type
    QString detail;
    IncidentSeverity severity = IncidentSeverity::minor;
    QString icon; // symbol name of the incident type

    QString id() const { return label + detail; }

    friend bool operator==(const IncidentSummary &, const IncidentSummary &) = default;
};

} // namespace tolvane
