/*
 * Produces made-up traffic answers from adjustable settings, without any network access. Each
 * fetch reads the settings as they stand: makeResult builds on a captured result if there is one
 * and on a fixed sample route otherwise, and both builders send their routes through makeRoute,
 * which adds congestion. Times are set in minutes and turned into seconds while building.
 * Incidents come from fixed templates placed along the first route. The random source affects the
 * congestion values only, so a fixed source and clock make results repeatable.
 */
#include "providers/MockTrafficProvider.h"

#include "platform/system/Clock.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr const char *kProviderName = "mock";
constexpr const char *kMainRouteAdvisory = "Construction on main route";
constexpr const char *kSampleRouteName = "via I-285 S";
constexpr double kSampleRouteDistance = 20000;  // metres
constexpr double kAlternateDistanceStep = 2000; // metres per alternate
constexpr const char *kAlternateNames[] = {"via Peachtree Rd", "via GA-400 N", "via I-75 N", "via Roswell Rd",
                                           "via Piedmont Ave"};
constexpr const char *kNumberedAlternatePrefix = "via Alt Route ";

// The description is kept as UTF-8 because one of them contains a dash outside ASCII; it must be
// converted with fromUtf8.
struct IncidentTemplate {
    IncidentSeverity severity;
    IncidentType type;
    const char *description; // UTF-8
    bool isClosed;
    QStringList affectedRoads;
    QStringList lanesBlocked;
};

const QList<IncidentTemplate> &incidentTemplates()
{
    // templateRows refers to these entries by position, so inserting or reordering them means
    // changing its numbers too.
    static const QList<IncidentTemplate> templates = {
        {IncidentSeverity::minor,
         IncidentType::congestion,
         "Slow traffic near Peachtree Rd",
         false,
         {QStringLiteral("Peachtree Rd NE")},
         {}},
        {IncidentSeverity::minor,
         IncidentType::weather,
         "Rain reducing visibility on I-75 N",
         false,
         {QStringLiteral("I-75 N")},
         {}},
        {IncidentSeverity::major,
         IncidentType::construction,
         "Lane closures on I-285 S \u2014 construction zone",
         false,
         {QStringLiteral("I-285 S")},
         {QStringLiteral("right"), QStringLiteral("right center")}},
        {IncidentSeverity::major,
         IncidentType::laneRestriction,
         "Right lane blocked on GA-400 S near exit 7",
         false,
         {QStringLiteral("GA-400 S")},
         {QStringLiteral("right")}},
        {IncidentSeverity::severe,
         IncidentType::accident,
         "Multi-vehicle accident on GA-400 S near exit 5",
         true,
         {QStringLiteral("GA-400 S"), QStringLiteral("I-285")},
         {QStringLiteral("left"), QStringLiteral("left center"), QStringLiteral("right center")}},
    };
    return templates;
}

// Which templates, in which order, each ceiling of severity draws from.
QList<qsizetype> templateRows(IncidentSeverity maxSeverity)
{
    // Each list starts at its ceiling of severity, so a count of 1 gives the worst incident
    // allowed. The severe list goes on with a major and a minor one. The lengths also limit how
    // many incidents can appear: two for minor, three for the others.
    switch (maxSeverity) {
    case IncidentSeverity::minor:
        return {0, 1};
    case IncidentSeverity::major:
        return {2, 3, 0};
    case IncidentSeverity::severe:
        return {4, 2, 0};
    }
    // Reached only for a value outside the enumerators; the empty list then gives no incidents.
    return {};
}

// `index` counts from 0 and must not be negative. 0 to 4 take a listed name, and 5 becomes "via
// Alt Route 6", so the numbering continues where the names end.
QString alternateName(int index)
{
    if (index < int(std::size(kAlternateNames)))
        return QString::fromUtf8(kAlternateNames[index]);
    return QString::fromLatin1(kNumberedAlternatePrefix) + QString::number(index + 1);
}

// Each bound belongs to the higher level: 39 is low, 40 moderate, 60 heavy and 85 severe.
CongestionLevel congestionLevel(int numeric)
{
    if (numeric < 40)
        return CongestionLevel::low;
    if (numeric < 60)
        return CongestionLevel::moderate;
    if (numeric < 85)
        return CongestionLevel::heavy;
    return CongestionLevel::severe;
}

// generateDouble lies in [0, 1), so `low` can occur and `high` is the open end.
double systemRandom(double low, double high)
{
    return low + QRandomGenerator::global()->generateDouble() * (high - low);
}

} // namespace

