#include "app/FrmTips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "common/AppDir.h"
#include "common/FloorMod.h"
#include "ui/MessageBox.h"
#include "ui/WindowPlacement.h"
#include "ui/Colours.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }

const char* const kOpeningText =
    "周易小知识\n\n每次启动时，这里会显示一条使用软件和读卦的小知识。";
const char* const kNoTipsText = "没有找到小知识（dat/tips.ini 中没有内容）。";

std::string tipsPath() { return hex::AppPath("dat/tips.ini"); }
}  // namespace

TFrmTips::TFrmTips(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmTips"));
    setWindowTitle(U("周易小知识"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(false);

    MeoShow = new QPlainTextEdit(this);
    MeoShow->setObjectName(QStringLiteral("MeoShow"));
    MeoShow->setReadOnly(true);
    MeoShow->setPlainText(U(kOpeningText));
    QFont f = MeoShow->font();
    f.setPixelSize(19);
    MeoShow->setFont(f);
    // White on green, like a blackboard.
    hex::SetColourPair(MeoShow, Qt::white, QColor(0, 0x80, 0));

    auto button = [this](const char* name, const char* text, const char* hint) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(QString::fromLatin1(name));
        if (hint) b->setToolTip(U(hint));
        b->setAutoDefault(false);
        return b;
    };
    Button3 = button("Button3", "**", "随机");
    Button1 = button("Button1", "<<<", "上一条");
    Button2 = button("Button2", ">>>", "下一条");
    OKButton = button("OKButton", "学习了", nullptr);
    OKButton->setDefault(true);
    ChkShow = new QCheckBox(U("不再显示 "), this);
    ChkShow->setObjectName(QStringLiteral("ChkShow"));

    auto* row = new QHBoxLayout;
    row->addWidget(Button3);
    row->addWidget(Button1);
    row->addWidget(Button2);
    row->addStretch(1);
    row->addWidget(ChkShow);
    row->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MeoShow, 1);
    layout->addLayout(row);

    connect(Button1, &QPushButton::clicked, this, &TFrmTips::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmTips::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrmTips::Button3Click);
    connect(OKButton, &QPushButton::clicked, this, &TFrmTips::OKButtonClick);
    // Every change of the tick by the user writes the file: a click, the
    // space bar, or the accessibility bus (a screen reader's "toggle", which
    // no click goes with). The window's own tick from the file does not.
    connect(ChkShow, &QCheckBox::toggled, this, &TFrmTips::ChkShowClick);

    // As large as its tip needs and no larger; smaller on a small screen,
    // where the tip's box scrolls.
    resize(520, 330);
    setMaximumSize(sizeHint().expandedTo(QSize(520, 330)));
    resize(maximumSize());
}

TFrmTips::~TFrmTips() = default;

bool TFrmTips::HiddenAtStart() {
    const hex::IniFile ini(tipsPath());
    return ini.ReadBool("set", "hide", false);
}

void TFrmTips::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    FormShow();
}

void TFrmTips::FormShow() {
    if (loaded_) return;
    loaded_ = true;
    hex::CentreOnScreen(this);

    file_ = std::make_unique<hex::IniFile>(tipsPath());
    {
        const QSignalBlocker quiet(ChkShow);
        ChkShow->setChecked(file_->ReadBool("set", "hide", false));
    }
    tips_.clear();
    for (auto& [key, tip] : file_->ReadSectionValues("text")) tips_.push_back(tip);
    index_ = file_->ReadInteger("set", "index", -1);
    if (index_ < -1) index_ = -1;

    const bool any = !tips_.empty();
    for (QPushButton* b : {Button1, Button2, Button3}) b->setEnabled(any);
    if (!any) {
        // Nothing to step through: say so instead of an endless blank.
        MeoShow->setPlainText(U(kNoTipsText));
        return;
    }
    step(index_ + 1);
}

void TFrmTips::step(int index) {
    if (tips_.empty()) return;
    index_ = hex::floorMod(index, TipCount());
    ShowTip(index_);
}

void TFrmTips::ShowTip(int i) {
    if (tips_.empty()) return;
    if (i < 0 || i >= TipCount()) i = 0;
    MeoShow->setPlainText(QString::fromStdString(tips_[static_cast<size_t>(i)]));
}

void TFrmTips::Button2Click() { step(index_ + 1); }

void TFrmTips::Button1Click() { step(index_ - 1); }

void TFrmTips::Button3Click() {
    const int r = AppRandom().Next15();
    step(static_cast<int>(static_cast<double>(r) / 32767.0 * TipCount()));
}

void TFrmTips::ChkShowClick() {
    // Through the window's own copy of the file: a second copy would be
    // written back over by the first at close, and the tick lost.
    if (file_) {
        file_->Reload();
        file_->WriteBool("set", "hide", ChkShow->isChecked());
    } else {
        hex::IniFile(tipsPath()).WriteBool("set", "hide", ChkShow->isChecked());
    }
    if (ChkShow->isChecked())
        hex::ShowPlainMessage(
            this, U("点击菜单“选项-排盘设置”，再点击窗口左下角的“启动窗口”，可以再次打开！"));
}

void TFrmTips::OKButtonClick() { close(); }

void TFrmTips::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TFrmTips::FormClose() {
    if (!file_) return;  // the second close stores nothing
    // What others wrote meanwhile (the settings dialog's "启动窗口") stays.
    file_->Reload();
    file_->WriteInteger("set", "index", index_);
    file_.reset();
    tips_.clear();
}
