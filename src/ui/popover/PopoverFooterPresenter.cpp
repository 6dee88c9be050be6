#include "ui/popover/PopoverFooterPresenter.h"

#include "ui/kit/Palette.h"
#include "ui/kit/PopoverColors.h"
#include "ui/parts/TrafficStatusFormat.h"

namespace tolvane {

PopoverFooterModel presentPopoverFooter(const PopoverFooterInput &input, const QDateTime &now,
                                        ColorScheme scheme, double fontScale)
{
    PopoverFooterModel model;
    model.showsSpinner = input.isLoading;
    if (input.lastUpdated)
        model.updatedText = TrafficStatusFormat::updatedText(*input.lastUpdated, now);
    model.updatedColor = PopoverColors::faint(0.3, 0.7).resolved(scheme);
    // Only the popover decides whether failures show; the kind only picks the wording.
    if (input.hasError) {
        model.error = FooterErrorGroup{TrafficStatusFormat::errorIcon(input.errorKind),
                                       TrafficStatusFormat::errorLabel(input.errorKind),
                                       TrafficStatusFormat::errorHelp(input.errorKind)};
    }
    // Texts in orange take its deeper text tone: the hue itself is too pale to read on light ground.
    model.errorColor = Palette::orangeText().resolved(scheme);
    model.textPoints = PopoverFooterMetrics::textPoints * fontScale;
    model.showsDevBadge = input.showsDevBadge;
    model.devBadgeColor = Palette::orangeText().resolved(scheme);
    model.devBadgeBackground = AdaptiveColor::withAlpha(Palette::orange().resolved(scheme), 0.12);
    model.buttonColor = PopoverColors::faint(0.3, 0.6).resolved(scheme);
    return model;
}

} // namespace tolvane
