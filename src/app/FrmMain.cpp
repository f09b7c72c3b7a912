#include "app/FrmMain.h"
#include "app/MainExtensions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "app/AppGlobals.h"
#include "app/FrmSet.h"
#include "calendar/AppSpace.h"
#include "casting/CastTime.h"
#include "casting/ui/CastMethods.h"
#include "chart/TextStore.h"
#include "chart/ui/PictureWidget.h"
#include "chart/ui/QtSurface.h"
#include "chart/ui/RichTextView.h"
#include "common/AppDir.h"
#include "common/Constants.h"
#include "common/NameCleaner.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "judgments/TopicFramework.h"
#include "ui/Colours.h"
#include "ui/BandedScrollBar.h"
#include "ui/MessageBox.h"
#include "ui/UiFont.h"
#include "ui/Widgets.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Limits on what dat/hxinit.ini may bring back.
constexpr int kMinTreeWidth = 30;
constexpr int kMaxTreeWidth = 1000;
constexpr int kMinBelowHeight = 60;
constexpr int kMaxBelowHeight = 800;
constexpr int kMinWindowSide = 100;
constexpr int kVisibleCaption = 100;  // pixels of a title bar that must stay on a screen
constexpr int kCaptionStrip = 30;     // the title bar before the window manager has framed the window
constexpr int kDefaultChartFontSize = 12;
constexpr int kDefaultChartColour = 12635344;  // red 208, green 204, blue 192
constexpr float kMinPictureSize = 5.0f;
constexpr float kMaxPictureSize = 35.0f;

// Windows colour values keep red in the lowest byte.
QColor fromColourRef(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int toColourRef(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

std::string formatFloat(double v) { return hex::FormatGeneral(v, 7); }

// The city index is only meaningful within the province's list of the place
// table; when that list is unknown only the first entry can be trusted.
int validCityIndex(int province, int city) {
    if (province == hex::kUnknownProvince) return 0;
    const hex::IniFile dili(hex::AppPath("dat/dili.ini"));
    const auto cities = dili.ReadSection(hex::kProvinces[province]);
    if (city < 0 || city >= static_cast<int>(cities.size())) return 0;
    return city;
}

// Keeps a window where the user can reach it: its title bar (the top
// `titleBar` pixels of `frame`) on a screen, at least kVisibleCaption pixels
// of it across, and the window no larger than that screen. A window off every
// screen goes to the nearest one, moved by the least that will do.
QRect keepOnScreen(QRect frame, int titleBar) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* target = nullptr;
    long long best = -1;
    for (QScreen* s : screens) {
        const QRect common = s->availableGeometry().intersected(frame);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (area > best) {
            best = area;
            target = s;
        }
    }
    if (best <= 0) {
        long long nearest = -1;
        for (QScreen* s : screens) {
            const QPoint d = s->availableGeometry().center() - frame.center();
            const long long dist = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
            if (nearest < 0 || dist < nearest) {
                nearest = dist;
                target = s;
            }
        }
    }
    if (!target) return frame;
    const QRect avail = target->availableGeometry();
    const int w = std::clamp(frame.width(), kMinWindowSide, std::max(kMinWindowSide, avail.width()));
    const int h = std::clamp(frame.height(), kMinWindowSide, std::max(kMinWindowSide, avail.height()));
    const int visible = std::min(kVisibleCaption, w);
    int left = std::clamp(frame.left(), avail.left() - w + visible, avail.right() + 1 - visible);
    int top = std::clamp(frame.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - titleBar));
    // A window made smaller to fit (a size kept from a larger screen) is
    // put wholly on the screen: left where it was, its right or lower part
    // with the buttons there would be out of reach.
    if (w < frame.width()) left = avail.left();
    if (h < frame.height()) top = avail.top();
    return {left, top, w, h};
}

QLabel* label(QWidget* parent, const char* text, const QRect& geometry) {
    auto* l = new QLabel(U(text), parent);
    l->setGeometry(geometry);
    return l;
}

}  // namespace

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(U(kApplicationTitle));
    QFont f(U("宋体"));
    f.setPixelSize(14);
    setFont(f);
    // The main window scales itself at start, with its own skip list.
    MUiFont::ExcludeWindow(this);

    buildLayout();
    buildMenus();
    buildPopups();
    connectChartCommands();

    now_ = [] { return QDateTime::currentDateTime(); };
    ChartValid = false;
    CastMethodName = "其他方式";
    RandomStock.clear();
    ClearRecordData(CurRecord);
    AnalysisView = 1;
    resize(1024, 720);
    // Laid out once, in the chart font the settings give, and not in the way
    // of the first frame; a chart or an imported file that came first stays.
    AfterFirstPaint([this] {
        if (Redt->document()->isEmpty()) Redt->setPlainText(IntroductionText());
    });
    registerOwnSteps();
    InstallMainExtensions(*this);
}

TFrmMain::~TFrmMain() {
    // The engine draws through the sinks: it goes first.
    ChartEngine.reset();
}

// ---------------------------------------------------------------------------
// Layout

