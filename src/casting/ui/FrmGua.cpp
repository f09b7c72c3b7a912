/*
 * Builds the coin casting dialog: a manual panel of six groups of four radio readings, one group
 * per line from the top, and a toss panel of three painted coins. Btosat counts presses in
 * TossCount and starts a 16 ms timer that draws new faces for all three coins on each tick;
 * Btostop stops it, counts the backs, checks the matching reading in the group that
 * CoinGroupOfToss gives for the count and turns that caption blue. "布卦", or the seventh toss
 * press, hands the six checked ids to CoinLines, which fills MainLines and ChangedLines before the
 * dialog accepts. Btnresture zeroes the count and the captions but leaves the readings as they
 * are.
 */
#include "casting/ui/FrmGua.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "casting/CastRules.h"
#include "ui/Widgets.h"
#include "ui/Colours.h"

namespace {

// Uses the view's explicit length, so the text need not end in a null character.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Edge in pixels of both the painted images and the labels showing them.
constexpr int kCoinSize = 65;
// Index 0 is the top line, so RdoBox[k] and RdoGroup[k] count from the top, the opposite of
// MovingLineBoxes.
constexpr std::array<const char*, 6> kLineCaptions = {"上爻", "五爻", "四爻", "三爻", "二爻", "初爻"};

const QColor kBronzeLight(0xd9, 0xb8, 0x6a);
const QColor kBronze(0xb0, 0x86, 0x3a);
const QColor kBronzeDark(0x6e, 0x4f, 0x1c);

// The body both faces share: a bronze disc with a raised rim and a square
// hole with its own rim, on the dialog's grey.
void paintCoinBody(QPainter& p) {
    const QPointF c(kCoinSize / 2.0, kCoinSize / 2.0);
    // The gradient's centre sits 8 pixels up and left of the coin's, so the top left is lightest.
    QRadialGradient g(c - QPointF(8, 8), 40);
    g.setColorAt(0, kBronzeLight);
    g.setColorAt(1, kBronze);
    p.setPen(QPen(kBronzeDark, 1.5));
    p.setBrush(g);
    p.drawEllipse(c, 31, 31);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBronzeDark, 1.2));
    // A second ring of radius 27 inside the radius-31 disc draws the raised rim.
    p.drawEllipse(c, 27, 27);
    // Rim of the hole, then the hole showing the background through it.
    p.drawRect(QRectF(c.x() - 9.5, c.y() - 9.5, 19, 19));
    p.setPen(QPen(kBronzeDark, 1));
    // Filled with the same grey as the image background, so the hole looks see-through.
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawRect(QRectF(c.x() - 7, c.y() - 7, 14, 14));
}

QImage paintCoin(bool front) {
    // The format has no alpha channel, so the grey fill stands in for the dialog behind the coin.
    QImage img(kCoinSize, kCoinSize, QImage::Format_RGB888);
    img.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintCoinBody(p);
    const double cx = kCoinSize / 2.0, cy = kCoinSize / 2.0;
    if (front) {
        // Read top, bottom, right, left, as the inscription of a cash coin is.
        QFont f(QStringLiteral("Noto Serif CJK SC"));
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x3a, 0x26, 0x08));
        // Each character box is 2 * half = 17 pixels wide; example: the top character is centred
        // at (32.5, 32.5 - 18.5) = (32.5, 14).
        const double d = 18.5, half = 8.5;
        const std::array<QPointF, 4> at = {QPointF(cx, cy - d), QPointF(cx, cy + d), QPointF(cx + d, cy),
                                           QPointF(cx - d, cy)};
        const QString text = QString::fromUtf8("开元通宝");
        // The position order top, bottom, right, left matches the order of the characters taken by
        // text.mid(i, 1).
        for (int i = 0; i < 4; ++i) {
            const QRectF box(at[static_cast<size_t>(i)].x() - half, at[static_cast<size_t>(i)].y() - half,
                             2 * half, 2 * half);
            p.drawText(box, Qt::AlignCenter, text.mid(i, 1));
        }
    } else {
        // The plain back with a crescent above the hole.
        QPainterPath moon;
        // Removing the same ellipse moved 3 pixels up (centres at 16.5 and 13.5) leaves only the
        // lower edge, a crescent.
        moon.addEllipse(QPointF(cx, cy - 16), 7, 5);
        QPainterPath bite;
        bite.addEllipse(QPointF(cx, cy - 19), 7, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(kBronzeDark);
        p.drawPath(moon.subtracted(bite));
    }
    return img;
}

}  // namespace