MockTrafficProvider::MockTrafficProvider(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_random(systemRandom)
{}

QString MockTrafficProvider::name() const
{
    return QString::fromLatin1(kProviderName);
}

ProviderCapabilities MockTrafficProvider::capabilities() const
{
    return ProviderCapabilities{.supportsIncidents = true, .supportsCongestion = true};
}

// The coordinates, options and token are ignored. The number of routes therefore follows the
// alternate count setting and not the maxRoutes of the request.
RouteResultTask MockTrafficProvider::fetchRoutes(Coordinate, Coordinate, RouteRequestOptions, CancelToken)
{
    co_return makeResult();
}

// The same setting supplies the normal time of the main route, so the free-flow time and that
// route agree.
FreeFlowTimeTask MockTrafficProvider::fetchFreeFlowTime(Coordinate, Coordinate, CancelToken)
{
    co_return m_normalTimeMinutes * 60;
}

// Stores a real result and sets the two time settings to match its first route. Travel time is
// rounded and normal time cut to whole minutes: 1510 s becomes 25 and 1199 s becomes 19. Without a
// result or without routes the times stay as they were.
void MockTrafficProvider::capture(std::optional<RouteResult> result)
{
    setCapturedResult(std::move(result));
    if (!m_capturedResult || m_capturedResult->routes.isEmpty())
        return;
    const Route &first = m_capturedResult->routes.first();
    setTravelTimeMinutes(std::round(first.travelTime / 60));
    setNormalTimeMinutes(std::trunc(first.normalTravelTime / 60));
}

RouteResult MockTrafficProvider::makeResult() const
{
    return m_capturedResult ? buildFromCaptured(*m_capturedResult) : buildFallback();
}

Route MockTrafficProvider::makeRoute(QString name, double travelTime, double normalTime, double distance,
                                     QList<Coordinate> polyline, QStringList advisoryNotices) const
{
    // Worked out before the call because the line is moved into it. The order in which arguments
    // are evaluated is unspecified, so computing this inside the call could read an emptied list.
    auto congestion = congestionFor(polyline);
    return Route::make(std::move(name), travelTime, normalTime, distance, std::move(polyline),
                       std::move(advisoryNotices), std::move(congestion));
}

// Takes only names, distances and lines from the capture, and of the names only that of the main
// route. The times come from the settings, and the captured incidents and congestion are replaced
// by generated ones.
RouteResult MockTrafficProvider::buildFromCaptured(const RouteResult &captured) const
{
    const double travel = m_travelTimeMinutes * 60;
    const double normal = m_normalTimeMinutes * 60;
    const QStringList mainAdvisory =
        m_includeIncidents ? QStringList{QString::fromLatin1(kMainRouteAdvisory)} : QStringList{};

    RouteResult result;
    // A capture without routes yields no main route. The result then holds just the alternates,
    // and is empty if their count is zero.
    const Route *main = captured.routes.isEmpty() ? nullptr : &captured.routes.first();
    if (main)
        result.routes.append(
            makeRoute(main->name, travel, normal, main->distance, main->polylineCoordinates, mainAdvisory));
    const QList<Route> capturedAlternates = captured.routes.mid(1);

    for (int i = 0; i < m_alternateRouteCount; ++i) {
        // With a delay setting of 4 the alternates come 240 s, 480 s and so on after the main
        // route. The delay goes on both times below, so the gap between travel and normal time
        // stays that of the main route.
        const double delay = (i + 1) * m_alternateDelayMinutes * 60;
        double distance = 0;
        QList<Coordinate> polyline;
        if (!capturedAlternates.isEmpty()) {
            // Captured alternates are reused in turn: with two of them, five alternates borrow
            // from 0, 1, 0, 1, 0.
            const Route &lender = capturedAlternates.at(i % capturedAlternates.size());
            distance = lender.distance;
            polyline = lender.polylineCoordinates;
        } else {
            // With nothing to borrow, each alternate is 2000 m longer than the one before and
            // follows the line of the main route, or the sample line if there is no main route.
            distance = (main ? main->distance : kSampleRouteDistance) + (i + 1) * kAlternateDistanceStep;
            polyline = main ? main->polylineCoordinates : samplePolyline();
        }
        result.routes.append(
            makeRoute(alternateName(i), travel + delay, normal + delay, distance, std::move(polyline), {}));
    }

    // Placed on the first route of the finished list, so this has to come after the alternates:
    // without a main route the first alternate carries the incidents.
    if (m_includeIncidents)
        result.incidents = generateIncidents(
            result.routes.isEmpty() ? samplePolyline() : result.routes.first().polylineCoordinates);
    result.fetchedAt = fetchInstant();
    return result;
}

// The counterpart without a capture. All routes share the sample line and differ in name, times
// and distance: the main route has 20000 m, the first alternate 22000 m. A count of zero or less
// gives the main route alone.
RouteResult MockTrafficProvider::buildFallback() const
{
    const double travel = m_travelTimeMinutes * 60;
    const double normal = m_normalTimeMinutes * 60;
    const QStringList mainAdvisory =
        m_includeIncidents ? QStringList{QString::fromLatin1(kMainRouteAdvisory)} : QStringList{};

    RouteResult result;
    result.routes.append(makeRoute(QString::fromLatin1(kSampleRouteName), travel, normal,
                                   kSampleRouteDistance, samplePolyline(), mainAdvisory));
    for (int i = 0; i < m_alternateRouteCount; ++i) {
        const double delay = (i + 1) * m_alternateDelayMinutes * 60;
        result.routes.append(makeRoute(alternateName(i), travel + delay, normal + delay,
                                       kSampleRouteDistance + (i + 1) * kAlternateDistanceStep,
                                       samplePolyline(), {}));
    }
    if (m_includeIncidents)
        result.incidents = generateIncidents(samplePolyline());
    result.fetchedAt = fetchInstant();
    return result;
}

QDateTime MockTrafficProvider::fetchInstant() const
{
    // A setting of 5 dates the result 300 s before now. Widening comes before the multiplication,
    // so a large number of minutes cannot overflow an int.
    return m_clock.now().addSecs(-qint64(m_lastUpdatedMinutesAgo) * 60);
}

std::optional<QList<CongestionSegment>>
MockTrafficProvider::congestionFor(const QList<Coordinate> &polyline) const
{
    if (!m_includeCongestion)
        return std::nullopt;
    // A line of n points has n - 1 stretches, so the 20 sample points give 19 segments. An empty
    // or single-point line still gets one.
    return generateCongestion(std::max<qsizetype>(polyline.size() - 1, 1));
}

QList<CongestionSegment> MockTrafficProvider::generateCongestion(qsizetype count) const
{
    QList<CongestionSegment> segments;
    if (count < 1)
        return segments;

    // Maps the relative delay to a level: 30 minutes against a normal 20 gives (1.5 - 1) * 120 =
    // 60. No delay, or a normal time of zero or less, ends at the lower limit of 5, and from about
    // 1.8 times the normal time the upper limit of 95 holds.
    double target = m_normalTimeMinutes > 0 ? (m_travelTimeMinutes / m_normalTimeMinutes - 1) * 120 : 0;
    // NaN is tested first because std::clamp would let it through.
    target = std::isnan(target) ? 5 : std::clamp(target, 5.0, 95.0);

    // A random walk drifting slowly toward the level the knobs imply.
    double current = m_random(5, 20);
    double noise = 0;
    segments.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Keeps 70 percent of the previous noise, so neighbouring segments resemble each other
        // instead of jumping independently.
        noise = 0.7 * noise + m_random(-4, 4);
        // Moves 5 percent of the way to the target. From 10 toward 60 with a noise of 1 this gives
        // 10 + 2.5 + 1 = 13.5, stored as 14 and rated low.
        double value = current + (target - current) * 0.05 + noise;
        // Keeps the number within 0 to 100, and removes a NaN that a custom random source could
        // bring in, which lround cannot convert meaningfully.
        value = std::isnan(value) ? 0 : std::clamp(value, 0.0, 100.0);
        const int numeric = int(std::lround(value));
        segments.append(CongestionSegment{congestionLevel(numeric), numeric});
        // The walk goes on from the limited but unrounded value, so rounding errors do not add up.
        current = value;
    }
    return segments;
}

