#pragma once

#include <QDialog>

#include <functional>

namespace tolvane {

// The one-time question whether diagnostics may leave the machine. The sheet only reports the
// answer: its owner resolves consent and closes it. Return presses "Sure, Count Me In". Escape and
// the window's close button answer nothing: the sheet reports that it was dismissed, and the
// question stays open. It looks like the Settings window it is opened over.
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

    // `onDismiss`: the sheet was closed without an answer; none closes it quietly.
    DiagnosticsConsentSheet(std::function<void()> onAccept, std::function<void()> onDecline,
                            QWidget *parent = nullptr, std::function<void()> onDismiss = {});

    // Escape and the window's close button: no answer.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Centred over the window it belongs to, in front, with the focus on the answer Return gives.
    void presentOverOwner();
    void applyScheme();

    std::function<void()> m_onAccept;
    std::function<void()> m_onDecline;
    std::function<void()> m_onDismiss;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
