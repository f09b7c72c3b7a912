#pragma once
// The main/changed dialog "主变起卦": the short names of the main and the
// changed hexagram, typed or picked from two lists; the lines in which the two
// differ are the moving lines.
#include <string>

#include "casting/ui/MethodDialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmDoubleGua : public MethodDialog {
    Q_OBJECT
public:
    explicit TFrmDoubleGua(QWidget* parent = nullptr);
    ~TFrmDoubleGua() override;

    std::string MainLines;
    std::string ChangedLines;

    QComboBox* CboZhu = nullptr;       // 主卦
    QComboBox* CboBian = nullptr;      // 变卦
    QLineEdit* LedtGuaName = nullptr;  // "主变卦名"
    QPushButton* BtnOk = nullptr;      // "布卦"
    QPushButton* BitBtn1 = nullptr;    // "返回"

public slots:
    void CboZhuSelect(int index);
    void CboBianSelect(int index);
    void BtnOkClick();

private:
    std::string mainShort_ = "乾";
    std::string changedShort_ = "乾";
};
