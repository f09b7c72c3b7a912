#pragma once
// "同名案例": the found cases, one line each; the user picks the case to see
// and whether all found cases go into the case tree, and whether the tree's
// present cases stay.
#include <QDialog>
#include <QStringList>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

class TFrmSameName : public QDialog {
    Q_OBJECT
public:
    // One line per case, ids[i] the case of lines[i].
    TFrmSameName(const QStringList& lines, const std::vector<int>& ids, QWidget* parent = nullptr);

    QListWidget* LstRecord = nullptr;
    QPushButton* BtnSee = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QCheckBox* ChkShow = nullptr;
    QCheckBox* ChkClear = nullptr;

    // Whether a line is selected; "请点击选择要查看的案例！" when none is.
    bool SelectedCase();
    // The case of the selected line, -1 when none is selected.
    int SelectedId() const;

public slots:
    void BtnSeeClick();
    void LstRecordDblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<int> ids_;
    bool shown_ = false;
};
