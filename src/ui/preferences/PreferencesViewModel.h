#pragma once

#include "model/Coordinate.h"
#include "platform/net/ServerAddresses.h"
#include "providers/TrafficProviderError.h"
#include "settings/SettingsStore.h"
#include "ui/preferences/LookUpFailure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class Clock;
class HttpClient;
class GeocodingService;
class LocationManager;
class LoginItem;
class TrafficProvider;
class UpdateChecker;

// What the diagnostics export asks of the desktop's save dialog.
struct SavePanelRequest {
    QString suggestedName;
    QString prompt;
    QString message;
    bool canCreateDirectories = true;
    // The window title, and the folder the dialog opens in.
    QString title;
    QString startFolder;

    friend bool operator==(const SavePanelRequest &, const SavePanelRequest &) = default;
};

// The desktop services the preferences' diagnostics actions use. An empty member takes the real
// desktop (see PreferencesDesktop.h); tests replace them.
struct PreferencesDesktop {
    // Shows a save dialog without blocking; `done` gets the chosen path, or none when cancelled.
    std::function<void(const SavePanelRequest &request, std::function<void(std::optional<QString>)> done)>
        chooseSaveLocation;
    // Shows `path` selected in the file manager; `notShown` runs when no file manager could.
    std::function<void(const QString &path, std::function<void()> notShown)> revealInFileManager;
    // Replaces the clipboard's contents by `text`.
    std::function<void(const QString &text)> copyToClipboard;
    std::function<void()> alertSound;
};

// Makes the provider of one baseline measurement: the Mapbox Directions provider with the key, or,
// without a key, the platform directions provider.
using BaselineProviderFactory =
    std::function<std::shared_ptr<TrafficProvider>(const std::optional<QString> &mapboxKey)>;

// What the preferences view model works with besides the settings; every empty member takes the
// program's own.
struct PreferencesServices {
    // Where the program's own geocoder and baseline providers send their requests, and through
    // which session: the program's, required unless both the geocoder and the baseline providers
    // are given.
    ServerAddresses servers;
    HttpClient *http = nullptr;
    std::shared_ptr<GeocodingService> geocoder; // a new one over `http`
    BaselineProviderFactory makeBaselineProvider;
    LoginItem *loginItem = nullptr; // the program's login item
    Clock *clock = nullptr;         // the system clock when none
    PreferencesDesktop desktop;
    // The program's update checker, which the General pane shows; none: the pane has no checker.
    UpdateChecker *updater = nullptr;
};

// The work of the preferences window that is more than a binding to a stored setting: address
// look-ups, pinning an address to the current location, measuring the free-flow baselines, the
// login item, and copying or exporting diagnostics. Publishes progress and error texts for the
// panes. Main thread only.
//
// Created through create(): every task it starts holds it, so results that arrive after the window
// closed still land in the settings. Of several overlapping calls of one operation (a baseline
// measurement, a look-up or location request of one address) only the latest applies its result.
class PreferencesViewModel : public QObject, public std::enable_shared_from_this<PreferencesViewModel> {
    Q_OBJECT
    Q_PROPERTY(bool isGeocodingHome READ isGeocodingHome NOTIFY isGeocodingHomeChanged)
    Q_PROPERTY(bool isGeocodingWork READ isGeocodingWork NOTIFY isGeocodingWorkChanged)
    Q_PROPERTY(
        std::optional<QString> homeGeocodingError READ homeGeocodingError NOTIFY homeGeocodingErrorChanged)
    Q_PROPERTY(
        std::optional<QString> workGeocodingError READ workGeocodingError NOTIFY workGeocodingErrorChanged)
    Q_PROPERTY(bool isFetchingBaseline READ isFetchingBaseline NOTIFY isFetchingBaselineChanged)
    Q_PROPERTY(
        std::optional<QString> baselineFetchError READ baselineFetchError NOTIFY baselineFetchErrorChanged)
    Q_PROPERTY(std::optional<QDateTime> diagnosticsCopyConfirmation READ diagnosticsCopyConfirmation NOTIFY
                   diagnosticsCopyConfirmationChanged)
    Q_PROPERTY(std::optional<QString> exportedBundleNote READ exportedBundleNote NOTIFY exportedBundleNoteChanged)
public:
    using AddressKind = SettingsStore::AddressKind;

