#include "ui/preferences/MapboxKeySheet.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/TrafficPanePresenter.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

namespace {
namespace look {
constexpr int padding = 20;
constexpr int spacing = 14;
constexpr int headingSpacing = 4;
constexpr double headingPoints = 15;
constexpr double accountPoints = 11;
constexpr double inputPoints = 12;
constexpr int inputWidth = 380;
} // namespace look
} // namespace

QString MapboxKeySheetText::accountLine()
{
    return QStringLiteral("Free at ") + TrafficText::accountPageAddress +
           QStringLiteral(" \u2014 includes 100,000 Directions requests a month.");
}

MapboxKeySheet::MapboxKeySheet(Binding keyInput, std::function<void(const QString &)> onSave,
                               std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent), m_keyInput(std::move(keyInput)), m_onSave(std::move(onSave)),
      m_onCancel(std::move(onCancel))
{
    using namespace MapboxKeySheetText;
    setWindowTitle(heading);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(look::padding, look::padding, look::padding, look::padding);
    column->setSpacing(look::spacing);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *headingColumn = new QVBoxLayout;
    headingColumn->setSpacing(look::headingSpacing);
    auto *title = new FormLabel(heading);
    title->setFont(SettingsStyle::font(look::headingPoints, QFont::DemiBold));
    auto *account = new FormLabel(accountLine(), Palette::secondaryLabel());
    account->setFont(SettingsStyle::font(look::accountPoints));
    headingColumn->addWidget(title);
    headingColumn->addWidget(account);
    column->addLayout(headingColumn);

    m_input = new QLineEdit;
    m_input->setObjectName(QStringLiteral("keyInput"));
    m_input->setAccessibleName(inputName);
    m_input->setFont(SettingsStyle::monospacedFont(look::inputPoints));
    // Qt shows the placeholder only while the text is exactly empty.
    m_input->setPlaceholderText(placeholder);
    // The key's characters grow with the desktop's text; the field with them.
    m_input->setFixedWidth(Typeface::desktopScaledLength(look::inputWidth));
    // Nothing to suggest or remember for a secret.
    m_input->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(m_input);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(cancel);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(save);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_keyInput.set)
            m_keyInput.set(text);
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, &MapboxKeySheet::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString key = trimmed(m_keyInput.get ? m_keyInput.get() : m_input->text());
        if (key.isEmpty())
            return;
        if (m_onSave)
            m_onSave(key);
        else
            dismiss();
    });
    connect(this, &QDialog::finished, this, &MapboxKeySheet::leaveScreen);
    refresh();
}

QString MapboxKeySheet::trimmed(const QString &text)
{
    // QString::trimmed() removes Unicode white space (line and paragraph separators included) at
    // both ends.
    return text.trimmed();
}

void MapboxKeySheet::dismiss()
{
    QDialog::done(QDialog::Rejected);
}

void MapboxKeySheet::reject()
{
    if (m_onCancel)
        m_onCancel();
    else
        dismiss();
}

void MapboxKeySheet::showEvent(QShowEvent *event)
{
    // A window takes no palette from the widget it is opened over: follow the scheme around it, also
    // when it changes while the sheet is open.
    applyScheme();
    connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &MapboxKeySheet::applyScheme,
            Qt::UniqueConnection);
    setAutoFillBackground(true);
    refresh();
    m_input->setFocus();
    QDialog::showEvent(event);
}

void MapboxKeySheet::applyScheme()
{
    setPalette(settingsPalette(ViewEnvironment::of(this)->colorScheme()));
}

void MapboxKeySheet::refresh()
{
    const QString text = m_keyInput.get ? m_keyInput.get() : m_input->text();
    if (m_input->text() != text)
        m_input->setText(text);
    m_save->setEnabled(!trimmed(text).isEmpty());
}

void MapboxKeySheet::leaveScreen()
{
    const QString text = m_keyInput.get ? m_keyInput.get() : m_input->text();
    if (trimmed(text).isEmpty())
        return;
    DiagnosticsService::shared().signal(AnalyticsEvent::byokInputAbandoned);
    if (m_keyInput.set)
        m_keyInput.set(QString());
    m_input->clear();
}

} // namespace tolvane
