#pragma once

#include "platform/async/CancelToken.h"
#include "ui/feedback/FeedbackFormState.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvane {

class Clock;
class FeedbackDelivery;
class FeedbackKindSegment;
class SettingsStore;

// The "Send Feedback" window's content: kind, message, optional e-mail, the choice to attach the last
// fifteen minutes of the log, and the send with its progress, failure and confirmation. After a
// success it closes its window by itself.
class FeedbackForm : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("Send Feedback");
    static constexpr std::chrono::milliseconds kConfirmationTime{1'600};

    // `delivery` must outlive every send started here (the application's one instance does).
    FeedbackForm(SettingsStore &settings, FeedbackDelivery &delivery, Clock &clock,
                 QWidget *parent = nullptr);
    ~FeedbackForm() override;

    // Reads the log to attach, on a worker thread; by default the last 15 minutes.
    void setRecentLogSource(std::function<QString()> source) { m_recentLog = std::move(source); }
    // Closes the hosting window by default.
    void setDismissAction(std::function<void()> action) { m_dismiss = std::move(action); }

    const FeedbackFormState &state() const { return m_state; }

    // Starts a send when the form allows one.
    void send();
    // Gives the message editor the focus once per opening of the window.
    void requestInitialMessageFocus();
    // Takes the colour scheme and font scale of the view environment in effect (also done whenever
    // the form is shown and whenever that environment changes).
    void applyEnvironment();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void buildHeader(QVBoxLayout *rows);
    void buildKindPicker(QVBoxLayout *rows);
    void buildMessage(QVBoxLayout *rows);
    void buildEmail(QVBoxLayout *rows);
    void buildNotices(QVBoxLayout *rows);
    void buildButtons(QVBoxLayout *rows);
    void buildShortcuts();
    void buildConfirmation();
    void refresh();
    void fitHeight();
    void setKind(FeedbackKind kind);
    void finishSend(bool success, const QString &failure);
    void showConfirmation();
    void closeAfterConfirmation();
    static QCoro::Task<void> runSend(QPointer<FeedbackForm> form, FeedbackDelivery *delivery,
                                     std::function<QString()> recentLog, FeedbackKind kind, QString message,
                                     std::optional<QString> email, QString version);
    static QCoro::Task<void> confirmationCountdown(QPointer<FeedbackForm> form, Clock *clock,
                                                   CancelToken token);

    SettingsStore &m_settings;
    FeedbackDelivery &m_delivery;
    Clock &m_clock;
    std::function<QString()> m_recentLog;
    std::function<void()> m_dismiss;
    FeedbackFormState m_state;
    bool m_requestedInitialFocus = false;
    bool m_refreshing = false;
    CancelToken m_confirmationToken;

    QWidget *m_inputs = nullptr;
    QLabel *m_headerIcon = nullptr;
    FeedbackKindSegment *m_bugButton = nullptr;
    FeedbackKindSegment *m_ideaButton = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_invalidEmailRow = nullptr;
    QCheckBox *m_includeLog = nullptr;
    QLabel *m_reassurance = nullptr;
    QLabel *m_reassuranceIcon = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_sendButton = nullptr;
    QWidget *m_confirmation = nullptr;
    QLabel *m_confirmationIcon = nullptr;
};

} // namespace tolvane
