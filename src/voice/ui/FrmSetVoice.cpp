/*
 * Builds the reader's settings dialog, with a radio button per voice, volume and rate sliders, and
 * a capture-time field. On its first show, FormShow lists the lectorin's voice names and fills the
 * fields from voice.ini. "设置" checks the capture time, writes all four values, passes the time to
 * the callback, then has the lectorin apply the settings and speak a confirmation. names_ links
 * the two steps: each radio button's id is its index in names_.
 */
#include "voice/ui/FrmSetVoice.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "common/IniFile.h"
#include "voice/Lectorin.h"
#include "voice/VoiceSettings.h"
#include "voice/ui/VoiceMessageBox.h"

namespace voice {

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }

// A page step of 1 makes a click on the track move one unit, and a tick is drawn for every value.
QSlider* makeTrack(int lo, int hi, QWidget* parent) {
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setRange(lo, hi);
    t->setTickPosition(QSlider::TicksBelow);
    t->setTickInterval(1);
    t->setSingleStep(1);
    t->setPageStep(1);
    t->setMinimumWidth(260);
    return t;
}
}  // namespace

TFrmSetVoice::TFrmSetVoice(MLectorin& lectorin, std::function<void(int)> onHoverSeconds,
                           QWidget* parent)
    : QDialog(parent), lectorin_(lectorin), onHoverSeconds_(std::move(onHoverSeconds)) {
    setObjectName(QStringLiteral("FrmSetVoice"));
    setWindowTitle(U("中文语音设置"));
    // Removes the title bar's context-help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* v = new QVBoxLayout(this);
    RdoName = new QGroupBox(U("语音引擎类别"), this);
    RdoName->setObjectName(QStringLiteral("RdoName"));
    // The layout is owned by the group box, so RdoName->layout() finds it in FormShow.
    new QVBoxLayout(RdoName);
    RdoGroup = new QButtonGroup(this);
    v->addWidget(RdoName);

    auto* form = new QFormLayout;
    TrackVolume = makeTrack(kMinVolume, kMaxVolume, this);
    TrackVolume->setObjectName(QStringLiteral("TrackVolume"));
    TrackRate = makeTrack(kMinRate, kMaxRate, this);
    TrackRate->setObjectName(QStringLiteral("TrackRate"));
    LedtCap = new QLineEdit(this);
    LedtCap->setObjectName(QStringLiteral("LedtCap"));
    // At most two characters can be typed, so no more than 99 seconds. The width fits four digits
    // plus 12 px.
    LedtCap->setMaxLength(2);
    LedtCap->setFixedWidth(LedtCap->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    form->addRow(U("音量"), TrackVolume);
    form->addRow(U("语速"), TrackRate);
    form->addRow(U("鼠标定位停留时间(秒)"), LedtCap);
    v->addLayout(form);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(U("设置"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(U("返回"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // "返回" rejects the dialog without writing anything.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// FormShow runs on the first show only. The size is then fixed to whatever fits the voices listed
// at that moment.
void TFrmSetVoice::showEvent(QShowEvent* e) {
    if (!shown_) {
        shown_ = true;
        FormShow();
        // A fixed size that fits the voices listed.
        adjustSize();
        setFixedSize(size());
    }
    QDialog::showEvent(e);
}

void TFrmSetVoice::FormShow() {
    // Deleting a button also removes it from RdoGroup and from the group box's layout.
    for (QAbstractButton* b : RdoGroup->buttons()) delete b;
    lectorin_.GetVoiceNames(names_);
    for (size_t i = 0; i < names_.size(); ++i) {
        // A '&' in a description is text, not a keyboard mnemonic.
        QString label = QString::fromStdString(names_[i]);
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* rb = new QRadioButton(label, RdoName);
        // The id is the index into names_, which is how CheckedVoice and BitBtn1Click map a button
        // back to its name.
        RdoGroup->addButton(rb, static_cast<int>(i));
        RdoName->layout()->addWidget(rb);
    }
    const hex::IniFile ini(VoiceIniPath());
    // A negative index leaves every button unchecked.
    const int chosen = ChooseVoiceIndex(names_, ini.ReadString(kSectionVoice, kKeyVoiceName, ""));
    if (chosen >= 0) RdoGroup->button(chosen)->setChecked(true);
    // Rate and volume are clamped into the sliders' ranges. The capture time is shown as stored
    // and is only checked on "设置".
    TrackRate->setValue(ClampRate(ini.ReadInteger(kSectionVoice, kKeyRate, kDefaultRate)));
    TrackVolume->setValue(ClampVolume(ini.ReadInteger(kSectionVoice, kKeyVolume, kDefaultVolume)));
    LedtCap->setText(QString::number(
        ini.ReadInteger(kSectionCapture, kKeyHoverSeconds, kDefaultHoverSeconds)));
}

int TFrmSetVoice::CheckedVoice() const { return RdoGroup->checkedId(); }

void TFrmSetVoice::BitBtn1Click() {
    // A refused value keeps the dialog open, with the focus in the field.
    const int seconds = ParseCaptureText(LedtCap->text().toStdString());
    if (!CaptureSecondsAccepted(seconds)) {
        ShowVoiceMessage(this, U("鼠标定位文本框的时间必须大于 2秒！"));
        LedtCap->setFocus();
        return;
    }
    // An empty path means there is nowhere to save, so nothing is written.
    if (VoiceIniPath().empty()) {
        ShowVoiceMessage(this, U("无法保存设置：程序所在的文件夹不能写入，也找不到用户的配置文件夹。"),
                         QMessageBox::Warning);
        return;
    }
    hex::IniFile ini(VoiceIniPath());
    // Each write comes before "&& written", so every value is still tried after an earlier write
    // fails.
    bool written = ini.WriteInteger(kSectionCapture, kKeyHoverSeconds, seconds);
    if (!names_.empty()) {
        const int checked = CheckedVoice();
        // With no voice checked, the first name listed is stored.
        written = ini.WriteString(kSectionVoice, kKeyVoiceName,
                                  names_[checked >= 0 ? checked : 0]) && written;
    }
    written = ini.WriteInteger(kSectionVoice, kKeyRate, TrackRate->value()) && written;
    written = ini.WriteInteger(kSectionVoice, kKeyVolume, TrackVolume->value()) && written;
    // After any failed write the callback is not called and the settings are not applied.
    if (!written) {
        ShowVoiceMessage(this, U("无法保存设置文件：") + QString::fromStdString(VoiceIniPath()),
                         QMessageBox::Warning);
        return;
    }
    // The capture time takes effect before the voice is set up, so it holds even if ApplySettings
    // fails.
    if (onHoverSeconds_) onHoverSeconds_(seconds);
    // If ApplySettings fails, Abort keeps the dialog open, while Ignore goes on to the
    // confirmation and closes it.
    if (!lectorin_.ApplySettings() &&
        !ReportSpeechFailure(this, U("设置语音"), QString::fromStdString(lectorin_.LastError()))) {
        return;
    }
    lectorin_.Speak("设置完毕");
    lectorin_.SetSpeaking(false);
    accept();
}

}  // namespace voice
