#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvane {

class FormLabel;

// A read-only value on the trailing side of a form row: the text in the value font and secondary
// tone, and under it, only when there is one, a smaller detail in the tertiary tone; both lines
// right-aligned to each other.
class SettingsValue : public QWidget {
    Q_OBJECT
public:
    explicit SettingsValue(const QString &text = QString(), const std::optional<QString> &detail = {},
                           QWidget *parent = nullptr);

    void setValue(const QString &text, const std::optional<QString> &detail = {});
    QString text() const;
    std::optional<QString> detail() const { return m_detailText; }

    FormLabel *textLabel() const { return m_text; }
    FormLabel *detailLabel() const { return m_detail; }

private:
    FormLabel *m_text = nullptr;
    FormLabel *m_detail = nullptr;
    std::optional<QString> m_detailText;
};

} // namespace tolvane