QList<TrafficIncident> MockTrafficProvider::generateIncidents(const QList<Coordinate> &along) const
{
    QList<TrafficIncident> incidents;
    // Without points there is no place for an incident, and the index below needs at least one.
    if (along.isEmpty())
        return incidents;
    const QList<qsizetype> rows = templateRows(m_maxSeverity);
    // Asking for 5 under a minor ceiling gives 2, and a negative count gives none. This keeps `k`
    // inside `rows`.
    const qsizetype count = std::clamp<qsizetype>(m_incidentCount, 0, rows.size());
    for (qsizetype k = 0; k < count; ++k) {
        const IncidentTemplate &row = incidentTemplates().at(rows.at(k));
        TrafficIncident incident;
        incident.description = QString::fromUtf8(row.description);
        incident.severity = row.severity;
        // Spreads the incidents over points 3, 8 and 13. On a line of 6 points these become 3, 5
        // and 5, as the last point takes those beyond the end.
        incident.location = along.at(std::min<qsizetype>(3 + 5 * k, along.size() - 1));
        incident.type = row.type;
        incident.isClosed = row.isClosed;
        incident.affectedRoads = row.affectedRoads;
        incident.lanesBlocked = row.lanesBlocked;
        incidents.append(std::move(incident));
    }
    return incidents;
}

