#include "app/AppearanceCommands.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/FrmMain.h"
#include "app/MusicPlayer.h"
#include "chart/ui/RichTextView.h"
#include "common/AppDir.h"
#include "common/OutputRules.h"
#include "common/TextUtil.h"
#include "ui/Colours.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString appPath(const QString& rel) { return QString::fromStdString(hex::AppPath(rel.toStdString())); }

const char* const kSkinExtension = ".qss";
constexpr int kSystemDefaultTag = 1;

QString& skinSheet() {
    static QString sheet;
    return sheet;
}

// Per-window state of the appearance commands, owned by the window.
class AppearanceState : public QObject {
public:
    explicit AppearanceState(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("AppearanceState"));
    }
    std::unique_ptr<MusicPlayer> player;
    QString loadedSkin;     // the style sheet read at start, switched on at the end of the start-up
    bool skinWanted = false;
};

AppearanceState& state(TFrmMain& w) {
    auto* s = w.findChild<AppearanceState*>(QStringLiteral("AppearanceState"), Qt::FindDirectChildrenOnly);
    if (!s) s = new AppearanceState(&w);
    return *s;
}

QString cannotPlay(const QString& path) {
    return U("音乐文件“%1”无法播放！").arg(QFileInfo(path).fileName());
}

// Music that does not play is said once and switched off: the menu follows
// the real state, and the next start stays silent instead of saying it again.
void musicFailed(TFrmMain& w) {
    w.MusicPlaying = false;
    CheckMusicItem(w, QString());
    if (hex::IniFile* ini = w.UserSettingsIni()) ini->WriteBool("music", "use", false);
    hex::ShowPlainMessage(&w, cannotPlay(QString::fromStdString(w.MusicFile)));
}

MusicPlayer& player(TFrmMain& w) {
    AppearanceState& s = state(w);
    if (!s.player) {
        s.player = CreateMusicPlayer(&s);
        TFrmMain* win = &w;
        s.player->SetStoppedHandler([win] { musicFailed(*win); });
    }
    return *s.player;
}

// ---- skins ----------------------------------------------------------------

