/*
 * A reverse-pillar dialog. The user picks the year stem and branch, the month branch, the day stem
 * and branch, and the hour branch, and enters a start year. 反推 resolves these picks into four
 * pillar numbers, then has casting::SearchPillars look for a matching date from the start year,
 * using the Correction the caller set. A hit is appended to the memo, becomes FoundDate and
 * enables 确定, which stores the sex choice in Male and accepts. Init must run before exec, because
 * it fills the lists and preselects the remembered pillars. YearArrows is a spin box drawn as two
 * stacked arrow buttons that steps the start year.
 */
#include "casting/ui/FrmFanTui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "common/Constants.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The window shows "\r\n" as its own line break.
QString Shown(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QComboBox* list(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMaxVisibleItems(12);
    return c;
}

constexpr const char* kStartYearMessage =
    "起始年必须在-4713到9999年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，就输入-120";

}  // namespace

YearArrows::YearArrows(QWidget* parent) : QSpinBox(parent) {
    // The timer is single-shot and is restarted after each step, so the first delay can differ
    // from the repeat rate.
    repeat_.setSingleShot(true);
    connect(&repeat_, &QTimer::timeout, this, [this] { repeatStep(); });
    // Repainting on each change makes an arrow turn grey as soon as the value reaches the bound it
    // cannot pass.
    connect(this, &QSpinBox::valueChanged, this, [this] { update(); });
    // These bounds are the same ones SearchPillars checks. Wrapping is off, so stepping stops at
    // either end.
    setRange(-4712, 9999);
    setWrapping(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // As wide as the arrows need in the present font, never squeezed below it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize YearArrows::sizeHint() const {
    // As tall as a year field beside it in the same font, and wide enough for
    // two arrows of that size: the control grows with the interface font
    // instead of shrinking to a sliver beside a tall field.
    QLineEdit probe;
    probe.setFont(font());
    const int h = probe.sizeHint().height();
    // The width is three fifths of a line edit's height, but never less than 16. A height of 25
    // gives 15, raised to 16; a height of 30 gives 18.
    return {std::max(16, h * 3 / 5), h};
}

QSize YearArrows::minimumSizeHint() const { return sizeHint(); }

// The upper half steps up. The lower half steps down and, when the height is odd, also includes
// the middle row.
int YearArrows::arrowAt(const QPoint& p) const { return p.y() < height() / 2 ? 1 : -1; }

void YearArrows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int half = height() / 2;
    for (const int step : {1, -1}) {
        // The lower box takes height minus half, so an odd height loses no pixel row.
        const QRect box = step > 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
        const bool can = isEnabled() && (step > 0 ? value() < maximum() : value() > minimum());
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = box;
        if (!can) opt.state &= ~QStyle::State_Enabled;
        opt.state |= pressed_ == step ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &painter, this);
        // The triangle's half-width is a third of the box's shorter side, never below 2.5. For an
        // 18 by 12 box, a is 4: the triangle is 8 wide and 4 tall. For the up arrow, tip is
        // negative, which puts the apex above the centre.
        const qreal a = std::max(2.5, std::min(box.width(), box.height()) / 3.0);
        const QPointF c = QRectF(box).center();
        const qreal tip = step > 0 ? -a / 2 : a / 2;
        const QPointF tri[3] = {{c.x() - a, c.y() - tip}, {c.x() + a, c.y() - tip}, {c.x(), c.y() + tip}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(can ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawPolygon(tri, 3);
    }
}

void YearArrows::mousePressEvent(QMouseEvent* event) {
    // The base class never sees the press, so only this code steps the value: once per press, plus
    // the timed repeats.
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    pressed_ = arrowAt(event->position().toPoint());
    stepBy(pressed_);
    // Held down, the arrow goes on stepping, as an up-down control does.
    repeat_.start(400);
    update();
}

void YearArrows::mouseReleaseEvent(QMouseEvent*) {
    repeat_.stop();
    pressed_ = 0;
    update();
}

void YearArrows::repeatStep() {
    // A timeout that is already due after release finds pressed_ at zero and does nothing.
    if (pressed_ == 0) return;
    stepBy(pressed_);
    repeat_.start(60);
}

TFrmFanTui::TFrmFanTui(QWidget* parent) : QDialog(parent), dates_(std::make_unique<MYiDateEx>()) {
    setObjectName(QStringLiteral("FrmFanTui"));
    setWindowTitle(U("反推八字"));

    cbotian0 = list(this, "cbotian0");
    cbodi0 = list(this, "cbodi0");
    cbodi1 = list(this, "cbodi1");
    cbotian2 = list(this, "cbotian2");
    cbodi2 = list(this, "cbodi2");
    cbodi3 = list(this, "cbodi3");

    auto* pillars = new QGridLayout;
    const char* const labels[] = {"年柱", "月支", "日柱", "时支"};
    for (int i = 0; i < 4; ++i) pillars->addWidget(new QLabel(U(labels[i]), this), 0, i, Qt::AlignCenter);
    pillars->addWidget(cbotian0, 1, 0);
    pillars->addWidget(cbodi0, 2, 0);
    pillars->addWidget(cbodi1, 2, 1);
    pillars->addWidget(cbotian2, 1, 2);
    pillars->addWidget(cbodi2, 2, 2);
    pillars->addWidget(cbodi3, 2, 3);

    auto* sex = new QGroupBox(U("性别"), this);
    Rdona1 = new QRadioButton(U("男"), sex);
    Rdona1->setObjectName(QStringLiteral("Rdona1"));
    Rdona1->setChecked(true);
    Rdonv1 = new QRadioButton(U("女"), sex);
    Rdonv1->setObjectName(QStringLiteral("Rdonv1"));
    auto* sexRow = new QHBoxLayout(sex);
    sexRow->addWidget(Rdona1);
    sexRow->addWidget(Rdonv1);

    Edtyear = new QLineEdit(QStringLiteral("1950"), this);
    Edtyear->setObjectName(QStringLiteral("Edtyear"));
    Edtyear->setMaxLength(5);
    Edtyear->setFixedWidth(70);
    Upyear = new YearArrows(this);
    Upyear->setObjectName(QStringLiteral("Upyear"));
    Upyear->setValue(1950);
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(U("起始年"), this));
    yearRow->addWidget(Edtyear);
    yearRow->addWidget(Upyear);
    yearRow->addStretch();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);

    Btncha = new QPushButton(U("反推"), this);
    Btncha->setObjectName(QStringLiteral("Btncha"));
    Btncha->setDefault(true);
    Btnpai = new QPushButton(U("确定"), this);
    Btnpai->setObjectName(QStringLiteral("Btnpai"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btncha);
    buttons->addWidget(Btnpai);

    auto* v = new QVBoxLayout(this);
    v->addLayout(pillars);
    v->addWidget(sex);
    v->addLayout(yearRow);
    v->addWidget(Memo1);
    v->addLayout(buttons);

    // Each change made with the arrows replaces the year text with ShownYear of the new value,
    // overwriting anything typed.
    connect(Upyear, &QSpinBox::valueChanged, this,
            [this](int p) { Edtyear->setText(QString::number(casting::ShownYear(p))); });
    connect(Btncha, &QPushButton::clicked, this, &TFrmFanTui::BtnchaClick);
    connect(Btnpai, &QPushButton::clicked, this, &TFrmFanTui::BtnpaiClick);
}

