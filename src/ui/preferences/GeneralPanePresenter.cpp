#include "ui/preferences/GeneralPanePresenter.h"

namespace tolvane {

QList<ThemeOption> themeOptions()
{
    return {{QStringLiteral("System"), AppTheme::system},
            {QStringLiteral("Light"), AppTheme::light},
            {QStringLiteral("Dark"), AppTheme::dark}};
}

QString whereFooter(std::optional<bool> hasNotch, const std::optional<QString> &placementProblem)
{
    QString footer = hasNotch.value_or(false) ? GeneralPaneText::notchFooter : GeneralPaneText::noNotchFooter;
    if (placementProblem && !placementProblem->isEmpty())
        footer += u' ' + *placementProblem;
    return footer;
}

QString versionText(const QVariant &shortVersion)
{
    if (shortVersion.typeId() != QMetaType::QString)
        return GeneralPaneText::unknownVersion;
    return shortVersion.toString();
}

FeedbackRowModel presentFeedbackRow(bool feedbackAvailable)
{
    if (feedbackAvailable)
        return {true, {}, GeneralPaneText::aboutFooter};
    return {false, GeneralPaneText::feedbackUnavailable, GeneralPaneText::aboutFooterWithoutFeedback};
}

bool showsBetaUpdatesToggle(bool developerModeEnabled, bool updatesConfigured)
{
    return developerModeEnabled && updatesConfigured;
}

} // namespace tolvane
