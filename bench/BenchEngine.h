#pragma once

#include "engine/CommuteHistoryRecorder.h"
#include "engine/CommuteViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/WidgetCenter.h"
#include "platform/system/Clock.h"
#include "platform/system/PositionSource.h"
#include "providers/LocationManager.h"
#include "settings/SettingsStore.h"

#include <QByteArray>

#include <memory>

namespace tolvane::bench {

// Wall time the benchmark moves by hand (so a run walks through commute windows as a week of
// polling would); monotonic time and sleeps are the real ones.
class BenchClock : public Clock {
public:
    explicit BenchClock(QDateTime start) : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds monotonic() const override { return Clock::system().monotonic(); }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token) override
    {
        return Clock::system().sleep(duration, std::move(token));
    }
    void advance(std::chrono::seconds by) { m_now = m_now.addSecs(by.count()); }

private:
    QDateTime m_now;
};

// Location access granted, but no fix ever arrives: every refresh asks for a fresh one, as on a
// desktop without a positioning service answering.
class SilentPositionSource : public PositionSource {
public:
    int authorizationStatus() const override { return LocationAuthorization::authorizedAlways; }
    void requestAuthorization() override {}
    void requestLocation() override {}
};

// The provider's own decoding and conversion of a fixed answer, without any socket: the part of a
// refresh that is not the network.
class DecodingProvider : public TrafficProvider {
public:
    DecodingProvider(QByteArray body, Clock &clock) : m_body(std::move(body)), m_clock(clock) {}

    QString name() const override { return QStringLiteral("mapbox"); }
    ProviderCapabilities capabilities() const override { return {}; }
    using TrafficProvider::fetchRoutes;
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                CancelToken token) override;
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate from, Coordinate to, CancelToken token) override;

private:
    QByteArray m_body;
    Clock &m_clock;
};

// The engine as the program runs it: settings on a file, the location service, the history
// recorder and the widget stamps on a container folder, the view model, and a provider.
class BenchEngine {
public:
    // `folder` holds the settings file and the container. A null provider decodes `body` in-process.
    BenchEngine(const QString &folder, QByteArray body, std::shared_ptr<TrafficProvider> provider = nullptr);

    // Moves the clock one polling interval on and refreshes once; true for a success.
    bool refresh();
    // Waits until the recorder's file writes are on disk.
    void flushWrites();

    BenchClock clock;
    UserDefaults defaults;
    SettingsStore settings;
    SilentPositionSource positions;
    LocationManager location;
    StampFileWidgetCenter widgets;
    CommuteHistoryRecorder recorder;
    // The session a settings change's new standard provider would send through.
    HttpClient http;
    CommuteViewModel viewModel;

    static constexpr std::chrono::seconds kInterval{60};
};

// Waits until the recorder's file writes are on disk.
void flushRecorder(CommuteHistoryRecorder &recorder);

// Monday 07:00 UTC, the start of the default morning window (the benchmark runs with TZ=UTC).
QDateTime benchStart();

} // namespace tolvane::bench
