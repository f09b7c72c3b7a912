#pragma once
// Every message box of the program goes through here, so that a test (or a
// future automation) can answer a question instead of a person: with a hook
// installed nothing modal is shown and the hook's answer is taken.
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// The application title shown in the main window's caption and message boxes.
extern const char* const kApplicationTitle;

namespace hex {

struct MessageBoxRequest {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;  // NoButton: Qt's choice
};

using MessageBoxHook = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

// Installs (or, with an empty function, removes) the hook; returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// A message box with a caption, an icon and buttons; returns the button pressed
// (Escape or the close box count as Cancel when it is offered, else No, else OK).
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text,
                                           const QString& caption, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A question whose 否 discards work (the edit is dropped): 是, 否 and 取消,
// where Esc and the close box count as 取消, so that taking back what was
// asked (the close, opening another case) never loses the work.
QMessageBox::StandardButton AskSaveChanges(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::Icon icon);

// Gives a box's OK, Yes, No and Cancel buttons their Chinese texts (确定, 是,
// 否, 取消), whatever language Qt's own texts are in.
void SetChineseButtonTexts(QMessageBox& box);

// The plain message box: the application's title, no icon, an OK button.
void ShowPlainMessage(QWidget* parent, const QString& text);

// The application's exception box: the application's title, an error icon.
void ShowExceptionBox(const QString& text);

}  // namespace hex
