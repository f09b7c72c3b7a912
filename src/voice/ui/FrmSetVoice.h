#pragma once
// The reader's settings dialog: Chinese voice, volume, rate and the capture
// time, kept in voice.ini.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace voice {

class MLectorin;

class TFrmSetVoice : public QDialog {
    Q_OBJECT
public:
    // onHoverSeconds receives an accepted capture time at once.
    TFrmSetVoice(MLectorin& lectorin, std::function<void(int)> onHoverSeconds,
                 QWidget* parent = nullptr);

    QGroupBox* RdoName = nullptr;  // 语音引擎类别
    QButtonGroup* RdoGroup = nullptr;
    QSlider* TrackVolume = nullptr;
    QSlider* TrackRate = nullptr;
    QLineEdit* LedtCap = nullptr;
    QPushButton* BitBtn1 = nullptr;  // 设置
    QPushButton* BitBtn2 = nullptr;  // 返回

    void FormShow();
    void BitBtn1Click();
    // The voice descriptions listed, and the index of the checked one (-1 for none).
    const std::vector<std::string>& VoiceNames() const { return names_; }
    int CheckedVoice() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    MLectorin& lectorin_;
    std::function<void(int)> onHoverSeconds_;
    std::vector<std::string> names_;
    bool shown_ = false;
};

}  // namespace voice
