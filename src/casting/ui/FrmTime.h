#pragma once
// The cast-time dialog "起卦时间": the date and hour of the cast (Gregorian or
// lunar, years without a year 0) and its place, a city of the place table or
// the user's own place. OK writes them into the cast record.
#include <QDateTime>
#include <QDialog>
#include <array>
#include <functional>
#include <vector>

#include "casting/PlaceTable.h"
#include "common/CaseRecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace MAppSpace {
class MAppTools;
}

class TFrmTime : public QDialog {
    Q_OBJECT
public:
    // `cast` is the record shown and written (the current case's when null);
    // `tools` the custom place (the program's own when null).
    explicit TFrmTime(QWidget* parent = nullptr, CastInput* cast = nullptr,
                      MAppSpace::MAppTools* tools = nullptr);
    ~TFrmTime() override;

    // The main window's remembered pillar choices for "反推" (year, month, day,
    // hour); updated when a search is taken. Without it the search starts from 癸亥.
    std::array<int, 4>* RememberedPillars = nullptr;
    // "Now" for the Now button; the computer's clock unless replaced.
    std::function<QDateTime()> Now;

    QRadioButton* Rdogl = nullptr;      // "公历 "
    QRadioButton* Rdonl = nullptr;      // "农历 "
    QCheckBox* Chkrun = nullptr;        // "农历闰月 "
    QLineEdit* Edtyear = nullptr;
    QSpinBox* Updyear = nullptr;
    QComboBox* Cbomonth = nullptr;
    QComboBox* Cboday = nullptr;
    QComboBox* Cbohour = nullptr;
    QComboBox* Cbominute = nullptr;
    QComboBox* cbodiZ = nullptr;        // province
    QComboBox* cbodiC = nullptr;        // city
    QToolButton* SpeedButton1 = nullptr;  // now
    QPushButton* SpeedButton2 = nullptr;  // "反推"
    QPushButton* Btnok = nullptr;       // "确定"
    QPushButton* BitBtn1 = nullptr;     // "取消"

    // The longitude and latitude of each entry of the city list.
    const std::vector<casting::CityPlace>& CityPlaces() const { return cities_; }

public slots:
    void BtnokClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // The user picked a province: its cities, or the custom place dialog.
    void cbodiZClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ProvinceChosen(bool showing);
    void SetYear(int stored);

    CastInput* cast_;
    MAppSpace::MAppTools* tools_;
    casting::PlaceTable places_;
    std::vector<casting::CityPlace> cities_;
};
