// The skins delivered in resources/skins over the program's own kinds of controls.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>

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
};

QTEST_MAIN(TestSkins)
#include "test_skins.moc"
