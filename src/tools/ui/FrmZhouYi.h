#pragma once
// The hexagram-text browser: pick a hexagram by palace and name and read its
// figure and the classic's texts. Modeless and on top; one window at a time
// (OpenZhouYi), forgotten when closed.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrmZhouYi : public QDialog {
    Q_OBJECT
public:
    explicit TFrmZhouYi(QWidget* parent = nullptr);
    ~TFrmZhouYi() override;

    // ---- controls (published names) ----------------------------------------
    QLabel* lab0 = nullptr;                 // the hexagram's name
    std::array<QLabel*, 6> labs{};          // lab1 … lab6: the line symbols, top line first
    QLabel* Label2 = nullptr;               // "卦宫"
    QLabel* Label3 = nullptr;               // "卦名"
    QComboBox* CboGong = nullptr;           // the eight palaces
    QComboBox* CboName = nullptr;           // the hexagrams of the chosen palace
    QPlainTextEdit* MeoInfo = nullptr;      // the texts
    QPushButton* BitBtn1 = nullptr;         // "关闭"

    // The classic's texts of hexagram k = 8·palace + index, in reading order.
    static void FillGuaText(int k, std::vector<std::string>& list);

public slots:
    void CboGongClick();
    void CboNameClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// The menu command: creates the one browser window when there is none (as a
// window of `owner`) and shows it; an open window is shown as it is.
TFrmZhouYi* OpenZhouYi(QWidget* owner);
// The browser window on screen, nullptr when none.
TFrmZhouYi* CurrentZhouYi();
