// The main window's appearance on the real windows: the chart font chosen
// in Qt's font dialog and applied to the shown chart, the chart's columns in
// any face, the skins over an enlarged interface font, and music that
// cannot be played.
#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <map>
#include <set>

#include "MainWindowFixture.h"
#include "app/AppearanceCommands.h"
#include "app/MusicPlayer.h"
#include "chart/ui/RichTextView.h"
#include "common/IniFile.h"
#include "ui/UiFont.h"
#include "ui/UserDialogs.h"

using testsupport::MainWindow;
using testsupport::TempAppDir;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Runs `check` on the modal dialog `open` shows; `check` closes it.
void withModal(const std::function<void()>& open, const std::function<void(QWidget*)>& check) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (m) {
            seen = true;
            check(m);
        }
        if (m && m->isVisible()) m->close();
    });
    open();
    QVERIFY(seen);
}

QStringList modelStrings(const QListView* v) {
    QStringList out;
    for (int i = 0; i < v->model()->rowCount(); ++i) out << v->model()->index(i, 0).data().toString();
    return out;
}

bool hasLatinLetter(const QString& s) {
    for (const QChar c : s)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return true;
    return false;
}

// The families of every character of the pane, and their point sizes.
std::map<QString, std::set<double>> facesShown(const QTextEdit* edit) {
    std::map<QString, std::set<double>> out;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            out[f.fontFamilies().toStringList().value(0)].insert(f.fontPointSize());
        }
    return out;
}

// The x position of every character of a pane's first line of each block.
double xOf(const QTextBlock& b, int pos) { return b.layout()->lineAt(0).cursorToX(pos); }

// The music player of these tests: fails on request, now or later.
struct FakePlayer : MusicPlayer {
    static inline bool failNext = false;
    static inline FakePlayer* last = nullptr;
    FakePlayer() { last = this; }
    ~FakePlayer() override {
        if (last == this) last = nullptr;
    }
    bool Play(const QString&) override {
        playing = !failNext;
        failNext = false;
        return playing;
    }
    void Stop() override { playing = false; }
    bool IsPlaying() const override { return playing; }
    void Die() {
        playing = false;
        notifyStopped();
    }
    bool playing = false;
};

