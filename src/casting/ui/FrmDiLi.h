#pragma once
// The place table editor "经纬度设置": the cities of each province with their
// longitude and latitude in degrees and minutes, written straight to dat/dili.ini.
#include <QDialog>
#include <memory>

#include "casting/PlaceTable.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmDiLi : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDiLi(QWidget* parent = nullptr);
    ~TFrmDiLi() override;

    QComboBox* CboSheng = nullptr;     // province
    QComboBox* CboShi = nullptr;       // city
    QLineEdit* LedtJingDu = nullptr;   // longitude degrees
    QLineEdit* LedtJingFen = nullptr;  // longitude minutes
    QLineEdit* LedtWeiDu = nullptr;    // latitude degrees
    QLineEdit* LedtWeiFen = nullptr;   // latitude minutes
    QLineEdit* LedtShiName = nullptr;  // "新市或县名"
    QPushButton* BtoEdit = nullptr;    // "修改"
    QPushButton* BtoAdd = nullptr;     // "增加"
    QPushButton* BtoDel = nullptr;     // "删除"

    casting::PlaceTable& Table() { return *table_; }

public slots:
    void CboShengChange();
    void CboShiChange();
    void BtoEditClick();
    void BtoAddClick();
    void BtoDelClick();

private:
    // Writes the four fields under the city; false after telling the user why.
    bool WriteFields(const std::string& city);
    QLineEdit* RefusedField(const std::string& city) const;

    std::unique_ptr<casting::PlaceTable> table_;
};
