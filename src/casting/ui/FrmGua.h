#pragma once
// The coin dialog "铜钱摇卦法": the six lines are set by hand, one coin reading
// per line, or by tossing three coins six times. The coins spin on a timer
// until the user stops them; the faces showing at that moment decide the line,
// bottom line first. Accepting takes whatever the six groups show.
#include <QColor>
#include <QPixmap>
#include <array>
#include <string>

#include "casting/ui/MethodDialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

class TFrmGua : public MethodDialog {
    Q_OBJECT
public:
    explicit TFrmGua(QWidget* parent = nullptr);
    ~TFrmGua() override;

    // ---- result ----------------------------------------------------------
    bool Accepted = false;
    std::string MainLines;      // top line first
    std::string ChangedLines;
    int TossCount = 0;          // 0 nothing tossed, 1..6 tosses done, 7 accepted

    // ---- controls --------------------------------------------------------
    // Line groups, top line first: RdoBox0 "上爻" … RdoBox5 "初爻".
    std::array<QGroupBox*, 6> RdoBox{};
    std::array<QButtonGroup*, 6> RdoGroup{};
    std::array<QLabel*, 3> imgtu{};     // the three coins
    QPushButton* Btnsok = nullptr;      // "布卦"
    QPushButton* Btosat = nullptr;      // toss
    QPushButton* Btostop = nullptr;     // "停止"
    QPushButton* Btnresture = nullptr;  // "重来"
    QPushButton* BitBtn1 = nullptr;     // "返回"
    QTimer* Timer1 = nullptr;

    // The item 0..3 a line group shows (k = 0 the top line).
    int ItemIndex(int k) const;
    void SetItemIndex(int k, int item);
    // The face a coin shows: 1 back, 0 front.
    int CoinFace(int coin) const;
    void SetCoinFace(int coin, int face);
    QColor GroupCaptionColor(int k) const { return captionColors_[static_cast<size_t>(k)]; }

    // The two faces of a cash coin, 65 × 65, by their resource names
    // "ZHENG1" (front) and "BEI1" (back); a null pixmap for another name.
    static QPixmap CoinPicture(const QString& name);

public slots:
    void BtnsokClick();
    void BtosatClick();
    void BtostopClick();
    void BtnrestureClick();
    void Timer1Timer();

private:
    void setCaptionColor(int k, const QColor& color);

    std::array<int, 3> faces_{};
    std::array<QColor, 6> captionColors_{};
};