class SkinExemption : public QObject {
public:
    using QObject::QObject;
    // While one lives, palette changes leave the sheets as they are.
    struct Hold {
        Hold() { ++held(); }
        ~Hold() { --held(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    // A background the program gave the control (SetBase) is its own: a
    // style sheet's polish keeps the palette it found and gives that back
    // when the sheet goes, so the colour is not left to the palette alone.
    static void SetBase(QWidget* w, const QColor& colour) {
        w->setProperty("exemptBase", colour);
        refresh(w);
    }
    static void refresh(QWidget* w) {
        const QColor own = w->property("exemptBase").value<QColor>();
        QString sheet;
        if (!skinSheet().isEmpty()) {
            QPalette p = w->palette();
            if (own.isValid()) {
                p.setColor(QPalette::Base, own);
                p.setColor(QPalette::Text, hex::TextColourOn(own));
            }
            if (qobject_cast<QAbstractButton*>(w)) {
                // Text and face of their own, so the meaning of the colour stays
                // legible on a dark skin as on a light one.
                sheet = QStringLiteral("* { background-color: %1; border: 1px solid #a0a0a0; "
                                       "border-radius: 3px; padding: 2px 6px; } "
                                       "*:enabled { color: %2; } *:disabled { color: #a0a0a0; }")
                            .arg(p.color(QPalette::Active, QPalette::Button).name(),
                                 p.color(QPalette::Active, QPalette::ButtonText).name());
            } else if (qobject_cast<QAbstractScrollArea*>(w)) {
                sheet = QStringLiteral("QAbstractScrollArea, QAbstractScrollArea > QWidget "
                                       "{ background-color: %1; color: %2; }")
                            .arg(p.color(QPalette::Active, QPalette::Base).name(),
                                 p.color(QPalette::Active, QPalette::Text).name());
            } else {
                sheet = QStringLiteral("background-color: %1;")
                            .arg(p.color(QPalette::Active, w->backgroundRole()).name());
            }
        }
        if (sheet != w->styleSheet()) w->setStyleSheet(sheet);
        if (!own.isValid() || !sheet.isEmpty()) return;
        const Hold hold;
        // The viewport kept the palette a sheet gave it: it takes its pane's again.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->setPalette(QPalette());
        hex::SetColourPair(w, hex::TextColourOn(own), own);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::PaletteChange && held() == 0)
            if (auto* w = qobject_cast<QWidget*>(o)) refresh(w);
        return false;
    }

private:
    static int& held() {
        static int n = 0;
        return n;
    }
};

QList<QPointer<QWidget>>& exempted() {
    static QList<QPointer<QWidget>> list;
    return list;
}

// Qt's style sheet style hands out fonts of its own while a sheet is on and
// leaves them behind when it goes: every control that takes its font from its
// container takes it again, so neither a skin nor its removal changes the
// interface font the program set.
void reinheritFonts() {
    // While the sheet goes, Qt takes it off the controls one by one in no set
    // order, and a layout asking the going style for a size marks a control
    // as styled again. Such a control, and every control inside it, would
    // then take the application's font instead of its container's. Only a
    // control with a sheet of its own is still styled once the skin is off.
    for (QWidget* w : QApplication::allWidgets())
        if (w->testAttribute(Qt::WA_StyleSheet) && !w->style()->inherits("QStyleSheetStyle"))
            w->setAttribute(Qt::WA_StyleSheet, false);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A menu window takes the menu font the interface set for its class.
        if (!top->testAttribute(Qt::WA_SetFont))
            top->setFont(qobject_cast<QMenu*>(top) ? QApplication::font(top) : QFont());
        for (QWidget* w : top->findChildren<QWidget*>())
            if (!w->testAttribute(Qt::WA_SetFont)) {
                w->setFont(w->isWindow() ? QApplication::font(w) : QFont());
                // The style sheet style keeps the font a control was given while
                // a sheet was on, and the next sheet would give it back as the
                // control's own: the application's font, not the window's.
                w->setProperty("_q_styleSheetWidgetFont", QVariant());
            }
    }
}

void applySkin(const QString& sheet) {
    skinSheet() = sheet;
    // Exempt controls first take their own colours, so the switch shows no flash.
    auto& list = exempted();
    list.removeAll(nullptr);
    for (const QPointer<QWidget>& w : list) SkinExemption::refresh(w);
    // A new style sheet means a new style, and Qt then forgets the fonts the
    // interface gave to whole classes of controls (menus, tool tips).
    const char* const classes[] = {"QMenu", "QMenuBar", "QTipLabel"};
    std::vector<std::pair<const char*, QFont>> classFonts;
    for (const char* c : classes) classFonts.emplace_back(c, QApplication::font(c));
    auto setSheet = [&](const QString& s) {
        qApp->setStyleSheet(s);
        for (const auto& [c, f] : classFonts)
            if (QApplication::font(c) != f) QApplication::setFont(f, c);
        // The sheet has already taken the menus' fonts of the moment; a menu
        // without a font of its own is given its class's again (and marked,
        // so the next switch knows the font is the class's, not the menu's).
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!qobject_cast<QMenu*>(top) || top->font() == QApplication::font(top)) continue;
            if (top->testAttribute(Qt::WA_SetFont) && !top->property("hexClassFont").toBool()) continue;
            top->setFont(QApplication::font(top));
            top->setProperty("hexClassFont", true);
        }
    };
    // From one skin to another through none: the new sheet starts from the
    // fonts of a fresh start, not from those the last one left.
    if (!qApp->styleSheet().isEmpty()) {
        setSheet(QString());
        reinheritFonts();
    }
    if (!sheet.isEmpty()) setSheet(sheet);
}

QList<QAction*> skinItems(TFrmMain& w) { return w.MnuSkin->actions(); }

void tickOnly(const QList<QAction*>& items, QAction* item) {
    for (QAction* a : items)
        if (!a->isSeparator()) a->setChecked(a == item);
}

bool readSkin(const QString& name, QString& sheet) {
    std::string text;
    if (!hex::readTextFile(appPath(QStringLiteral("skins/") + name + QLatin1String(kSkinExtension)).toStdString(), text))
        return false;
    sheet = QString::fromStdString(text);
    return true;
}

// ---- music ----------------------------------------------------------------

// The music items: everything of "背景音乐" after "导入音乐" and its separator.
QList<QAction*> musicItems(TFrmMain& w) {
    QList<QAction*> out;
    const QList<QAction*> all = w.MnuMusic->actions();
    for (int i = 2; i < all.size(); ++i)
        if (!all[i]->isSeparator()) out << all[i];
    return out;
}

