#pragma once
// "编辑类别（全部案例）": every category with the number of its cases over all
// saved cases. The user reorders the categories, adds one, renames one
// (re-filing its cases), deletes one with all its cases, or moves all cases
// of one into another. Case rows change at once; the order is stored when
// the window closes. Modified tells the main window to rebuild its tree.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "records/CategoryEdit.h"

class QListWidget;
class QPushButton;

class TFrmEditClass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmEditClass(QWidget* parent = nullptr);

    QListWidget* LstClass = nullptr;
    QPushButton* Button1 = nullptr;  // "▲"
    QPushButton* Button2 = nullptr;  // "▼"
    QPushButton* Button3 = nullptr;  // "增加"
    QPushButton* BtoDelete = nullptr;
    QPushButton* BtoRename = nullptr;
    QPushButton* BtoMove = nullptr;
    QPushButton* Button6 = nullptr;  // "返回"

    CategoryMap CategoryCases;
    // The list or the store changed so that the stored order and the main
    // window's tree must follow; never goes back to false while open.
    bool Modified = false;

    // Told which cases now have another category, or are gone, so the main
    // window can keep its open case in step.
    std::function<void(const std::vector<int>& ids, const std::string& category)> CasesRefiled;
    std::function<void(const std::vector<int>& ids)> CasesDeleted;

    void LoadCategoryMap();
    void FillCategoryList();
    QString CategoryLineText(const std::string& name) const;
    // The selected line's entry: false when no line is selected.
    bool SelectedCategory(int& line, std::string& name) const;
    void MoveCategoryLine(int delta);
    void SaveCategoryOrder();

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void BtoDeleteClick();
    void BtoRenameClick();
    void BtoMoveClick();
    void Button6Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    // Asks for a category name (the input box, then the name cleaner and its
    // message). False when cancelled or when nothing usable is left.
    bool askName(const char* caption, const char* prompt, std::string& name);
    void setLine(int line, const std::string& name);
    void setCaptionTotal();
    bool shown_ = false;
    // The stored list as this window read it: closing writes over that one.
    std::vector<std::string> storedAtOpen_;
    bool closed_ = false;
    int itemHeight_ = 0;
};