const QList<Coordinate> &MockTrafficProvider::samplePolyline()
{
    // Ordered from north to south, the direction of travel. The list is long enough for the three
    // incident positions to stay distinct.
    static const QList<Coordinate> points = {
        {34.0232, -84.3616}, {34.009, -84.3564},  {33.993, -84.3531}, {33.976, -84.352}, {33.96, -84.3541},
        {33.945, -84.3573},  {33.9304, -84.36},   {33.915, -84.3634}, {33.9, -84.3668},  {33.885, -84.3701},
        {33.87, -84.3722},   {33.8484, -84.3733}, {33.833, -84.3781}, {33.818, -84.383}, {33.803, -84.3861},
        {33.79, -84.3856},   {33.7838, -84.383},  {33.772, -84.3842}, {33.76, -84.3863}, {33.749, -84.388},
    };
    return points;
}

void MockTrafficProvider::setRandomSource(RandomSource source)
{
    // An empty source brings back the system one, so m_random can be called without a check. A
    // source receives the lower and the upper bound and should answer between them.
    m_random = source ? std::move(source) : RandomSource(systemRandom);
}

// Every write notifies, also of an equal value, as the views observing the knobs expect.
template <typename T>
void MockTrafficProvider::write(T &field, T value, void (MockTrafficProvider::*changed)())
{
    // The field is written before the signal, so a directly connected slot reads the new value.
    field = std::move(value);
    emit(this->*changed)();
}

void MockTrafficProvider::setTravelTimeMinutes(double value)
{
    write(m_travelTimeMinutes, std::move(value), &MockTrafficProvider::travelTimeMinutesChanged);
}

// Besides the normal time of the routes this changes the free-flow time and the generated
// congestion.
void MockTrafficProvider::setNormalTimeMinutes(double value)
{
    write(m_normalTimeMinutes, std::move(value), &MockTrafficProvider::normalTimeMinutesChanged);
}

void MockTrafficProvider::setIncludeIncidents(bool value)
{
    write(m_includeIncidents, std::move(value), &MockTrafficProvider::includeIncidentsChanged);
}

void MockTrafficProvider::setIncludeCongestion(bool value)
{
    write(m_includeCongestion, std::move(value), &MockTrafficProvider::includeCongestionChanged);
}

// Stored as given; generateIncidents limits it when a result is built, so raising the severity
// ceiling later can bring more incidents into view.
void MockTrafficProvider::setIncidentCount(int value)
{
    write(m_incidentCount, std::move(value), &MockTrafficProvider::incidentCountChanged);
}

void MockTrafficProvider::setMaxSeverity(IncidentSeverity value)
{
    write(m_maxSeverity, std::move(value), &MockTrafficProvider::maxSeverityChanged);
}

void MockTrafficProvider::setAlternateRouteCount(int value)
{
    write(m_alternateRouteCount, std::move(value), &MockTrafficProvider::alternateRouteCountChanged);
}

void MockTrafficProvider::setAlternateDelayMinutes(double value)
{
    write(m_alternateDelayMinutes, std::move(value), &MockTrafficProvider::alternateDelayMinutesChanged);
}

void MockTrafficProvider::setLastUpdatedMinutesAgo(int value)
{
    write(m_lastUpdatedMinutesAgo, std::move(value), &MockTrafficProvider::lastUpdatedMinutesAgoChanged);
}

// Replaces the capture alone. Use capture() to have the travel and normal times follow it as well.
void MockTrafficProvider::setCapturedResult(std::optional<RouteResult> value)
{
    write(m_capturedResult, std::move(value), &MockTrafficProvider::capturedResultChanged);
}

} // namespace tolvane
