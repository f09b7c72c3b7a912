#include <QtTest>

#include "app/FrmMain.h"

class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    void opensAndCloses() {
        auto* w = new TFrmMain;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Brennic六爻 3.9 "));
        QVERIFY(w->close());
        delete w;
    }
};

QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
