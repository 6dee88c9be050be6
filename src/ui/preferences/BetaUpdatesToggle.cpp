#include "ui/preferences/BetaUpdatesToggle.h"

#include "settings/SettingsStore.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane {

namespace {
constexpr int kCaptionSpacing = 2;
} // namespace

BetaUpdatesToggle::BetaUpdatesToggle(SettingsStore &settings, QWidget *parent)
    : QWidget(parent), m_settings(&settings)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCaptionSpacing);

    m_toggle = new PreferenceSwitch(kLabel, this);
    m_toggle->setObjectName(QStringLiteral("receiveBetaUpdates"));
    m_toggle->setTint(Palette::orange());
    m_toggle->setChecked(settings.betaUpdatesEnabled());
    column->addWidget(m_toggle);

    m_caption = new QLabel(kCaption, this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setWordWrap(true);
    QFont captionFont = m_caption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * kCaptionScale);
    m_caption->setFont(captionFont);
    m_toggle->setAccessibleDescription(kCaption);
    column->addWidget(m_caption);

    connect(m_toggle, &PreferenceSwitch::toggled, this, [this](bool on) {
        if (m_settings && m_settings->betaUpdatesEnabled() != on)
            m_settings->setBetaUpdatesEnabled(on);
    });
    connect(&settings, &SettingsStore::betaUpdatesEnabledChanged, this,
            [this] { m_toggle->setChecked(m_settings->betaUpdatesEnabled()); });
    followEnvironment();
    applyCaptionColor();
}

void BetaUpdatesToggle::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        applyCaptionColor();
    QWidget::changeEvent(event);
}

void BetaUpdatesToggle::showEvent(QShowEvent *event)
{
    applyCaptionColor();
    QWidget::showEvent(event);
}

// The caption is secondary text in the environment's colour scheme.
void BetaUpdatesToggle::applyCaptionColor()
{
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText,
                     Palette::secondaryLabel().resolved(ViewEnvironment::of(this)->colorScheme()));
    m_caption->setPalette(palette);
}

void BetaUpdatesToggle::followEnvironment()
{
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { applyCaptionColor(); });
}

} // namespace tolvane