QAction* addMusicItem(TFrmMain& w, const QString& name) {
    QAction* a = w.MnuMusic->addAction(name);
    a->setCheckable(true);
    a->setObjectName(QStringLiteral("MusicItem"));
    QObject::connect(a, &QAction::triggered, &w, [&w, a] { MusicItemClick(w, a); });
    return a;
}

}  // namespace

// ---- chart text font and colour ------------------------------------------

namespace {

QString chartTextOf(const hex::RichText& text) {
    QString s = QString::fromStdString(text.PlainText());
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Text the user changed or brought in keeps its layout: only the characters
// in the chart's old face take the new face and move by the change of size.
void restyleInPlace(QTextEdit* edit, const QString& oldFamily, const QString& newFamily, double sizeChange) {
    QTextDocument* doc = edit->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            QTextCharFormat f = frag.charFormat();
            if (f.fontFamilies().toStringList().value(0) != oldFamily) continue;
            f.setFontFamilies({newFamily});
            if (f.fontPointSize() > 0) f.setFontPointSize(std::max(1.0, f.fontPointSize() + sizeChange));
            cursor.setPosition(frag.position());
            cursor.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(f);
        }
    cursor.endEditBlock();
}

// The chart text takes a new face and size at once, as the next chart would.
void applyChartFont(TFrmMain& w, const QString& family, int pointSize) {
    const QFont before = w.Redt->font();
    const std::string oldName = w.ChartEngine ? w.ChartEngine->FontName() : before.family().toStdString();
    QFont now = before;
    now.setFamily(family);
    if (pointSize > 0) now.setPointSize(pointSize);
    w.Redt->setFont(now);
    if (!w.ChartEngine) return;
    w.ChartEngine->SetFontName(family.toStdString());
    const hex::RichText& shown = w.ChartEngine->ChartText();
    if (shown.Empty()) return;
    // The chart of the last cast, shown or waiting for its tab, is written
    // again in the new face; the text the edit holds while another waits is
    // not the chart's and is left alone.
    const bool waiting = w.ChartTextWaiting();
    if (w.ChartEngine->HasChart() && (waiting || chartTextOf(shown) == w.Redt->toPlainText())) {
        hex::RichText text;
        for (const hex::TextBlock& b : shown.Blocks()) {
            hex::TextFormat f = b.format;
            if (f.family == oldName) f.family = family.toStdString();
            text.Append(b.text, f);
        }
        const int v = w.Redt->verticalScrollBar()->value();
        w.ShowChartText(text);
        if (!waiting) w.Redt->verticalScrollBar()->setValue(v);
        return;
    }
    restyleInPlace(w.Redt, chartui::ChartFontFamily(oldName), chartui::ChartFontFamily(family.toStdString()),
                   now.pointSizeF() - before.pointSizeF());
}

// Under a skin the chart pane keeps its colours through a style sheet of its
// own (SkinExemption), which a new palette alone does not reach.
void setChartBackground(TFrmMain& w, const QColor& colour) {
    SkinExemption::SetBase(w.Redt, colour);
}

}  // namespace

void OsetmoClick(TFrmMain& w) {
    applyChartFont(w, U("黑体"), 12);
    setChartBackground(w, Qt::white);
    hex::ShowPlainMessage(&w, U("设置完成"));
}

void OmnusetfontClick(TFrmMain& w) {
    // The dialog opens on the face the chart text is really drawn in ("黑体"
    // and "宋体" name no installed face of their own).
    QFont f = w.Redt->font();
    f.setFamily(chartui::ChartFontFamily(f.family().toStdString()));
    if (!hex::AskFont(&w, f)) return;
    applyChartFont(w, f.family(), f.pointSize());
    hex::ShowPlainMessage(&w, U("设置完成"));
}

void OmnusetcolorClick(TFrmMain& w) {
    QColor c = w.Redt->palette().color(QPalette::Active, QPalette::Base);
    if (!hex::AskColour(&w, c)) return;
    setChartBackground(w, c);
    hex::ShowPlainMessage(&w, U("设置完成"));
}

// ---- skins ------------------------------------------------------------------

QString CurrentSkinSheet() { return skinSheet(); }

