// The skins delivered in resources/skins over the program's own kinds of controls.
#include <QApplication>
#include <QDir>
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

}  // namespace

class TestSkins : public QObject {
    Q_OBJECT

private slots:
    void thePictureStyleBoxKeepsNoTitleSpace() {
        const QDir dir(QStringLiteral(HEX_RESOURCES_DIR "/skins"));
        const QStringList skins = dir.entryList({QStringLiteral("*.qss")}, QDir::Files);
        QVERIFY(!skins.isEmpty());
        for (const QString& name : skins) {
            // The skin comes after the window is built, as in the program.
            RadioBox bare{QStringLiteral("RdoPanStyle"), QString()};
            RadioBox titled{QStringLiteral("RdoSex"), U("性别")};
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
            bare.layOut();
            titled.layOut();
            QVERIFY2(bare.first->y() < bare.first->height() / 2,
                     qPrintable(name + QStringLiteral(": first button at %1").arg(bare.first->y())));
            QVERIFY2(titled.first->y() >= titled.box.fontMetrics().height(), qPrintable(name));
        }
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestSkins)
#include "test_skins.moc"
