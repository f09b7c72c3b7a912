#pragma once
// Two small windows of the trigram tools: the trigram pictures
// "先天、后天八卦图" and the Ling Qi casting "灵棋经".
#include <QDialog>
#include <QImage>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TClickLabel;
namespace hex {
class Random;
}

class TFrmBaGuaImg : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBaGuaImg(QWidget* parent = nullptr);

    QLabel* img1 = nullptr;          // 500 × 500
    TClickLabel* Label3 = nullptr;   // "先天-后天合图"
    TClickLabel* Label1 = nullptr;   // "伏羲先天八卦图"
    TClickLabel* Label2 = nullptr;   // "文王后天八卦图"

    // Draws the named picture stretched over the whole image.
    void ShowJpegResource(const QString& name);
    QImage Image() const { return shown_; }
    const QString& Shown() const { return shownName_; }

public slots:
    void Label1Click();
    void Label2Click();
    void Label3Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QImage shown_;
    QString shownName_;
};

class TFrmLingQi : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLingQi(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;   // introduction, then the oracle
    QGroupBox* RdoUpper = nullptr;     // "上四枚"
    QGroupBox* RdoMiddle = nullptr;    // "中四枚"
    QGroupBox* RdoLower = nullptr;     // "下四枚"
    QButtonGroup* UpperGroup = nullptr;
    QButtonGroup* MiddleGroup = nullptr;
    QButtonGroup* LowerGroup = nullptr;
    QPushButton* Button1 = nullptr;    // "随机起课"
    QPushButton* Button2 = nullptr;    // "关闭"

    // The generator of random casts (the program's own by default).
    hex::Random* Generator = nullptr;

    void ShowSelected();
    void ShowLingQiText(int upper, int middle, int lower);

public slots:
    void Button1Click();
};

void ShowBaGuaImg(QWidget* owner);
void ShowLingQi(QWidget* owner);