void ExemptFromSkin(QWidget* control) {
    if (!control) return;
    control->setProperty("skinExempt", true);
    control->installEventFilter(new SkinExemption(control));
    exempted().append(control);
    SkinExemption::refresh(control);
}

void LoadSkinMenu(TFrmMain& w, QMenu* parent) {
    const QStringList files = QDir(appPath(QStringLiteral("skins")))
                                  .entryList({QStringLiteral("*") + QLatin1String(kSkinExtension)},
                                             QDir::Files, QDir::Name);
    if (files.isEmpty()) return;
    for (const QString& file : files) {
        QAction* a = parent->addAction(QString::fromStdString(hex::SkinNameOf(file.toStdString())));
        a->setCheckable(true);
        a->setProperty("Tag", 0);
        QObject::connect(a, &QAction::triggered, &w, [&w, a] { SkinItemClick(w, a); });
    }
    parent->addSeparator();
    QAction* none = parent->addAction(U("系统默认"));
    none->setObjectName(QStringLiteral("SkinSystemDefault"));
    none->setCheckable(true);
    none->setProperty("Tag", kSystemDefaultTag);
    QObject::connect(none, &QAction::triggered, &w, [&w, none] { SkinItemClick(w, none); });
}

void SkinItemClick(TFrmMain& w, QAction* item) {
    const QList<QAction*> items = skinItems(w);
    tickOnly(items, item);
    hex::IniFile* ini = w.UserSettingsIni();
    if (item->property("Tag").toInt() == kSystemDefaultTag) {
        applySkin(QString());
        state(w).skinWanted = false;
        if (ini) ini->WriteBool("window", "skined", false);
        return;
    }
    QString sheet;
    if (!readSkin(item->text(), sheet)) {
        // The tick has moved already; the look and the stored choice stay.
        hex::ShowPlainMessage(&w, U("对应的皮肤文件已经丢失，请关闭软件，再重新打开软件！"));
        return;
    }
    applySkin(sheet);
    state(w).skinWanted = true;
    if (ini) {
        ini->WriteString("window", "skinname", item->text().toStdString());
        ini->WriteBool("window", "skined", true);
    }
}

// ---- music ------------------------------------------------------------------

int LoadMusicMenu(TFrmMain& w) {
    const QStringList files =
        QDir(appPath(QStringLiteral("dat"))).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
    for (const QString& f : files) addMusicItem(w, f);
    return static_cast<int>(files.size());
}

bool CheckMusicItem(TFrmMain& w, const QString& fileName) {
    bool matched = false;
    for (QAction* a : musicItems(w)) {
        const bool on = !fileName.isEmpty() && a->text().compare(fileName, Qt::CaseInsensitive) == 0;
        a->setChecked(on);
        matched = matched || on;
    }
    return matched;
}

void MusicItemClick(TFrmMain& w, QAction* item) {
    const QString path = appPath(QStringLiteral("dat/") + item->text());
    if (!QFileInfo::exists(path)) {
        hex::ShowPlainMessage(&w, U("音乐文件丢失，请重新导入新的音乐！"));
        w.MnuMusic->removeAction(item);
        item->deleteLater();
        return;
    }
    w.MusicFile = path.toStdString();
    // The action has toggled its own tick already: that is the wish.
    const bool wantOn = item->isChecked();
    MusicPlayer& p = player(w);
    if (wantOn) {
        p.Stop();
        w.MusicPlaying = p.Play(path);
    } else {
        p.Stop();
        w.MusicPlaying = p.IsPlaying();
    }
    // The tick shows what the player really does.
    if (w.MusicPlaying)
        CheckMusicItem(w, item->text());
    else
        item->setChecked(false);
    if (wantOn && !w.MusicPlaying) hex::ShowPlainMessage(&w, cannotPlay(path));
    if (hex::IniFile* ini = w.UserSettingsIni()) {
        ini->WriteString("music", "playFile", item->text().toStdString());
        ini->WriteBool("music", "use", w.MusicPlaying);
    }
}

