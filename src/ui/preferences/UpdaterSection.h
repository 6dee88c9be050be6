#pragma once

#include "ui/forms/SettingsSection.h"
#include "ui/parts/MapsLinkOpener.h"
#include "ui/preferences/UpdaterSectionPresenter.h"

#include <QPointer>

#include <optional>

class QPushButton;

namespace tolvane {

class CheckForUpdatesViewModel;
class FormLabel;
class PreferenceSwitch;
class RedrawCoalescer;
class UpdateChecker;

// The "Updates" section of the preferences' General pane: the automatic-checks switch, the
// "Check Now" row and the checker's status line (a newer version with a button that opens its
// release page in the browser; the program never downloads or installs anything itself). It is one
// of the pane's settings sections, headed and grouped as the others are.
class UpdaterSection : public SettingsSection {
    Q_OBJECT
public:
    // Drives `updater` (none: the controls have no checker) and opens release pages through `opener`.
    UpdaterSection(UpdateChecker *updater, UrlOpener opener, QWidget *parent = nullptr);
    ~UpdaterSection() override;

    // None until first shown.
    CheckForUpdatesViewModel *viewModel() const { return m_viewModel; }
    const UpdaterSectionModel &model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    UpdaterSectionState state() const;

    QPointer<UpdateChecker> m_updater;
    UrlOpener m_opener;
    CheckForUpdatesViewModel *m_viewModel = nullptr;
    RedrawCoalescer *m_coalescer = nullptr;
    UpdaterSectionModel m_model;
    std::optional<UpdaterSectionModel> m_applied;

    PreferenceSwitch *m_automatic = nullptr;
    QPushButton *m_checkNow = nullptr;
    SettingsRow *m_statusRow = nullptr;
    SettingsRow *m_automaticRow = nullptr;
    SettingsRow *m_checkNowRow = nullptr;
    FormLabel *m_status = nullptr;
    QPushButton *m_openReleasePage = nullptr;
};

} // namespace tolvane
