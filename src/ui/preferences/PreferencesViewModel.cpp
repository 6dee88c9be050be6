/*
 * Does the background work of the preferences window: address look-ups, pinning to the current
 * location, baseline measurement, the login item and diagnostics. A long operation is a coroutine
 * that holds the model by shared_ptr and carries a generation number. When it resumes it compares
 * that number with the model's counter and leaves without touching anything more if a newer
 * operation has started. Results go into the SettingsStore. Progress and error texts go into
 * fields whose setters emit only on a real change, and the busy flag is cleared last.
 */
#include "ui/preferences/PreferencesViewModel.h"

#include "diagnostics/DiagnosticsExporter.h"
#include "engine/ProviderFactory.h"
#include "platform/net/HttpClient.h"
#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "model/AddressText.h"
#include "platform/system/Clock.h"
#include "platform/system/LogStore.h"
#include "providers/GeocodingService.h"
#include "providers/LocationManager.h"
#include "providers/TrafficProvider.h"
#include "settings/LoginItem.h"
#include "ui/preferences/PreferencesDesktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace tolvane {

// The constructor is private and the operations call shared_from_this(), which works only on an
// object owned by a shared_ptr, so a model has to be made here.
std::shared_ptr<PreferencesViewModel>
PreferencesViewModel::create(SettingsStore &settings, LocationManager *locationManager, Services services)
{
    // The last holder may be a task resuming from a signal: delete on the next turn, not inside it.
    return std::shared_ptr<PreferencesViewModel>(
        new PreferencesViewModel(settings, locationManager, std::move(services)),
        [](PreferencesViewModel *model) { model->deleteLater(); });
}

PreferencesViewModel::PreferencesViewModel(SettingsStore &settings, LocationManager *locationManager,
                                           Services services)
    : m_settings(settings), m_locationManager(locationManager), m_services(std::move(services))
{
    // The clock is filled in first because the default geocoder and the default provider factory
    // below both take it.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    // Either default below dereferences http, so it may be null only when the geocoder and the
    // provider factory are both given.
    Q_ASSERT_X(m_services.http || (m_services.geocoder && m_services.makeBaselineProvider),
               "PreferencesViewModel", "the program's session is required for its own look-ups");
    if (!m_services.geocoder)
        m_services.geocoder = std::make_shared<GeocodingService>(
            *m_services.http, m_services.servers.geocoder, *m_services.clock);
    // The lambda copies the two pointers and the server address and does not capture the model.
    // The session and the clock must therefore outlive each copy of this factory.
    if (!m_services.makeBaselineProvider)
        m_services.makeBaselineProvider =
            [http = m_services.http, clock = m_services.clock,
             server = m_services.servers.directions](const std::optional<QString> &mapboxKey) {
                return makeStandardProvider(mapboxKey, *http, *clock, server);
            };
    if (!m_services.loginItem)
        m_services.loginItem = &LoginItem::service();
    const PreferencesDesktop desktop = desktopServices();
    // A reference, so the assignments below fill m_services itself. Members are filled one by one,
    // which lets a caller replace a single desktop action and keep the rest.
    PreferencesDesktop &given = m_services.desktop;
    if (!given.chooseSaveLocation)
        given.chooseSaveLocation = desktop.chooseSaveLocation;
    if (!given.revealInFileManager)
        given.revealInFileManager = desktop.revealInFileManager;
    if (!given.copyToClipboard)
        given.copyToClipboard = desktop.copyToClipboard;
    if (!given.alertSound)
        given.alertSound = desktop.alertSound;

    // An address found in an earlier run is not looked up again until its text changes.
    if (settings.homeCoordinate())
        m_lastGeocoded[index(AddressKind::home)] = settings.homeAddress();
    if (settings.workCoordinate())
        m_lastGeocoded[index(AddressKind::work)] = settings.workAddress();
}

PreferencesViewModel::~PreferencesViewModel() = default;

// MARK: published fields

