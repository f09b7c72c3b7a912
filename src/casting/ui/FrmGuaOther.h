#pragma once
// The trigram dialog "其它起卦法": an upper and a lower trigram from two lists
// and six boxes for the moving lines, for a hexagram found by any other means.
#include <string>

#include "casting/ui/FrmGName.h"

class QListWidget;

class TFrmGuaOther : public MethodDialog {
    Q_OBJECT
public:
    explicit TFrmGuaOther(QWidget* parent = nullptr);
    ~TFrmGuaOther() override;

    bool Accepted = false;
    std::string MainLines;
    std::string ChangedLines;

    QListWidget* ListBox1 = nullptr;  // 上卦
    QListWidget* ListBox2 = nullptr;  // 下卦
    MovingLineBoxes Moving;
    QPushButton* Btnok = nullptr;   // "布卦"
    QPushButton* Btncan = nullptr;  // "返回"

public slots:
    void BtnokClick();
};
