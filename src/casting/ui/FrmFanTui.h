#pragma once
// "反推八字": finds the first date and hour from a start year on whose year
// pillar, month branch, day pillar and hour branch are the ones chosen.
#include <QDialog>
#include <QSpinBox>
#include <QTimer>
#include <array>
#include <memory>

#include "calendar/DateRec.h"
#include "casting/CastTime.h"

class MYiDateEx;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// A year spinner that shows only its arrows: the year is shown, without a year
// 0, in the edit beside it.
class YearArrows : public QSpinBox {
public:
    explicit YearArrows(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QString textFromValue(int) const override { return {}; }
    int valueFromText(const QString&) const override { return value(); }
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }

private:
    // +1 for the upper arrow, -1 for the lower one.
    int arrowAt(const QPoint& p) const;
    void repeatStep();
    QTimer repeat_;
    int pressed_ = 0;
};

class TFrmFanTui : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFanTui(QWidget* parent = nullptr);
    ~TFrmFanTui() override;

    // Fills the lists, presets the start year and preselects the remembered
    // pillar numbers (year, month, day, hour).
    void Init(const std::array<int, 4>& remembered);

    // ---- the result ---------------------------------------------------------
    // The solar-time correction the found date will be charted with; the
    // date found is the clock time whose chart shows the chosen pillars.
    casting::SolarTimeSetting Correction;

    MDateRec FoundDate{0, 0, 0, 0, 0};
    bool Male = true;
    std::array<int, 4> Pillars{};  // year, month, day, hour as chosen

    QComboBox* cbotian0 = nullptr;  // 年柱
    QComboBox* cbodi0 = nullptr;
    QComboBox* cbodi1 = nullptr;    // 月支
    QComboBox* cbotian2 = nullptr;  // 日柱
    QComboBox* cbodi2 = nullptr;
    QComboBox* cbodi3 = nullptr;    // 时支
    QRadioButton* Rdona1 = nullptr; // "男"
    QRadioButton* Rdonv1 = nullptr; // "女"
    QLineEdit* Edtyear = nullptr;   // 起始年
    QSpinBox* Upyear = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Btncha = nullptr;  // "反推"
    QPushButton* Btnpai = nullptr;  // "确定"

public slots:
    void BtnchaClick();
    void BtnpaiClick();

private:
    // Searches from the astronomical start year; fills the memo.
    void SearchPillars(int startYear);

    std::unique_ptr<MYiDateEx> dates_;
};