void PreferencesViewModel::setGeocoding(AddressKind kind, bool value)
{
    // std::exchange stores the new value and returns the old one. The field is thus already
    // current when the signal goes out, and setting an equal value emits nothing. The other
    // setters work the same way.
    if (std::exchange(m_isGeocoding[index(kind)], value) == value)
        return;
    if (kind == AddressKind::home)
        emit isGeocodingHomeChanged();
    else
        emit isGeocodingWorkChanged();
}

void PreferencesViewModel::setGeocodingError(AddressKind kind, const std::optional<QString> &value)
{
    if (std::exchange(m_geocodingError[index(kind)], value) == value)
        return;
    if (kind == AddressKind::home)
        emit homeGeocodingErrorChanged();
    else
        emit workGeocodingErrorChanged();
}

void PreferencesViewModel::setFetchingBaseline(bool value)
{
    if (std::exchange(m_isFetchingBaseline, value) != value)
        emit isFetchingBaselineChanged();
}

void PreferencesViewModel::setBaselineFetchError(const std::optional<QString> &value)
{
    if (std::exchange(m_baselineFetchError, value) != value)
        emit baselineFetchErrorChanged();
}

void PreferencesViewModel::setDiagnosticsCopyConfirmation(const std::optional<QDateTime> &value)
{
    // A second copy stores a later time, which counts as a change and signals again even while the
    // first confirmation still stands.
    if (std::exchange(m_diagnosticsCopyConfirmation, value) != value)
        emit diagnosticsCopyConfirmationChanged();
}

void PreferencesViewModel::setExportedBundleNote(const std::optional<QString> &value)
{
    if (std::exchange(m_exportedBundleNote, value) != value)
        emit exportedBundleNoteChanged();
}

bool PreferencesViewModel::bothPlacesKnown() const
{
    return m_settings.effectiveHomeCoordinate() && m_settings.effectiveWorkCoordinate();
}

void PreferencesViewModel::notifyAddressesConfigured()
{
    // Runs after each successful look-up or location request, not just the one that completes the
    // pair, so the callback has to cope with being called repeatedly.
    if (bothPlacesKnown() && m_onAddressesConfigured)
        m_onAddressesConfigured();
}

// MARK: launch at login

void PreferencesViewModel::setLaunchAtLogin(bool enabled)
{
    // The wish is stored before the login item is touched. If registering fails, the deferred
    // correction below overwrites it with the real state.
    m_settings.setLaunchAtLogin(enabled);
    LoginItem &item = *m_services.loginItem;
    const auto result = enabled ? item.registerItem() : item.unregisterItem();
    if (result)
        return;
    // The switch falls back to what the login item really is, on the next turn.
    SettingsStore *settings = &m_settings;
    // The store is the timer's context object, so the correction is dropped if the store is
    // destroyed first. The model is not captured and may be gone by then. The login item is
    // captured by reference and must still exist on that turn.
    QTimer::singleShot(0, settings, [settings, &item] {
        settings->setLaunchAtLogin(item.status() == LoginItem::Status::enabled);
    });
}

// MARK: baselines

std::optional<QString> PreferencesViewModel::baselineProviderKey(const SettingsStore &settings)
{
    if (!settings.useMapboxBaseline())
        return std::nullopt;
    return settings.effectiveMapboxKey();
}

QString PreferencesViewModel::baselineErrorText(const TrafficProviderError &error)
{
    // Only a rejected key gets its own text, since the user can correct that. Other kinds, a
    // missing route included, share the general one.
    return error.kind() == TrafficProviderError::Kind::invalidAPIKey ? kBaselineKeyRejectedText
                                                                     : kBaselineUnavailableText;
}

void PreferencesViewModel::fetchBaseline()
{
    const std::optional<Coordinate> home = m_settings.effectiveHomeCoordinate();
    const std::optional<Coordinate> work = m_settings.effectiveWorkCoordinate();
    // Returns before anything is changed, so a running measurement and an earlier error text stay
    // as they are.
    if (!home || !work)
        return;
    setFetchingBaseline(true);
    setBaselineFetchError(std::nullopt);
    // The increment makes any measurement still running stale. If number 4 is waiting and this
    // call starts number 5, number 4 later finds 5 in the counter and leaves without clearing the
    // busy flag, which now belongs to number 5.
    runFetchBaseline(shared_from_this(), *home, *work, ++m_baselineGeneration);
}

