#include "ui/UiFont.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <QEvent>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include "common/AppDir.h"
#include "common/IniFile.h"
#include "ui/WindowPlacement.h"

namespace {

const char* const kNoFontProperty = "hexNoFont";
const char* const kOwnScalingProperty = "hexUiFontOwn";
const char* const kAppliedProperty = "hexUiFontApplied";
const char* const kWidestProperty = "hexWidestValue";

// The measuring font of the original: 宋体 at a point size.
QFont measuringFont(int pointSize) {
    QFont f(QString::fromUtf8("宋体"));
    if (pointSize > 0) f.setPointSize(pointSize);
    return f;
}

// Qt's own parts of a composite widget (a tab widget's page stack, a scroll
// area's viewport): not controls of the window, but they hold its controls.
bool isQtInternal(const QWidget* w) {
    return w->objectName().startsWith(QLatin1String("qt_"));
}

QList<QWidget*> childControls(const QWidget* parent) {
    QList<QWidget*> out;
    for (QObject* o : parent->children())
        if (o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (!w->isWindow()) out.push_back(w);
        }
    return out;
}

// Keeps a control's present font whatever its container's font becomes.
void pinFont(QWidget* w) {
    QFont f = w->font();
    f.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(f);
}

}  // namespace

MUiFont* UiFont = nullptr;

MUiFont::MUiFont() {
    const hex::IniFile ini(hex::AppPath("dat/set.ini"));
    fontSizeVar_ = ini.ReadInteger("set", "iFontSizeVar", 0);
    changeMenuFont_ = ini.ReadBool("set", "bChangeMenuSize", false);
}

MUiFont::MUiFont(int fontSizeVar, bool changeMenuFont)
    : fontSizeVar_(fontSizeVar), changeMenuFont_(changeMenuFont) {}

QSize MUiFont::MeasureGlyph(int pointSize) {
    const QFontMetrics fm(measuringFont(pointSize));
    return {fm.horizontalAdvance(QString::fromUtf8("国")), fm.height()};
}

bool MUiFont::ScaleRatio(int size, double& rx, double& ry) const {
    const int to = size + fontSizeVar_;
    if (to < kMinSize || to > kMaxSize) return false;
    const QSize before = MeasureGlyph(size);
    const QSize after = MeasureGlyph(to);
    if (before.width() <= 0 || before.height() <= 0) return false;
    rx = static_cast<double>(after.width()) / before.width();
    ry = static_cast<double>(after.height()) / before.height();
    return true;
}

bool MUiFont::ApplyToForm(QWidget* form, const QStringList* skip) {
    if (form == nullptr) return false;
    form->setProperty(kAppliedProperty, true);
    if (fontSizeVar_ == 0) return false;
    const int base = GetFontSize(form);
    const int size = base + fontSizeVar_;
    if (size < kMinSize || size > kMaxSize) return false;
    skip_ = skip ? *skip : QStringList();

    double rx = 1.0, ry = 1.0;
    ScaleRatio(base, rx, ry);
    ScaleControl(form, rx, ry, size);

    const QFont f = measuringFont(size);
    if (changeMenuFont_) {
        QApplication::setFont(f, "QMenu");
        QApplication::setFont(f, "QMenuBar");
        for (QMenuBar* bar : form->findChildren<QMenuBar*>()) bar->setFont(f);
    }
    QToolTip::setFont(f);
    return true;
}

bool MUiFont::skipped(const QWidget* control) const {
    return !control->objectName().isEmpty() && skip_.contains(control->objectName());
}

void MUiFont::ScaleControl(QWidget* control, double rx, double ry, int newSize) {
    const QList<QWidget*> children = childControls(control);
    if (!children.isEmpty()) {
        const int s = GetFontSize(control);
        if (s > 0) {
            ScaleRatio(s, rx, ry);
            newSize = s + fontSizeVar_;
        }
        for (QWidget* child : children) {
            if (qobject_cast<QMenuBar*>(child)) {
                // The menu is not one of the window's controls: it follows the
                // menu font setting only.
                pinFont(child);
            } else if (isQtInternal(child)) {
                for (QWidget* inner : childControls(child)) ScaleControl(inner, rx, ry, newSize);
            } else {
                ScaleControl(child, rx, ry, newSize);
            }
        }
    }
    if (skipped(control)) {
        pinFont(control);
        return;
    }
    ScaleBounds(control, rx, ry);
    SetFontSize(control, newSize);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) FitNumberField(edit);
}

void MUiFont::SetWidestValue(QLineEdit* edit, const QString& text) { edit->setProperty(kWidestProperty, text); }

QString MUiFont::WidestNumber(const QLineEdit* edit) {
    const QVariant declared = edit->property(kWidestProperty);
    if (declared.isValid()) return declared.toString();
    if (const auto* v = qobject_cast<const QIntValidator*>(edit->validator())) {
        const QString low = QString::number(v->bottom());
        const QString high = QString::number(v->top());
        return low.size() > high.size() ? low : high;
    }
    // Short fields hold years, degrees and counts: a sign and digits at most,
    // and a digit is at least as wide as a sign.
    const int n = edit->maxLength();
    if (n < 1 || n > kNumberFieldChars) return QString();
    return QString(n, QLatin1Char('0'));
}