TFrmFanTui::~TFrmFanTui() = default;

void TFrmFanTui::Init(const std::array<int, 4>& remembered) {
    QStringList stems, branches;
    // Lists run 甲 … 癸 and 子 … 亥; the constant tables start with 癸 and 亥.
    for (int i = 1; i <= 10; ++i) stems << QString::fromUtf8(hex::kStems[i % 10].data(), int(hex::kStems[i % 10].size()));
    for (int i = 1; i <= 12; ++i)
        branches << QString::fromUtf8(hex::kBranches[i % 12].data(), int(hex::kBranches[i % 12].size()));
    for (QComboBox* c : {cbotian0, cbotian2}) {
        c->clear();
        c->addItems(stems);
    }
    for (QComboBox* c : {cbodi0, cbodi1, cbodi2, cbodi3}) {
        c->clear();
        c->addItems(branches);
    }
    // 确定 stays disabled until a search finds a date.
    Btnpai->setEnabled(false);
    // This fires valueChanged, and so refreshes the year text, only when the value was not already
    // 1950.
    Upyear->setValue(1950);

    // ChoicesOfPillars turns the remembered pillar numbers into list indexes for the six lists.
    const casting::PillarChoices pre = casting::ChoicesOfPillars(remembered);
    cbotian0->setCurrentIndex(pre.yearStem);
    cbodi0->setCurrentIndex(pre.yearBranch);
    cbodi1->setCurrentIndex(pre.monthBranch);
    cbotian2->setCurrentIndex(pre.dayStem);
    cbodi2->setCurrentIndex(pre.dayBranch);
    cbodi3->setCurrentIndex(pre.hourBranch);
}

