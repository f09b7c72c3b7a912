#pragma once
// The custom place dialog "自定义地点、经纬度": a place name with a longitude and
// a latitude typed as degrees and minutes ("116 23"). On OK the program-wide
// custom place record takes all three as one block.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace MAppSpace {
class MAppTools;
}

class TFrmCustomAddress : public QDialog {
    Q_OBJECT
public:
    // `tools` is the record shown and replaced; the program's own when null.
    explicit TFrmCustomAddress(QWidget* parent = nullptr, MAppSpace::MAppTools* tools = nullptr);

    QLineEdit* EdtAddress = nullptr;  // "地名"
    QLineEdit* EdtLong = nullptr;     // "经度"
    QLineEdit* EdtLat = nullptr;      // "纬度"
    QPushButton* BitBtn1 = nullptr;   // "确定"
    QPushButton* BitBtn2 = nullptr;   // "取消"

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    MAppSpace::MAppTools* tools_;
};
