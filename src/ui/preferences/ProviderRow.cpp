#include "ui/preferences/ProviderRow.h"

#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/preferences/SymbolTile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane {

namespace {
namespace look {
const SymbolTile::Look badge{18, 4.5, 9, QFont::DemiBold};
constexpr int labelSpacing = 9;
constexpr int lineSpacing = 1;
constexpr int contentSpacing = 10;
constexpr double detailPoints = 10;
constexpr double checkmarkPoints = 13;
constexpr double rejectedSpacing = 4;
} // namespace look
} // namespace

ProviderRow::ProviderRow(QWidget *action, QObject *parent) : QObject(parent), m_action(action)
{
    m_label = new QWidget;
    auto *line = new QHBoxLayout(m_label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::labelSpacing);
    m_badge = new SymbolTile(look::badge, QString(), {}, m_label);
    line->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(look::lineSpacing);
    m_name = new FormLabel(QString(), m_label);
    m_detail = new FormLabel(QString(), Palette::tertiaryLabel(), m_label);
    m_detail->setObjectName(QStringLiteral("providerDetail"));
    lines->addWidget(m_name);
    lines->addWidget(m_detail);
    line->addLayout(lines);

    m_content = new QWidget;
    auto *trailing = new QHBoxLayout(m_content);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(look::contentSpacing);
    if (m_action)
        trailing->addWidget(m_action);
    m_mark = new GlyphLabel(m_content);
    m_mark->setObjectName(QStringLiteral("providerMark"));
    trailing->addWidget(m_mark);
}

void ProviderRow::apply(const ProviderRowModel &model, ColorScheme scheme)
{
    m_badge->setSymbol(model.symbol);
    m_badge->setTint(model.tint);
    m_name->setText(model.name);
    m_detail->setText(model.detail);
    m_detail->setFont(model.detailIsKey ? SettingsStyle::monospacedFont(look::detailPoints)
                                        : SettingsStyle::detailFont());
    // Dimmed part by part: a graphics effect on the label would be drawn out of place when the
    // form is rendered offscreen, and the parts never overlap.
    m_labelOpacity = model.labelOpacity();
    m_badge->setOpacity(m_labelOpacity);
    // Dimmed texts still read: no fainter than the tertiary tone.
    m_name->setTone(Palette::readableText(Palette::primaryLabel().withOpacity(m_labelOpacity)));
    m_detail->setTone(Palette::readableText(Palette::tertiaryLabel().withOpacity(m_labelOpacity)));
    m_label->setAccessibleName(model.name + QStringLiteral(", ") + model.detail);
    if (m_action)
        m_action->setVisible(model.action != ProviderRowModel::Action::none);

    GlyphLabel::Style mark;
    switch (model.mark()) {
    case ProviderRowModel::Mark::none:
        break;
    case ProviderRowModel::Mark::checkmark:
        mark.symbol = QStringLiteral("checkmark");
        mark.symbolPoints = look::checkmarkPoints;
        mark.symbolWeight = QFont::DemiBold;
        mark.symbolColor = Palette::greenMark().resolved(scheme);
        break;
    case ProviderRowModel::Mark::keyRejected: {
        const QColor orange = Palette::orangeText().resolved(scheme);
        mark.symbol = QStringLiteral("exclamationmark.triangle.fill");
        mark.symbolPoints = Typeface::points(SettingsStyle::valueFont());
        mark.symbolColor = orange;
        mark.text = TrafficText::keyRejected;
        mark.font = SettingsStyle::valueFont();
        mark.textColor = orange;
        mark.spacing = look::rejectedSpacing;
        break;
    }
    }
    m_mark->setStyle(mark);
    m_mark->setVisible(model.mark() != ProviderRowModel::Mark::none);
    m_mark->setAccessibleName(model.mark() == ProviderRowModel::Mark::checkmark ? TrafficText::active
                                                                                : mark.text);
}

} // namespace tolvane
