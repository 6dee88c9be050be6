#pragma once

#include "ui/kit/ColorScheme.h"

#include <QLabel>

#include <optional>

namespace tolvane {

// A text of a preferences form in one of the kit's label tones (secondary, tertiary, orange...),
// resolved against the surrounding colour scheme and redrawn when it changes. Without a tone it
// takes the form's text colour.
class FormLabel : public QLabel {
    Q_OBJECT
public:
    explicit FormLabel(const QString &text = QString(), QWidget *parent = nullptr);
    FormLabel(const QString &text, const AdaptiveColor &tone, QWidget *parent = nullptr);

    void setTone(const std::optional<AdaptiveColor> &tone);
    std::optional<AdaptiveColor> tone() const { return m_tone; }
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followEnvironment();
    void applyTone();

    std::optional<AdaptiveColor> m_tone;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
