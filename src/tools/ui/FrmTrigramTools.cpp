/*
 * Implements two modal dialogs. The trigram-picture dialog scales one of three stored pictures
 * into a fixed label and starts each show on the combined picture. The Ling Qi dialog reads three
 * radio groups of five choices each and shows the oracle text for that combination from the
 * program text store. The text updates whenever a choice is clicked, or after Button1 draws a
 * random combination from the injectable Generator or the application's random source.
 */
#include "tools/ui/FrmTrigramTools.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "chart/TextStore.h"
#include "chart/ui/RichTextView.h"
#include "tools/LingQi.h"
#include "tools/ToolTexts.h"
#include "tools/ui/ToolPictures.h"
#include "ui/UiFont.h"
#include "ui/Widgets.h"
#include "ui/WindowPlacement.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// ---- 先天、后天八卦图 ------------------------------------------------------

TFrmBaGuaImg::TFrmBaGuaImg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmBaGuaImg"));
    setWindowTitle(U("先天、后天八卦图"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    // The label is fixed at 500 × 500 until showEvent may shrink it to fit the screen. Pictures
    // are always painted at the label's current size.
    img1->setFixedSize(500, 500);
    MUiFont::MarkFontless(img1);
    Label3 = new TClickLabel(U("先天-后天合图"), QColor(0, 0, 0), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new TClickLabel(U("伏羲先天八卦图"), QColor(128, 0, 0), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new TClickLabel(U("文王后天八卦图"), QColor(0, 0, 0), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* links = new QHBoxLayout;
    links->addWidget(Label3);
    links->addStretch(1);
    links->addWidget(Label1);
    links->addStretch(1);
    links->addWidget(Label2);
    auto* v = new QVBoxLayout(this);
    v->setSizeConstraint(QLayout::SetFixedSize);
    v->addWidget(img1);
    v->addLayout(links);
    connect(Label1, &TClickLabel::clicked, this, &TFrmBaGuaImg::Label1Click);
    connect(Label2, &TClickLabel::clicked, this, &TFrmBaGuaImg::Label2Click);
    connect(Label3, &TClickLabel::clicked, this, &TFrmBaGuaImg::Label3Click);
}

void TFrmBaGuaImg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Grown with a large interface font the picture may be taller than the screen.
    hex::ShrinkPictureToScreen(this, img1);
    // Each show resets to the combined picture, after the shrink so that the canvas gets the final
    // size.
    ShowJpegResource(QStringLiteral("BaGua"));
}

void TFrmBaGuaImg::ShowJpegResource(const QString& name) {
    // Painted onto white so that any transparent areas of the picture show as white.
    QImage canvas(img1->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    tools::DrawStretched(canvas, tools::ToolPicture(name));
    shown_ = canvas;
    shownName_ = name;
    img1->setPixmap(QPixmap::fromImage(shown_));
}

void TFrmBaGuaImg::Label1Click() { ShowJpegResource(QStringLiteral("XianGua")); }
void TFrmBaGuaImg::Label2Click() { ShowJpegResource(QStringLiteral("HouGua")); }
void TFrmBaGuaImg::Label3Click() { ShowJpegResource(QStringLiteral("BaGua")); }

// ---- 灵棋经 -----------------------------------------------------------------

TFrmLingQi::TFrmLingQi(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmLingQi"));
    setWindowTitle(U("灵棋经"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    QFont f = Memo1->font();
    f.setPointSize(12);
    Memo1->setFont(f);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setMinimumSize(560, 380);
    // ShowSelected passes each group's checkedId straight to LingQiOracle, so the order of the
    // five labels fixes the number each choice stands for.
    RdoUpper = hex::RadioGroup(this, "RdoUpper", "上四枚", {"无字", "一上", "二上", "三上", "四上"}, UpperGroup);
    RdoMiddle =
        hex::RadioGroup(this, "RdoMiddle", "中四枚", {"无字", "一中", "二中", "三中", "四中"}, MiddleGroup);
    RdoLower = hex::RadioGroup(this, "RdoLower", "下四枚", {"无字", "一下", "二下", "三下", "四下"}, LowerGroup);
    for (QButtonGroup* g : {UpperGroup, MiddleGroup, LowerGroup}) {
        // Each group starts on its first choice. idClicked fires only on user clicks, not when
        // CheckRadio sets a button.
        hex::CheckRadio(g, 0);
        connect(g, &QButtonGroup::idClicked, this, [this] { ShowSelected(); });
    }
    Button1 = new QPushButton(U("随机起课"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(U("关闭"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &TFrmLingQi::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);

    auto* groups = new QHBoxLayout;
    groups->addWidget(RdoUpper);
    groups->addWidget(RdoMiddle);
    groups->addWidget(RdoLower);
    groups->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    groups->addLayout(buttons);
    auto* v = new QVBoxLayout(this);
    v->setSizeConstraint(QLayout::SetFixedSize);
    v->addWidget(Memo1, 1);
    v->addLayout(groups);
    // On opening, the memo shows the introduction, and no oracle appears until a choice is clicked
    // or Button1 is pressed.
    chartui::ShowMemoText(Memo1, tools::kLingQiIntroduction);
}

void TFrmLingQi::ShowSelected() {
    ShowLingQiText(UpperGroup->checkedId(), MiddleGroup->checkedId(), LowerGroup->checkedId());
}

void TFrmLingQi::ShowLingQiText(int upper, int middle, int lower) {
    chartui::ShowMemoText(Memo1, tools::LingQiOracle(hex::TextStore::Program(), upper, middle, lower));
    // Moves the cursor to the start so the new oracle is read from the top rather than from where
    // the last one was left.
    Memo1->moveCursor(QTextCursor::Start);
}

void TFrmLingQi::Button1Click() {
    int u = 0, m = 0, l = 0;
    // A non-null Generator is used in place of AppRandom(). LingQiRandom writes the three choices
    // into u, m and l.
    tools::LingQiRandom(Generator ? *Generator : AppRandom(), u, m, l);
    // Setting the buttons in code emits no idClicked, so the text is shown once by the explicit
    // call below.
    hex::CheckRadio(UpperGroup, u);
    hex::CheckRadio(MiddleGroup, m);
    hex::CheckRadio(LowerGroup, l);
    ShowSelected();
}

void ShowBaGuaImg(QWidget* owner) {
    // Both commands create a new modal dialog on the stack, which is destroyed when exec returns.
    TFrmBaGuaImg dialog(owner);
    dialog.exec();
}

void ShowLingQi(QWidget* owner) {
    TFrmLingQi dialog(owner);
    dialog.exec();
}
