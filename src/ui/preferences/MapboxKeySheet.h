#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace tolvane {

class FormLabel;

namespace MapboxKeySheetText {
inline const QString heading = QStringLiteral("Mapbox API key");
// The heading's second line names where a key is obtained.
QString accountLine();
// An example of the form of a public token, cut short.
inline const QString placeholder = QStringLiteral("pk.eyJ1IjoieW91ci11c2VybmFtZSIsI\u2026");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString save = QStringLiteral("Save");
inline const QString inputName = QStringLiteral("Mapbox API key");
} // namespace MapboxKeySheetText

// The small modal sheet in which a personal Mapbox access key is typed or pasted. It stores
// nothing: it edits the presenting pane's input text and hands the trimmed text to the pane's save
// action. A blank input cannot be saved. When it leaves the screen with text still typed (it was
// cancelled), it reports that and empties the input.
class MapboxKeySheet : public QDialog {
    Q_OBJECT
public:
    // The pane's input text, read and written by the sheet.
    struct Binding {
        std::function<QString()> get;
        std::function<void(const QString &)> set;
    };

    MapboxKeySheet(Binding keyInput, std::function<void(const QString &)> onSave,
                   std::function<void()> onCancel, QWidget *parent = nullptr);

    // Removes white space and line breaks at both ends, nothing else.
    static QString trimmed(const QString &text);

    // Closes the sheet; the pane calls it when its state says the sheet is no longer presented.
    void dismiss();

    QLineEdit *input() const { return m_input; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Escape and the window's close button cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyScheme();
    void leaveScreen();
    void refresh();

    Binding m_keyInput;
    std::function<void(const QString &)> m_onSave;
    std::function<void()> m_onCancel;
    QLineEdit *m_input = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace tolvane