// Static, with the model passed by value: the coroutine frame keeps its own shared_ptr across each
// co_await, which a member function's bare this pointer would not do. The other run functions
// follow the same pattern.
QCoro::Task<void> PreferencesViewModel::runFetchBaseline(std::shared_ptr<PreferencesViewModel> self,
                                                         Coordinate home, Coordinate work, quint64 generation)
{
    // A provider of its own for this measurement, with an empty free-flow cache.
    const std::shared_ptr<TrafficProvider> provider =
        self->m_services.makeBaselineProvider(baselineProviderKey(self->m_settings));
    const auto toWork = co_await provider->fetchFreeFlowTime(home, work, CancelToken());
    // A placeholder that is replaced once the outward trip succeeds. It never reaches the user,
    // because the outward error is the one reported when that trip fails.
    std::expected<double, TrafficProviderError> toHome = std::unexpected(TrafficProviderError::noRoute());
    if (toWork)
        toHome = co_await provider->fetchFreeFlowTime(work, home, CancelToken());
    // A later measurement owns the fields and the stored values now.
    if (self->m_baselineGeneration != generation)
        co_return;
    // Both directions must succeed. If only the way home fails, the outward time is dropped too,
    // so the two stored times and their date come from one measurement.
    if (!toWork || !toHome) {
        self->setBaselineFetchError(baselineErrorText(!toWork ? toWork.error() : toHome.error()));
        self->setFetchingBaseline(false);
        co_return;
    }
    SettingsStore &settings = self->m_settings;
    settings.setBaselineToWorkTime(*toWork);
    settings.setBaselineToHomeTime(*toHome);
    settings.setBaselineFetchedAt(self->m_services.clock->now());
    self->setBaselineFetchError(std::nullopt);
    // Cleared after the values are stored, so a slot that reacts to the end of the measurement
    // already reads the new baselines.
    self->setFetchingBaseline(false);
}

// MARK: addresses

bool PreferencesViewModel::shouldGeocode(const QString &address, const std::optional<QString> &lastResolved)
{
    // Start and end close in on the text between blank characters, and meet when there is none. An
    // empty or blank address therefore needs no look-up.
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && isAddressBlank(address.at(start)))
        ++start;
    while (end > start && isAddressBlank(address.at(end - 1)))
        --end;
    if (start == end)
        return false;
    // Compares the untrimmed text, so an address that merely gained a trailing space is looked up
    // again. Without an earlier result, any address that is not blank qualifies.
    return !lastResolved || address != *lastResolved;
}

// Look-ups and location requests of one address share a counter, so either kind supersedes the
// other, while home and work do not disturb each other. The busy flag just stays true when one
// operation replaces another; the newest one clears it.
quint64 PreferencesViewModel::beginAddressOperation(AddressKind kind)
{
    setGeocoding(kind, true);
    m_failedToLocate[index(kind)] = false;
    setGeocodingError(kind, std::nullopt);
    return ++m_addressGeneration[index(kind)];
}

void PreferencesViewModel::geocode(AddressKind kind)
{
    const bool home = kind == AddressKind::home;
    // A pinned coordinate came from a position fix, and looking up its text would replace it with
    // a less direct result.
    if (home ? m_settings.homeCoordinatePinned() : m_settings.workCoordinatePinned())
        return;
    const QString address = home ? m_settings.homeAddress() : m_settings.workAddress();
    if (!shouldGeocode(address, m_lastGeocoded[index(kind)]))
        return;
    const quint64 generation = beginAddressOperation(kind);
    runGeocode(shared_from_this(), kind, address, generation);
}

