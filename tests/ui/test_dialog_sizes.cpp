// The casting dialogs at the interface font's largest offsets: each fits a
// 1600 x 1000 screen with nothing squashed, and a small dialog is still wide
// enough for its title.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPainter>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "casting/TimeCast.h"
#include "casting/ui/FrmDiLi.h"
#include "casting/ui/FrmFanTui.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmRandomGua.h"
#include "casting/ui/FrmTime.h"
#include "records/CaseSearch.h"
#include "records/SearchExt.h"
#include "records/ui/FrmSearch.h"
#include "records/ui/FrmSearchExt.h"
#include "tools/ui/FrmWnl.h"
#include "ui/MessageBox.h"
#include "ui/UiFont.h"

using testsupport::TempAppDir;

namespace {

void saveArtifact(QWidget& w, const QString& name) {
    QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    QVERIFY(w.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + name));
    // On a real screen, with the window manager's frame round it.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && w.windowHandle()) {
        QTest::qWait(300);
        const QRect frame = w.geometry().marginsAdded(w.windowHandle()->frameMargins());
        const QPixmap shot = w.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        shot.save(QStringLiteral(HEX_ARTIFACTS_DIR "/screen_") + name);
    }
}

// The offset applied by the program's hook when the window is shown.
class Offset {
public:
    explicit Offset(int points) : ui_(points, false), saved_(UiFont) {
        UiFont = &ui_;
        InstallUiFontHook(qApp);
    }
    ~Offset() { UiFont = saved_; }

private:
    MUiFont ui_;
    MUiFont* saved_;
};

// The rows of a test run at the interface font of a fresh start and at +10.
void offsetRows() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+10") << 10;
}

// A spinner whose arrows have room: as wide and as high as its style wants
// for the arrows alone.
bool ArrowsHaveRoom(const QSpinBox* s) {
    QStyleOptionSpinBox opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect up = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, s);
    const QRect down = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, s);
    return up.width() >= 8 && up.height() >= 6 && down.height() >= 6 && s->height() >= s->fontMetrics().height();
}

// Width of the dark ink of `img` within `area`: from its leftmost to its
// rightmost dark pixel.
int inkWidth(const QImage& img, const QRect& area) {
    int left = INT_MAX, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 110) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

// Whether a field shows all of `text`: the ink inside its frame is as wide as
// the text drawn on its own in the field's font.
bool showsWhole(QLineEdit* edit, const QString& text, QString& why) {
    // A field on a page behind another is looked at on its own page.
    for (QWidget* w = edit; w && w->parentWidget(); w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) stack->setCurrentWidget(w);
    QApplication::processEvents();
    edit->setText(text);
    edit->setEnabled(true);  // its text in black, as when it is in use
    edit->clearFocus();
    edit->setCursorPosition(0);
    const QImage shown = edit->grab().toImage();
    const QFont f = edit->font();
    const QFontMetrics fm(f);
    QImage alone(fm.horizontalAdvance(text) + 20, fm.height() + 10, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(10, 5 + fm.ascent(), text);
    }
    const int want = inkWidth(alone, alone.rect());
    const int got = inkWidth(shown, edit->rect().adjusted(3, 3, -3, -3));
    if (got < want - 1) shown.save(QStringLiteral(HEX_ARTIFACTS_DIR "/clipped_") + edit->objectName() + QStringLiteral(".png"));
    why = QStringLiteral("%1 \"%2\": %3 of %4 pixels shown, field %5 wide")
              .arg(edit->objectName(), text)
              .arg(got)
              .arg(want)
              .arg(edit->width());
    return got >= want - 1;
}

}  // namespace

class TestDialogSizes : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;

