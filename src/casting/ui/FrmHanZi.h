#pragma once
// The character casting dialog "汉字起卦": one or two lines of Chinese
// characters counted by strokes. It only checks and stores the input; the
// main window's character command computes the hexagram.
//
// Also the small building blocks the time and number dialogs share with it.
#include <QValidator>
#include <initializer_list>

#include "casting/TimeCast.h"
#include "casting/ui/MethodDialog.h"

class MStrokeLength;
class QBoxLayout;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace numcastui {

// Refuses a text wider than `maxWidth` display columns (a Chinese character
// is two): the limits of these edits were byte counts of the old code page.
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
// The bottom row "默认起卦 … <ok> 返回": creates `ok` (the default button,
// named BitBtn1) and `cancel` (BitBtn2, rejects the dialog) and adds the row
// to `layout`. The caller connects `ok` to its own check.
void AddButtonRow(MethodDialog* dialog, const char* okCaption, QPushButton*& ok, QPushButton*& cancel,
                  QBoxLayout* layout);
// The program's stroke table (a table of its own when the program-wide
// objects are not built, as in a lone dialog).
const MStrokeLength& Strokes();

}  // namespace numcastui

class TFrmHanZiGua : public MethodDialog {
    Q_OBJECT
public:
    // Shows and, on OK, updates `params` (it must outlive the dialog).
    explicit TFrmHanZiGua(HanZiCastParams& params, QWidget* parent = nullptr);
    ~TFrmHanZiGua() override;

    QGroupBox* RdoNumSel = nullptr;     // 0 单行字起卦, 1 双行字起卦
    QButtonGroup* NumSelGroup = nullptr;
    QGroupBox* RdoDong = nullptr;       // 0 时辰数加汉字笔画数, 1 时辰数, 2 汉字笔画数
    QButtonGroup* DongGroup = nullptr;
    QGroupBox* RdoFanJian = nullptr;    // 0 使用繁体笔画数, 1 使用简体笔画数
    QButtonGroup* FanJianGroup = nullptr;
    QLineEdit* LedtOne = nullptr;       // "第一行字"
    QLineEdit* LedtTwo = nullptr;       // "第二行字"
    QPushButton* BitBtn1 = nullptr;     // "确定"
    QPushButton* BitBtn2 = nullptr;     // "返回"

public slots:
    void BitBtn1Click();
    void RdoNumSelClick();

private:
    HanZiCastParams& params_;
};
