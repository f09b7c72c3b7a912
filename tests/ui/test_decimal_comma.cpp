// The program under a locale with a decimal comma (de_DE.UTF-8), which Qt
// takes from the environment at start: numbers keep their decimal point, in
// the application and in the window whatever the process locale.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTextEdit>
#include <QtTest>
#include <clocale>
#include <cstring>
#include <string>

#include "AppTestSupport.h"
#include "DecimalCommaLocale.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/HexApplication.h"

using testsupport::TempAppDir;
using testsupport::U;

namespace {

testsupport::DecimalCommaLocale Locale;
std::string LocaleMissing;  // why the locale cannot be had here, if it cannot

}  // namespace

class TestDecimalComma : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!LocaleMissing.empty()) QSKIP(LocaleMissing.c_str());
    }

    // Qt took the whole locale from LC_ALL; the application gives numbers
    // back their point and leaves the rest of the user's locale alone.
    void theApplicationKeepsTheDecimalPoint() {
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray("."));
        QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
        QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), QByteArray(testsupport::DecimalCommaLocale::kName));
    }

    // A place saved with a point, true solar time on, the quick cast: the
    // chart names the saved place, with a point, even with the whole process
    // under the decimal comma.
    void theQuickCastShowsTheSavedPlaceWithAPoint() {
        std::string reason;
        QVERIFY2(Locale.Enter(reason), reason.c_str());
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
        TempAppDir dir;
        const QDir runtime(QStringLiteral(HEX_RUNTIME_DIR "/dat"));
        for (const QString& f : runtime.entryList(QDir::Files))
            QFile::copy(runtime.filePath(f), dir.path(QStringLiteral("dat/") + f));
        QFile::remove(dir.path(QStringLiteral("dat/set.ini")));
        dir.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\nidate=1\nfastGua_Style=1\n"));
        QFile::remove(dir.path(QStringLiteral("dat/hxinit.ini")));
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  U("[winpos]\niProv=34\niCity=0\nsAddress=北京\nfLong=116.4167\nfLat=39.93333\n"));
        GlobalObjectsScope services;
        auto w = testsupport::OpenMain();
        QVERIFY(w->BtoFastGua->isVisible());
        w->BtoFastGua->click();
        QVERIFY(w->ChartValid);
        const QString text = w->Redt->toPlainText();
        QVERIFY2(text.contains(U("预测地:北京,经度:116.4,纬度:39.9")), qPrintable(text.left(200)));
        testsupport::CloseMain(*w);
        w.reset();
    }
};

int main(int argc, char** argv) {
    // As a German desktop starts the program: the locale named in LC_ALL.
    if (!testsupport::DecimalCommaLocale::Prepare(LocaleMissing, true) && LocaleMissing.empty())
        LocaleMissing = "no de_DE.UTF-8";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    THexApplication app(argc, argv);
    TestDecimalComma t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_decimal_comma.moc"