private slots:
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        InitGlobalObjects();
    }
    void cleanupTestCase() {
        FreeGlobalObjects();
        dir_.reset();
    }

    void castTimeDialogFitsTheScreenAtEveryOffset_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("+5") << 5;
        QTest::newRow("+10") << 10;
    }
    void castTimeDialogFitsTheScreenAtEveryOffset() {
        QFETCH(int, offset);
        Offset ui(offset);
        CastInput c;
        c.date = MDateRec{2024, 3, 5, 14, 25};
        c.provinceIndex = 34;
        TFrmTime d(nullptr, &c);
        d.show();
        QApplication::processEvents();
        saveArtifact(d, QStringLiteral("frmtime_%1.png").arg(offset));
        QVERIFY2(d.width() <= 1600 - 40, qPrintable(QString::number(d.width())));
        QVERIFY2(d.height() <= 1000 - 60, qPrintable(QString::number(d.height())));
        // Nothing is squeezed below what it needs.
        for (QWidget* w : d.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&d) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
            const QSize need = w->minimumSizeHint();
            if (!need.isValid()) continue;
            QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                     qPrintable(w->objectName() + QStringLiteral(" %1x%2 < %3x%4")
                                                      .arg(w->width())
                                                      .arg(w->height())
                                                      .arg(need.width())
                                                      .arg(need.height())));
        }
        QVERIFY(ArrowsHaveRoom(d.Updyear));
    }

    void reverseSearchYearArrowsHaveRoom() {
        Offset ui(10);
        TFrmFanTui f;
        f.Init({});
        f.show();
        QApplication::processEvents();
        saveArtifact(f, QStringLiteral("frmfantui_10.png"));
        QVERIFY(f.width() <= 1600 - 40);
        QVERIFY(ArrowsHaveRoom(f.Upyear));
        // The spinner is its two arrows, as tall as the year field and drawn
        // at that size, not a sliver of empty field beside small arrows.
        QVERIFY2(f.Upyear->height() >= f.Edtyear->height() - 2,
                 qPrintable(QStringLiteral("%1 < %2").arg(f.Upyear->height()).arg(f.Edtyear->height())));
        const QImage arrows = f.Upyear->grab().toImage();
        const int upperInk = [&] {
            int top = INT_MAX, bottom = -1;
            for (int y = 0; y < arrows.height() / 2; ++y)
                for (int x = 0; x < arrows.width(); ++x)
                    if (qGray(arrows.pixel(x, y)) < 90) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return bottom < 0 ? 0 : bottom - top + 1;
        }();
        QVERIFY2(upperInk >= f.Upyear->height() / 8, qPrintable(QString::number(upperInk)));
    }

    // The year and number fields show the widest value they take at every
    // interface offset the settings offer, in every window that has them.
    void numberFieldsShowTheirWidestValue_data() {
        QTest::addColumn<int>("offset");
        for (int v = -10; v <= 10; ++v) QTest::addRow("%+d", v) << v;
    }
    void numberFieldsShowTheirWidestValue() {
        QFETCH(int, offset);
        Offset ui(offset);
        // Each window with its fields and the widest values they take.
        using Fields = std::vector<std::pair<QLineEdit*, QStringList>>;
        const QStringList years{QStringLiteral("-4713"), QStringLiteral("2026"), QStringLiteral("9999")};
        auto check = [&](QWidget& w, const Fields& fields, const QString& shot) {
            w.show();
            QApplication::processEvents();
            if (!shot.isEmpty()) saveArtifact(w, shot);
            for (const auto& [edit, values] : fields)
                for (const QString& v : values) {
                    QString why;
                    QVERIFY2(showsWhole(edit, v, why), qPrintable(w.windowTitle() + QStringLiteral(": ") + why));
                }
            w.close();
        };
        const QString at10 = offset == 10 ? QStringLiteral("_10.png") : QString();
        {
            GuaCondition q{};
            q.startYear = 2026;
            std::vector<SearchHit> hits;
            TFrmSearchExt f(&q, &hits);
            check(f, {{f.LedtStartYear, years}}, at10.isEmpty() ? at10 : QStringLiteral("frmsearchext") + at10);
        }
        {
            TFrmFanTui f;
            f.Init({});
            check(f, {{f.Edtyear, years}}, at10.isEmpty() ? at10 : QStringLiteral("frmfantui_fields") + at10);
        }
        {
            CastInput c;
            c.date = MDateRec{2024, 3, 5, 14, 25};
            c.provinceIndex = 34;
            TFrmTime d(nullptr, &c);
            check(d, {{d.Edtyear, years}}, QString());
        }
        {
            CaseCriteria criteria{};
            TFrmSearch f(criteria);
            check(f, {{f.LedtY1, {QStringLiteral("9999")}}, {f.LedtY2, {QStringLiteral("9999")}}}, QString());
        }
        {
            TimeCastParams params{};
            const std::array<int16_t, 6> clock{2024, 3, 5, 14, 25, 0};
            TFrmGTime f(params, clock, clock);
            check(f, {{f.ledtnum, {QStringLiteral("999")}}}, QString());
        }
        {
            TFrmDiLi f;
            check(f,
                  {{f.LedtJingDu, {QStringLiteral("-180")}},
                   {f.LedtJingFen, {QStringLiteral("59")}},
                   {f.LedtWeiDu, {QStringLiteral("-90")}},
                   {f.LedtWeiFen, {QStringLiteral("59")}}},
                  QString());
        }
        {
            auto* w = new TFrmWnl;
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->ShowDate(MDateRec{2026, 1, 1, 9, 30});
            check(*w, {{w->EdtYear, years}}, QString());
        }
    }

    void randomCastDialogShowsItsWholeTitle_data() {
        offsetRows();
    }
    void randomCastDialogShowsItsWholeTitle() {
        QFETCH(int, offset);
        Offset ui(offset);
        TFrmRandomGua d;
        d.show();
        QApplication::processEvents();
        saveArtifact(d, QStringLiteral("frmrandomgua_%1.png").arg(offset));
        // The caption in a bold title font, an icon and three buttons of a
        // title bar (two and a half lines high each), and the frame.
        const int title = d.fontMetrics().horizontalAdvance(d.windowTitle()) * 3 / 2 + 10 * d.fontMetrics().height();
        QVERIFY2(d.width() >= title, qPrintable(QStringLiteral("%1 < %2").arg(d.width()).arg(title)));
        QVERIFY(d.width() >= 2 * d.BitBtn1->sizeHint().width());
    }

    // The hits of the chart-condition search: each row as high as a line of
    // the list's font, each column as wide as its text, at any offset.
    void searchHitsHaveRoomForTheirText_data() {
        offsetRows();
    }
    void searchHitsHaveRoomForTheirText() {
        QFETCH(int, offset);
        Offset ui(offset);
        GuaCondition q{};
        q.startYear = 2026;
        std::vector<SearchHit> hits(3);
        for (SearchHit& h : hits) {
            h.cast.name = "张三";
            h.pairText = "乾为天 之 天风姤";
            h.pillars.month = 12;
            h.pillars.day = 59;
            h.date = MDateRec{2026, 12, 14, 10, 30};
        }
        TFrmSearchExt f(&q, &hits);
        f.show();
        QApplication::processEvents();
        QCOMPARE(f.LstView->model()->rowCount(), 3);
        saveArtifact(f, QStringLiteral("frmsearchext_hits_%1.png").arg(offset));
        const QFontMetrics fm(f.LstView->font());
        QVERIFY2(f.LstView->rowHeight(0) >= fm.height() + 2,
                 qPrintable(QStringLiteral("row %1 for a line of %2").arg(f.LstView->rowHeight(0)).arg(fm.height())));
        for (int c = 0; c < 3; ++c) {
            const QString text = f.LstView->model()->index(0, c).data().toString();
            const QString head = f.LstView->model()->headerData(c, Qt::Horizontal).toString();
            const int need = std::max(fm.horizontalAdvance(text), fm.horizontalAdvance(head)) + 6;
            QVERIFY2(f.LstView->columnWidth(c) >= need,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(text).arg(f.LstView->columnWidth(c)).arg(need)));
        }
    }

    // A message with a short text and a long title, and a long title alone:
    // the box is as wide as its title bar needs.
    void messageBoxesShowTheirWholeTitle_data() {
        offsetRows();
    }
    void messageBoxesShowTheirWholeTitle() {
        QFETCH(int, offset);
        Offset ui(offset);
        struct Box {
            QString text;
            QString caption;
            QMessageBox::Icon icon;
        };
        const Box boxes[] = {
            {QString::fromUtf8("已保存！"), QString::fromUtf8(kApplicationTitle), QMessageBox::NoIcon},
            {QString::fromUtf8("9"), QStringLiteral("B"), QMessageBox::NoIcon},
            {QString::fromUtf8("请先选择一个脚本！"), QString::fromUtf8("找不到脚本"), QMessageBox::Critical},
        };
        int n = 0;
        for (const Box& b : boxes) {
            int width = 0, title = 0;
            ++n;
            QTimer::singleShot(0, [&] {
                QWidget* m = QApplication::activeModalWidget();
                if (!m) return;
                saveArtifact(*m, QStringLiteral("messagebox_%1_%2.png").arg(offset).arg(n));
                width = m->width();
                const QFontMetrics fm(m->font());
                title = fm.horizontalAdvance(m->windowTitle()) * 3 / 2 + 10 * fm.height();
                m->close();
            });
            hex::ShowMessageBox(nullptr, b.text, b.caption, b.icon);
            QVERIFY2(width > 0, qPrintable(b.caption));
            QVERIFY2(width >= title, qPrintable(QStringLiteral("%1: %2 < %3").arg(b.caption).arg(width).arg(title)));
        }
    }
};

QTEST_MAIN(TestDialogSizes)
#include "test_dialog_sizes.moc"
