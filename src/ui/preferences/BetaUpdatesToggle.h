#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tolvane {

class PreferenceSwitch;
class SettingsStore;

// The beta-channel switch with its caption. It only writes the setting: the update checker asks
// for the allowed channels at its next check.
class BetaUpdatesToggle : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("Receive beta updates");
    static inline const QString kCaption =
        QStringLiteral("Beta builds arrive before general release. Stable releases still install as usual.");
    // The caption is 11 points beside 13-point labels; desktop fonts differ, so the proportion is kept.
    static constexpr double kCaptionScale = 11.0 / 13.0;

    explicit BetaUpdatesToggle(SettingsStore &settings, QWidget *parent = nullptr);

    PreferenceSwitch *toggle() const { return m_toggle; }
    QLabel *caption() const { return m_caption; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyCaptionColor();
    void followEnvironment();

    QPointer<SettingsStore> m_settings;
    PreferenceSwitch *m_toggle = nullptr;
    QLabel *m_caption = nullptr;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
