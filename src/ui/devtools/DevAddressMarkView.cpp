/*
 * Draws a spinner and a small symbol, each shown or hidden by one model, centred in a narrow
 * column. A new model and a change of the environment both end in apply, which sets everything
 * again from the model, so nothing is left over from the previous mark.
 */
#include "ui/devtools/DevAddressMarkView.h"

#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace tolvane {

namespace {
namespace look {
constexpr int width = 18;
constexpr double symbolPoints = 12;
// The small control size, drawn at 0.7 of it.
constexpr double spinnerPoints = 16;
constexpr double spinnerScale = 0.7;
} // namespace look
} // namespace

DevAddressMarkView::DevAddressMarkView(QWidget *parent) : EnvironmentWidget(parent)
{
    // The width is fixed on the view itself, so it keeps its room when both children are hidden.
    setFixedWidth(look::width);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ActivityIndicator(look::spinnerPoints, look::spinnerScale, this);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignCenter);
    apply(m_model);
}

void DevAddressMarkView::setModel(const DevAddressMarkModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    apply(model);
}

void DevAddressMarkView::environmentChanged()
{
    // Colours are resolved for the current scheme inside apply, so the same model has to be
    // applied again.
    apply(m_model);
}

void DevAddressMarkView::apply(const DevAddressMarkModel &model)
{
    const ColorScheme scheme = environment()->colorScheme();
    m_spinner->setVisible(model.mark == DevAddressMark::lookingUp);
    m_spinner->setColor(Palette::secondaryLabel().resolved(scheme));
    const bool symbolShown = !model.symbol.isEmpty();
    m_symbol->setVisible(symbolShown);
    if (symbolShown) {
        // A scale of at least 2 is asked for even on a 1x screen.
        m_symbol->setPixmap(QPixmap::fromImage(SymbolCatalogue::image(
            model.symbol, look::symbolPoints, model.tint.resolved(scheme),
            model.semibold ? QFont::DemiBold : QFont::Normal, std::max(devicePixelRatioF(), 2.0))));
    }
    m_symbol->setToolTip(model.help);
    m_symbol->setAccessibleName(model.accessibleName);
    setAccessibleName(model.accessibleName);
}

} // namespace tolvane