    // The look-up and location failure texts live with their rules in LookUpFailure.h.
    static inline const QString kAddressNotFoundText = LookUpFailureText::notFound;
    static inline const QString kNoLocationFixText = LocationFailureText::noFix;
    static inline const QString kLocationAccessOffText = LocationFailureText::accessOff;
    static inline const QString kCurrentLocationAddress = QStringLiteral("Current Location");
    static inline const QString kBaselineKeyRejectedText =
        QStringLiteral("Mapbox rejected the key \u2014 check it under Traffic");
    static inline const QString kBaselineUnavailableText =
        QStringLiteral("Baseline not available \u2014 try again");

    static inline const QString kBundleNamePrefix = QStringLiteral("tolvane-diagnostics-");
    static inline const QString kBundleNameDatePattern = QStringLiteral("yyyy-MM-dd-HHmm");
    static inline const QString kExportPrompt = QStringLiteral("Export");
    static inline const QString kExportMessage =
        QStringLiteral("Choose where to save your Tolvane diagnostics bundle.");
    static inline const QString kExportFailedKind = QStringLiteral("export_failed");
    static inline const QString kExportTitle = QStringLiteral("Export Diagnostics");
    // %1: where the bundle was saved (the home folder written as "~").
    static inline const QString kSavedToText = QStringLiteral("Saved to %1");

    // "Use where I am": a fix at most this old, waited for at most this long (seconds).
    static constexpr double kLocationFixMaxAge = 60;
    static constexpr double kLocationFixTimeout = 20;
    // The recent log put on the clipboard.
    static constexpr double kRecentLogSeconds = 900;
    static constexpr int kRecentLogMaxLines = 500;
    static constexpr qint64 kRecentLogMaxBytes = 65'536;
    // The copy confirmation is checked this long after a copy and cleared when at least
    // kCopyConfirmationLifetime old.
    static constexpr std::chrono::milliseconds kCopyConfirmationCheck{2100};
    static constexpr std::chrono::milliseconds kCopyConfirmationLifetime{2000};

    using Services = PreferencesServices;

    // `locationManager` absent switches "use where I am" off.
    static std::shared_ptr<PreferencesViewModel>
    create(SettingsStore &settings, LocationManager *locationManager, Services services = {});

    // The geocoder the window's look-ups go through; the developer tools look up with it too.
    const std::shared_ptr<GeocodingService> &geocoder() const { return m_services.geocoder; }
    // The clock the window tells the time by.
    Clock &clock() const { return *m_services.clock; }
    ~PreferencesViewModel() override;

    UpdateChecker *updater() const { return m_services.updater; }

    bool isGeocodingHome() const { return m_isGeocoding[0]; }
    bool isGeocodingWork() const { return m_isGeocoding[1]; }
    bool isGeocoding(AddressKind kind) const { return m_isGeocoding[index(kind)]; }
    std::optional<QString> homeGeocodingError() const { return m_geocodingError[0]; }
    std::optional<QString> workGeocodingError() const { return m_geocodingError[1]; }
    std::optional<QString> geocodingError(AddressKind kind) const { return m_geocodingError[index(kind)]; }
    // Whether the address's error is a failure of "Use Where I Am" (no position), which leaves the
    // address as it was, rather than of its look-up.
    bool failedToLocate(AddressKind kind) const { return m_failedToLocate[index(kind)]; }
    bool isFetchingBaseline() const { return m_isFetchingBaseline; }
    std::optional<QString> baselineFetchError() const { return m_baselineFetchError; }
    std::optional<QDateTime> diagnosticsCopyConfirmation() const { return m_diagnosticsCopyConfirmation; }
    // Where the last bundle was saved, said when no file manager could show it.
    std::optional<QString> exportedBundleNote() const { return m_exportedBundleNote; }

    // Called after a successful look-up or location request whenever both places are known.
    void setOnAddressesConfigured(std::function<void()> callback)
    {
        m_onAddressesConfigured = std::move(callback);
    }

