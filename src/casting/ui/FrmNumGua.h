#pragma once
// The number casting dialog "报数起卦": one or two strings of digits and the
// way the moving line is found. It only checks and stores the input; the main
// window's number command computes the hexagram.
#include "casting/ui/MethodDialog.h"
#include "chart/NumberRules.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TFrmNumGua : public MethodDialog {
    Q_OBJECT
public:
    // Shows and, on OK, updates `params` (it must outlive the dialog).
    explicit TFrmNumGua(NumberCastParams& params, QWidget* parent = nullptr);
    ~TFrmNumGua() override;

    QGroupBox* RdoNumSel = nullptr;     // "起卦方式": 0 单数起卦, 1 双数起卦
    QButtonGroup* NumSelGroup = nullptr;
    QGroupBox* RdoDong = nullptr;       // "动爻起法": 0 时辰数加数字和, 1 时辰数, 2 数字和
    QButtonGroup* DongGroup = nullptr;
    QLineEdit* LedtOne = nullptr;       // "第一个数"
    QLineEdit* LedtTwo = nullptr;       // "第二个数"
    QPushButton* BitBtn1 = nullptr;     // "确定"
    QPushButton* BitBtn2 = nullptr;     // "返回"

public slots:
    void BitBtn1Click();
    void RdoNumSelClick();

private:
    NumberCastParams& params_;
};
