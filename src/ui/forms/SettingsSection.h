#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvane {

class FormLabel;
class SectionHeader;

// One row of a section's group: a label on the leading side and the content on the trailing side,
// or one widget across the row.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(QWidget *label, QWidget *content, QWidget *parent = nullptr);

    QWidget *label() const { return m_label; }
    QWidget *content() const { return m_content; }

private:
    QWidget *m_label = nullptr;
    QWidget *m_content = nullptr;
};

// One titled section of a preferences pane: the shared section header, the rows on a rounded group
// with hairlines between them, and an optional footer under the group that wraps onto as many
// lines as it needs and is never cut off.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &title, const std::optional<QString> &footer = {},
                             QWidget *parent = nullptr);

    // A labelled row. A text label becomes the accessible name of a content without one.
    SettingsRow *addRow(const QString &label, QWidget *content);
    SettingsRow *addRow(QWidget *label, QWidget *content);
    // A row that is one widget across the group (a switch, a line of buttons).
    SettingsRow *addRow(QWidget *wholeRow);

    QString title() const { return m_title; }
    std::optional<QString> footer() const { return m_footer; }
    // Panes whose footer depends on a setting swap it here.
    void setFooter(const std::optional<QString> &footer);

    SectionHeader *header() const { return m_header; }
    FormLabel *footerLabel() const { return m_footerLabel; }
    QWidget *group() const { return m_group; }

private:
    SettingsRow *appendRow(SettingsRow *row);

    QString m_title;
    std::optional<QString> m_footer;
    SectionHeader *m_header = nullptr;
    QWidget *m_group = nullptr;
    QVBoxLayout *m_rows = nullptr;
    FormLabel *m_footerLabel = nullptr;
};

} // namespace tolvane