int MUiFont::TextFieldWidth(const QLineEdit* edit, const QString& text) {
    const QFontMetrics fm(edit->font());
    // The text's own advance and the margins QLineEdit keeps round it, then its frame.
    const QMargins m = edit->textMargins();
    int w = fm.horizontalAdvance(text) + 2 * 2 + m.left() + m.right() + 1;
    w = std::max(w, fm.horizontalAdvance(QStringLiteral("0")) * 2);
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, fm.height()), edit).width();
}

void MUiFont::FitNumberField(QLineEdit* edit) {
    const QString widest = WidestNumber(edit);
    if (widest.isEmpty()) return;
    // Wide enough for the widest value the field takes, in the font it now has.
    const int need = std::max(TextFieldWidth(edit, widest), TextFieldWidth(edit, edit->text()));
    if (edit->minimumWidth() == edit->maximumWidth()) {
        if (edit->minimumWidth() < need) edit->setFixedWidth(need);
    } else {
        if (edit->maximumWidth() < need) edit->setMaximumWidth(need);
        if (edit->minimumWidth() < need) edit->setMinimumWidth(need);
    }
    if (edit->width() < need) edit->resize(need, edit->height());
}

void MUiFont::ScaleBounds(QWidget* control, double rx, double ry) {
    const QRect r = control->geometry();
    const int w = static_cast<int>(r.width() * rx);
    const int h = static_cast<int>(r.height() * ry);
    // A layout would undo a plain resize of a control of fixed size.
    if (control->minimumWidth() == control->maximumWidth()) {
        control->setFixedWidth(w);
    } else {
        // A limit measured in the old font grows with it, or a layout keeps the
        // control at the old font's width and cuts its text. (A minimum is
        // the layout's to raise: its controls ask for what the font needs.)
        if (control->maximumWidth() < QWIDGETSIZE_MAX && rx > 1.0)
            control->setMaximumWidth(static_cast<int>(control->maximumWidth() * rx));
    }
    if (control->minimumHeight() == control->maximumHeight()) control->setFixedHeight(h);
    if (std::strcmp(control->metaObject()->className(), "TImage") == 0)
        QMetaObject::invokeMethod(control, "Clear");
    if (control->isWindow()) {
        control->resize(w, h);
        KeepOnScreen(control);
    } else {
        control->setGeometry(static_cast<int>(r.left() * rx), static_cast<int>(r.top() * ry), w, h);
    }
}

// A window grown with its font must still fit its screen, or its lower buttons
// and status line are out of reach; it moves only as far as it has to.
void MUiFont::KeepOnScreen(QWidget* window) { hex::FitOnScreen(window); }

int MUiFont::GetFontSize(const QWidget* control) {
    if (control == nullptr || control->property(kNoFontProperty).toBool() ||
        qobject_cast<const QScrollBar*>(control) || qobject_cast<const QSplitterHandle*>(control))
        return 0;
    const QFont f = control->font();
    if (f.pointSizeF() > 0) return qRound(f.pointSizeF());
    if (f.pixelSize() > 0) {
        const int dpi = control->logicalDpiY() > 0 ? control->logicalDpiY() : 96;
        return qRound(f.pixelSize() * 72.0 / dpi);
    }
    return 0;
}

void MUiFont::SetFontSize(QWidget* control, int size) {
    if (GetFontSize(control) <= 0 || size <= 0) return;
    QFont f = control->font();
    f.setPointSize(size);
    control->setFont(f);
}

int MUiFont::RecommendedOffsetFor(int baseSize, int screenWidth) const {
    const int w = MeasureGlyph(baseSize).width();
    const int target = static_cast<int>(screenWidth * (1.0 / 1920) * w);
    const int step = screenWidth > 1920 ? 1 : -1;
    int s = baseSize;
    while (s >= kMinSize && s < kMaxSize) {
        s += step;
        const int ws = MeasureGlyph(s).width();
        if (step > 0 ? ws > target : ws < target) break;
    }
    return s - baseSize - step;
}

int MUiFont::RecommendedOffset(const QWidget* form) const {
    const QScreen* screen = form ? form->screen() : QGuiApplication::primaryScreen();
    const int width = screen ? screen->geometry().width() : 1920;
    return RecommendedOffsetFor(GetFontSize(form), width);
}

void MUiFont::ExcludeWindow(QWidget* window) { window->setProperty(kOwnScalingProperty, true); }

void MUiFont::MarkFontless(QWidget* control) { control->setProperty(kNoFontProperty, true); }

namespace {

class UiFontHook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::Show || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (!w->isWindow()) return false;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog) return false;
        if (w->property(kOwnScalingProperty).toBool() || w->property(kAppliedProperty).toBool())
            return false;
        // Qt's standard dialogs stand for the system's boxes, which keep the
        // system font. An input box is the program's own small window (a
        // script's or a category's name is typed in it) and follows the
        // interface font like every other.
        static const char* const kStandard[] = {
            "QMessageBox", "QFileDialog",      "QColorDialog",         "QFontDialog",
            "QProgressDialog", "QErrorMessage", "QAbstractPrintDialog", "QPageSetupDialog",
            "QPrintPreviewDialog"};
        for (const char* name : kStandard)
            if (w->inherits(name)) return false;
        w->setProperty(kAppliedProperty, true);
        if (UiFont) UiFont->ApplyToForm(w);
        return false;
    }
};

}  // namespace

void InstallUiFontHook(QCoreApplication* app) {
    static UiFontHook* hook = nullptr;
    if (hook != nullptr || app == nullptr) return;
    hook = new UiFontHook(app);
    app->installEventFilter(hook);
}
