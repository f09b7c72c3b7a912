// The skins delivered in resources/skins over the program's own kinds of
// controls, and a run of skins over the main window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QGroupBox>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QButtonGroup>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <map>

#include "MainWindowFixture.h"
#include "WindowManagerRun.h"
#include "app/AppGlobals.h"
#include "ui/UiFont.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A box of two radio buttons as the main window's picture-style choice is built:
// without a title, in a panel too low to give room away above its buttons.
struct RadioBox {
    QGroupBox box;
    QRadioButton* first;
    RadioBox(const QString& name, const QString& title) : box(title) {
        box.setObjectName(name);
        auto* v = new QVBoxLayout(&box);
        v->setContentsMargins(6, 2, 6, 2);
        v->setSpacing(0);
        first = new QRadioButton(U("六爻"), &box);
        v->addWidget(first);
        v->addWidget(new QRadioButton(U("梅花"), &box));
    }
    // Laid out anew under the style sheet in use.
    void layOut() {
        box.resize(box.sizeHint());
        box.layout()->activate();
    }
};

QString readSkin(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList skinFiles() {
    const QDir dir(QStringLiteral(HEX_RESOURCES_DIR "/skins"));
    QStringList out;
    for (const QString& name : dir.entryList({QStringLiteral("*.qss")}, QDir::Files)) out << dir.filePath(name);
    return out;
}

// Whether the square at the start of a check box or radio button (its indicator)
// stands out anywhere from the background beside it.
bool indicatorShows(QDialog& dlg, QWidget* button) {
    const QImage img = dlg.grab().toImage();
    const QRect r = button->geometry();
    const QColor bg = img.pixelColor(r.right() - 4, r.top() + r.height() / 2);  // beside the indicator
    const int side = qMin(r.height(), 18);
    for (int y = r.top(); y < r.top() + r.height(); ++y)
        for (int x = r.left(); x < r.left() + side; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - bg.red()) + qAbs(c.green() - bg.green()) + qAbs(c.blue() - bg.blue()) > 90)
                return true;
        }
    return false;
}

QAction* skinItem(TFrmMain& w, const QString& caption) {
    for (QAction* a : w.MnuSkin->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

// The face and pixel size of every label of the main window, and the room
// its text needs, by the label's text.
std::map<QString, QString> labelLooks(TFrmMain& w) {
    std::map<QString, QString> out;
    for (QLabel* l : w.findChildren<QLabel*>()) {
        const QString text = QTextDocumentFragment::fromHtml(l->text()).toPlainText();
        if (text.isEmpty()) continue;
        const QFontInfo f(l->font());
        const QSize room = QFontMetrics(l->font()).boundingRect(text).size();
        out[l->objectName() + QLatin1Char(':') + text] = QStringLiteral("%1 %2px %3x%4")
                                                                  .arg(f.family())
                                                                  .arg(f.pixelSize())
                                                                  .arg(room.width())
                                                                  .arg(room.height());
    }
    return out;
}

// The case tree and the picture-style choices (六爻, 梅花): their faces and
// pixel sizes, and what they show.
struct ChoiceLooks {
    std::map<QString, QString> fonts;
    std::map<QString, QImage> shown;
};

ChoiceLooks choiceLooks(TFrmMain& w) {
    ChoiceLooks out;
    const QList<QWidget*> controls = {w.Tree, w.Tree->header(), w.RdoPanStyle, w.RdoPanStyleGroup->button(0),
                                      w.RdoPanStyleGroup->button(1)};
    for (QWidget* c : controls) {
        const QString name = c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className())
                                                       : c->objectName();
        const QFontInfo f(c->font());
        out.fonts[name] = QStringLiteral("%1 %2px").arg(f.family()).arg(f.pixelSize());
    }
    out.shown[QStringLiteral("Tree")] = w.Tree->grab().toImage();
    out.shown[QStringLiteral("RdoPanStyle")] = w.RdoPanStyle->grab().toImage();
    return out;
}

// Pixels in which two pictures differ (all of them when the sizes differ).
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

}  // namespace

