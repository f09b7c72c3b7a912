#pragma once
// The chart-condition search window "搜索爻卦": conditions on the chart, one
// of three candidate sources (the saved cases, 5000 random casts, a time cast
// for every double hour of two years), the hits newest first with copy,
// export and open. It reads and writes the condition record and the hit list
// that the main window keeps between openings.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "calendar/YiDateEx.h"
#include "records/SearchExt.h"

class MRecordBase;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class SearchHitModel;

namespace hex {
class Random;
}

class TFrmSearchExt : public QDialog {
    Q_OBJECT
public:
    // `condition` and `hits` belong to the opener and outlive the window.
    TFrmSearchExt(GuaCondition* condition, std::vector<SearchHit>* hits, QWidget* parent = nullptr);
    ~TFrmSearchExt() override;

    // Where the saved cases come from (null: the case source finds none).
    MRecordBase* Store = nullptr;
    // Shows a hit in the main window; the window closes afterwards.
    std::function<void(int source, const SearchHit& hit)> OpenHit;
    // The random source's generator and year (tests fix them).
    hex::Random* RandomSource = nullptr;
    std::function<int()> CurrentYear;
    // Called before each candidate is tested: tests slow a search down with
    // it, so that it can be caught running on any machine.
    std::function<void()> CandidatePace;

    // ---- controls ---------------------------------------------------------
    QRadioButton* RdoData1 = nullptr;
    QRadioButton* RdoData2 = nullptr;
    QRadioButton* RdoData3 = nullptr;
    QLineEdit* LedtStartYear = nullptr;
    QComboBox* CboYueZhi = nullptr;
    QComboBox* CboRiZhi = nullptr;
    QComboBox* CboYong = nullptr;
    QComboBox* CboWang = nullptr;
    QCheckBox* ChkDongYao = nullptr;
    QCheckBox* ChkKongWang = nullptr;
    QListWidget* ChkZhiExt = nullptr;
    QComboBox* CboHuaChu = nullptr;
    QListWidget* ChkShenSha = nullptr;
    QComboBox* CboDongNum = nullptr;
    QComboBox* CboShiQin = nullptr;
    QComboBox* CboShiShen = nullptr;
    QComboBox* CboDongQin = nullptr;
    QComboBox* CboDongShen = nullptr;
    QComboBox* CboZhuGong = nullptr;
    QLineEdit* LedtZhuName = nullptr;
    QProgressBar* ProgBar = nullptr;
    QTableView* LstView = nullptr;
    QLabel* StxtTotal = nullptr;
    QPushButton* BtnNormal = nullptr;
    QPushButton* BtnStop = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BtnHelp = nullptr;
    QPushButton* Button1 = nullptr;
    QMenu* pMenuLst = nullptr;
    QAction* pMenu_PaiBaZi = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;

    // ---- steps ------------------------------------------------------------
    bool ReadConditions();
    void ShowConditions(const GuaCondition& record);
    void ClearResults();
    void AddResult(SearchHit hit);
    void SearchCases();
    void SearchRandom();
    void SearchTimeCasts();
    void ShowResults();
    // Stops a running search; with `close` the window closes once it stopped,
    // with `discardHits` the hits found so far are dropped (the program closes).
    void CancelSearch(bool close, bool discardHits = false);
    bool Searching() const { return searching_; }
    // The rows shown, as the list shows them (caption first).
    QStringList RowTexts(int row) const;
    int RowCount() const;
    int SelectedRow() const;

public slots:
    void BtnNormalClick();
    void BtnStopClick();
    void BitBtn1Click();
    void N3Click();
    void N4Click();
    void pMenu_PaiBaZiClick();
    void BtnHelpClick();
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void buildLayout();
    void fitListToFont();
    void setSearching(bool on);
    void beginSearch(int maximum);
    // One candidate of the running search; false once the search is cancelled.
    bool candidate(int counter, const CastInput* cast, int caseId);
    void endSearch();

    GuaCondition* condition_;
    std::vector<SearchHit>* hits_;
    MHexloreSearchExt search_;
    MYiDateEx dates_;
    SearchHitModel* model_ = nullptr;
    int listGlyphWidth_ = 0;  // of "国" in the list's first font
    QWidget* conditionPanel_ = nullptr;
    bool shown_ = false;
    bool searching_ = false;
    bool cancelled_ = false;
    bool closeAfterSearch_ = false;
    bool discardHits_ = false;
    int progress_ = 0;
    int progressMax_ = 0;
    QElapsedTimer pumpClock_;
    std::vector<SearchHit> found_;
};
