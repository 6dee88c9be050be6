#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// What the user sends: a bug or an idea. The raw value heads the sent text; its lower-case form is
// the "kind" of the "feedback_submitted" signal.
enum class FeedbackKind { bug, idea };
QString rawValue(FeedbackKind kind);

// The e-mail entry after checking: nothing entered, an address to send, or not an address.
struct NormalizedEmail {
    enum class Case { empty, valid, invalid };
    Case kind = Case::empty;
    QString address; // the trimmed address, for `valid`

    // Trimmed; no whitespace inside; exactly one at-sign with text on both sides. Nothing else is
    // checked: the domain needs no dot and letter case stays as typed.
    static NormalizedEmail check(const QString &entry);
    bool isInvalid() const { return kind == Case::invalid; }
};

// The form's own state and the rules that follow from it; the widget only shows them.
struct FeedbackFormState {
    FeedbackKind kind = FeedbackKind::bug;
    QString message;
    QString email;
    bool includeLog = true;
    bool isSending = false;
    std::optional<QString> submissionError;
    bool sent = false;
    // The build has somewhere to send feedback to.
    bool deliveryAvailable = true;

    static constexpr int kMinimumCharacters = 5;
    static inline const QString kUnavailableText =
        QStringLiteral("Feedback is not available in this build: it has nowhere to send it.");

    // At least five user-perceived characters after trimming, no invalid address, no send running,
    // and somewhere to send to.
    bool canSend() const;
    // The failure line under the inputs: the build's missing delivery, else the last send's failure.
    std::optional<QString> shownError() const;
    // The send button's tooltip.
    QString sendHelp() const;
    // What the send carries, said under the inputs.
    QString reassuranceText(bool diagnosticsEnabled, bool diagnosticsConsentResolved) const;
    // The placeholder of the message editor for the chosen kind.
    QString messagePlaceholder() const;
};

// "[<Kind>] Tolvane <version>", a blank line and the trimmed message; with a log, a blank line,
// "--- activity ---" and the log text follow (also an empty one).
QString composeFeedbackText(FeedbackKind kind, const QString &version, const QString &trimmedMessage,
                            const std::optional<QString> &log);

// Counts user-perceived characters (an emoji or a letter with combining marks is one).
int characterCount(const QString &text);

} // namespace tolvane
