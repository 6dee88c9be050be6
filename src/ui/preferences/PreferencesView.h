#pragma once

#include "settings/SettingsTypes.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/preferences/PreferencesPresenter.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/SettingsPane.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QVBoxLayout;

namespace tolvane {

class CommuteViewModel;
class DevDesignOverrides;
class MockTrafficProvider;
class SettingsStore;
class ViewEnvironment;

// The developer tools' objects; the developer pane needs all three.
struct PreferencesDeveloperObjects {
    CommuteViewModel *commuteViewModel = nullptr;
    MockTrafficProvider *mockProvider = nullptr;
    DevDesignOverrides *designOverrides = nullptr;
};

// The settings window's content: the sidebar of panes and the selected pane beside it. It keeps
// the window's view model, measures the baselines again when the settings ask for it while it is
// shown, asks for diagnostics consent once both places are known, and looks both addresses up
// once more when it goes away. Every control inside is bound straight to the stored settings.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    using DeveloperObjects = PreferencesDeveloperObjects;

    // `environment`, when given, is the view's: taken over when nobody owns it, else inherited.
    PreferencesView(SettingsStore &settings, std::shared_ptr<PreferencesViewModel> viewModel,
                    DeveloperObjects developer = {}, ViewEnvironment *environment = nullptr,
                    QWidget *parent = nullptr);
    // Looks up the home address, then the work address (each only when needed).
    ~PreferencesView() override;

    PreferencesViewModel &viewModel() const { return *m_viewModel; }
    std::optional<SettingsPane> selection() const { return m_selection; }
    // As the sidebar does.
    void select(std::optional<SettingsPane> pane);
    // The sidebar's rows, in order.
    QList<SettingsPane> sidebarPanes() const { return m_panes; }
    bool showingConsent() const { return m_consentSheet != nullptr; }

    QListWidget *sidebar() const { return m_sidebar; }
    QLabel *detailTitle() const { return m_detailTitle; }
    QWidget *paneContent() const { return m_paneContent; }
    DiagnosticsConsentSheet *consentSheet() const { return m_consentSheet; }

    // The window's smallest size, wider when the pane shown needs it.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    PreferencesFacts currentFacts() const;
    void onSettingsEvent(SettingsChange change);
    void onFactsChanged();
    void rebuildSidebar();
    void showSidebarSelection();
    void showDetail();
    void askForConsentIfDue();
    void setShowingConsent(bool showing);
    void resolveConsent(bool enabled);
    void followEnvironment();
    void applyScheme();

    SettingsStore &m_settings;
    std::shared_ptr<PreferencesViewModel> m_viewModel;
    DeveloperObjects m_developer;
    PreferencesFacts m_facts;
    std::optional<SettingsPane> m_selection;
    QList<SettingsPane> m_panes;

    QListWidget *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QLabel *m_detailTitle = nullptr;
    QWidget *m_paneContent = nullptr;
    QPointer<DiagnosticsConsentSheet> m_consentSheet;
    QMetaObject::Connection m_environmentConnection;
};

// The window's content for the running program: a new view model over the engine's settings and
// location manager that asks the engine to poll once both places are found. `services.http` is
// the program's session.
PreferencesView *makePreferencesView(SettingsStore &settings, CommuteViewModel &commuteViewModel,
                                     MockTrafficProvider &mockProvider, DevDesignOverrides &designOverrides,
                                     ViewEnvironment *environment, PreferencesServices services = {});

} // namespace tolvane
