#pragma once
// The three-number dialog "三数或三字起卦": three numbers, or three Chinese
// characters counted by strokes, give the upper trigram, the lower trigram
// and the moving line.
#include <string>

#include "casting/TimeCast.h"
#include "casting/ui/MethodDialog.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;

class TFrmThreeNum : public MethodDialog {
    Q_OBJECT
public:
    // Shows and, on OK, updates `params` (it must outlive the dialog).
    explicit TFrmThreeNum(ThreeNumParams& params, QWidget* parent = nullptr);
    ~TFrmThreeNum() override;

    QComboBox* CboOne = nullptr;        // "第一数（上卦）"
    QComboBox* CboTwo = nullptr;        // "第二数（下卦）"
    QComboBox* CboThree = nullptr;      // "第三数（动爻）"
    QGroupBox* RdoStyle = nullptr;      // "汉字笔画类型": 0 繁体笔画, 1 简体笔画
    QButtonGroup* StyleGroup = nullptr;
    QPushButton* BitBtn1 = nullptr;     // "布卦"
    QPushButton* BitBtn2 = nullptr;     // "返回"

    // The result of OK.
    std::string MainLines;
    std::string ChangedLines;

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ThreeNumParams& params_;
};
