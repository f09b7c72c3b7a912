#pragma once
// The start-up tips window "周易小知识": one tip of dat/tips.ini at a time,
// stepped forwards, backwards or at random; remembers the tip shown last and
// whether to show itself at the next start.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "common/IniFile.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TFrmTips : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTips(QWidget* parent = nullptr);
    ~TFrmTips() override;

    // Shows tip i (0 when i is past the end); nothing when there are no tips.
    void ShowTip(int i);
    int Index() const { return index_; }
    int TipCount() const { return static_cast<int>(tips_.size()); }

    QPlainTextEdit* MeoShow = nullptr;
    QPushButton* Button3 = nullptr;  // "**"
    QPushButton* Button1 = nullptr;  // "<<<"
    QPushButton* Button2 = nullptr;  // ">>>"
    QCheckBox* ChkShow = nullptr;    // "不再显示 "
    QPushButton* OKButton = nullptr; // "学习了"

    // Whether dat/tips.ini asks not to show the window at start.
    static bool HiddenAtStart();

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ChkShowClick();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void step(int index);

    std::unique_ptr<hex::IniFile> file_;
    std::vector<std::string> tips_;
    int index_ = -1;
    bool loaded_ = false;
};
