#pragma once
// The time casting dialog "时间起卦法": the first tab casts from the cast
// time by one of four date styles, optionally with an added number or the
// strokes of one added character; the second casts the lifetime hexagram
// ("终身卦") from the year's stem or branch, the month, the day and the hour.
#include <array>
#include <cstdint>
#include <string>

#include "casting/TimeCast.h"
#include "casting/ui/MethodDialog.h"

class MYiDateEx;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TFrmGTime : public MethodDialog {
    Q_OBJECT
public:
    // `params` (kept by the caller for the whole run) gives the options shown
    // and receives them on success; the two times are the main window's cast
    // time as entered and as corrected (year, month, day, hour, minute, second).
    TFrmGTime(TimeCastParams& params, const std::array<int16_t, 6>& clock,
              const std::array<int16_t, 6>& corrected, QWidget* parent = nullptr);
    ~TFrmGTime() override;

    std::array<int16_t, 6> CastTimeClock{};
    std::array<int16_t, 6> CastTimeCorrected{};
    TimeCastParams* Params = nullptr;
    bool Lifetime = false;              // the result is a lifetime hexagram
    std::string MainLines;
    std::string ChangedLines;
    casting::TimeCastInfo Info;         // the values of the cast time

    QTabWidget* PageControl1 = nullptr;
    QLabel* StxtHint = nullptr;
    QComboBox* CboDateStyle = nullptr;
    QRadioButton* Rdonoadd = nullptr;   // "不加数"
    QRadioButton* Rdohz = nullptr;      // "加汉字"
    QRadioButton* Rdonum = nullptr;     // "加数字"
    QButtonGroup* AddGroup = nullptr;   // ids = the added kind 0, 1, 2
    QLineEdit* ledthz = nullptr;
    QLineEdit* ledtnum = nullptr;
    QPushButton* Btnok = nullptr;       // "布卦" of the time tab
    QRadioButton* RdoGan = nullptr;     // "以天干起"
    QRadioButton* RdoZhi = nullptr;     // "以地支起"
    QPushButton* BitBtn1 = nullptr;     // "布卦" of the lifetime tab
    QPushButton* BitBtn2 = nullptr;     // "返回"

    // Recomputes Info from the two times and shows its hint text; false (the
    // reason in the hint) when the time cannot be cast.
    bool ComputeDateInfo();
    // The dialog's own date service, alive for the whole run.
    static MYiDateEx& DateService();

public slots:
    void BtnokClick();
    void BitBtn1Click();
    void AddKindClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveOptions();
    bool refuseUncomputable();

    int timegua_ = 0;
    std::string error_;
};
