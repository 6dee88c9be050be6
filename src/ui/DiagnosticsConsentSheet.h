#pragma once

#include <QDialog>

#include <functional>

namespace tolvane {

// The one-time question whether diagnostics may leave the machine. The sheet only reports the
// answer: its owner resolves consent and closes it. Return presses "Sure, Count Me In", Escape
// presses "No Thanks".
class DiagnosticsConsentSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Help make Tolvane better?");
    static inline const QString kMessage = QStringLiteral(
        "Share anonymous usage stats and crash reports. No addresses, coordinates, or personal "
        "data \u2014 ever. Nothing has been sent yet, and you can change your mind any time under "
        "Privacy.");
    static inline const QString kDeclineTitle = QStringLiteral("No Thanks");
    static inline const QString kAcceptTitle = QStringLiteral("Sure, Count Me In");

    DiagnosticsConsentSheet(std::function<void()> onAccept, std::function<void()> onDecline,
                            QWidget *parent = nullptr);

    // Escape and the window's close button decline, like "No Thanks".
    void reject() override;

private:
    std::function<void()> m_onAccept;
    std::function<void()> m_onDecline;
};

} // namespace tolvane