class TestSkins : public QObject {
    Q_OBJECT

private slots:
    void thePictureStyleBoxKeepsNoTitleSpace() {
        const QStringList skins = skinFiles();
        QVERIFY(!skins.isEmpty());
        for (const QString& name : skins) {
            // The skin comes after the window is built, as in the program.
            RadioBox bare{QStringLiteral("RdoPanStyle"), QString()};
            RadioBox titled{QStringLiteral("RdoSex"), U("性别")};
            qApp->setStyleSheet(readSkin(name));
            bare.layOut();
            titled.layOut();
            QVERIFY2(bare.first->y() < bare.first->height() / 2,
                     qPrintable(name + QStringLiteral(": first button at %1").arg(bare.first->y())));
            QVERIFY2(titled.first->y() >= titled.box.fontMetrics().height(), qPrintable(name));
        }
        qApp->setStyleSheet(QString());
    }

    void uncheckedBoxesAndItemsShowTheirIndicator() {
        const QStringList skins = skinFiles();
        QVERIFY(!skins.isEmpty());
        for (const QString& path : skins) {
            qApp->setStyleSheet(readSkin(path));
            QDialog dlg;
            auto* box = new QCheckBox(&dlg);  // no text: only the indicator is drawn
            auto* radio = new QRadioButton(&dlg);
            auto* list = new QListWidget(&dlg);  // as the lists of scripts and of stars
            auto* item = new QListWidgetItem(list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            box->setGeometry(10, 10, 24, 24);
            radio->setGeometry(10, 40, 24, 24);
            list->setGeometry(10, 70, 40, 24);
            dlg.resize(60, 110);
            QVERIFY2(indicatorShows(dlg, box), qPrintable(path));
            QVERIFY2(indicatorShows(dlg, radio), qPrintable(path));
            QVERIFY2(indicatorShows(dlg, list), qPrintable(path));
        }
        qApp->setStyleSheet(QString());
    }

    // At the interface font of a fresh start (offset 0), skin after skin,
    // through "系统默认" and straight from one to the next: every label, the
    // case tree and the picture-style choices keep the face and size they had
    // at the start, and back at "系统默认" the tree and the choices look
    // exactly as they did.
    void aRunOfSkinsKeepsTheLabelsOfAFreshStart() {
        // Under the window manager first (where it was seen), then offscreen here.
        if (!testsupport::RanUnderWindowManagerFirst()) return;
        testsupport::TempAppDir dir;
        QDir(dir.path(QStringLiteral("skins"))).mkpath(QStringLiteral("."));
        for (const QString& f : skinFiles())
            QFile::copy(f, dir.path(QStringLiteral("skins/") + QFileInfo(f).fileName()));
        InitGlobalObjects();
        MUiFont plain(0, false);
        MUiFont* saved = UiFont;
        UiFont = &plain;
        {
            testsupport::MainWindow m;
            const auto fresh = labelLooks(*m.w);
            QVERIFY(std::any_of(fresh.begin(), fresh.end(), [](const auto& l) { return l.first.endsWith(U(":求测人")); }));
            const ChoiceLooks freshChoices = choiceLooks(*m.w);
            const char* const run[] = {"墨韵", "系统默认", "Mx1", "系统默认", "青瓷", "系统默认", "朱砂", "系统默认",
                                       "Mx1", "青瓷", "墨韵", "系统默认"};
            QString steps;
            for (const char* name : run) {
                QAction* a = skinItem(*m.w, U(name));
                QVERIFY2(a, name);
                a->trigger();
                QApplication::processEvents();
                steps += (steps.isEmpty() ? QString() : QStringLiteral(" → ")) + U(name);
                const auto now = labelLooks(*m.w);
                QStringList changed;
                for (const auto& [label, look] : fresh)
                    if (now.at(label) != look) changed << QStringLiteral("%1: %2, fresh %3").arg(label.left(12), now.at(label), look);
                const ChoiceLooks choices = choiceLooks(*m.w);
                for (const auto& [control, look] : freshChoices.fonts)
                    if (choices.fonts.at(control) != look)
                        changed << QStringLiteral("%1: %2, fresh %3").arg(control, choices.fonts.at(control), look);
                if (QByteArray(name) == "系统默认")
                    for (const auto& [control, image] : freshChoices.shown)
                        if (const int n = differingPixels(choices.shown.at(control), image))
                            changed << QStringLiteral("%1 drawn otherwise: %2 pixels differ").arg(control).arg(n);
                QVERIFY2(changed.isEmpty(), qPrintable(steps + QStringLiteral(": ") + changed.join(QStringLiteral("; "))));
            }
        }
        UiFont = saved;
        FreeGlobalObjects();
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestSkins)
#include "test_skins.moc"