void TFrmMain::buildLayout() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PanClient"));
    auto* hbox = new QHBoxLayout(central);
    hbox->setContentsMargins(0, 0, 0, 0);
    hbox->setSpacing(2);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    // Left: the case tree and the chart-condition search under it.
    PanLeft = new QWidget(Splitter1);
    PanLeft->setObjectName(QStringLiteral("PanLeft"));
    PanLeft->setMinimumWidth(kMinTreeWidth);
    auto* leftBox = new QVBoxLayout(PanLeft);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(2);
    Tree = new QTreeWidget(PanLeft);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    // A case line is wider than the panel: a horizontal scroll bar instead
    // of lines cut at the panel's edge (sized from a sample of the rows).
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The header is never shown, so its caption is not measured either: Qt
    // measures captions in bold, a face of its own to load at start.
    Tree->headerItem()->setSizeHint(0, QSize(0, 0));
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setDragEnabled(true);
    Tree->setMinimumWidth(0);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    BtnSearchBaZi = new QPushButton(U("搜索爻卦"), PanLeft);
    BtnSearchBaZi->setObjectName(QStringLiteral("BtnSearchBaZi"));
    BtnSearchBaZi->setMinimumWidth(0);
    BtnSearchBaZi->setEnabled(false);
    leftBox->addWidget(Tree, 1);
    leftBox->addWidget(BtnSearchBaZi);

    // Centre: the pages over the comment panel.
    PanelMain = new QWidget(Splitter1);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    auto* centreBox = new QVBoxLayout(PanelMain);
    centreBox->setContentsMargins(0, 0, 0, 0);
    SplitterDuan = new QSplitter(Qt::Vertical, PanelMain);
    SplitterDuan->setObjectName(QStringLiteral("SplitterDuan"));
    SplitterDuan->setChildrenCollapsible(false);
    centreBox->addWidget(SplitterDuan);

    PageMain = new QTabWidget(SplitterDuan);
    PageMain->setObjectName(QStringLiteral("PageMain"));

    TabPicture = new QWidget;
    TabPicture->setObjectName(QStringLiteral("TabPicture"));
    auto* picBox = new QVBoxLayout(TabPicture);
    picBox->setContentsMargins(0, 0, 0, 0);
    Picture = new PictureWidget(TabPicture);
    Picture->setObjectName(QStringLiteral("ScrollImg"));
    ScrollImg = Picture;
    // The scroll box keeps a small picture centred the way LayoutChart does,
    // so its own re-layouts (scroll bars appearing) agree with ours.
    Picture->setAlignment(Qt::AlignCenter);
    Img = Picture->ImageLabel();
    Img->setObjectName(QStringLiteral("Img"));
    Img->setContextMenuPolicy(Qt::CustomContextMenu);
    MUiFont::MarkFontless(Img);
    picBox->addWidget(ScrollImg);
    PageMain->addTab(TabPicture, U("六爻梅花"));

    TabChart = new QWidget;
    TabChart->setObjectName(QStringLiteral("TabChart"));
    auto* chartBox = new QVBoxLayout(TabChart);
    chartBox->setContentsMargins(0, 0, 0, 0);
    Redt = new QTextEdit(TabChart);
    Redt->setObjectName(QStringLiteral("Redt"));
    Redt->setContextMenuPolicy(Qt::CustomContextMenu);
    Redt->setVerticalScrollBar(new hex::BandedScrollBar(Qt::Vertical, Redt));
    chartBox->addWidget(Redt);
    PageMain->addTab(TabChart, U("解卦分析"));

    TabScript = new QWidget;
    TabScript->setObjectName(QStringLiteral("TabScript"));
    new QVBoxLayout(TabScript);
    TabScript->layout()->setContentsMargins(0, 0, 0, 0);
    PageMain->addTab(TabScript, U("解释程序"));
    PageMain->setCurrentWidget(TabChart);

    PanBelow = new QWidget(SplitterDuan);
    PanBelow->setObjectName(QStringLiteral("PanBelow"));
    PanBelow->setMinimumHeight(kMinBelowHeight);
    auto* belowBox = new QHBoxLayout(PanBelow);
    belowBox->setContentsMargins(0, 0, 0, 0);
    belowBox->setSpacing(2);
    RedtPingYu = new QTextEdit(PanBelow);
    RedtPingYu->setObjectName(QStringLiteral("RedtPingYu"));
    RedtPingYu->setTabChangesFocus(false);
    RedtPingYu->setContextMenuPolicy(Qt::CustomContextMenu);
    RedtPingYu->setMinimumHeight(0);
    RedtPingYu->setPlainText(U("输入自己的评语:"));
    RedtPingYu->document()->setModified(false);
    RdoPanStyle = new QGroupBox(PanBelow);
    RdoPanStyle->setObjectName(QStringLiteral("RdoPanStyle"));
    RdoPanStyle->setMinimumHeight(0);
    RdoPanStyleGroup = new QButtonGroup(RdoPanStyle);
    auto* rdoBox = new QVBoxLayout(RdoPanStyle);
    rdoBox->setContentsMargins(6, 2, 6, 2);
    rdoBox->setSpacing(0);
    const char* const styles[] = {"六爻", "梅花"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(U(styles[i]), RdoPanStyle);
        r->setObjectName(QStringLiteral("RdoPanStyle%1").arg(i));
        RdoPanStyleGroup->addButton(r, i);
        rdoBox->addWidget(r);
    }
    RdoPanStyleGroup->button(0)->setChecked(true);
    belowBox->addWidget(RedtPingYu, 1);
    belowBox->addWidget(RdoPanStyle);

    SplitterDuan->addWidget(PageMain);
    SplitterDuan->addWidget(PanBelow);
    SplitterDuan->setStretchFactor(0, 1);
    SplitterDuan->setStretchFactor(1, 0);

    Splitter1->addWidget(PanLeft);
    Splitter1->addWidget(PanelMain);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    // Right: the input panel over the analysis memo.
    PanRight = new QWidget(central);
    PanRight->setObjectName(QStringLiteral("PanRight"));
    PanRight->setFixedWidth(250);
    auto* rightBox = new QVBoxLayout(PanRight);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->setSpacing(2);
    PanInput = buildInputPanel();
    rightBox->addWidget(PanInput);
    MeoDec = new QPlainTextEdit(PanRight);
    MeoDec->setObjectName(QStringLiteral("MeoDec"));
    MeoDec->setVerticalScrollBar(new hex::BandedScrollBar(Qt::Vertical, MeoDec));
    rightBox->addWidget(MeoDec, 1);

    hbox->addWidget(Splitter1, 1);
    hbox->addWidget(PanRight);
    setCentralWidget(central);
}

QWidget* TFrmMain::buildInputPanel() {
    // Fixed positions, as the font scaler expects: every bound grows with the glyph.
    auto* p = new QWidget(PanRight);
    p->setObjectName(QStringLiteral("PanInput"));
    p->setFixedSize(250, 276);

    // The edits get their texts once they are made: an edit lays out the text
    // it is made with in the application's font, before it takes the window's,
    // and Chinese text in that font costs a search for a fallback face.
    label(p, "求测人", {6, 8, 50, 22});
    EdtName = new QLineEdit(p);
    EdtName->setText(U("某人"));
    EdtName->setObjectName(QStringLiteral("EdtName"));
    // The case keeps a name of 20 columns: twenty letters or ten Chinese characters.
    EdtName->setMaxLength(kMaxNameWidth);
    EdtName->setValidator(new hex::DisplayWidthValidator(kMaxNameWidth, EdtName));
    EdtName->setGeometry(56, 6, 104, 26);
    label(p, "生年", {166, 8, 32, 22});
    LedtNian = new QLineEdit(p);
    LedtNian->setText(QStringLiteral("1978"));
    LedtNian->setObjectName(QStringLiteral("LedtNian"));
    // Room for every year the field takes ("-4713") and for one past its end,
    // which is refused with the range when the cast is applied, not cut short.
    LedtNian->setMaxLength(5);
    LedtNian->setToolTip(U("-4713到9999，公元前用负数"));
    LedtNian->setGeometry(198, 6, 46, 26);

    label(p, "占问事宜", {6, 40, 62, 22});
    EdtEvent = new QLineEdit(p);
    EdtEvent->setText(U("要问的事情"));
    EdtEvent->setObjectName(QStringLiteral("EdtEvent"));
    EdtEvent->setMaxLength(kMaxQuestionWidth / 2);
    EdtEvent->setGeometry(70, 38, 174, 26);

    label(p, "用神 ", {6, 72, 42, 22});
    CboYong = new QComboBox(p);
    CboYong->setObjectName(QStringLiteral("CboYong"));
    CboYong->setMaxVisibleItems(13);
    CboYong->setGeometry(48, 70, 92, 26);
    BtoNewGua = new QPushButton(U("新建"), p);
    BtoNewGua->setObjectName(QStringLiteral("BtoNewGua"));
    BtoNewGua->setGeometry(146, 70, 48, 26);
    SbtoSave = new QToolButton(p);
    SbtoSave->setObjectName(QStringLiteral("SbtoSave"));
    SbtoSave->setText(U("存新"));
    SbtoSave->setGeometry(198, 70, 46, 26);

    label(p, "起卦时间 ", {6, 104, 72, 22});
    BtnTime = new QPushButton(U("时间"), p);
    BtnTime->setObjectName(QStringLiteral("BtnTime"));
    BtnTime->setGeometry(80, 102, 78, 28);
    BtoFastGua = new QToolButton(p);
    BtoFastGua->setObjectName(QStringLiteral("BtoFastGua"));
    BtoFastGua->setText(U("速"));
    BtoFastGua->setGeometry(164, 102, 80, 28);

    label(p, "起卦方式 ", {6, 138, 72, 22});
    BtnGuaStyle = new QPushButton(U("起卦"), p);
    BtnGuaStyle->setObjectName(QStringLiteral("BtnGuaStyle"));
    BtnGuaStyle->setGeometry(80, 136, 78, 28);
    BtnBuGua = new QPushButton(U("布卦"), p);
    BtnBuGua->setObjectName(QStringLiteral("BtnBuGua"));
    BtnBuGua->setToolTip(U("按参数重新分析卦"));
    BtnBuGua->setGeometry(164, 136, 80, 28);

    // The analysis buttons, three rows of four, Tags 1..12 in reading order.
    struct Topic {
        const char* name;
        const char* caption;
    };
    static const Topic topics[12] = {
        {"SpeedButton2", "解释"}, {"SpeedButton1", "阴宅"}, {"BtoGuanSong", "官讼"},
        {"SbtoShiWu", "失物"},    {"SbtoCaiYun", "财运"},   {"SbtoShengYi", "生意"},
        {"SbtoFangWu", "住宅"},   {"SbtoJiBing", "疾病"},   {"SbtoHunYun", "婚姻"},
        {"SbtoKaoXue", "考学"},   {"SbtoTianQi", "天气"},   {"SbtoXingRen", "行人"}};
    QFont topicFont(U("宋体"));
    topicFont.setPixelSize(14);
    for (int i = 0; i < 12; ++i) {
        auto* b = new QToolButton(p);
        b->setObjectName(QString::fromLatin1(topics[i].name));
        b->setText(U(topics[i].caption));
        b->setProperty("Tag", i + 1);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(topicFont);
        hex::SetTextColour(b, QColor(0, 0, 128));
        b->setGeometry(6 + (i % 4) * 60, 172 + (i / 4) * 34, 55, 30);
        b->setFixedSize(55, 30);
        AnalysisButtons[i] = b;
    }

    // Their commands come with the casting, topic and case subsystems.
    for (QWidget* w : std::initializer_list<QWidget*>{BtoNewGua, SbtoSave, BtoFastGua, BtnTime})
        w->setEnabled(false);
    return p;
}

void TFrmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    auto item = [this](QMenu* menu, const char* name, const char* caption, bool enabled) {
        QAction* a = menu->addAction(U(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    auto sub = [](QMenu* menu, const char* name, const char* caption, bool enabled) {
        QMenu* m = menu->addMenu(U(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setEnabled(enabled);
        return m;
    };

    MnuFile = bar->addMenu(U("文件(&F)"));
    MnuFile->setObjectName(QStringLiteral("MnuFile"));
    mnuF_save = item(MnuFile, "mnuF_save", "保存卦例", false);
    mnuF_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    item(MnuFile, "filesend", "还原案例数据", false);
    item(MnuFile, "fileImport", "备份案例数据", false);
    item(MnuFile, "N14", "删除案例数据", false);
    item(MnuFile, "N30", "整理数据", false);
    MnuImportExport = sub(MnuFile, "MnuImportExport", "导入导出", false);
    item(MnuImportExport, "db1", "添加db文件", false);
    item(MnuImportExport, "db2", "导出db文件", false);
    fnumclose = item(MnuFile, "fnumclose", "退出", true);
    connect(fnumclose, &QAction::triggered, this, &TFrmMain::fnumcloseClick);

    MnuKnowledge = bar->addMenu(U("命理知识(&S)"));
    MnuKnowledge->setObjectName(QStringLiteral("MnuKnowledge"));
    item(MnuKnowledge, "smnuduan", "六爻断语", false);
    item(MnuKnowledge, "N6", "河洛图像", false);
    item(MnuKnowledge, "N15", "先天-后天八卦图", false);
    item(MnuKnowledge, "mnuyj", "易经卦爻辞", false);
    item(MnuKnowledge, "mnuyixue", "相关资料", false);
    DocSeparator = MnuKnowledge->addSeparator();
    DocSeparator->setObjectName(QStringLiteral("DocSeparator"));

    MnuTools = bar->addMenu(U("辅助工具(&T)"));
    MnuTools->setObjectName(QStringLiteral("MnuTools"));
    item(MnuTools, "mnuliuren", "六壬时课", false);
    item(MnuTools, "Tmnuzg", "诸葛神数", false);
    item(MnuTools, "Tmnuzhan", "古代杂占", false);
    item(MnuTools, "N16", "灵棋经", false);
    item(MnuTools, "N2", "经纬度设置", false);
    item(MnuTools, "N7", "反推八字", false);
    MnuTools->addSeparator();
    item(MnuTools, "N5", "语音助手", false);
    item(MnuTools, "Tmnuwnl", "万年历", false);

    MnuOptions = bar->addMenu(U("选项(&O)"));
    MnuOptions->setObjectName(QStringLiteral("MnuOptions"));
    MnuMingGao = sub(MnuOptions, "MnuMingGao", "命稿设置", true);
    item(MnuMingGao, "Osetmo", "默认", false);
    item(MnuMingGao, "Omnusetfont", "字体设置", false);
    item(MnuMingGao, "Omnusetcolor", "背景色设置", false);
    OmenuSet = item(MnuOptions, "OmenuSet", "排盘设置", true);
    connect(OmenuSet, &QAction::triggered, this, &TFrmMain::OmenuSetClick);
    MnuOptions->addSeparator();
    MnuSkin = sub(MnuOptions, "MnuSkin", "界面风格", true);
    MnuMusic = sub(MnuOptions, "MnuMusic", "背景音乐", true);
    MnuMusic->menuAction()->setCheckable(true);
    item(MnuMusic, "pMenuMusic_Import", "导入音乐", false);
    MnuMusic->addSeparator();
    MnuOptions->addSeparator();
    item(MnuOptions, "mnuZoomIn", "放大排盘字体", false);
    item(MnuOptions, "mnuZoomOut", "缩小排盘字体", false);

    MnuHelp = bar->addMenu(U("帮助(&H)"));
    MnuHelp->setObjectName(QStringLiteral("MnuHelp"));
    item(MnuHelp, "HmnuRhelp", "软件帮助", false);
}

void TFrmMain::AttachPopup(QWidget* target, QMenu* menu, std::function<QMenu*()> standardMenu) {
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(target, &QWidget::customContextMenuRequested, target,
                     [target, menu, standardMenu = std::move(standardMenu)](const QPoint& pos) {
                         const QPoint global = target->mapToGlobal(pos);
                         const auto acts = menu->actions();
                         const bool any = std::any_of(acts.begin(), acts.end(),
                                                      [](QAction* a) { return a->isEnabled(); });
                         if (any) {
                             menu->exec(global);
                         } else if (standardMenu) {
                             if (std::unique_ptr<QMenu> m{standardMenu()}) m->exec(global);
                         }
                     });
}

void TFrmMain::buildPopups() {
    auto popup = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    PopRdthx = popup("PopRdthx");
    HxMenuFast = PopRdthx->addMenu(U("快速查看"));
    HxMenuFast->setObjectName(QStringLiteral("HxMenuFast"));
    HxMenuFast->menuAction()->setEnabled(false);
    PopPingYu = popup("PopPingYu");
    PEdtScript = popup("PEdtScript");
    PopImgYao = popup("PopImgYao");
    const char* const imgItems[][2] = {
        {"MenuItem25", "复制"}, {"MenuItem26", "另存为..."}, {"MenuItem27", "打印"}};
    for (const auto& it : imgItems) {
        QAction* a = PopImgYao->addAction(U(it[1]));
        a->setObjectName(QString::fromLatin1(it[0]));
        a->setEnabled(false);
    }
    PopGuaLi = popup("PopGuaLi");
    PMenuScript = popup("PMenuScript");

    AttachPopup(Redt, PopRdthx, [this] { return Redt->createStandardContextMenu(); });
    AttachPopup(RedtPingYu, PopPingYu, [this] { return RedtPingYu->createStandardContextMenu(); });
    AttachPopup(Img, PopImgYao);
    AttachPopup(Tree, PopGuaLi);
}

QAction* TFrmMain::Action(const QString& name) const {
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName() == name) return a;
    return nullptr;
}

QString TFrmMain::IntroductionText() {
    return U(
        "欢迎使用六爻排盘与分析工作台\n"
        "\n"
        "一、主要功能\n"
        "1. 九种起卦方式：铜钱摇卦、时间起卦、卦名起卦、数字起卦、汉字起卦、其它方式、随机起卦、"
        "主变起卦、三数起卦，另有一键速起卦。\n"
        "2. 天文历法：按节气与朔望推算年月日时四柱，可按真太阳时或地方时校正起卦时间。\n"
        "3. 六爻装卦：纳甲、六亲、六神、世应、空亡、伏神，以及互卦、变卦、错卦、综卦。\n"
        "4. 旺衰与神煞：逐爻评定月令日辰的旺衰，列出吉凶神煞。\n"
        "5. 图形卦盘：可点击的六爻图形盘与梅花卦象盘，显示生克关系线、五行色和旺衰色。\n"
        "6. 分类断卦：财运、行人、住宅、疾病、天气、考学、生意、婚姻、失物、官讼、阴宅十一项分析。\n"
        "7. 卦例管理：保存卦例与评语，分类浏览，条件查找、模糊查找、按卦象查找，备份与导入导出。\n"
        "8. 解释程序与工具：用脚本读取当前卦盘写出分析报告；另有万年历、河洛图、六壬时课等工具。\n"
        "\n"
        "二、操作步骤\n"
        "1. 在右侧填写求测人、生年和占问事宜，选择用神。\n"
        "2. 点击“时间”设定起卦时间与地点（默认为当前时间）。\n"
        "3. 点击“起卦”选择起卦方式，完成后在“解卦分析”和“六爻梅花”页查看卦盘。\n"
        "\n"
        "三、提示\n"
        "1. 修改求测人、占问事宜或用神后，点击“布卦”即可按新参数重新分析。\n"
        "2. 点击右侧的分类按钮，分析结果显示在按钮下方。\n"
        "3. 在“选项-排盘设置”中可以设置排盘方式和界面字体大小，字体在重新启动后生效。\n");
}

// ---------------------------------------------------------------------------
// Input panel helpers

void TFrmMain::FillUseGodList() {
    CboYong->clear();
    for (const auto& rel : hex::kRelatives)
        CboYong->addItem(QString::fromUtf8(rel.data(), static_cast<int>(rel.size())) + U("爻"));
    for (const char* row : {"世爻", "应爻", "初爻", "二爻", "三爻", "四爻", "五爻", "上爻"})
        CboYong->addItem(U(row));
    CboYong->setCurrentIndex(0);
}

int TFrmMain::PanStyleIndex() const { return std::max(0, RdoPanStyleGroup->checkedId()); }

void TFrmMain::SetPanStyleIndex(int index) {
    if (index < 0 || index > 1) index = 0;
    RdoPanStyleGroup->button(index)->setChecked(true);
}

void TFrmMain::UpdateFastGuaButton() {
    const hex::IniFile set(hex::AppPath("dat/set.ini"));
    BtoFastGua->setVisible(set.ReadInteger("set", "fastGua_Style", 1) != 0);
}

// ---------------------------------------------------------------------------
// Start-up

void TFrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    FormShow();
}

void TFrmMain::LoadSettings() {
    userSettingsIni_ = std::make_unique<hex::IniFile>(hex::AppPath("dat/hxinit.ini"));
    settingsAtStart_ = std::make_unique<hex::IniFile>(*userSettingsIni_);
    const hex::IniFile& ini = *userSettingsIni_;

    static const QStringList kOwnFonts = {QStringLiteral("Redt"), QStringLiteral("RedtMeiHua"),
                                          QStringLiteral("Img"), QStringLiteral("ImgMeiHua")};
    if (UiFont) UiFont->ApplyToForm(this, &kOwnFonts);

    // Skin menu and skin: added with the skins.

    // The client area is stored and restored, the one geometry a window can
    // be given before the window manager has framed it, so a position comes
    // back exactly. Its title bar is checked again once the frame is known.
    const QRect bounds = keepOnScreen(QRect(ini.ReadInteger("winpos", "left", 10), ini.ReadInteger("winpos", "top", 10),
                                            ini.ReadInteger("winpos", "width", 400),
                                            ini.ReadInteger("winpos", "height", 400)),
                                      kCaptionStrip);
    setGeometry(bounds);
    keepTitleBarOnScreen(300);
    SavedWindowState = static_cast<int8_t>(ini.ReadInteger("winpos", "state", 0) & 0xFF);
    if (SavedWindowState < 0 || SavedWindowState > 2) SavedWindowState = 0;

    QFont chartFont = Redt->font();
    std::string family = ini.ReadString("minggao", "fname", "宋体");
    if (hex::trim(family).empty()) family = "宋体";
    chartFont.setFamily(QString::fromStdString(family));
    int size = ini.ReadInteger("minggao", "fsize", kDefaultChartFontSize);
    if (size < MUiFont::kMinSize || size > MUiFont::kMaxSize) size = kDefaultChartFontSize;
    chartFont.setPointSize(size);
    Redt->setFont(chartFont);
    int colour = ini.ReadInteger("minggao", "bcolor", kDefaultChartColour);
    if (colour < 0 || colour > 0xFFFFFF) colour = kDefaultChartColour;
    hex::SetColourPair(Redt, hex::TextColourOn(fromColourRef(colour)), fromColourRef(colour));

    const int treeWidth =
        std::clamp(ini.ReadInteger("winpos", "treewid", 180), kMinTreeWidth, kMaxTreeWidth);
    const int belowHeight =
        std::clamp(ini.ReadInteger("winpos", "belowHei", 80), kMinBelowHeight, kMaxBelowHeight);
    Splitter1->setSizes({treeWidth, std::max(1, Splitter1->width() - treeWidth)});
    SplitterDuan->setSizes({std::max(1, SplitterDuan->height() - belowHeight), belowHeight});

    ViewStyle = ini.ReadInteger("tree", "showStyle", 1);
    if (ViewStyle != 0 && ViewStyle != 1) ViewStyle = 1;
    SortMode = ini.ReadInteger("tree", "sort", 0);
    if (SortMode < 0 || SortMode > 4) SortMode = 0;
    // Ticking the tree's "显示样式" items: added with the case tree.
}

void TFrmMain::AddStartupStep(int order, std::function<void()> step) {
    startupSteps_.push_back({order, [s = std::move(step)] { s(); return true; }});
}

void TFrmMain::AddCloseQuery(int order, std::function<bool()> query) {
    closeQueries_.push_back({order, std::move(query)});
}

void TFrmMain::AddCloseStep(int order, std::function<void()> step) {
    closeSteps_.push_back({order, [s = std::move(step)] { s(); return true; }});
}

void TFrmMain::AddCloseCheck(int order, std::function<bool()> step) {
    closeSteps_.push_back({order, std::move(step)});
}

bool TFrmMain::runSteps(std::vector<OrderedStep>& steps) {
    std::stable_sort(steps.begin(), steps.end(),
                     [](const OrderedStep& a, const OrderedStep& b) { return a.order < b.order; });
    for (auto& s : steps)
        if (!s.run()) return false;
    return true;
}

namespace {
void cancelRunningWork();
void closeExecDialogs();
}  // namespace

// The window's own start-up and close steps, in the same ordered lists as the
// subsystems' ones.

void TFrmMain::registerOwnSteps() {
    AddStartupStep(kStartSeed, [this] {
        AppRandom().SeedFromClock();
        FillUseGodList();
    });
    AddStartupStep(kStartSettings, [this] { LoadSettings(); });
    AddStartupStep(kStartPlace, [this] {
        const hex::IniFile& ini = *userSettingsIni_;
        int province = ini.ReadInteger("winpos", "iProv", hex::kUnknownProvince);
        if (province < 0 || province > hex::kUnknownProvince) province = hex::kUnknownProvince;
        CurRecord.cast.provinceIndex = static_cast<uint16_t>(province);
        CurRecord.cast.cityIndex =
            static_cast<uint16_t>(validCityIndex(province, ini.ReadInteger("winpos", "iCity", 0)));
        CurRecord.cast.place = hex::cutToWidth(ini.ReadString("winpos", "sAddress", "未知地"), kMaxPlaceWidth);
        double longitude = ini.ReadFloat("winpos", "fLong", 120.0);
        if (!(longitude >= -180.0 && longitude <= 180.0)) longitude = 120.0;
        double latitude = ini.ReadFloat("winpos", "fLat", 30.0);
        if (!(latitude >= -90.0 && latitude <= 90.0)) latitude = 30.0;
        CurRecord.cast.longitude = static_cast<float>(longitude);
        CurRecord.cast.latitude = static_cast<float>(latitude);
        // A saved custom place is the custom place of this run too (a saved one
        // that cannot stand leaves the default place).
        if (province == hex::kUnknownProvince && AppTools)
            AppTools->SetPlace(CurRecord.cast.place, longitude, latitude);
    });
    AddStartupStep(kStartCastTime, [this] {
        const QDateTime now = now_();
        const QDate d = now.date();
        const QTime t = now.time();
        const int year = d.year() > 9999 ? 2100 : d.year();
        CurRecord.cast.date = MDateRec{static_cast<int16_t>(year), static_cast<int16_t>(d.month()),
                                       static_cast<int16_t>(d.day()), static_cast<int16_t>(t.hour()),
                                       static_cast<int16_t>(t.minute())};
        CurRecord.cast.lunarInput = 0;
        CurRecord.cast.leapMonth = 0;
        // The time-cast and three-number parameters and the solar-time correction of
        // the cast time come with the casting methods; until then the cast time is
        // the entered one.
        CastTimeClock = {static_cast<int16_t>(year), static_cast<int16_t>(d.month()),
                         static_cast<int16_t>(d.day()), static_cast<int16_t>(t.hour()),
                         static_cast<int16_t>(t.minute()), static_cast<int16_t>(t.second())};
        CastTimeCorrected = CastTimeClock;
    });
    AddStartupStep(kStartEngine, [this] {
        buildChartEngine();
        SetPanStyleIndex(userSettingsIni_->ReadInteger("soft", "iPanStyle", 0));
        RdoPanStyleClick();
    });
    AddStartupStep(kStartWindowState, [this] { applySavedWindowState(); });
    AddStartupStep(kStartPicture, [this] {
        double picture = userSettingsIni_->ReadFloat("Img", "size", 13.0);
        if (!(picture >= kMinPictureSize && picture <= kMaxPictureSize)) picture = 13.0;
        PictureSize = static_cast<float>(picture);
        // The picture's page is not the one shown at start: its canvas is made
        // once the window is on the screen.
        AfterFirstPaint([this] {
            if (!ChartEngine) return;
            ChartEngine->SetPictureFontSize(PictureSize);
            if (ChartValid) ChartEngine->RedrawPicture();
            showPicture();
        });
    });
    AddStartupStep(kStartFastGua, [this] { UpdateFastGuaButton(); });
    AddStartupStep(kStartTextCheck, [this] {
        // Gaps in the program's own texts would otherwise show as silent blanks.
        // Reading every text takes a while: the window is on the screen first.
        AfterFirstPaint([this] {
            if (hex::TextStoreIncomplete())
                hex::ShowPlainMessage(this, QString::fromStdString(hex::TextStoreMessage()));
        });
    });

    AddCloseQuery(kCloseLoading, [this] {
        if (IsLoading && IsLoading()) {
            if (hex::ShowMessageBox(this, U("是否停止显示案例？"), U("显示案例"), QMessageBox::Warning,
                                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                hex::ShowPlainMessage(this, U("请等待案例加载完毕！"));
                return false;
            }
            // The load stops in a close step: "确定要关闭软件吗？" may still keep
            // the window open, and then the load must go on.
        }
        return true;
    });
    AddCloseQuery(kCloseConfirm, [this] {
        return hex::ShowMessageBox(this, U("确定要关闭软件吗？"), U("关闭"), QMessageBox::Information,
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    // Whatever waits for the work finds it cancelled and goes no further.
    AddCloseStep(kCloseWork, [] { cancelRunningWork(); });
    // A window the main window waited on goes with it (a search it runs
    // stops first, as at its own close).
    AddCloseStep(kCloseDialogs, [] { closeExecDialogs(); });
    AddCloseStep(kCloseSettings, [this] {
        // Before the first frame the engine has not been given the stored size yet.
        if (ChartEngine && firstFrameOut_) PictureSize = ChartEngine->PictureFontSize();
        WriteSettings();
    });
    AddCloseStep(kCloseEngine, [this] {
        userSettingsIni_.reset();
        ChartEngine.reset();
        ChartValid = false;
    });
}

void TFrmMain::FormShow() {
    runSteps(startupSteps_);
}

void TFrmMain::AfterFirstPaint(std::function<void()> work) {
    if (firstFrameOut_) {
        work();
        return;
    }
    afterFirstPaint_.push_back(std::move(work));
}

void TFrmMain::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (firstPainted_) return;
    firstPainted_ = true;
    // The window is painted before its children; the frame is complete and
    // flushed before a queued call runs.
    QTimer::singleShot(0, this, [this] { runAfterFirstPaint(); });
}

void TFrmMain::runAfterFirstPaint() {
    firstFrameOut_ = true;
    std::vector<std::function<void()>> work;
    work.swap(afterFirstPaint_);
    for (auto& w : work) w();
}

void TFrmMain::keepTitleBarOnScreen(int triesLeft) {
    // The window manager frames the window some time after it is shown.
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const bool framed = margins.top() > 0;
    if (!framed && triesLeft > 0) {
        QTimer::singleShot(50, this, [this, triesLeft] { keepTitleBarOnScreen(triesLeft - 1); });
        return;
    }
    if (!framed || !isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect client = geometry();
    const QRect frame = client.marginsAdded(margins);
    const QRect fitted = keepOnScreen(frame, margins.top());
    // With its frame known the window may turn out too large for the screen:
    // smaller then, never below its minimum.
    QRect inside = fitted.marginsRemoved(margins);
    inside.setSize(inside.size().expandedTo(minimumSize()));
    if (inside != client) setGeometry(inside);
}

void TFrmMain::applySavedWindowState() {
    if (SavedWindowState == 1)
        setWindowState(windowState() | Qt::WindowMinimized);
    else if (SavedWindowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// ---------------------------------------------------------------------------
// Close

void TFrmMain::fnumcloseClick() { close(); }

bool TFrmMain::confirmClose() {
    return runSteps(closeQueries_);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    // A second close while the close steps wait on a question of their own.
    if (closing_) {
        event->ignore();
        return;
    }
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    if (!runCloseSteps()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool TFrmMain::runCloseSteps() {
    closing_ = true;
    if (!runSteps(closeSteps_)) {
        closing_ = false;
        return false;
    }
    closed_ = true;
    // A command that was waiting below this close may still hold a nested
    // event loop: ending the application's loops unwinds it too, and a
    // window that no longer exists cannot keep the process alive.
    if (endsApplication_) QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return true;
}

bool TFrmMain::CloseWithoutAsking() {
    if (closed_ || closing_) return closed_;
    if (!runCloseSteps()) return false;
    close();
    return true;
}

namespace {

struct OffGuiWork {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::exception_ptr failure;  // what the work threw, thrown again on the GUI thread
    std::thread thread;
};

// The works running now, innermost last; only the GUI thread touches the list.
std::vector<OffGuiWork*>& runningWork() {
    static std::vector<OffGuiWork*> list;
    return list;
}

void cancelRunningWork() {
    for (OffGuiWork* job : runningWork()) job->cancel = true;
    for (OffGuiWork* job : runningWork())
        if (job->thread.joinable()) job->thread.join();
}

}  // namespace

class TFrmMain::InputHold::ControlsOff {
public:
    ControlsOff() : focus_(QApplication::focusWidget()) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<TFrmMain*>(top);
            if (!main) continue;
            // The window itself stays enabled: its close box must still answer.
            for (QWidget* part : {main->centralWidget(), static_cast<QWidget*>(main->menuBar())})
                if (part && part->isEnabled()) {
                    part->setEnabled(false);
                    widgets_.emplace_back(part);
                }
            // A command reached past the controls (a shortcut, an assistive
            // tool's action on a menu item) finds its action disabled.
            for (QAction* a : main->findChildren<QAction*>()) {
                bool inDialog = false;
                for (QObject* o = a->parent(); o && o != main; o = o->parent())
                    if (qobject_cast<QDialog*>(o)) inDialog = true;
                if (inDialog || !a->isEnabled()) continue;
                a->setEnabled(false);
                actions_.emplace_back(a);
            }
        }
    }
    ~ControlsOff() {
        for (const QPointer<QAction>& a : actions_)
            if (a) a->setEnabled(true);
        for (const QPointer<QWidget>& w : widgets_)
            if (w) w->setEnabled(true);
        // The user goes on where the wait began.
        if (focus_ && focus_->isEnabled() && focus_->isVisible() && !QApplication::activeModalWidget())
            focus_->setFocus();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    std::vector<QPointer<QWidget>> widgets_;
    std::vector<QPointer<QAction>> actions_;
    QPointer<QWidget> focus_;
};

namespace {
// The windows run by ExecDialog now, innermost last.
std::vector<QPointer<QDialog>>& execDialogs() {
    static std::vector<QPointer<QDialog>> list;
    return list;
}

void closeExecDialogs() {
    const std::vector<QPointer<QDialog>> open = execDialogs();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it && (*it)->isVisible()) (*it)->reject();
}
}  // namespace

int TFrmMain::ExecDialog(QDialog& dialog) {
    const InputHold::ControlsOff waiting;
    dialog.setWindowModality(Qt::NonModal);
    dialog.setResult(0);
    QEventLoop loop;
    const QMetaObject::Connection ended = connect(&dialog, &QDialog::finished, &loop, [&loop] { loop.quit(); });
    execDialogs().emplace_back(&dialog);
    dialog.show();
    dialog.activateWindow();
    if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
    disconnect(ended);
    auto& list = execDialogs();
    list.erase(std::remove(list.begin(), list.end(), QPointer<QDialog>(&dialog)), list.end());
    return dialog.result();
}

TFrmMain::InputHold::InputHold(std::atomic<bool>* cancel)
    : modal_(QApplication::activeModalWidget()), cancel_(cancel) {
    // Work started from a window run by ExecDialog belongs to that window.
    if (!modal_ && !execDialogs().empty() && execDialogs().back() && execDialogs().back()->isVisible())
        modal_ = execDialogs().back().data();
    qApp->installEventFilter(this);
    // A modal window already keeps the main window waiting.
    if (!modal_) controls_ = std::make_unique<ControlsOff>();
}

TFrmMain::InputHold::~InputHold() {
    qApp->removeEventFilter(this);
    controls_.reset();
    for (const QPointer<QWidget>& w : heldCloses_)
        if (w) QMetaObject::invokeMethod(w, [w] { if (w) w->close(); }, Qt::QueuedConnection);
}

bool TFrmMain::InputHold::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::Close) {
        // The main window's close steps ask, and stop the work themselves.
        if (!modal_ || obj != modal_.data()) return false;
        ev->ignore();
        if (cancel_) *cancel_ = true;
        if (std::find(heldCloses_.begin(), heldCloses_.end(), modal_) == heldCloses_.end())
            heldCloses_.push_back(modal_);
        return true;
    }
    if (QWidget* asking = QApplication::activeModalWidget(); asking && asking != modal_.data()) return false;
    switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

bool TFrmMain::RunOffGuiThread(const std::function<void(const std::atomic<bool>& cancel)>& work, bool takeInput) {
    OffGuiWork job;
    QEventLoop wait;
    // The wait takes every event: one that left the user's input out would
    // leave the window system's close out with it, and the close would wait
    // until some other input came.
    std::unique_ptr<InputHold> hold = takeInput ? nullptr : std::make_unique<InputHold>(&job.cancel);
    runningWork().push_back(&job);
    auto run = [&job, &work] {
        try {
            work(job.cancel);
        } catch (...) {
            job.failure = std::current_exception();
        }
        job.done = true;
    };
    try {
        job.thread = std::thread([&job, &run, &wait] {
            run();
            QMetaObject::invokeMethod(&wait, [&wait] { wait.quit(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here, the window waits for it.
        run();
    }
    if (!job.done) wait.exec(QEventLoop::AllEvents);
    // Only the worker's notice ends the loop, or the application ending:
    // then the work must not outlive it.
    if (!job.done) job.cancel = true;
    if (job.thread.joinable()) job.thread.join();
    runningWork().erase(std::find(runningWork().begin(), runningWork().end(), &job));
    hold.reset();
    // As if the work had run here: the application shows it, the program goes on.
    if (job.failure) std::rethrow_exception(job.failure);
    return !job.cancel;
}

int TFrmMain::WorkRunning() { return static_cast<int>(runningWork().size()); }

void TFrmMain::WriteSettings() {
    if (!userSettingsIni_) return;
    // Only what this copy changed since it read the file: a key another copy
    // on the folder set meanwhile (its skin, its tree order) stays as set.
    const hex::IniFile* before = settingsAtStart_.get();
    const auto put = [before](hex::IniFile& ini, const char* section, const char* key, const std::string& value) {
        if (before && before->ValueExists(section, key) && before->ReadString(section, key, "") == value) return;
        ini.WriteString(section, key, value);
    };
    const auto number = [](int n) { return std::to_string(n); };
    userSettingsIni_->Update([&](hex::IniFile& ini) {
        const Qt::WindowStates st = windowState();
        const bool normal = !(st & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        if (normal) {
            const QRect client = geometry();
            put(ini, "winpos", "left", number(client.x()));
            put(ini, "winpos", "top", number(client.y()));
            put(ini, "winpos", "width", number(client.width()));
            put(ini, "winpos", "height", number(client.height()));
        }
        put(ini, "winpos", "state", number((st & Qt::WindowMinimized) ? 1 : (st & Qt::WindowMaximized) ? 2 : 0));
        const QFont chartFont = Redt->font();
        put(ini, "minggao", "fname", chartFont.family().toStdString());
        put(ini, "minggao", "fsize", number(chartFont.pointSize() > 0 ? chartFont.pointSize() : kDefaultChartFontSize));
        put(ini, "minggao", "bcolor", number(toColourRef(Redt->palette().color(QPalette::Base))));
        put(ini, "winpos", "treewid", number(PanLeft->width()));
        put(ini, "winpos", "belowHei", number(PanBelow->height()));
        put(ini, "winpos", "iProv", number(CurRecord.cast.provinceIndex));
        put(ini, "winpos", "iCity", number(CurRecord.cast.cityIndex));
        put(ini, "winpos", "sAddress", CurRecord.cast.place);
        put(ini, "winpos", "fLong", formatFloat(CurRecord.cast.longitude));
        put(ini, "winpos", "flat", formatFloat(CurRecord.cast.latitude));
        put(ini, "soft", "iPanStyle", number(PanStyleIndex()));
        put(ini, "music", "back", MnuMusic->menuAction()->isChecked() ? "1" : "0");
        put(ini, "Img", "size", formatFloat(PictureSize));
        put(ini, "tree", "showStyle", number(ViewStyle));
        put(ini, "tree", "sort", number(SortMode));
    });
}

// ---------------------------------------------------------------------------
// Settings dialog

void TFrmMain::OmenuSetClick() {
    {
        TFrmSet dlg;
        dlg.exec();
    }
    UpdateFastGuaButton();
}

// ---------------------------------------------------------------------------
// The chart engine and its three outputs

struct TFrmMain::ChartSinks {
    // The chart text into Redt, at the chart text's own point size; while
    // the chart-text tab is hidden the text waits until it is shown.
    class ChartText : public ChartTextSink {
    public:
        ChartText(QTextEdit* edit, std::function<bool()> shown) : edit_(edit), shown_(std::move(shown)) {}
        void SetChartText(const hex::RichText& text) override {
            if (!shown_()) {
                pending_ = text;
                havePending_ = true;
                return;
            }
            havePending_ = false;
            Render(text);
        }
        std::string FontName() const override { return edit_->font().family().toStdString(); }

        void RenderPending() {
            if (!havePending_) return;
            havePending_ = false;
            Render(pending_);
            pending_.Clear();
        }
        void DropPending() {
            havePending_ = false;
            pending_.Clear();
        }
        bool HasPending() const { return havePending_; }
        bool Rendering() const { return rendering_; }

    private:
        void Render(const hex::RichText& text) {
            rendering_ = true;
            const double base = edit_->font().pointSizeF() > 0 ? edit_->font().pointSizeF() : kDefaultChartFontSize;
            chartui::RenderRichText(edit_, text, base);
            rendering_ = false;
        }

        QTextEdit* edit_;
        std::function<bool()> shown_;
        hex::RichText pending_;
        bool havePending_ = false;
        bool rendering_ = false;
    };
    class Analysis : public AnalysisTextSink {
    public:
        explicit Analysis(QPlainTextEdit* memo) : memo_(memo) {}
        void SetAnalysisText(const std::string& text) override { chartui::ShowMemoText(memo_, text); }

    private:
        QPlainTextEdit* memo_;
    };

    ChartSinks(QTextEdit* redt, QPlainTextEdit* memo, std::function<bool()> textShown)
        : chartText(redt, std::move(textShown)), analysis(memo) {}
    ChartText chartText;
    Analysis analysis;
    QtSurface surface;
    // A picture left undrawn by a cast, and the image the label showed then:
    // once another image replaces it (a blank for a new case), or the chart
    // text is cleared, the picture of that cast is no longer shown.
    bool pictureOwed = false;
    qint64 pictureKey = 0;
};

QtSurface* TFrmMain::PictureSurface() const { return sinks_ ? &sinks_->surface : nullptr; }

void TFrmMain::ShowChartText(const hex::RichText& text) {
    if (sinks_) sinks_->chartText.SetChartText(text);
}

bool TFrmMain::ChartTextWaiting() const { return sinks_ && sinks_->chartText.HasPending(); }

void TFrmMain::buildChartEngine() {
    if (ChartEngine) return;
    if (!sinks_) {
        sinks_ = std::make_unique<ChartSinks>(Redt, MeoDec, [this] { return PageMain->currentWidget() == TabChart; });
        connect(PageMain, &QTabWidget::currentChanged, this, [this](int) {
            if (PageMain->currentWidget() == TabChart) sinks_->chartText.RenderPending();
            if (PageMain->currentWidget() == TabPicture) DrawPendingPicture();
            if (ChartEngine) ChartEngine->SetPictureShown(PageMain->currentWidget() == TabPicture);
        });
        connect(Redt->document(), &QTextDocument::contentsChanged, this, [this] {
            if (sinks_->chartText.Rendering()) return;
            sinks_->chartText.DropPending();
            sinks_->pictureOwed = false;
        });
    }
    ChartEngine = std::make_unique<CHexloreEx>(&sinks_->chartText, &sinks_->analysis, &sinks_->surface);
    ChartEngine->SetPictureShown(PageMain->currentWidget() == TabPicture);
    Picture->SetSurface(&sinks_->surface);
}

void TFrmMain::showPicture() {
    if (ChartEngine && ChartEngine->PicturePending()) {
        sinks_->pictureOwed = true;
        sinks_->pictureKey = Picture->ImageKey();
    } else {
        Picture->Refresh();
    }
    LayoutChart();
}

void TFrmMain::DrawPendingPicture() {
    if (!ChartEngine || !sinks_ || !ChartEngine->PicturePending()) return;
    // The label shows what the surface showed before, or what it showed
    // when the cast was left undrawn; an image put there since stays.
    const bool owed =
        Picture->ShowsSurface() || (sinks_->pictureOwed && Picture->ImageKey() == sinks_->pictureKey);
    sinks_->pictureOwed = false;
    ChartEngine->RedrawPicture();
    if (!owed) return;
    Picture->Refresh();
    LayoutChart();
}

void TFrmMain::connectChartCommands() {
    connect(BtnGuaStyle, &QPushButton::clicked, this, &TFrmMain::BtnGuaStyleClick);
    connect(BtnBuGua, &QPushButton::clicked, this, &TFrmMain::BtnBuGuaClick);
    connect(RdoPanStyleGroup, &QButtonGroup::idClicked, this, [this](int) { RdoPanStyleClick(); });

    AnalysisGroup = new QButtonGroup(this);
    AnalysisGroup->setExclusive(false);
    for (QToolButton* b : AnalysisButtons) AnalysisGroup->addButton(b, b->property("Tag").toInt());
    connect(AnalysisGroup, &QButtonGroup::idClicked, this, [this](int tag) {
        if (tag == 1) {
            SpeedButton2Click();
        } else {
            ShowTopic(AnalysisGroup->button(tag), TopicIndexOfTag(tag));
        }
    });

    Picture->SetZoomHandler([this](int step) {
        if (!ChartEngine || !ChartEngine->Panel().ZoomPanelFont(step)) return false;
        ChartEngine->RedrawPicture();
        PictureSize = ChartEngine->PictureFontSize();
        return true;
    });
    // A left press first goes to the picture's click rules (line selection,
    // colour modes), then starts a drag.
    Picture->SetClickHandler([this](int x, int y) { return ChartValid && ChartEngine && ChartEngine->PanelClick(x, y); });
    connect(Picture, &PictureWidget::imagePressed, this, &TFrmMain::imagePressed);
    connect(Picture, &PictureWidget::imageMoved, this, [this](int x, int y, Qt::MouseButtons) {
        // The remembered point stays: the point under the mouse stays fixed on the picture.
        if (dragging_) Picture->MoveImage(Img->pos() + (QPoint(x, y) - dragStart_));
    });
    connect(Picture, &PictureWidget::imageReleased, this, [this](int, int, Qt::MouseButton button) {
        if (button == Qt::LeftButton) dragging_ = false;
    });
    Picture->installEventFilter(this);
    Picture->viewport()->installEventFilter(this);
    Img->installEventFilter(this);

    if (QAction* a = Action(QStringLiteral("mnuZoomIn"))) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] { ZoomChart(+1); });
    }
    if (QAction* a = Action(QStringLiteral("mnuZoomOut"))) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] { ZoomChart(-1); });
    }
    RebuildQuickViewMenu();
}

// ---------------------------------------------------------------------------
// Applying a cast

void TFrmMain::BtnGuaStyleClick() { CastButtonClick(*this); }

void TFrmMain::BtnBuGuaClick() {
    // Nothing cast yet: the chart's own check would only complain about line digits.
    if (CurRecord.cast.mainLines.empty()) {
        hex::ShowMessageBox(this,
                            U("还没有起卦，无法布卦。\r\n请先按“起卦”（或“速”）起一个卦；"
                              "以后改了求测人、占问事宜或用神，再按“布卦”重新分析。"),
                            U("提示"), QMessageBox::Information);
        return;
    }
    ApplyCast();
}

void TFrmMain::ApplyCast() {
    if (OfferCommentSave) OfferCommentSave(false);
    ChartValid = false;

    if (EdtName->text().isEmpty() || EdtEvent->text().isEmpty()) {
        hex::ShowMessageBox(this, U("姓名或占问事宜不能为空"), U("提示"), QMessageBox::Information);
        return;
    }

    // Cleaning is not a refusal: the cleaned text is used and the user told once per field.
    struct Field {
        QLineEdit* edit;
        int maxChars;
        const char* message;
    };
    const Field fields[] = {
        {EdtName, kMaxNameWidth / 2,
         "姓名中包含：\"、*、<、>、?、\\、/、|、'、：等字符。已经处理为合适的文本！"},
        {EdtEvent, kMaxQuestionWidth / 2,
         "占问事宜中包含：\"、*、<、>、?、\\、/、|、'、：等字符。已经处理为合适的文本！"},
    };
    for (const Field& f : fields) {
        std::string text = f.edit->text().trimmed().toStdString();
        if (hex::SanitizeName(text, f.maxChars)) {
            hex::ShowPlainMessage(this, U(f.message));
            f.edit->setText(QString::fromStdString(text));
        }
    }

    CurRecord.cast.useGod = static_cast<uint8_t>(std::max(0, CboYong->currentIndex()));

    int birth = 0;
    if (!casting::ParseYearField(LedtNian->text().toStdString(), birth)) {
        hex::ShowMessageBox(this,
                            U("求测人生年在-4713到9999年之间，并且没有公元0年\r\n"
                              "注意：公元前用负数，比如公元前120年，就输入-120"),
                            U("年份错误"), QMessageBox::Critical);
        LedtNian->setFocus();
        return;
    }
    CurRecord.cast.birthYear = static_cast<int16_t>(birth);

    CurRecord.cast.name = EdtName->text().toStdString();
    // An opened case keeps its querent's sex: re-charting it must not turn
    // a woman's case into a man's when it is saved again.
    if (CurRecord.id == 0) CurRecord.cast.sex = 1;
    CurRecord.cast.methodName = CastMethodName;
    CurRecord.cast.question = EdtEvent->text().toStdString();
    CurRecord.cast.displayStyle = static_cast<uint8_t>(PanStyleIndex());

    MeoDec->clear();
    if (!ChartEngine && !closed_) buildChartEngine();
    if (!ChartEngine) return;
    if (!ChartEngine->ShowGua(CurRecord)) {
        hex::ShowMessageBox(this, QString::fromStdString(ChartEngine->LastError()), U("错误"),
                            QMessageBox::Critical);
        return;
    }
    ChartValid = true;
    showPicture();
    RefreshAnalysisView();
}

void TFrmMain::LayoutChart() {
    layoutQueued_ = false;
    if (!Picture || !Img) return;
    const QSize client = Picture->viewport()->size();
    // Where the picture is larger than the box, the scroll bars place it.
    QPoint at = Img->pos();
    if (client.width() >= Img->width()) at.setX((client.width() - Img->width()) / 2);
    if (client.height() >= Img->height()) at.setY((client.height() - Img->height()) / 2);
    Img->move(at);
}

void TFrmMain::queueLayoutChart() {
    if (layoutQueued_) return;
    layoutQueued_ = true;
    QTimer::singleShot(0, this, &TFrmMain::LayoutChart);
}

void TFrmMain::RefreshAnalysisView() {
    for (QToolButton* b : AnalysisButtons) {
        if (b && b->property("Tag").toInt() == AnalysisView) {
            b->click();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The analysis buttons

void TFrmMain::SpeedButton2Click() {
    if (!ChartValid || !ChartEngine) {
        hex::ShowMessageBox(this, QString::fromUtf8(kNoChartMessage.data(), kNoChartMessage.size()),
                            QString::fromUtf8(kNoChartCaption.data(), kNoChartCaption.size()),
                            QMessageBox::Information);
        return;
    }
    chartui::ShowMemoText(MeoDec, ChartEngine->GetAnalysisText(ChartEngine->Cast().displayStyle));
    AnalysisView = 1;
}

void TFrmMain::ShowTopic(QAbstractButton* sender, int index) {
    std::string text;
    if (!::ShowTopic(ChartEngine.get(), ChartValid, index, text)) {
        hex::ShowMessageBox(this, QString::fromUtf8(kNoChartMessage.data(), kNoChartMessage.size()),
                            QString::fromUtf8(kNoChartCaption.data(), kNoChartCaption.size()),
                            QMessageBox::Information);
        return;
    }
    chartui::ShowMemoText(MeoDec, text);
    if (sender && AnalysisGroup && AnalysisGroup->id(sender) > 0) AnalysisView = AnalysisGroup->id(sender);
}

// ---------------------------------------------------------------------------
// Chart-view commands

void TFrmMain::RdoPanStyleClick() {
    RebuildQuickViewMenu();
    if (ChartValid && ChartEngine) {
        ChartEngine->Draw(PanStyleIndex());
        showPicture();
    }
}

void TFrmMain::RebuildQuickViewMenu() {
    static const char* const kHeadings[2][10] = {
        {"爻像解析", "易经卦爻辞(原文)", "易经卦爻辞(白话)", "六十四金钱课", "卦象解说", "六爻古断"},
        {"卦像解析", "易经卦爻辞(原文)", "易经卦爻辞(白话)", "六十四金钱课", "卦象解说", "六爻古断"},
    };
    HxMenuFast->clear();
    const int style = PanStyleIndex() == 1 ? 1 : 0;
    for (const char* heading : kHeadings[style]) {
        if (heading == nullptr || *heading == '\0') break;
        const QString caption = U(heading);
        QAction* a = HxMenuFast->addAction(caption);
        connect(a, &QAction::triggered, this, [this, caption] { QuickView(caption); });
    }
    HxMenuFast->menuAction()->setEnabled(!HxMenuFast->actions().isEmpty());
}

bool TFrmMain::QuickView(const QString& heading) {
    if (sinks_) sinks_->chartText.RenderPending();
    const QTextCursor found = Redt->document()->find(heading, 0);
    if (found.isNull()) return false;
    // To the end first, then back: the heading then comes to the top of the view.
    QTextCursor end(Redt->document());
    end.setPosition(std::max(0, Redt->document()->characterCount() - 2));
    Redt->setTextCursor(end);
    Redt->ensureCursorVisible();
    QTextCursor at(Redt->document());
    at.setPosition(found.selectionStart());
    Redt->setTextCursor(at);
    Redt->ensureCursorVisible();
    return true;
}

bool TFrmMain::ZoomChart(int step) {
    if (!ChartValid || !ChartEngine) return false;
    const bool changed = Picture->ZoomBy(step);
    LayoutChart();
    return changed;
}

void TFrmMain::imagePressed(int x, int y, Qt::MouseButton button) {
    if (button != Qt::LeftButton || !ChartValid || !ChartEngine) return;
    dragging_ = true;
    dragStart_ = QPoint(x, y);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The scroll box places the picture itself whenever it or the picture
    // changes size; ours follows once it is done.
    if (Picture && (watched == Picture || watched == Picture->viewport() || watched == Img) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        queueLayoutChart();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutChart();
}