// Each face is painted once on first request and reused; "ZHENG1" is the front, "BEI1" the back,
// and any other name gives a null pixmap.
QPixmap TFrmGua::CoinPicture(const QString& name) {
    if (name == QLatin1String("ZHENG1")) {
        static const QImage front = paintCoin(true);
        return QPixmap::fromImage(front);
    }
    if (name == QLatin1String("BEI1")) {
        static const QImage back = paintCoin(false);
        return QPixmap::fromImage(back);
    }
    return {};
}

TFrmGua::TFrmGua(QWidget* parent) : MethodDialog(casting::kCastCoins, parent) {
    setObjectName(QStringLiteral("TFrmGua"));
    setWindowTitle(U("铜钱摇卦法"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* manual = new QGroupBox(U("手工选定"), this);
    manual->setObjectName(QStringLiteral("PanManual"));
    auto* manualLayout = new QVBoxLayout(manual);
    for (size_t k = 0; k < 6; ++k) {
        auto* box = new QGroupBox(U(kLineCaptions[k]), manual);
        box->setObjectName(QStringLiteral("RdoBox%1").arg(k));
        auto* group = new QButtonGroup(box);
        group->setObjectName(QStringLiteral("RdoBox%1Group").arg(k));
        auto* row = new QHBoxLayout(box);
        for (int item = 0; item < 4; ++item) {
            auto* radio = new QRadioButton(U(casting::kCoinItemCaptions[static_cast<size_t>(item)]), box);
            radio->setObjectName(QStringLiteral("RdoBox%1_%2").arg(k).arg(item));
            group->addButton(radio, item);
            row->addWidget(radio);
        }
        // Reading 0 is preselected, so ItemIndex always has a checked id for k in range.
        group->button(0)->setChecked(true);
        RdoBox[k] = box;
        RdoGroup[k] = group;
        manualLayout->addWidget(box);
        // Black means "no highlight" to setCaptionColor.
        captionColors_[k] = Qt::black;
    }
    Btnsok = new QPushButton(U("布卦"), manual);
    Btnsok->setObjectName(QStringLiteral("Btnsok"));
    Btnsok->setDefault(true);
    manualLayout->addWidget(Btnsok, 0, Qt::AlignRight);

    auto* tossPanel = new QGroupBox(U("电脑模拟"), this);
    tossPanel->setObjectName(QStringLiteral("PanToss"));
    auto* tossLayout = new QVBoxLayout(tossPanel);
    auto* coins = new QHBoxLayout;
    const QPixmap front = CoinPicture(QStringLiteral("ZHENG1"));
    for (size_t i = 0; i < 3; ++i) {
        auto* img = new QLabel(tossPanel);
        img->setObjectName(QStringLiteral("imgtu%1").arg(i));
        img->setFixedSize(kCoinSize, kCoinSize);
        img->setScaledContents(true);
        // Every coin starts on its front, with Tag 0 matching faces_.
        img->setPixmap(front);
        img->setProperty("Tag", 0);
        imgtu[i] = img;
        coins->addWidget(img);
    }
    tossLayout->addLayout(coins);
    Btosat = new QPushButton(U(casting::CoinTossCaption(0)), tossPanel);
    Btosat->setObjectName(QStringLiteral("Btosat"));
    Btostop = new QPushButton(U("停止"), tossPanel);
    Btostop->setObjectName(QStringLiteral("Btostop"));
    Btnresture = new QPushButton(U("重来"), tossPanel);
    Btnresture->setObjectName(QStringLiteral("Btnresture"));
    for (QPushButton* b : {Btosat, Btostop, Btnresture}) {
        b->setAutoDefault(false);
        tossLayout->addWidget(b);
    }
    tossLayout->addStretch(1);

    BitBtn1 = new QPushButton(U("返回"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(manual, 1);
    top->addWidget(tossPanel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ChkDefault);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(hex::ScrollingBody(this));
    layout->addLayout(top);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each 16 ms tick draws a new set of faces.
    Timer1->setInterval(16);

    connect(Btnsok, &QPushButton::clicked, this, &TFrmGua::BtnsokClick);
    connect(Btosat, &QPushButton::clicked, this, &TFrmGua::BtosatClick);
    connect(Btostop, &QPushButton::clicked, this, &TFrmGua::BtostopClick);
    connect(Btnresture, &QPushButton::clicked, this, &TFrmGua::BtnrestureClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer1, &QTimer::timeout, this, &TFrmGua::Timer1Timer);
}

TFrmGua::~TFrmGua() = default;

int TFrmGua::ItemIndex(int k) const {
    // Gives -1 for k outside 0 to 5.
    if (k < 0 || k > 5) return -1;
    return RdoGroup[static_cast<size_t>(k)]->checkedId();
}

void TFrmGua::SetItemIndex(int k, int item) {
    if (k < 0 || k > 5 || item < 0 || item > 3) return;
    RdoGroup[static_cast<size_t>(k)]->button(item)->setChecked(true);
}

// Faces are 0 for the front and 1 for the back; an out-of-range coin reads as 0.
int TFrmGua::CoinFace(int coin) const { return (coin < 0 || coin > 2) ? 0 : faces_[static_cast<size_t>(coin)]; }

void TFrmGua::SetCoinFace(int coin, int face) {
    if (coin < 0 || coin > 2) return;
    const size_t i = static_cast<size_t>(coin);
    // Any face other than 1 is stored as the front; Tag and the picture follow the stored value.
    faces_[i] = face == 1 ? 1 : 0;
    imgtu[i]->setProperty("Tag", faces_[i]);
    imgtu[i]->setPixmap(CoinPicture(faces_[i] == 1 ? QStringLiteral("BEI1") : QStringLiteral("ZHENG1")));
}

void TFrmGua::setCaptionColor(int k, const QColor& color) {
    captionColors_[static_cast<size_t>(k)] = color;
    QGroupBox* box = RdoBox[static_cast<size_t>(k)];
    // Only the caption, in the colour of its meaning on a face of its own
    // (the window's may be a dark desktop's): the four readings inside keep
    // the normal text colour.
    const QColor face(0xEF, 0xEF, 0xEF);
    // Black clears the style sheet so the caption returns to the normal palette; any other colour
    // is passed through hex::ReadableOn against the light face and set on the title only.
    box->setStyleSheet(color == QColor(Qt::black)
                           ? QString()
                           : QStringLiteral("QGroupBox::title { color: %1; background-color: %2; }")
                                 .arg(hex::ReadableOn(color, face).name(), face.name()));
}

void TFrmGua::BtnsokClick() {
    std::array<int, 6> items{};
    for (int k = 0; k < 6; ++k) items[static_cast<size_t>(k)] = ItemIndex(k);
    // If CoinLines refuses, the dialog stays open and a running timer keeps going; the timer stops
    // only on success.
    if (!casting::CoinLines(items, MainLines, ChangedLines)) return;
    Timer1->stop();
    Accepted = true;
    accept();
}

void TFrmGua::BtosatClick() {
    ++TossCount;
    // Example: presses 1 to 6 each start a toss and press 7 casts; if that cast is refused, every
    // later press tries to cast again, since the count only grows.
    if (TossCount >= 7) {
        BtnsokClick();
        return;
    }
    Btosat->setEnabled(false);
    Btnresture->setEnabled(false);
    Btostop->setEnabled(true);
    Timer1->start();
    // Clearing at each start leaves only the line set by the latest stop in blue.
    for (int k = 0; k < 6; ++k) setCaptionColor(k, Qt::black);
}

void TFrmGua::Timer1Timer() {
    // Draws from the application's shared random source.
    const std::array<int, 3> faces = casting::TossCoins(AppRandom());
    for (int i = 0; i < 3; ++i) SetCoinFace(i, faces[static_cast<size_t>(i)]);
}

void TFrmGua::BtostopClick() {
    Timer1->stop();
    const int n = TossCount;
    // A negative group from CoinGroupOfToss means this press count sets no line, so the readings
    // and captions stay as they are.
    const int k = casting::CoinGroupOfToss(n);
    // The sum of faces_ is the number of backs, 0 to 3, which CoinItemOfBacks turns into a reading
    // index.
    if (k >= 0) SetItemIndex(k, casting::CoinItemOfBacks(faces_[0] + faces_[1] + faces_[2]));
    // The toss button's caption follows the count, so it reflects which toss comes next.
    Btosat->setText(U(casting::CoinTossCaption(n)));
    Btostop->setEnabled(false);
    Btosat->setEnabled(true);
    Btnresture->setEnabled(true);
    if (k >= 0) setCaptionColor(k, Qt::blue);
}

void TFrmGua::BtnrestureClick() {
    // Only the count, the buttons and the captions are reset; the readings checked so far and the
    // coin faces stay.
    Timer1->stop();
    TossCount = 0;
    Btosat->setText(U(casting::CoinTossCaption(0)));
    Btosat->setEnabled(true);
    Btostop->setEnabled(false);
    for (int k = 0; k < 6; ++k) setCaptionColor(k, Qt::black);
}
