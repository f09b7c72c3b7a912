/*
 * Connects the main window's help actions and registers startup and close steps with it. At
 * startup, each folder of doc/ becomes a sub-menu whose actions carry their folder name as a
 * property. DocItemClick rebuilds the file path from that property and the action's caption, then
 * picks a viewer: TFrmHtml for the types it reads, the desktop's program for the rest. The tips
 * window is found by object name among the main window's direct children. The start step uses this
 * to avoid a second window, and the close step to close and free it.
 */
#include "app/HelpCommands.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include "app/FrmMain.h"
#include "app/FrmTips.h"
#include "app/HelpWindows.h"
#include "common/AppDir.h"
#include "ui/MessageBox.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
QString appPath(const char* rel) { return QString::fromStdString(hex::AppPath(rel)); }

// The dynamic property under which each document action stores its folder name.
const char* const kDocItemProperty = "hexDocItem";

// The suffix is compared in lower case, so "A.HTM" is listed. .doc is listed here but
// TFrmHtml::Shows refuses it, so such files go to the desktop viewer.
bool listedExtension(const QString& file) {
    static const QStringList kExt = {QStringLiteral("html"), QStringLiteral("htm"),
                                     QStringLiteral("rtf"), QStringLiteral("txt"),
                                     QStringLiteral("doc")};
    return kExt.contains(QFileInfo(file).suffix().toLower());
}

// Matches the object name that the TFrmTips constructor sets, and looks only at direct children.
TFrmTips* tipsWindow(TFrmMain& w) {
    return w.findChild<TFrmTips*>(QStringLiteral("TFrmTips"), Qt::FindDirectChildrenOnly);
}
}  // namespace

QString VoiceProgramPath() { return appPath("voice"); }

void LoadDocMenu(TFrmMain& w) {
    QDir doc(appPath("doc"));
    if (!doc.exists()) return;
    const QStringList folders = doc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        // Folders whose name contains a dot get no sub-menu.
        if (folder.contains(QLatin1Char('.'))) continue;
        QMenu* sub = w.MnuKnowledge->addMenu(folder);
        sub->setObjectName(QStringLiteral("DocMenu"));
        const QStringList files =
            QDir(doc.filePath(folder)).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (!listedExtension(file)) continue;
            QAction* a = sub->addAction(file);
            a->setProperty(kDocItemProperty, folder);
            // The main window is the connection's context, so the handler is dropped together with
            // the window that it references.
            QObject::connect(a, &QAction::triggered, &w, [&w, a] { DocItemClick(w, a); });
        }
    }
}

void DocItemClick(TFrmMain& w, QAction* item) {
    if (!item) return;
    const QString path = appPath("doc") + QLatin1Char('/') +
                         item->property(kDocItemProperty).toString() + QLatin1Char('/') +
                         item->text();
    // The file may have been removed after the menu was built.
    if (!QFileInfo::exists(path)) {
        hex::ShowMessageBox(&w, U("文件丢失，无法显示！"), U("文件丢失"), QMessageBox::NoIcon,
                            QMessageBox::Ok);
        return;
    }
    if (!TFrmHtml::Shows(path)) {
        // Word files and the like: the desktop's own viewer.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            hex::ShowPlainMessage(&w, U("没有可以打开这个文件的程序！"));
        return;
    }
    // Modal and local, so the window is destroyed when exec() returns.
    TFrmHtml html(&w);
    if (!html.Navigate(path)) {
        hex::ShowPlainMessage(&w, U("文件无法读取！"));
        return;
    }
    html.exec();
}

void mnuyixueClick(TFrmMain& w) {
    const QString path = appPath("dat/hxzs.html");
    if (!QFileInfo::exists(path)) return;
    // The help document stays open beside the main window, like a help viewer.
    auto* html = new TFrmHtml(&w);
    // Frees the non-modal window when the user closes it. On a failed Navigate it was never shown,
    // so it is deleted directly.
    html->setAttribute(Qt::WA_DeleteOnClose);
    html->setWindowTitle(U("相关资料"));
    html->setModal(false);
    if (!html->Navigate(path)) {
        delete html;
        return;
    }
    html->show();
}

void HmnuRhelpClick(TFrmMain& w) {
    TFrmTxtHelp help(&w);
    help.exec();
}

bool N5Click(TFrmMain& w) {
    const QString program = VoiceProgramPath();
    const QFileInfo info(program);
    if (!info.exists() || !info.isFile() || !info.isExecutable()) {
        hex::ShowPlainMessage(&w, U("语音助手程序丢失，请重新安装软件！"));
        return false;
    }
    // Started directly by its absolute path: no shell reads the path.
    if (!QProcess::startDetached(program, {})) {
        hex::ShowPlainMessage(&w, U("语音助手程序无法启动！"));
        return false;
    }
    return true;
}

void InstallHelpCommands(TFrmMain& w) {
    // Actions that the main window does not have are skipped without notice; each one found is
    // enabled.
    auto connectItem = [&w](const char* name, auto handler) {
        if (QAction* a = w.Action(QString::fromLatin1(name))) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, &w, [&w, handler] { handler(w); });
        }
    };
    connectItem("mnuyixue", [](TFrmMain& m) { mnuyixueClick(m); });
    connectItem("HmnuRhelp", [](TFrmMain& m) { HmnuRhelpClick(m); });
    connectItem("N5", [](TFrmMain& m) { N5Click(m); });

    w.AddStartupStep(TFrmMain::kStartDocMenus, [&w] { LoadDocMenu(w); });
    w.AddStartupStep(TFrmMain::kStartTips, [&w] {
        // Read when the step runs, so a tick saved during the last session applies.
        if (TFrmTips::HiddenAtStart()) return;
        // Over the painted main window, not holding up its first frame.
        w.AfterFirstPaint([&w] {
            // Does nothing when a tips window already exists.
            if (tipsWindow(w)) return;
            auto* tips = new TFrmTips(&w);
            tips->show();
        });
    });
    w.AddCloseStep(TFrmMain::kCloseTips, [&w] {
        if (TFrmTips* tips = tipsWindow(w)) {
            tips->close();
            // close() lets the window store its position in the tips file; delete then frees it at
            // once instead of at the main window's destruction.
            delete tips;
        }
    });
}
