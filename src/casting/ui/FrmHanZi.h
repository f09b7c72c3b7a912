#pragma once
// The character casting dialog "汉字起卦": one or two lines of Chinese
// characters counted by strokes. It only checks and stores the input; the
// main window's character command computes the hexagram.
#include "casting/TimeCast.h"
#include "casting/ui/MethodDialog.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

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