QCoro::Task<void> PreferencesViewModel::runGeocode(std::shared_ptr<PreferencesViewModel> self,
                                                   AddressKind kind, QString address, quint64 generation)
{
    // The geocoder is held too: the model may be the only thing left that keeps it.
    const std::shared_ptr<GeocodingService> geocoder = self->m_services.geocoder;
    const auto coordinate = co_await geocoder->geocode(address);
    // Newer work on this address owns the busy flag and the error text now, so neither is touched
    // here.
    if (!self->isLatestAddressOperation(kind, generation))
        co_return;
    // A failure leaves the stored coordinate and m_lastGeocoded alone, so the same text passes
    // shouldGeocode() when the user tries again.
    if (!coordinate) {
        // Nothing is retried: the text says why, and the user repeats the look-up.
        self->setGeocodingError(kind, lookUpFailureText(lookUpFailureOf(coordinate.error())));
        self->setGeocoding(kind, false);
        co_return;
    }
    // Records the text that was sent, not the one in the settings now. If the user edited the
    // address during the wait, the next geocode() sees a difference and looks it up.
    self->m_lastGeocoded[index(kind)] = address;
    self->m_settings.applyGeocodedCoordinate(*coordinate, kind);
    self->notifyAddressesConfigured();
    self->setGeocoding(kind, false);
}

void PreferencesViewModel::useCurrentLocation(AddressKind kind)
{
    if (!m_locationManager)
        return;
    // A pinned address is not skipped: this is how an address gets pinned.
    const quint64 generation = beginAddressOperation(kind);
    runUseCurrentLocation(shared_from_this(), kind, generation);
}

QCoro::Task<void> PreferencesViewModel::runUseCurrentLocation(std::shared_ptr<PreferencesViewModel> self,
                                                              AddressKind kind, quint64 generation)
{
    // A plain reference used again after the wait, so the location manager must outlive the
    // request.
    LocationManager &locations = *self->m_locationManager;
    const std::optional<Coordinate> fix =
        co_await locations.fetchFix(kLocationFixMaxAge, kLocationFixTimeout);
    if (!self->isLatestAddressOperation(kind, generation))
        co_return;
    if (!fix) {
        // This flag has no signal of its own. It is set before the error text so that a slot
        // answering the error signal already reads the right cause.
        self->m_failedToLocate[index(kind)] = true;
        self->setGeocodingError(
            kind, locationFailureText(locationFailureOf(locations.isServiceAvailable(), locations.isAuthorized())));
        self->setGeocoding(kind, false);
        co_return;
    }
    SettingsStore &settings = self->m_settings;
    // Stored before the address text is known, so the place is usable during the second wait. If
    // newer work takes over in that time, this coordinate stays and only the text and the pin are
    // dropped.
    settings.applyGeocodedCoordinate(*fix, kind);

    const std::shared_ptr<GeocodingService> geocoder = self->m_services.geocoder;
    const auto found = co_await geocoder->reverseGeocode(*fix);
    // The second wait gives newer work another chance to start, so the number has to be checked
    // again.
    if (!self->isLatestAddressOperation(kind, generation))
        co_return;
    // A failed reverse look-up is not an error here: the position is known, so the address is
    // still pinned, under a generic text.
    const QString address = found ? *found : kCurrentLocationAddress;
    // The text first: storing a changed text clears the pin.
    if (kind == AddressKind::home) {
        settings.setHomeAddress(address);
        settings.setHomeCoordinatePinned(true);
    } else {
        settings.setWorkAddress(address);
        settings.setWorkCoordinatePinned(true);
    }
    // Marks the text as resolved. If the pin is cleared later and the text is unchanged, geocode()
    // has nothing to look up.
    self->m_lastGeocoded[index(kind)] = address;
    DiagnosticsService::shared().trackFeatureUsed(AnalyticsFeature::useCurrentLocation);
    self->notifyAddressesConfigured();
    self->setGeocoding(kind, false);
}

// MARK: diagnostics

void PreferencesViewModel::copyRecentDiagnostics()
{
    Clock &clock = *m_services.clock;
    // The limits passed are 900 seconds, which is 15 minutes, 500 lines and 65,536 bytes, which is
    // 64 KiB.
    const QString text = DiagnosticsExporter::fetchRecentLog(kRecentLogSeconds, kRecentLogMaxLines,
                                                             kRecentLogMaxBytes, LogStore::shared(), clock);
    m_services.desktop.copyToClipboard(text);
    setDiagnosticsCopyConfirmation(clock.now());
    DiagnosticsService::shared().trackFeatureUsed(AnalyticsFeature::diagnosticsCopy);
    // Passes a weak pointer, so a pending check does not keep the model alive after the window has
    // closed.
    clearCopyConfirmationLater(weak_from_this(), &clock);
}

