#pragma once
// Small building blocks the program's dialogs share: titled radio groups,
// captioned edits, the display-width validator and the OK/返回 button row.
#include <QValidator>
#include <initializer_list>

class QBoxLayout;
class QButtonGroup;
class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace hex {

// Holds a text to `maxWidth` display columns (a Chinese character is two):
// the limits of these edits were byte counts of the old code page. What
// does not fit of a paste is cut off.
class DisplayWidthValidator : public QValidator {
public:
    DisplayWidthValidator(int maxWidth, QObject* parent) : QValidator(parent), maxWidth_(maxWidth) {}
    State validate(QString& input, int& pos) const override;

private:
    int maxWidth_;
};

// A titled group of radio buttons with ids 0, 1, …; the buttons are named
// `name` + index.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title,
                      std::initializer_list<const char*> captions, QButtonGroup*& group);
// Checks button `id`, the first one when there is none with that id.
void CheckRadio(QButtonGroup* group, int id);
// An edit named `name` under a caption, both added to `layout`.
QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* caption, QBoxLayout* layout);
// The bottom row "<leading> … <ok> 返回": creates `ok` (the default button,
// named BitBtn1) and `cancel` (BitBtn2, rejects the dialog) and adds the row
// to `layout`; `leading` (may be null) sits at the left. The caller connects
// `ok` to its own check.
void AddButtonRow(QDialog* dialog, const char* okCaption, QPushButton*& ok, QPushButton*& cancel,
                  QBoxLayout* layout, QWidget* leading = nullptr);

// The body of a window that can grow past a small screen (a large interface
// font on a laptop's screen): the caller lays the window's controls out on
// the returned widget instead of on the window. It sits in a scroll area
// that takes no room and shows nothing of its own while the window fits; on a
// smaller screen the window shrinks to fit and the body scrolls, so every
// control can still be reached. A body of fixed size keeps the window from
// growing past it.
QWidget* ScrollingBody(QWidget* window);

}  // namespace hex