void TFrmFanTui::BtnchaClick() {
    int start = 0;
    if (!casting::ParseYearField(Edtyear->text().toStdString(), start)) {
        hex::ShowMessageBox(this, U(kStartYearMessage), U("年份错误"), QMessageBox::Warning);
        Edtyear->setFocus();
        return;
    }
    // OK is disabled before resolving, so a refused combination or a failed search leaves it off.
    // FoundDate still holds any earlier hit.
    Btnpai->setEnabled(false);

    casting::PillarChoices choices;
    choices.yearStem = cbotian0->currentIndex();
    choices.yearBranch = cbodi0->currentIndex();
    choices.monthBranch = cbodi1->currentIndex();
    choices.dayStem = cbotian2->currentIndex();
    choices.dayBranch = cbodi2->currentIndex();
    choices.hourBranch = cbodi3->currentIndex();
    std::array<int, 4> numbers{};
    std::string error;
    // A combination that ResolvePillars refuses is reported and Pillars keeps its previous
    // numbers.
    if (!casting::ResolvePillars(choices, numbers, error)) {
        hex::ShowMessageBox(this, QString::fromStdString(error), U("无效的四柱"), QMessageBox::Critical);
        return;
    }
    Pillars = numbers;

    // Blocking the signal keeps the spin value from rewriting the typed year text with ShownYear
    // of the parsed value.
    Upyear->blockSignals(true);
    Upyear->setValue(start);
    Upyear->blockSignals(false);
    SearchPillars(start);
}

void TFrmFanTui::SearchPillars(int startYear) {
    if (startYear < -4712 || startYear > 9999) {
        hex::ShowMessageBox(this, U(kStartYearMessage), U("年份错误"), QMessageBox::Warning);
        Edtyear->setFocus();
        return;
    }
    MDateRec found{0, 0, 0, 0, 0};
    if (casting::SearchPillars(*dates_, startYear, Pillars, found, nullptr, Correction)) {
        FoundDate = found;
        // Hits are added at the end, so earlier results stay in the memo. A miss replaces the
        // whole memo text instead.
        Memo1->moveCursor(QTextCursor::End);
        Memo1->insertPlainText(Shown(casting::PillarSearchFoundText(found)));
        Memo1->moveCursor(QTextCursor::End);
        Btnpai->setEnabled(true);
    } else {
        Memo1->setPlainText(Shown(std::string(casting::kPillarSearchNotFound)));
    }
}

void TFrmFanTui::BtnpaiClick() {
    // The sex is read only when OK is pressed, so the last radio choice before closing is the one
    // stored.
    Male = Rdona1->isChecked();
    accept();
}
