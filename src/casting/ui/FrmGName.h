#pragma once
// The name dialog "卦名起卦法": the 64 hexagrams in a grid of eight palaces,
// one column each, and six boxes for the moving lines.
#include <array>
#include <string>

#include "casting/ui/MethodDialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTableWidget;

// The group "动爻" with Chk5 "上爻" … Chk0 "初爻"; box k is line k + 1 from
// the bottom. Shared by the name and the trigram dialogs.
struct MovingLineBoxes {
    QGroupBox* Group = nullptr;
    std::array<QCheckBox*, 6> Chk{};  // Chk[k] is the box named Chk<k>

    void Build(QWidget* parent);
    // Bit k set for a ticked box Chk<k>.
    unsigned Ticked() const;
};

class TFrmGName : public MethodDialog {
    Q_OBJECT
public:
    explicit TFrmGName(QWidget* parent = nullptr);
    ~TFrmGName() override;

    std::string MainLines;
    std::string ChangedLines;

    QTableWidget* GridGua = nullptr;
    MovingLineBoxes Moving;
    QPushButton* Btnok = nullptr;   // "布卦"
    QPushButton* Btncan = nullptr;  // "返回"

public slots:
    void BtnokClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitCells();
};
