#pragma once
// The voice reader's main window: a text box that takes the text of the box
// under the mouse pointer (Ctrl+P, then rest the pointer), or of the box
// with the keyboard focus where the pointer cannot be asked, and speaks it.
#include <QMainWindow>
#include <QPlainTextEdit>
#include <functional>

#include "voice/HoverTracker.h"

class QAction;
class QPushButton;
class QTimer;
class QToolButton;

namespace voice {

class MLectorin;
class SpeechService;
class TextBoxSource;

// The reader's text box: a paste puts the caret at the start, with nothing selected.
class TReaderMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TReaderMemo(QWidget* parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool dropping_ = false;
};

class TFrmReader : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        MLectorin* lectorin = nullptr;
        SpeechService* voice = nullptr;  // SpVoice1
        TextBoxSource* source = nullptr;
        std::function<void()> beep;      // 750 Hz, 200 ms
    };
    explicit TFrmReader(Services services, QWidget* parent = nullptr);
    ~TFrmReader() override;

    TReaderMemo* MeoTxt = nullptr;
    QToolButton* BtoShowText = nullptr;
    QPushButton* BtnSpeak = nullptr;
    QPushButton* BtnBreak = nullptr;
    QAction* N2 = nullptr;            // 设置
    QAction* Menu_Capture = nullptr;  // 鼠标定位文本
    QAction* N4 = nullptr;            // 使用说明
    QTimer* Timer1 = nullptr;

    int HoverSeconds() const { return tracker_.HoverSeconds(); }
    void SetHoverSeconds(int seconds);
    const HoverTracker& Tracker() const { return tracker_; }

    void Menu_CaptureClick();
    void Timer1Timer();
    void BtoShowTextClick();
    void BtnSpeakClick();
    void BtnBreakClick();
    void SpVoice1EndStream();
    void N2Click();
    void N4Click();
    void ReadTargetText();

    static QString UsageText();
    // Where only the keyboard focus tells which box is meant: how long a
    // watch waits for a focused text box, and what the user is told.
    static constexpr int kFocusWaitSeconds = 30;
    static QString FocusHintText(int hoverSeconds);
    static QString NoFocusedBoxText(int hoverSeconds);
    bool FollowsFocus() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();

    Services s_;
    HoverTracker tracker_;
    QString sReadText;
    QString sSelText;
    bool outputReported_ = false;
};

}  // namespace voice