    SettingsStore &settings() const { return m_settings; }
    LocationManager *locationManager() const { return m_locationManager; }
    // The address text whose coordinate is stored, as far as this model knows.
    std::optional<QString> lastGeocoded(AddressKind kind) const { return m_lastGeocoded[index(kind)]; }

    // Stores the switch, then registers or removes the login item; when that fails the switch takes
    // the login item's real state shortly after.
    void setLaunchAtLogin(bool enabled);
    // Measures both free-flow baselines; nothing without both places.
    void fetchBaseline();
    // Looks the address of `kind` up unless it is pinned, blank or already resolved.
    void geocode(AddressKind kind);
    // Pins the address of `kind` to the current location.
    void useCurrentLocation(AddressKind kind);
    void copyRecentDiagnostics();
    void exportDiagnosticsBundle();

    // Whether `address` needs a look-up given the text whose coordinate is stored.
    static bool shouldGeocode(const QString &address, const std::optional<QString> &lastResolved);
    // The provider a baseline measurement uses: the key when the Mapbox baseline is on and a key is
    // in effect, else none (the platform provider).
    static std::optional<QString> baselineProviderKey(const SettingsStore &settings);
    // The folder the save dialog opens in: Documents when there is one, else the home folder.
    static QString exportStartFolder();
    // "Saved to ~/Documents/…" for a path (the home folder shortened to "~").
    static QString savedToText(const QString &path, const QString &home);
    // The text shown for a failed baseline measurement.
    static QString baselineErrorText(const TrafficProviderError &error);

signals:
    void isGeocodingHomeChanged();
    void isGeocodingWorkChanged();
    void homeGeocodingErrorChanged();
    void workGeocodingErrorChanged();
    void isFetchingBaselineChanged();
    void baselineFetchErrorChanged();
    void diagnosticsCopyConfirmationChanged();
    void exportedBundleNoteChanged();

private:
    PreferencesViewModel(SettingsStore &settings, LocationManager *locationManager, Services services);

    static int index(AddressKind kind) { return kind == AddressKind::home ? 0 : 1; }
    void setGeocoding(AddressKind kind, bool value);
    void setGeocodingError(AddressKind kind, const std::optional<QString> &value);
    void setFetchingBaseline(bool value);
    void setBaselineFetchError(const std::optional<QString> &value);
    void setDiagnosticsCopyConfirmation(const std::optional<QDateTime> &value);
    void setExportedBundleNote(const std::optional<QString> &value);
    bool bothPlacesKnown() const;
    void notifyAddressesConfigured();
    void writeBundle(const QString &folder);
    // Starts a look-up or location request of `kind`; its number tells whether it is still the latest.
    quint64 beginAddressOperation(AddressKind kind);
    bool isLatestAddressOperation(AddressKind kind, quint64 generation) const
    {
        return m_addressGeneration[index(kind)] == generation;
    }

    static QCoro::Task<void> runGeocode(std::shared_ptr<PreferencesViewModel> self, AddressKind kind,
                                        QString address, quint64 generation);
    static QCoro::Task<void> runUseCurrentLocation(std::shared_ptr<PreferencesViewModel> self,
                                                   AddressKind kind, quint64 generation);
    static QCoro::Task<void> runFetchBaseline(std::shared_ptr<PreferencesViewModel> self, Coordinate home,
                                              Coordinate work, quint64 generation);
    static QCoro::Task<void> clearCopyConfirmationLater(std::weak_ptr<PreferencesViewModel> self,
                                                        Clock *clock);

    SettingsStore &m_settings;
    LocationManager *m_locationManager;
    Services m_services;
    std::function<void()> m_onAddressesConfigured;

    std::array<bool, 2> m_isGeocoding{false, false};
    std::array<std::optional<QString>, 2> m_geocodingError;
    std::array<bool, 2> m_failedToLocate{};
    bool m_isFetchingBaseline = false;
    std::optional<QString> m_baselineFetchError;
    std::optional<QDateTime> m_diagnosticsCopyConfirmation;
    std::optional<QString> m_exportedBundleNote;
    std::array<std::optional<QString>, 2> m_lastGeocoded;

    std::array<quint64, 2> m_addressGeneration{0, 0};
    quint64 m_baselineGeneration = 0;
};

} // namespace tolvane
