#pragma once
// The chart settings dialog "排盘设置" over dat/set.ini (sections set and
// panel): chart options, the interface font offset and the quick-cast kind.
// Every reader opens the file itself, so a change takes effect at the next
// cast (the interface font at the next start).
#include <QDialog>
#include <functional>
#include <memory>

#include "common/IniFile.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TFrmSet : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSet(QWidget* parent = nullptr);
    ~TFrmSet() override;

    QGroupBox* RdoQianGua = nullptr;     // "乾卦初爻": 0 从子起, 1 从午起
    QButtonGroup* QianGuaGroup = nullptr;
    QGroupBox* RdoTimeGua = nullptr;     // "时间起卦": 0 节, 1 农历
    QButtonGroup* TimeGuaGroup = nullptr;
    QCheckBox* ChkNaGan = nullptr;
    QCheckBox* ChkFuShen = nullptr;
    QCheckBox* ChkAnDong = nullptr;
    QCheckBox* ChkKongLine = nullptr;
    QCheckBox* ChkClick = nullptr;
    QComboBox* CboTime = nullptr;
    QLineEdit* EdtLeft = nullptr;
    QGroupBox* GrpUiFont = nullptr;
    QCheckBox* ChkMenuSize = nullptr;
    QComboBox* CboUiSize = nullptr;
    QComboBox* CboFastGua = nullptr;
    QPushButton* Button1 = nullptr;      // "启动窗口"
    QPushButton* BtnSet = nullptr;       // "保存设置&S"
    QPushButton* BtnCancel = nullptr;    // "取消"

    // The offset proposed for this screen; the font scaler's measure unless replaced.
    std::function<int()> Recommend;

    // Fills the offset list and selects the stored offset; ticks the menu-font box.
    void FillFontSizeCombo();
    // The offset a list entry stands for: the text before its first "(" (unless
    // that is the first character) as an integer, 0 when it is none.
    static int OffsetFromText(const QString& text);

public slots:
    void BtnSetClick();
    void Button1Click();
    void ChkClickClick(bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();

    std::unique_ptr<hex::IniFile> ini_;
    bool shown_ = false;
};
