/*
 * Runs the perpetual calendar window: it reads a date from the year field, the year arrows and
 * four lists, has the calendar unit build that month and its solar terms, paints the month grid on
 * an off-screen surface and fills the memos and label from the result. Each control handler ends
 * in PaintMonth. LoadYearTerms must run before it whenever the year changes, because PaintMonth
 * reuses the terms already in terms_. Signal blockers stop a control set by code from running its
 * own handler and painting twice. OpenWnl keeps at most one window, reused until it is closed.
 */
#include "tools/ui/FrmWnl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "calendar/EraNames.h"
#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "casting/Numbers.h"
#include "casting/ui/FrmFanTui.h"
#include "chart/ui/QtSurface.h"
#include "ui/MessageBox.h"
#include "ui/UiFont.h"
#include "ui/WindowPlacement.h"
#include "ui/Widgets.h"
#include "ui/Colours.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
// The memos break lines their own way.
QString MemoText(const std::string& s) { return Q(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Size of both the drawing surface and the fixed-size picture label, so a pixel of the canvas is a
// pixel of the label.
constexpr int kImageWidth = 450;
constexpr int kImageHeight = 330;
// Light yellow, the window's and the grid's background.
const QColor kBackground(0xFF, 0xFF, 0xC8);

// The calendar's date service and era table: built once, kept for the
// program's lifetime, whichever window comes and goes.
MYiDateEx& UnitDates() {
    // Function-local static, built on the first call and shared by every window opened afterwards.
    static MYiDateEx dates;
    return dates;
}
const obb_class& UnitEras() {
    static const obb_class eras;
    return eras;
}

// The QPointer goes null by itself once the window is deleted (it is deleted on close), which lets
// OpenWnl tell that it must build a new one.
QPointer<TFrmWnl>& Instance() {
    static QPointer<TFrmWnl> window;
    return window;
}

QComboBox* List(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMaxVisibleItems(16);
    return c;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name, const QColor& text) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    hex::SetTextColour(m, text);
    return m;
}

QToolButton* Button(QWidget* parent, const char* name, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(U(hint));
    return b;
}

}  // namespace

// ---- the grid picture ---------------------------------------------------------

