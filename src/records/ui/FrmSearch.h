#pragma once
// "查找案例": the criteria search dialog. It shows the criteria kept by the
// main window, reads them back from its fields when the user searches, and
// searches every stored case; it closes with OK only when something was found.
#include <QDialog>
#include <vector>

#include "records/CaseSearch.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TFrmSearch : public QDialog {
    Q_OBJECT
public:
    // criteria is the main window's record: every search attempt writes into it.
    explicit TFrmSearch(CaseCriteria& criteria, QWidget* parent = nullptr);

    QComboBox* CboClass = nullptr;
    QCheckBox* ChkClass = nullptr;
    QLineEdit* EdtName = nullptr;
    QCheckBox* ChkName = nullptr;
    QLineEdit* LedtY1 = nullptr;
    QLineEdit* LedtY2 = nullptr;
    QGroupBox* RdoSex = nullptr;
    QButtonGroup* RdoSexGroup = nullptr;  // ids 0 "无", 1 "男", 2 "女"
    QComboBox* CboProv = nullptr;
    QLineEdit* EdtComment = nullptr;
    QLineEdit* EdtEvent = nullptr;
    QPushButton* BtoAll = nullptr;
    QPushButton* BtnSearch = nullptr;
    QPushButton* BtoCancel = nullptr;
    QProgressBar* Animate1 = nullptr;  // busy while searching, hidden when idle

    // The found ids, and 1 once something was found.
    std::vector<int> Found;
    int Tag = 0;

    // Reads the fields into the criteria and searches; true when something was found.
    bool RunSearch();

public slots:
    void BtoAllClick();
    void BtnSearchClick();
    void BtoCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    CaseCriteria& criteria_;
    bool shown_ = false;
};