QAction* item(const QMenu* m, const QString& caption) {
    for (QAction* a : m->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

// The same size as at a fresh start; a menu may only have caught up with the
// menu font a fresh start gave the others.
bool sameLook(const QString& part, int now, int fresh) {
    return part.startsWith(QStringLiteral("menu ")) ? now >= fresh : now == fresh;
}

// The skins the program ships, copied into the program folder; their names.
QStringList shippedSkins(const TempAppDir& dir) {
    QDir(dir.path(QStringLiteral("skins"))).mkpath(QStringLiteral("."));
    const QDir skins(QStringLiteral(HEX_RESOURCES_DIR "/skins"));
    QStringList names;
    for (const QString& f : skins.entryList({QStringLiteral("*.qss")}, QDir::Files)) {
        QFile::copy(skins.filePath(f), dir.path(QStringLiteral("skins/") + f));
        names << QFileInfo(f).completeBaseName();
    }
    return names;
}

// Point sizes of the parts of the main window the interface font reaches.
std::map<QString, int> interfaceSizes(TFrmMain& w) {
    std::map<QString, int> out;
    out[QStringLiteral("window")] = QFontInfo(w.font()).pointSize();
    out[QStringLiteral("menubar")] = QFontInfo(w.menuBar()->font()).pointSize();
    for (QMenu* m : w.menuBar()->findChildren<QMenu*>())
        out[QStringLiteral("menu ") + m->title()] = std::max(out[QStringLiteral("menu ") + m->title()], QFontInfo(m->font()).pointSize());
    out[QStringLiteral("tree")] = QFontInfo(w.Tree->font()).pointSize();
    out[QStringLiteral("tabs")] = QFontInfo(w.PageMain->tabBar()->font()).pointSize();
    out[QStringLiteral("name")] = QFontInfo(w.EdtName->font()).pointSize();
    return out;
}

}  // namespace

class TestAppearance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitGlobalObjects();
        SetMusicPlayerFactory([](QObject*) { return std::make_unique<FakePlayer>(); });
    }

    void theFontDialogOffersEveryFaceFromTheChartFontInChinese() {
        TempAppDir dir;
        MainWindow m;
        OsetmoClick(*m.w);  // the chart font "黑体" 12
        bool checked = false;
        withModal([&] { OmnusetfontClick(*m.w); },
                  [&](QWidget* modal) {
                      auto* dlg = qobject_cast<QFontDialog*>(modal);
                      QVERIFY(dlg);
                      // It opens on the face the chart is drawn in, at its size.
                      QCOMPARE(dlg->currentFont().family(), chartui::ChartFontFamily("黑体"));
                      QCOMPARE(dlg->currentFont().pointSize(), 12);
                      const QList<QListView*> lists = dlg->findChildren<QListView*>(Qt::FindDirectChildrenOnly);
                      QCOMPARE(lists.size(), 3);
                      // Proportional CJK faces and Latin faces are offered as well.
                      const QStringList families = modelStrings(lists[0]);
                      for (const char* f : {"Noto Sans CJK SC", "Noto Serif CJK SC", "Noto Sans Mono CJK SC", "DejaVu Sans"})
                          QVERIFY2(families.contains(QString::fromLatin1(f)), f);
                      // Style names show in Chinese, in the list and in the field above it.
                      const QStringList styles = modelStrings(lists[1]);
                      QVERIFY(!styles.isEmpty());
                      auto* shownAs = qobject_cast<QStyledItemDelegate*>(lists[1]->itemDelegate());
                      QVERIFY(shownAs);
                      for (const QString& style : styles) {
                          const QString shown = shownAs->displayText(style, QLocale());
                          QVERIFY2(!hasLatinLetter(shown), qPrintable(style + QStringLiteral(" -> ") + shown));
                      }
                      for (QLineEdit* e : dlg->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
                          if (e->focusProxy() == lists[1])
                              QVERIFY2(!hasLatinLetter(e->text()) && !e->text().isEmpty(), qPrintable(e->text()));
                      QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
                      dlg->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/font_dialog.png"));
                      // A proportional CJK face is taken.
                      const int serif = static_cast<int>(families.indexOf(QStringLiteral("Noto Serif CJK SC")));
                      lists[0]->setCurrentIndex(lists[0]->model()->index(serif, 0));
                      QCOMPARE(dlg->currentFont().family(), QStringLiteral("Noto Serif CJK SC"));
                      checked = true;
                      dlg->accept();
                  });
        QVERIFY(checked);
        QCOMPARE(m.w->Redt->font().family(), QStringLiteral("Noto Serif CJK SC"));
        QCOMPARE(m.w->ChartEngine->FontName(), std::string("Noto Serif CJK SC"));
        QCOMPARE(m.messages.texts().last(), U("设置完成"));
    }

    // With Qt's Chinese texts loaded, as the program loads them, the font
    // and colour dialogs label nothing in English; the only Latin letters
    // left are font names.
    void qtsDialogsShowNoEnglishLabels() {
        QTranslator qt;
        QVERIFY(qt.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&qt);
        auto labels = [](QWidget* dlg) {
            QStringList out;
            for (QLabel* l : dlg->findChildren<QLabel*>())
                if (l->isVisible()) out << l->text();
            for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
                if (b->isVisible()) out << b->text();
            for (QGroupBox* g : dlg->findChildren<QGroupBox*>())
                if (g->isVisible()) out << g->title();
            out << dlg->windowTitle();
            return out;
        };
        QStringList seen;
        int dialogs = 0;
        for (const char* face : {"Noto Sans CJK SC", "DejaVu Sans"}) {
            withModal([face] { QFont f(QString::fromLatin1(face), 12, QFont::Bold); QColor c(Qt::red); hex::AskFont(nullptr, f, &c); },
                      [&](QWidget* dlg) {
                          ++dialogs;
                          seen << labels(dlg);
                          const QList<QListView*> lists = dlg->findChildren<QListView*>(Qt::FindDirectChildrenOnly);
                          QCOMPARE(lists.size(), 3);
                          const QStringList styles = modelStrings(lists[1]);
                          QVERIFY(styles.size() >= 2);
                          for (const QString& style : styles) {
                              // Each style as it is highlighted, in the list and in the field above it.
                              lists[1]->setCurrentIndex(lists[1]->model()->index(static_cast<int>(styles.indexOf(style)), 0));
                              seen << static_cast<QStyledItemDelegate*>(lists[1]->itemDelegate())->displayText(style, QLocale());
                              for (QLineEdit* e : dlg->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
                                  if (e->focusProxy() == lists[1]) seen << e->text();
                          }
                          // The colour dialog that follows it.
                          QTimer::singleShot(0, [&] {
                              if (QWidget* next = QApplication::activeModalWidget()) {
                                  ++dialogs;
                                  seen << labels(next);
                                  next->close();
                              }
                          });
                          qobject_cast<QDialog*>(dlg)->accept();
                      });
        }
        withModal([] { QColor c(Qt::red); hex::AskColour(nullptr, c); }, [&](QWidget* dlg) {
            ++dialogs;
            seen << labels(dlg);
        });
        QCoreApplication::removeTranslator(&qt);
        QCOMPARE(dialogs, 5);
        // Shortcut letters, "(&F)", are the only letters a Chinese label has.
        static const QRegularExpression shortcut(QStringLiteral("\\(&[A-Za-z]\\)"));
        for (QString text : seen) QVERIFY2(!hasLatinLetter(text.remove(shortcut)), qPrintable(text));
    }

    void styleNamesInChinese_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("chinese");
        const std::pair<const char*, const char*> rows[] = {
            {"Regular", "常规"},        {"Bold", "粗体"},           {"Italic", "斜体"},
            {"Bold Italic", "粗斜体"},  {"Oblique", "倾斜"},        {"Bold Oblique", "粗倾斜"},
            {"Light", "细体"},          {"ExtraLight", "特细体"},   {"Extra Light", "特细体"},
            {"DemiLight", "半细体"},    {"Medium", "中等"},         {"SemiBold", "半粗体"},
            {"SemiBoldItalic", "半粗斜体"}, {"Black", "超粗体"},    {"Thin", "极细体"},
            {"Condensed", "窄体"},      {"Condensed Bold Oblique", "窄粗倾斜"},
            {"Book", "常规"},           {"Wide Fancy", "Wide Fancy"},  // unknown words stay
        };
        for (const auto& [style, chinese] : rows) QTest::newRow(style) << QString::fromLatin1(style) << U(chinese);
    }
    void styleNamesInChinese() {
        QFETCH(QString, style);
        QFETCH(QString, chinese);
        QCOMPARE(hex::ChineseFontStyleName(style), chinese);
    }

    // The chart takes a new font at once, not at the next cast.
    void theChartFontAppliesToTheShownChartAtOnce() {
        TempAppDir dir;
        MainWindow m;
        QVERIFY(m.Cast());
        const QString before = m.w->Redt->toPlainText();
        hex::SetFontDialogHook([](QFont& f, QColor*) {
            f.setFamily(QStringLiteral("Noto Serif CJK SC"));
            f.setPointSize(15);
            return true;
        });
        OmnusetfontClick(*m.w);
        hex::SetFontDialogHook({});
        QCOMPARE(m.w->Redt->toPlainText(), before);
        auto faces = facesShown(m.w->Redt);
        QVERIFY2(faces.count(QStringLiteral("Noto Serif CJK SC")), qPrintable(faces.begin()->first));
        QVERIFY(faces[QStringLiteral("Noto Serif CJK SC")].count(15.0));  // the body at the new size
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        {
            // The whole chart in a proportional face, to look at.
            QTextEdit wide;
            wide.resize(900, 900);
            hex::RichText text;
            for (const hex::TextBlock& b : m.w->ChartEngine->ChartText().Blocks()) {
                hex::TextFormat f = b.format;
                f.family = "Noto Serif CJK SC";
                text.Append(b.text, f);
            }
            chartui::RenderRichText(&wide, text, 12);
            wide.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/chart_in_serif.png"));
        }

        OsetmoClick(*m.w);  // back to "黑体" 12
        faces = facesShown(m.w->Redt);
        QVERIFY(!faces.count(QStringLiteral("Noto Serif CJK SC")));
        QVERIFY(faces[chartui::ChartFontFamily("黑体")].count(12.0));

        // A chart the user wrote in keeps the writing and takes the face too.
        QTextCursor c(m.w->Redt->document());
        c.insertText(QStringLiteral("note "));
        hex::SetFontDialogHook([](QFont& f, QColor*) {
            f.setFamily(QStringLiteral("Noto Sans CJK SC"));
            f.setPointSize(14);
            return true;
        });
        OmnusetfontClick(*m.w);
        hex::SetFontDialogHook({});
        QVERIFY(m.w->Redt->toPlainText().startsWith(QStringLiteral("note ")));
        faces = facesShown(m.w->Redt);
        QVERIFY(!faces.count(chartui::ChartFontFamily("黑体")));
        QVERIFY(faces[QStringLiteral("Noto Sans CJK SC")].count(14.0));
    }

    // A cast made while the chart text is hidden waits for its tab; a font
    // chosen meanwhile restyles that waiting chart, never the one before it.
    void aFontChosenWhileTheChartTextIsHiddenKeepsTheLastCast_data() {
        QTest::addColumn<int>("castTab");  // 0: 六爻梅花, 1: 解释程序
        QTest::addColumn<bool>("byDialog");  // 字体设置→确定, else 命稿设置→默认
        QTest::newRow("picture tab, font dialog") << 0 << true;
        QTest::newRow("picture tab, default") << 0 << false;
        QTest::newRow("script tab, font dialog") << 1 << true;
        QTest::newRow("script tab, default") << 1 << false;
    }
    void aFontChosenWhileTheChartTextIsHiddenKeepsTheLastCast() {
        QFETCH(int, castTab);
        QFETCH(bool, byDialog);
        TempAppDir dir;
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabChart);
        QVERIFY(m.Cast("111113", "111112"));  // cast A, shown at once
        const QString castA = m.w->Redt->toPlainText();
        m.w->PageMain->setCurrentWidget(castTab == 0 ? m.w->TabPicture : m.w->TabScript);
        QVERIFY(m.Cast("434343", "121212"));  // cast B, its text waits
        if (byDialog) {
            hex::SetFontDialogHook([](QFont& f, QColor*) {
                f.setFamily(QStringLiteral("Noto Serif CJK SC"));
                f.setPointSize(14);
                return true;
            });
            OmnusetfontClick(*m.w);
            hex::SetFontDialogHook({});
        } else {
            OsetmoClick(*m.w);
        }
        m.w->PageMain->setCurrentWidget(m.w->TabChart);
        QApplication::processEvents();
        // What B's chart reads like, in the face now chosen.
        QTextEdit expected;
        chartui::RenderRichText(&expected, m.w->ChartEngine->ChartText(), 12);
        QVERIFY(m.w->Redt->toPlainText() != castA);
        QCOMPARE(m.w->Redt->toPlainText(), expected.toPlainText());
        const QString face = byDialog ? QStringLiteral("Noto Serif CJK SC") : chartui::ChartFontFamily("黑体");
        const auto faces = facesShown(m.w->Redt);
        QVERIFY2(faces.count(face), qPrintable(faces.begin()->first));
        QVERIFY(faces.at(face).count(byDialog ? 14.0 : 12.0));
    }

    // Columns are counted in display width (ASCII one, anything else two):
    // a character that ends the same column stands at the same place in every
    // line, whatever the face.
    void theChartsColumnsLineUpInAnyFace_data() {
        QTest::addColumn<QString>("family");
        for (const char* f : {"Noto Sans Mono CJK SC", "Noto Sans CJK SC", "Noto Serif CJK SC", "DejaVu Sans"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void theChartsColumnsLineUpInAnyFace() {
        QFETCH(QString, family);
        hex::TextFormat plain;
        plain.family = family.toStdString();
        hex::TextFormat bold = plain;
        bold.bold = true;
        hex::RichText text;
        text.Append("ab国c|\r\n", plain);
        text.Append("国iii|\r\n", plain);
        text.Append("WWWWW|\r\n", plain);
        text.Append("1", plain);  // two formats on one line
        text.Append("2 世|\r\n", bold);
        text.Append("　mM |\r\n", plain);
        QTextEdit edit;
        edit.resize(600, 300);
        chartui::RenderRichText(&edit, text, 12);
        edit.document()->setTextWidth(600);
        (void)edit.document()->size();
        std::vector<double> bars;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
            const int bar = static_cast<int>(b.text().indexOf(QLatin1Char('|')));
            if (bar >= 0) bars.push_back(xOf(b, bar));
        }
        QCOMPARE(bars.size(), size_t(5));
        for (double x : bars) QVERIFY2(std::abs(x - bars[0]) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(x).arg(bars[0])));
        // Half a "国" per ASCII column, in the face itself or wider: no glyph overlaps its neighbour.
        QFont f(family);
        f.setPointSize(12);
        QVERIFY(bars[0] >= 2.5 * QFontMetricsF(f).horizontalAdvance(U("国")) - 1);
    }

    void musicThatCannotPlayIsSaidAndSwitchedOff() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/a.mp3"), QStringLiteral("x"));
        MainWindow m;
        const std::string ini = dir.path(QStringLiteral("dat/hxinit.ini")).toStdString();
        QMenu* music = m.w->MnuMusic;

        // Refused at once.
        FakePlayer::failNext = true;
        item(music, QStringLiteral("a.mp3"))->trigger();
        QCOMPARE(m.messages.texts().value(m.messages.texts().size() - 1), U("音乐文件“a.mp3”无法播放！"));
        QVERIFY(!item(music, QStringLiteral("a.mp3"))->isChecked());
        QVERIFY(!hex::IniFile(ini).ReadBool("music", "use", true));

        // Given up later, as a broken file or a lost device is: said, the
        // menu follows, and the music stays off at the next start.
        item(music, QStringLiteral("a.mp3"))->trigger();
        QVERIFY(hex::IniFile(ini).ReadBool("music", "use", false));
        const size_t said = m.messages.seen.size();
        FakePlayer::last->Die();
        QCOMPARE(m.messages.seen.size(), said + 1);
        QCOMPARE(m.messages.texts().value(m.messages.texts().size() - 1), U("音乐文件“a.mp3”无法播放！"));
        QVERIFY(!item(music, QStringLiteral("a.mp3"))->isChecked());
        QVERIFY(!m.w->MusicPlaying);
        QVERIFY(!hex::IniFile(ini).ReadBool("music", "use", true));

        // An imported file that does not play: the same message.
        QTemporaryDir src;
        QFile song(src.path() + QStringLiteral("/broken.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write("not a sound");
        song.close();
        hex::SetFileDialogHook([&](const hex::FileDialogRequest&) {
            hex::FileDialogAnswer a;
            a.path = song.fileName();
            return a;
        });
        FakePlayer::failNext = true;
        QVERIFY(pMenuMusic_ImportClick(*m.w));
        hex::SetFileDialogHook({});
        QCOMPARE(m.messages.texts().value(m.messages.texts().size() - 1), U("音乐文件“broken.mp3”无法播放！"));
    }

    // A file named .mp3 that is no music, imported and then stored as the
    // music of the start, with the real player: said once, and the next
    // start is silent.
    void musicThatCannotPlayIsSaidOnceNotAtEveryStart() {
        SetMusicPlayerFactory([](QObject* parent) { return CreateQtMusicPlayer(parent); });
        struct FakeAgain {
            ~FakeAgain() { SetMusicPlayerFactory([](QObject*) { return std::make_unique<FakePlayer>(); }); }
        } fakeAgain;
        TempAppDir dir;
        QTemporaryDir src;
        QFile song(src.path() + QStringLiteral("/x.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(QByteArray(6000, 'q'));
        song.close();
        const std::string ini = dir.path(QStringLiteral("dat/hxinit.ini")).toStdString();
        const QString sorry = U("音乐文件“x.mp3”无法播放！");
        {
            MainWindow m;
            hex::SetFileDialogHook([&](const hex::FileDialogRequest&) {
                hex::FileDialogAnswer a;
                a.path = song.fileName();
                return a;
            });
            pMenuMusic_ImportClick(*m.w);
            hex::SetFileDialogHook({});
            QTRY_VERIFY_WITH_TIMEOUT(m.messages.texts().contains(sorry), 30000);
            QTest::qWait(300);
            QCOMPARE(m.messages.texts().count(sorry), 1);
            QVERIFY(!m.w->MusicPlaying);
            QVERIFY(!hex::IniFile(ini).ReadBool("music", "use", true));
        }
        // Stored as wanted (as an earlier version left it): said at the next
        // start only.
        hex::IniFile(ini).WriteBool("music", "use", true);
        for (int start = 1; start <= 2; ++start) {
            testsupport::MessageRecorder said;
            auto w = testsupport::OpenMain();
            if (start == 1) QTRY_VERIFY_WITH_TIMEOUT(said.texts().contains(sorry), 30000);
            else QTest::qWait(1000);
            QTest::qWait(300);
            QCOMPARE(said.texts().count(sorry), start == 1 ? 1 : 0);
            QVERIFY(!w->MusicPlaying);
            QVERIFY(!hex::IniFile(ini).ReadBool("music", "use", true));
            testsupport::CloseMain(*w);
        }
    }

    void theRealPlayerGivesUpOnABrokenFileOnce() {
        QTemporaryDir d;
        const QString file = d.path() + QStringLiteral("/broken.mp3");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0f", 10) + QByteArray(4000, '\x5a'));
        f.close();
        QObject owner;
        auto player = CreateQtMusicPlayer(&owner);
        int stopped = 0;
        player->SetStoppedHandler([&] { ++stopped; });
        const bool started = player->Play(file);
        if (started) QTRY_COMPARE_WITH_TIMEOUT(stopped, 1, 30000);
        QTest::qWait(200);
        // Either refused at once or given up later, once, never both.
        QCOMPARE(stopped, started ? 1 : 0);
        QVERIFY(!player->IsPlaying());
    }

    // 背景色设置 shows at once under every skin, and after going back to
    // 系统默认, as it does on a window never skinned.
    void theChartBackgroundAppliesAtOnceUnderEverySkin() {
        TempAppDir dir;
        const QStringList names = shippedSkins(dir);
        QVERIFY(!names.isEmpty());
        MainWindow m;
        QVERIFY(m.Cast());
        m.w->PageMain->setCurrentWidget(m.w->Redt->parentWidget() == m.w->PageMain ? m.w->Redt
                                                                                    : m.w->Redt->parentWidget());
        int n = 0;
        QColor last;
        auto shown = [&] {
            QApplication::processEvents();
            const QImage im = m.w->Redt->viewport()->grab().toImage();
            // A corner away from the text.
            return QColor(im.pixel(im.width() - 3, im.height() - 3));
        };
        auto pick = [&](const QString& where) {
            const QColor c = QColor::fromHsv((n++ * 47) % 360, 160, 170).toRgb();
            last = c;
            hex::SetColourDialogHook([c](QColor& colour) {
                colour = c;
                return true;
            });
            OmnusetcolorClick(*m.w);
            hex::SetColourDialogHook({});
            QCOMPARE(m.messages.texts().last(), U("设置完成"));
            QVERIFY2(shown().rgb() == c.rgb(),
                     qPrintable(where + QStringLiteral(": ") + shown().name() + QStringLiteral(" not ") + c.name()));
        };
        // A switch of skin keeps the colour chosen last.
        auto kept = [&](const QString& where) {
            QVERIFY2(shown().rgb() == last.rgb(),
                     qPrintable(where + QStringLiteral(": ") + shown().name() + QStringLiteral(" not ") + last.name()));
        };
        pick(QStringLiteral("never skinned"));
        for (const QString& name : names) {
            item(m.w->MnuSkin, name)->trigger();
            kept(name);
            pick(name);
            item(m.w->MnuSkin, U("系统默认"))->trigger();
            kept(name + U(" then 系统默认"));
            pick(name + U(" then 系统默认"));
            if (QTest::currentTestFailed()) return;
        }
        m.w->close();
        const QRgb stored = static_cast<QRgb>(hex::IniFile(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString())
                                                   .ReadInteger("minggao", "bcolor", -1));
        QCOMPARE(QColor(qBlue(stored), qGreen(stored), qRed(stored)).name(), last.name());
    }

    // A skin changes colours and shapes, never the size of the interface
    // font; "系统默认" gives back the look of a fresh start.
    void skinsKeepTheInterfaceFont_data() {
        QTest::addColumn<bool>("menusToo");
        QTest::newRow("interface") << false;
        QTest::newRow("interface and menus") << true;
    }
    void skinsKeepTheInterfaceFont() {
        QFETCH(bool, menusToo);
        TempAppDir dir;
        const QStringList names = shippedSkins(dir);
        QVERIFY(!names.isEmpty());
        MUiFont scaler(5, menusToo);
        MUiFont* saved = UiFont;
        UiFont = &scaler;
        std::map<QString, int> fresh;
        {
            MainWindow m;
            fresh = interfaceSizes(*m.w);
            QVERIFY(fresh[QStringLiteral("name")] >= 14);
            for (const QString& name : names) {
                item(m.w->MnuSkin, name)->trigger();
                QApplication::processEvents();
                QVERIFY2(!qApp->styleSheet().isEmpty(), qPrintable(name));
                const auto skinned = interfaceSizes(*m.w);
                for (const auto& [part, size] : fresh)
                    QVERIFY2(sameLook(part, skinned.at(part), size), qPrintable(QStringLiteral("%1 under %2: %3, fresh %4")
                                                                      .arg(part, name)
                                                                      .arg(skinned.at(part))
                                                                      .arg(size)));
            }
            item(m.w->MnuSkin, U("系统默认"))->trigger();
            QApplication::processEvents();
            const auto plain = interfaceSizes(*m.w);
            for (const auto& [part, size] : fresh)
                QVERIFY2(sameLook(part, plain.at(part), size),
                         qPrintable(QStringLiteral("%1: %2, fresh %3").arg(part).arg(plain.at(part)).arg(size)));
        }
        // A skin stored at start is switched on at the end of the start-up.
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  QStringLiteral("[window]\r\nskined=1\r\nskinname=") + names.first() + QStringLiteral("\r\n"));
        {
            MainWindow m;
            QVERIFY(!qApp->styleSheet().isEmpty());
            const auto skinned = interfaceSizes(*m.w);
            for (const auto& [part, size] : fresh)
                QVERIFY2(sameLook(part, skinned.at(part), size), qPrintable(QStringLiteral("%1 skinned at start: %2, fresh %3")
                                                                  .arg(part)
                                                                  .arg(skinned.at(part))
                                                                  .arg(size)));
            item(m.w->MnuSkin, U("系统默认"))->trigger();
        }
        UiFont = saved;
    }
};

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
