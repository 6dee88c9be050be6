/*
 * Shows a value and an optional detail in two right-aligned labels that exist from construction
 * on; setValue fills both and hides the second when there is no detail.
 */
#include "ui/forms/SettingsValue.h"

#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/Palette.h"

#include <QVBoxLayout>

namespace tolvane {

namespace {
namespace look {
constexpr int lineSpacing = 1;
} // namespace look
} // namespace

SettingsValue::SettingsValue(const QString &text, const std::optional<QString> &detail, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(look::lineSpacing);
    m_text = new FormLabel(QString(), Palette::secondaryLabel(), this);
    m_text->setObjectName(QStringLiteral("valueText"));
    m_text->setFont(SettingsStyle::valueFont());
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_detail = new FormLabel(QString(), Palette::tertiaryLabel(), this);
    m_detail->setObjectName(QStringLiteral("valueDetail"));
    m_detail->setFont(SettingsStyle::detailFont());
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_text, 0, Qt::AlignRight);
    column->addWidget(m_detail, 0, Qt::AlignRight);
    // The widget is never stretched beyond its text, so a wide row leaves the spare room outside
    // it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setValue(text, detail);
}

void SettingsValue::setValue(const QString &text, const std::optional<QString> &detail)
{
    // Kept apart from the label, whose text is the same for no detail and for an empty one.
    m_detailText = detail;
    m_text->setText(text);
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
    // Both lines are read as one name: "Home" with the detail "Main Street" becomes "Home, Main
    // Street".
    setAccessibleName(detail ? text + QStringLiteral(", ") + *detail : text);
}

QString SettingsValue::text() const
{
    return m_text->text();
}

} // namespace tolvane