QCoro::Task<void> PreferencesViewModel::clearCopyConfirmationLater(std::weak_ptr<PreferencesViewModel> self,
                                                                   Clock *clock)
{
    co_await clock->sleep(kCopyConfirmationCheck, CancelToken());
    const std::shared_ptr<PreferencesViewModel> model = self.lock();
    if (!model || !model->m_diagnosticsCopyConfirmation)
        co_return;
    // Each copy starts its own check, so the age decides. With copies at 0 and 1500 ms, the check
    // at 2100 ms finds an age of 600 ms and keeps the confirmation; the one at 3600 ms finds 2100
    // ms, at least the 2000 ms lifetime, and clears it.
    const qint64 age = model->m_diagnosticsCopyConfirmation->msecsTo(clock->now());
    if (age >= kCopyConfirmationLifetime.count())
        model->setDiagnosticsCopyConfirmation(std::nullopt);
}

void PreferencesViewModel::exportDiagnosticsBundle()
{
    // Local time, so the suggested name matches the user's own clock. The pattern ends at minutes,
    // so two exports within one minute suggest the same name.
    const QDateTime now = m_services.clock->now().toLocalTime();
    // Filled by position: the order must follow the fields of SavePanelRequest, where the bare
    // true is canCreateDirectories.
    const SavePanelRequest request{kBundleNamePrefix + now.toString(kBundleNameDatePattern),
                                   kExportPrompt,
                                   kExportMessage,
                                   true,
                                   kExportTitle,
                                   exportStartFolder()};
    // The note of an earlier export goes away as soon as a new one begins, even if the dialog is
    // then cancelled.
    setExportedBundleNote(std::nullopt);
    // The dialog does not block; an answer given after the window closed is still carried out.
    std::shared_ptr<PreferencesViewModel> model = shared_from_this();
    m_services.desktop.chooseSaveLocation(request, [model](std::optional<QString> folder) {
        if (folder && !folder->isEmpty())
            model->writeBundle(*folder);
    });
}

void PreferencesViewModel::writeBundle(const QString &folder)
{
    const auto written =
        DiagnosticsExporter::writeBundle(folder, m_settings, LogStore::shared(), *m_services.clock);
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    // A failed export is reported and answered with the alert sound only. No note is set, as there
    // is nothing to point to.
    if (!written) {
        diagnostics.captureError(written.error(), LogCategory::ui, kExportFailedKind);
        m_services.desktop.alertSound();
        return;
    }
    diagnostics.trackFeatureUsed(AnalyticsFeature::diagnosticsExport);
    // Where nothing can show the bundle, the pane says where it went.
    std::weak_ptr<PreferencesViewModel> model = weak_from_this();
    // The callback may run later, so it owns a copy of the path. It holds the model weakly because
    // all that is lost without the model is a note on the pane.
    m_services.desktop.revealInFileManager(folder, [model, folder] {
        if (const auto self = model.lock())
            self->setExportedBundleNote(savedToText(folder, QDir::homePath()));
    });
}

QString PreferencesViewModel::exportStartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty string when it can't determine the location, and may also name a folder
    // that does not exist, so both are checked.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString PreferencesViewModel::savedToText(const QString &path, const QString &home)
{
    const QString clean = QDir::cleanPath(path);
    const QString cleanHome = QDir::cleanPath(home);
    // The slash added to the home folder stops a match inside a longer name: with home "/home/u",
    // "/home/u/Documents/b" becomes "~/Documents/b", but "/home/u2/b" stays whole. The home folder
    // itself is not shortened either, and a home of "/" is left out.
    if (!cleanHome.isEmpty() && cleanHome != u'/' && clean.startsWith(cleanHome + u'/'))
        return kSavedToText.arg(QStringLiteral("~") + clean.mid(cleanHome.size()));
    return kSavedToText.arg(clean);
}

} // namespace tolvane