WnlImage::WnlImage(QWidget* parent) : QLabel(parent) {
    // The label shows the pixmap at its top-left corner, so press positions match canvas pixels
    // without any offset.
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void WnlImage::mousePressEvent(QMouseEvent* event) {
    // The position is in the label's own coordinates, the same ones WnlDayAt measures the grid in.
    const QPoint p = event->position().toPoint();
    // The press is still passed to QLabel afterwards, so default handling is kept.
    emit pressed(p.x(), p.y(), event->button());
    QLabel::mousePressEvent(event);
}

// ---- the window ----------------------------------------------------------------

TFrmWnl::TFrmWnl(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      surface_(std::make_unique<QtSurface>(kImageWidth, kImageHeight)) {
    setObjectName(QStringLiteral("FrmWnl"));
    setWindowTitle(U("Brennic万年历"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QtSurface::MakeFont("宋体", 9, false));
    hex::SetColourPair(this, Qt::black, kBackground);
    // Default clock; it can be replaced before BtoNow is pressed.
    Now = [] { return QDateTime::currentDateTime(); };

    MeoTitle = Memo(this, "MeoTitle", QColor(0, 0, 0xFF));
    {
        const QColor silver(0xC0, 0xC0, 0xC0);
        hex::SetColourPair(MeoTitle, hex::ReadableOn(QColor(0, 0, 0xFF), silver), silver);
        QFont f = QtSurface::MakeFont("宋体", 9, true);
        MeoTitle->setFont(f);
        // Three text lines plus 10 px for the frame and margins; the horizontal bar is turned off
        // so it cannot take that room.
        MeoTitle->setFixedHeight(QFontMetrics(f).lineSpacing() * 3 + 10);
        MeoTitle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    LabShow = new QLabel(this);
    LabShow->setObjectName(QStringLiteral("LabShow"));
    {
        QFont f = font();
        f.setBold(true);
        LabShow->setFont(f);
        // Wide enough for the longest label the range allows, so the row does not shift as months
        // change.
        LabShow->setMinimumWidth(QFontMetrics(f).horizontalAdvance(U("-4713年12月")) + 6);
    }
    BitBtn2 = Button(this, "BitBtn2", "上一月");
    BitBtn2->setArrowType(Qt::LeftArrow);
    BitBtn1 = Button(this, "BitBtn1", "下一月");
    BitBtn1->setArrowType(Qt::RightArrow);
    BtoNow = Button(this, "BtoNow", "当前时间");
    BtoNow->setText(U("今"));
    BtoNow->setAutoRaise(true);
    // Flat on the window's yellow: its text goes with that, not with a face.
    hex::SetColourPair(BtoNow, Qt::black, kBackground);

    EdtYear = new QLineEdit(this);
    EdtYear->setObjectName(QStringLiteral("EdtYear"));
    // Five characters fit the widest shown year, such as "-4713".
    EdtYear->setMaxLength(5);
    EdtYear->setText(QStringLiteral("1900"));
    EdtYear->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("-00000")) + 12);
    UpYear = new YearArrows(this);
    UpYear->setObjectName(QStringLiteral("UpYear"));
    // Set before the connections below exist, so this does not run UpYearClick.
    UpYear->setValue(150);

    CboM = List(this, "CboM");
    CboD = List(this, "CboD");
    CboH = List(this, "CboH");
    CboMinute = List(this, "CboMinute");
    // Month and day lists hold value − 1 at each index; hour and minute lists hold the value
    // itself. Read and write them with that offset.
    for (int m = 1; m <= 12; ++m) CboM->addItem(QString::number(m) + U("月"));
    for (int d = 1; d <= 31; ++d) CboD->addItem(QString::number(d) + U("日"));
    for (int h = 0; h < 24; ++h) CboH->addItem(QString::number(h) + U("时"));
    for (int m = 0; m < 60; ++m) CboMinute->addItem(QString::number(m) + U("分"));

    MeoJie = Memo(this, "MeoJie", QColor(0xFF, 0, 0));
    MeoGanZhi = Memo(this, "MeoGanZhi", QColor(0, 0, 0xFF));
    Img = new WnlImage(this);
    Img->setObjectName(QStringLiteral("Img"));
    Img->setFixedSize(kImageWidth, kImageHeight);
    MUiFont::MarkFontless(Img);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    controls->addWidget(LabShow);
    controls->addWidget(BitBtn2);
    controls->addWidget(BitBtn1);
    controls->addWidget(BtoNow);
    controls->addSpacing(8);
    controls->addWidget(EdtYear);
    controls->addWidget(UpYear);
    controls->addWidget(CboM);
    controls->addWidget(CboD);
    controls->addWidget(CboH);
    controls->addWidget(CboMinute);
    controls->addStretch();

    auto* side = new QVBoxLayout;
    side->addWidget(MeoJie, 3);
    side->addWidget(MeoGanZhi, 2);

    auto* body = new QHBoxLayout;
    body->addWidget(Img, 0, Qt::AlignTop);
    body->addLayout(side);

    auto* v = new QVBoxLayout(hex::ScrollingBody(this));
    v->addWidget(MeoTitle);
    v->addLayout(controls);
    v->addLayout(body);
    v->setSizeConstraint(QLayout::SetFixedSize);
    // Fixed from the widest term line, so a month with long term texts does not resize the window.
    MeoJie->setFixedWidth(QFontMetrics(font()).horizontalAdvance(U("立春:30日23时59分")) + 24);
    MeoGanZhi->setFixedWidth(MeoJie->width());

    // Connected only after every list is filled: adding the first item changes the current index,
    // and this would otherwise paint with half-built controls.
    connect(UpYear, &QSpinBox::valueChanged, this, &TFrmWnl::UpYearClick);
    connect(EdtYear, &QLineEdit::returnPressed, this, &TFrmWnl::EdtYearKeyPress);
    connect(BitBtn2, &QToolButton::clicked, this, &TFrmWnl::BitBtn2Click);
    connect(BitBtn1, &QToolButton::clicked, this, &TFrmWnl::BitBtn1Click);
    connect(BtoNow, &QToolButton::clicked, this, &TFrmWnl::BtoNowClick);
    for (QComboBox* c : {CboM, CboD, CboH, CboMinute})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { PaintMonth(); });
    connect(Img, &WnlImage::pressed, this, &TFrmWnl::ImgMouseDown);
}

TFrmWnl::~TFrmWnl() = default;

QImage TFrmWnl::Picture() const { return surface_->Image(); }

int TFrmWnl::ShownDayCount(const MDateRec& date) { return tools::WnlShownDays(UnitDates(), date); }

void TFrmWnl::SetControls(int year, int month, int day, int hour, int minute) {
    // The blockers cover the arrows and lists. EdtYear needs none, because its handler runs only
    // on Enter.
    const QSignalBlocker b0(UpYear), b1(CboM), b2(CboD), b3(CboH), b4(CboMinute);
    // EdtYear shows the year as typed (no year 0); UpYear keeps the stored year.
    EdtYear->setText(QString::number(casting::ShownYear(year)));
    UpYear->setValue(year);
    CboM->setCurrentIndex(month - 1);
    CboD->setCurrentIndex(day - 1);
    CboH->setCurrentIndex(hour);
    CboMinute->setCurrentIndex(minute);
}

void TFrmWnl::ShowDate(const MDateRec& date) {
    MDateRec d = date;
    // Zero shown days means the date does not exist, e.g. 31 in a 30-day month, so the 15th is
    // taken, a day every month has.
    if (ShownDayCount(d) == 0) d.day = 15;
    SetControls(d.year, d.month, d.day, d.hour, d.minute);
    LoadYearTerms();
    PaintMonth();
}

void TFrmWnl::LoadYearTerms() {
    int year = casting::IntegerOr(EdtYear->text().trimmed().toStdString(), 1900);
    // A negative shown year is one below its stored year, since shown years skip 0: shown −1
    // becomes 0, and shown −4713 becomes −4712.
    if (year < 0) ++year;
    tools::WnlLoadYearTerms(UnitDates(), year, terms_);
}

bool TFrmWnl::PaintMonth() {
    int year = 0;
    // On a bad year, or a date the month lacks, it returns before touching selected_ and month_,
    // so the previous picture and texts stay on screen.
    if (!casting::ParseYearField(EdtYear->text().trimmed().toStdString(), year)) {
        hex::ShowMessageBox(this, U("年份在-4713 到 9999年之间，并且没有公元0年"), U("年份不对"), QMessageBox::Critical);
        EdtYear->setFocus();
        return false;
    }
    const MDateRec date{static_cast<int16_t>(year), static_cast<int16_t>(CboM->currentIndex() + 1),
                        static_cast<int16_t>(CboD->currentIndex() + 1), static_cast<int16_t>(CboH->currentIndex()),
                        static_cast<int16_t>(CboMinute->currentIndex())};
    tools::WnlMonth month;
    std::string error;
    if (!tools::BuildWnlMonth(UnitDates(), terms_, date, month, error)) {
        hex::ShowMessageBox(this, Q(error), U("日期不对"), QMessageBox::Information);
        CboD->setFocus();
        return false;
    }
    {
        // Brings the arrows in line with a typed year without starting UpYearClick, which would
        // paint a second time.
        const QSignalBlocker block(UpYear);
        UpYear->setValue(year);
    }
    selected_ = date;
    // Stored before RepaintGrid and ShowPillars, which read month_ and selected_.
    month_ = std::move(month);
    RepaintGrid();
    MeoJie->setPlainText(MemoText(month_.termText));
    ShowPillars();
    return true;
}

void TFrmWnl::RepaintGrid() {
    // The canvas follows the label's size, which can differ from the starting size after the first
    // show.
    if (surface_->CanvasWidth() != Img->width() || surface_->CanvasHeight() != Img->height())
        surface_->ResizeCanvas(Img->width(), Img->height());
    // A font set in pixels reports no point size, so 9 points is used in that case.
    const int base = font().pointSize() > 0 ? font().pointSize() : 9;
    tools::PaintWnlMonth(*surface_, month_, base);
    Img->setPixmap(QPixmap::fromImage(surface_->Image()));
}

void TFrmWnl::ShowPillars() {
    tools::WnlPillarTexts t;
    std::string error;
    // On failure the previous label, title and pillar texts are left as they were.
    if (!tools::WnlPillars(UnitDates(), UnitEras(), selected_, t, error)) return;
    LabShow->setText(Q(t.label));
    MeoTitle->setPlainText(MemoText(t.title));
    MeoGanZhi->setPlainText(MemoText(t.ganZhi));
}

void TFrmWnl::UpYearClick() {
    // The arrows hold the stored year; the field gets the shown form before the terms are loaded
    // from it.
    EdtYear->setText(QString::number(casting::ShownYear(UpYear->value())));
    LoadYearTerms();
    PaintMonth();
}

void TFrmWnl::EdtYearKeyPress() {
    int year = 0;
    // Enter only checks and repaints: a bad year leaves the field focused for correction and
    // nothing is repainted.
    if (!casting::ParseYearField(EdtYear->text().trimmed().toStdString(), year)) {
        // Year 0 lies inside the range but has no place in the calendar: the
        // reason names both, as the lists' check does.
        hex::ShowMessageBox(this, U("年份在-4713 到 9999年之间，并且没有公元0年"), U("错误"), QMessageBox::Critical);
        EdtYear->setFocus();
        return;
    }
    LoadYearTerms();
    PaintMonth();
}

void TFrmWnl::StepMonth(int step) {
    int year = 0;
    // A year field that does not hold a year is refused by the paint.
    if (!casting::ParseYearField(EdtYear->text().trimmed().toStdString(), year)) {
        // A year that does not parse is passed on to PaintMonth, which shows the error message.
        PaintMonth();
        return;
    }
    int month = CboM->currentIndex() + 1;
    const int before = year;
    // WnlStepMonth moves month and year in place, crossing a year boundary, and returns false when
    // the step would leave the range; nothing changes then.
    if (!tools::WnlStepMonth(year, month, step)) return;
    {
        const QSignalBlocker b0(UpYear), b1(CboM), b2(CboD);
        if (year != before) {
            EdtYear->setText(QString::number(casting::ShownYear(year)));
            UpYear->setValue(year);
        }
        CboM->setCurrentIndex(month - 1);
        // The day goes back to the 1st, a day every month has, so a 31st cannot fall into a
        // shorter month.
        CboD->setCurrentIndex(0);
    }
    // Terms are reloaded only when the year changed; within the same year terms_ still fits.
    if (year != before) LoadYearTerms();
    PaintMonth();
}

void TFrmWnl::BitBtn2Click() { StepMonth(-1); }

void TFrmWnl::BitBtn1Click() { StepMonth(+1); }

void TFrmWnl::BtoNowClick() {
    const QDateTime now = Now();
    const QDate d = now.date();
    const QTime t = now.time();
    // The clock's year is checked against the calendar's range first; out of range, the button
    // does nothing.
    if (d.year() < -4713 || d.year() > kMaxYear) return;
    // QDate counts 1 BC as -1, as the window shows it.
    int year = 0;
    if (!casting::StoredYearOfTyped(d.year(), year)) return;
    SetControls(year, d.month(), d.day(), t.hour(), t.minute());
    LoadYearTerms();
    PaintMonth();
}

void TFrmWnl::ImgMouseDown(int x, int y, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    // Hit-tests against the month last painted (month_), not the lists, which may have changed
    // since.
    const int day = tools::WnlDayAt(month_, x, y, surface_->CanvasWidth(), surface_->CanvasHeight());
    // A press outside any day cell gives a value of zero or less and is ignored.
    if (day <= 0) return;
    {
        // Blocked so the new day paints once, through the PaintMonth call below.
        const QSignalBlocker block(CboD);
        CboD->setCurrentIndex(day - 1);
    }
    PaintMonth();
}

void TFrmWnl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The interface font may have grown the window and its picture on the
    // first show: paint the month again at the new size.
    if (!month_.days.empty()) RepaintGrid();
}

// ---- the menu command ------------------------------------------------------------

TFrmWnl* OpenWnl(QWidget* owner, const QDateTime& now) {
    QPointer<TFrmWnl>& w = Instance();
    const bool created = w.isNull();
    // An open window is reused: it is only re-dated and raised, keeping its place on screen.
    if (created) w = new TFrmWnl(owner);
    const QDate d = now.date();
    const QTime t = now.time();
    int year = 0;
    // When the clock's year cannot be converted to a stored year, the window opens with whatever
    // it showed before.
    if (casting::StoredYearOfTyped(d.year(), year))
        w->ShowDate(MDateRec{static_cast<int16_t>(year), static_cast<int16_t>(d.month()),
                             static_cast<int16_t>(d.day()), static_cast<int16_t>(t.hour()),
                             static_cast<int16_t>(t.minute())});
    if (created) {
        // Size and centring only for a new window, after ShowDate has filled the controls and
        // memos.
        w->adjustSize();
        hex::CentreOnScreen(w);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TFrmWnl* CurrentWnl() { return Instance().data(); }
