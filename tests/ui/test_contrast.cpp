// Every text of every window reads, as it is drawn: under the light and the
// dark palette of a desktop, and under every shipped skin on either. Each
// window is opened as its command opens it, photographed, and every label,
// button, title, tab, edit, list row and text line on the picture is
// measured against the background drawn under it (4.5:1, the guidelines'
// mark for body text).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "Contrast.h"
#include "EveryWindow.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/HelpWindows.h"
#include "scripting/ui/FrmScriptEdit.h"
#include "scripting/ui/ScriptTab.h"

using testsupport::TempAppDir;
using testsupport::U;

namespace {

constexpr double kBodyText = 4.5;

QStringList ShippedSkins() {
    QStringList skins;
    for (const QString& f : QDir(QStringLiteral(HEX_RESOURCES_DIR "/skins")).entryList({QStringLiteral("*.qss")}, QDir::Files))
        skins << QFileInfo(f).completeBaseName();
    return skins;
}

}  // namespace

class TestContrast : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;
    QStringList faults_;
    QString look_;
    QString skin_;
    int measured_ = 0;

    // Measures every text `w` shows, on each page of its tabs; keeps a
    // picture of each.
    void Look(QWidget* w, const QString& name) {
        LookAtPage(w, name);
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible()) continue;
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == shown) continue;
                tabs->setCurrentIndex(i);
                LookAtPage(w, QStringLiteral("%1-%2-%3").arg(name, tabs->objectName()).arg(i));
            }
            tabs->setCurrentIndex(shown);
        }
    }
    void LookAtPage(QWidget* w, const QString& name) {
        QApplication::processEvents();
        const std::vector<testsupport::DrawnText> texts = testsupport::DrawnTexts(w);
        // A window that closed itself or shows nothing would pass unseen.
        if (texts.empty()) faults_ << QStringLiteral("%1 %2: no text shown").arg(look_, name);
        measured_ += int(texts.size());
        for (const testsupport::DrawnText& t : texts) {
            // A selected row wears the desktop's selection colours, which are
            // not the program's to choose; a skin's are.
            if (t.selected && skin_.isEmpty()) continue;
            if (t.contrast < kBodyText)
                faults_ << QStringLiteral("%1 %2: %3 %4:1").arg(look_, name, t.where).arg(t.contrast, 0, 'f', 2);
        }
        w->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/contrast_%1_%2.png").arg(look_, name));
    }

private slots:
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        QDir(dir_->path(QStringLiteral("."))).mkpath(QStringLiteral("skins"));
        for (const QString& skin : ShippedSkins())
            QVERIFY(QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/skins/") + skin + QStringLiteral(".qss"),
                                dir_->path(QStringLiteral("skins/") + skin + QStringLiteral(".qss"))));
        // The reading windows with the texts they ship with.
        for (const char* f : {"meihy.dat", "zazhan.txt", "hxzs.html"})
            QVERIFY(QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/dat/") + QLatin1String(f),
                                dir_->path(QStringLiteral("dat/") + QLatin1String(f))));
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        InitGlobalObjects();
    }
    void cleanupTestCase() {
        FreeGlobalObjects();
        dir_.reset();
    }
    void cleanup() {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void everyTextReads_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << QString() << false;
        QTest::newRow("dark") << QString() << true;
        for (const QString& skin : ShippedSkins()) {
            QTest::addRow("%s", qPrintable(skin)) << skin << false;
            QTest::addRow("%s-dark", qPrintable(skin)) << skin << true;
        }
    }
    void everyTextReads() {
        QFETCH(QString, skin);
        QFETCH(bool, dark);
        look_ = QString::fromUtf8(QTest::currentDataTag());
        skin_ = skin;
        faults_.clear();
        measured_ = 0;
        if (dark) QApplication::setPalette(testsupport::DarkDesktopPalette());
        testsupport::MainWindow main;
        if (!skin.isEmpty()) {
            QAction* item = nullptr;
            for (QAction* a : main.w->MnuSkin->actions())
                if (a->text() == skin) item = a;
            QVERIFY2(item, qPrintable(skin));
            item->trigger();
        }
        main.w->resize(1100, 760);
        // Every page of the main window, the script tab with its notice of a
        // script that cannot be stopped.
        TScriptTab* tab = ScriptTab(*main.w);
        QVERIFY(tab);
        tab->PanProcess->show();
        tab->LabStop->show();
        Look(main.w.get(), QStringLiteral("main"));
        testsupport::MessageRecorder rec(QMessageBox::Ok);
        for (const testsupport::WindowCase& c : testsupport::EveryWindow()) {
            QPointer<QWidget> w = c.open();
            QVERIFY2(w, c.name);
            // The editor's function list with names found (marked) among the others.
            if (auto* editor = qobject_cast<TFrmScriptEdit*>(w.data())) editor->FilterFunctions(U("五行"));
            // The knowledge window on the page the program ships.
            if (auto* html = qobject_cast<TFrmHtml*>(w.data()))
                QVERIFY(html->Navigate(dir_->path(QStringLiteral("dat/hxzs.html"))));
            Look(w, w->objectName().isEmpty() ? QString::fromUtf8(c.name) : w->objectName());
            if (w) {
                w->close();
                delete w.data();
            }
        }
        qInfo().noquote() << QStringLiteral("%1: %2 texts measured").arg(look_).arg(measured_);
        for (const QString& f : faults_) qInfo().noquote() << f;
        QVERIFY2(faults_.isEmpty(), qPrintable(QStringLiteral("%1 texts do not read (listed above)").arg(faults_.size())));
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
