#include "ui/feedback/FeedbackFormState.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace tolvane {

QString rawValue(FeedbackKind kind)
{
    return kind == FeedbackKind::bug ? QStringLiteral("Bug") : QStringLiteral("Idea");
}

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

NormalizedEmail NormalizedEmail::check(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    if (trimmed.isEmpty())
        return {Case::empty, {}};
    for (const QChar character : trimmed) {
        if (character.isSpace())
            return {Case::invalid, {}};
    }
    const QStringList pieces = trimmed.split(u'@', Qt::KeepEmptyParts);
    if (pieces.size() == 2 && !pieces[0].isEmpty() && !pieces[1].isEmpty())
        return {Case::valid, trimmed};
    return {Case::invalid, {}};
}

bool FeedbackFormState::canSend() const
{
    return deliveryAvailable && characterCount(message.trimmed()) >= kMinimumCharacters &&
           !NormalizedEmail::check(email).isInvalid() && !isSending;
}

std::optional<QString> FeedbackFormState::shownError() const
{
    if (!deliveryAvailable)
        return kUnavailableText;
    return submissionError;
}

QString FeedbackFormState::sendHelp() const
{
    if (!deliveryAvailable)
        return kUnavailableText;
    if (isSending)
        return QStringLiteral("Sending feedback\u2026");
    if (characterCount(message.trimmed()) < kMinimumCharacters)
        return QStringLiteral("Send needs at least a few words.");
    if (NormalizedEmail::check(email).isInvalid())
        return QStringLiteral("Enter a valid email address or leave it blank.");
    return QStringLiteral("Send feedback");
}

QString FeedbackFormState::reassuranceText(bool diagnosticsEnabled, bool diagnosticsConsentResolved) const
{
    const QString detail =
        includeLog
            ? QStringLiteral("your message, basic app and system details, and the scrubbed activity log")
            : QStringLiteral("your message and basic app and system details");
    if (diagnosticsEnabled && diagnosticsConsentResolved)
        return QStringLiteral("This send carries ") + detail +
               QStringLiteral(". No address and no coordinate.");
    return QStringLiteral("Diagnostics stay off. This send carries ") + detail +
           QStringLiteral(", and nothing else.");
}

QString FeedbackFormState::messagePlaceholder() const
{
    return kind == FeedbackKind::bug ? QStringLiteral("What happened, and what did you expect?")
                                     : QStringLiteral("What would you like Tolvane to do?");
}

QString composeFeedbackText(FeedbackKind kind, const QString &version, const QString &trimmedMessage,
                            const std::optional<QString> &log)
{
    QString text = u'[' + rawValue(kind) + QStringLiteral("] Tolvane ") + version + QStringLiteral("\n\n") +
                   trimmedMessage;
    if (log)
        text += QStringLiteral("\n\n--- activity ---\n") + *log;
    return text;
}

} // namespace tolvane
