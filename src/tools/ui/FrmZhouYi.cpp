/*
 * Runs the hexagram-text browser: on first show it fills the palace list, a palace choice refills
 * the name list, and a name choice fills the hexagram's name, its six line symbols and the
 * classic's texts. Each refill happens under a signal blocker, and the next step is called
 * directly, so every selection change runs each handler once, in palace-then-name order.
 * OpenZhouYi keeps at most one window, which deletes itself when closed.
 */
#include "tools/ui/FrmZhouYi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "chart/ClassicText.h"
#include "chart/ui/QtSurface.h"
#include "common/Constants.h"
#include "tools/HexagramBrowser.h"
#include "ui/WindowPlacement.h"
#include "ui/Colours.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QPointer<TFrmZhouYi>& Instance() {
    static QPointer<TFrmZhouYi> window;
    return window;
}

QFont BoldFont(const QFont& base) {
    QFont f = base;
    f.setBold(true);
    return f;
}

}  // namespace

TFrmZhouYi::TFrmZhouYi(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FrmZhouYi"));
    setWindowTitle(U("易经卦爻辞"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    QFont f = QtSurface::MakeFont("宋体", 10.5f, false);
    // The pixel size replaces the point size just set, so the text is 14 px whatever the screen's
    // DPI.
    f.setPixelSize(14);
    setFont(f);

    lab0 = new QLabel(this);
    lab0->setObjectName(QStringLiteral("lab0"));
    {
        QFont nf = QtSurface::MakeFont("宋体", 12, true);
        lab0->setFont(nf);
        hex::SetTextColour(lab0, QColor(0x80, 0, 0));
    }
    for (int i = 0; i < 6; ++i) {
        QLabel* l = new QLabel(this);
        l->setObjectName(QStringLiteral("lab%1").arg(i + 1));
        l->setFont(BoldFont(font()));
        labs[static_cast<size_t>(i)] = l;
    }
    Label2 = new QLabel(U("卦宫"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(U("卦名"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    CboGong = new QComboBox(this);
    CboGong->setObjectName(QStringLiteral("CboGong"));
    CboName = new QComboBox(this);
    CboName->setObjectName(QStringLiteral("CboName"));
    CboName->setMinimumContentsLength(5);
    CboName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    MeoInfo = new QPlainTextEdit(this);
    MeoInfo->setObjectName(QStringLiteral("MeoInfo"));
    MeoInfo->setReadOnly(true);
    MeoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Thirty full-width characters wide and 360 px tall; with the fixed-size layout this sets the
    // window's size.
    MeoInfo->setMinimumSize(QFontMetrics(font()).horizontalAdvance(QString(30, QChar(0x56FD))), 360);
    BitBtn1 = new QPushButton(U("关闭"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Without auto-default, Enter in the lists does not press the close button.
    BitBtn1->setAutoDefault(false);

    auto* figure = new QVBoxLayout;
    figure->addWidget(lab0);
    figure->addSpacing(6);
    for (QLabel* l : labs) figure->addWidget(l);
    figure->addSpacing(12);
    auto* lists = new QGridLayout;
    lists->addWidget(Label2, 0, 0);
    lists->addWidget(CboGong, 0, 1);
    lists->addWidget(Label3, 1, 0);
    lists->addWidget(CboName, 1, 1);
    figure->addLayout(lists);
    figure->addStretch();
    figure->addWidget(BitBtn1);

    auto* h = new QHBoxLayout(this);
    h->addLayout(figure);
    h->addWidget(MeoInfo, 1);
    h->setSizeConstraint(QLayout::SetFixedSize);

    connect(CboGong, &QComboBox::currentIndexChanged, this, &TFrmZhouYi::CboGongClick);
    connect(CboName, &QComboBox::currentIndexChanged, this, &TFrmZhouYi::CboNameClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
}

TFrmZhouYi::~TFrmZhouYi() = default;

void TFrmZhouYi::FillGuaText(int k, std::vector<std::string>& list) { LoadYiJingText(k, list); }

void TFrmZhouYi::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The lists are filled only on the first show; later shows keep the current choice.
    if (CboGong->count() > 0) return;
    {
        const QSignalBlocker block(CboGong);
        for (auto name : hex::kTrigrams) CboGong->addItem(Q(name));
        CboGong->setCurrentIndex(0);
    }
    // Called directly because the blocker kept the index change above from reaching it.
    CboGongClick();
}

void TFrmZhouYi::CboGongClick() {
    const int p = CboGong->currentIndex();
    if (p < 0) return;
    {
        const QSignalBlocker block(CboName);
        // clear() and the first addItem would each emit an index change; the blocker holds them,
        // and CboNameClick then runs once with index 0.
        CboName->clear();
        for (const std::string& name : tools::ZhouYiPalaceNames(p)) CboName->addItem(Q(name));
        CboName->setCurrentIndex(0);
    }
    CboNameClick();
}

void TFrmZhouYi::CboNameClick() {
    const int p = CboGong->currentIndex();
    const int i = CboName->currentIndex();
    std::string lines;
    // A missing palace or name (index −1), or a pair ZhouYiLines does not know, leaves the
    // previous figure and texts in place.
    if (p < 0 || i < 0 || !tools::ZhouYiLines(p, i, lines)) return;
    lab0->setText(CboName->currentText());
    const auto symbols = tools::ZhouYiLineSymbols(lines);
    // Each of the six labels takes the matching symbol, in the order the labs are laid out.
    for (size_t n = 0; n < labs.size(); ++n) labs[n]->setText(Q(symbols[n]));
    std::vector<std::string> texts;
    // Hexagram number from palace and position, e.g. palace 2, fourth name (index 3) gives 8·2 + 3
    // = 19.
    FillGuaText(8 * p + i, texts);
    MeoInfo->setPlainText(Q(tools::ZhouYiMemoText(texts)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Scrolls to the top so a new hexagram is read from its beginning.
    MeoInfo->moveCursor(QTextCursor::Start);
}

TFrmZhouYi* OpenZhouYi(QWidget* owner) {
    QPointer<TFrmZhouYi>& w = Instance();
    // Only a new window is sized and centred; an open one keeps its place and choice.
    if (w.isNull()) {
        w = new TFrmZhouYi(owner);
        w->adjustSize();
        hex::CentreOnScreen(w);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TFrmZhouYi* CurrentZhouYi() { return Instance().data(); }
