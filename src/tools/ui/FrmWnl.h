#pragma once
// The perpetual calendar window: one civil month as a grid of days with their
// lunar dates and solar terms, the four pillars of the chosen date and time,
// and the era names and zodiac animal of the year. Modeless and on top; one
// window at a time (OpenWnl), forgotten when closed. The month itself is
// computed by tools/PerpetualCalendar; this window reads its controls, shows
// the messages and paints.
#include <QDateTime>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

#include "calendar/DateRec.h"
#include "tools/PerpetualCalendar.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QtSurface;
class YearArrows;

// The grid picture: reports presses in its own pixels.
class WnlImage : public QLabel {
    Q_OBJECT
public:
    explicit WnlImage(QWidget* parent = nullptr);

signals:
    void pressed(int x, int y, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TFrmWnl : public QWidget {
    Q_OBJECT
public:
    explicit TFrmWnl(QWidget* parent = nullptr);
    ~TFrmWnl() override;

    // ---- controls (published names) ----------------------------------------
    QPlainTextEdit* MeoTitle = nullptr;   // era names and the year's animal
    QLabel* LabShow = nullptr;            // "%d年%d月" of the shown month
    QToolButton* BitBtn2 = nullptr;       // previous month
    QToolButton* BitBtn1 = nullptr;       // next month
    QToolButton* BtoNow = nullptr;        // the current date and time
    QLineEdit* EdtYear = nullptr;         // the year as shown (no year 0)
    YearArrows* UpYear = nullptr;         // steps the year; holds the astronomical year
    QComboBox* CboM = nullptr;
    QComboBox* CboD = nullptr;
    QComboBox* CboH = nullptr;
    QComboBox* CboMinute = nullptr;
    QPlainTextEdit* MeoJie = nullptr;     // the month's solar terms
    QPlainTextEdit* MeoGanZhi = nullptr;  // the four pillars
    WnlImage* Img = nullptr;              // the month grid

    // The clock BtoNow reads (tests set a fixed time).
    std::function<QDateTime()> Now;

    // Puts a date (astronomical year) into the controls and paints its month;
    // a day the month does not show becomes the 15th.
    void ShowDate(const MDateRec& date);
    // Days shown for the date's month, 0 when the date does not exist.
    int ShownDayCount(const MDateRec& date);
    // The year's terms for the year in EdtYear (1900 when it is not a number).
    void LoadYearTerms();
    // Reads the controls and paints the month; false (with a message, the
    // previous picture kept) for a year or date that does not exist.
    bool PaintMonth();
    void ShowPillars();

    // ---- what is shown, for the commands and the tests -------------------------
    const MDateRec& Selected() const { return selected_; }
    const tools::WnlMonth& Month() const { return month_; }
    const tools::WnlYearTerms& YearTermList() const { return terms_; }
    QImage Picture() const;

public slots:
    void UpYearClick();
    void EdtYearKeyPress();  // Enter in EdtYear
    void BitBtn2Click();     // previous month
    void BitBtn1Click();     // next month
    void BtoNowClick();
    void ImgMouseDown(int x, int y, Qt::MouseButton button);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Steps one month back (-1) or forward (+1) from the month in the controls.
    void StepMonth(int step);
    // Sets the controls without running their handlers.
    void SetControls(int year, int month, int day, int hour, int minute);
    // Paints month_ on the canvas at the picture's size and the window's font.
    void RepaintGrid();

    std::unique_ptr<QtSurface> surface_;
    MDateRec selected_{};
    tools::WnlMonth month_;
    tools::WnlYearTerms terms_;
};

// The menu command: creates the one calendar window when there is none (as a
// window of `owner`), dates it to `now` and shows it. Returns the window.
TFrmWnl* OpenWnl(QWidget* owner, const QDateTime& now);
// The calendar window on screen, nullptr when none.
TFrmWnl* CurrentWnl();
