#pragma once
// The confirmation of a random cast "随机起卦": the hexagram itself comes from
// the main window's stock of random codes once the user says so.
#include "casting/ui/MethodDialog.h"

class QPushButton;

class TFrmRandomGua : public MethodDialog {
    Q_OBJECT
public:
    explicit TFrmRandomGua(QWidget* parent = nullptr);
    ~TFrmRandomGua() override;

    QPushButton* BitBtn1 = nullptr;  // "起卦"
    QPushButton* BitBtn2 = nullptr;  // "返回"

protected:
    void changeEvent(QEvent* event) override;
};