bool pMenuMusic_ImportClick(TFrmMain& w) {
    hex::FileDialogRequest req;
    req.kind = hex::FileDialogRequest::Open;
    req.filter = U("mp3文件 (*.mp3)");
    const hex::FileDialogAnswer a = hex::AskFile(&w, req);
    if (a.Cancelled()) return false;
    if (!QFileInfo(a.path).isFile()) {
        hex::ShowPlainMessage(&w, U("没有这个mp3文件！"));
        return false;
    }
    const QString name =
        QString::fromStdString(hex::ImportedMusicName(QFileInfo(a.path).fileName().toStdString()));
    const QString target = appPath(QStringLiteral("dat/") + name);
    if (QFileInfo::exists(target)) {
        hex::ShowPlainMessage(&w, U("已经有这个文件名，不能覆盖，请修改文件名重新导入！"));
        return false;
    }
    // Copied under a temporary name first, so a broken copy never shows as music.
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(a.path, temp) || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        hex::ShowMessageBox(&w, U("导入文件出错,请重试一次"), U("重试一次"), QMessageBox::NoIcon,
                            QMessageBox::Ok);
        return false;
    }
    QAction* item = addMusicItem(w, name);
    item->setChecked(true);
    MusicItemClick(w, item);
    return true;
}

// ---- installation ----------------------------------------------------------

void InstallAppearanceCommands(TFrmMain& w) {
    auto connectItem = [&w](const char* name, void (*handler)(TFrmMain&)) {
        if (QAction* a = w.Action(QString::fromLatin1(name))) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, &w, [&w, handler] { handler(w); });
        }
    };
    connectItem("Osetmo", OsetmoClick);
    connectItem("Omnusetfont", OmnusetfontClick);
    connectItem("Omnusetcolor", OmnusetcolorClick);
    if (QAction* imp = w.Action(QStringLiteral("pMenuMusic_Import"))) {
        imp->setEnabled(true);
        QObject::connect(imp, &QAction::triggered, &w, [&w] { pMenuMusic_ImportClick(w); });
    }

    // Controls whose colours mean something keep them under every skin.
    w.AddStartupStep(TFrmMain::kStartSeed, [&w] {
        for (QToolButton* b : w.AnalysisButtons) ExemptFromSkin(b);
        ExemptFromSkin(w.SbtoSave);
        ExemptFromSkin(w.Redt);
        ExemptFromSkin(w.ScrollImg);
    });

    w.AddStartupStep(TFrmMain::kStartSkin, [&w] {
        LoadSkinMenu(w, w.MnuSkin);
        const hex::IniFile* ini = w.UserSettingsIni();
        AppearanceState& s = state(w);
        const QList<QAction*> items = skinItems(w);
        if (ini && ini->ReadBool("window", "skined", false)) {
            const QString name = QString::fromStdString(ini->ReadString("window", "skinname", "Mx1"));
            QAction* match = nullptr;
            for (QAction* a : items)
                if (!a->isSeparator() && a->property("Tag").toInt() == 0 && a->text() == name) match = a;
            tickOnly(items, match);
            // A skin that cannot be read at start is not reported: the window runs unskinned.
            s.skinWanted = readSkin(name, s.loadedSkin);
        } else {
            s.skinWanted = false;
            if (items.size() > 1) tickOnly(items, items.last());
        }
    });
    // The chart engine takes the chart text's font name.
    w.AddStartupStep(TFrmMain::kStartEngine + 1, [&w] {
        if (w.ChartEngine) w.ChartEngine->SetFontName(w.Redt->font().family().toStdString());
    });
    w.AddStartupStep(TFrmMain::kStartMusic, [&w] {
        const int n = LoadMusicMenu(w);
        const hex::IniFile* ini = w.UserSettingsIni();
        if (!ini) return;
        const QString file = QString::fromStdString(ini->ReadString("music", "playFile", ""));
        w.MusicPlaying = ini->ReadBool("music", "use", false);
        w.MusicFile = appPath(QStringLiteral("dat/") + file).toStdString();
        if (!w.MusicPlaying || n == 0 || file.isEmpty() || !QFileInfo(QString::fromStdString(w.MusicFile)).isFile())
            return;
        if (player(w).Play(QString::fromStdString(w.MusicFile))) CheckMusicItem(w, file);
        else musicFailed(w);
    });
    w.AddStartupStep(TFrmMain::kStartSkinSwitch, [&w] {
        AppearanceState& s = state(w);
        applySkin(s.skinWanted ? s.loadedSkin : QString());
    });
    w.AddCloseStep(TFrmMain::kCloseMusic, [&w] {
        if (AppearanceState* s = w.findChild<AppearanceState*>(QStringLiteral("AppearanceState")))
            if (s->player) s->player->Stop();
    });
}
