// The application object: an exception that reaches the event handling is
// shown in the exception box and ends the event loop with a non-zero code.
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/HexApplication.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}

class TestAppEntry : public QObject {
    Q_OBJECT
private slots:
    void exceptionsEndTheLoopThroughTheExceptionBox_data() {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("message");
        QTest::newRow("standard exception") << true << U("数据损坏");
        QTest::newRow("anything else") << false << QString();
    }
    void exceptionsEndTheLoopThroughTheExceptionBox() {
        QFETCH(bool, standard);
        QFETCH(QString, message);
        auto* app = static_cast<THexApplication*>(qApp);
        app->ClearException();
        testsupport::MessageRecorder rec(QMessageBox::Ok);
        QTimer::singleShot(0, [standard] {
            if (standard) throw std::runtime_error("数据损坏");
            throw 42;
        });
        QTimer::singleShot(5000, [] { qApp->exit(99); });  // never reached when it works
        const int rc = QCoreApplication::exec();
        QCOMPARE(rc, THexApplication::kExceptionExitCode);
        QVERIFY(app->ExceptionSeen());
        QCOMPARE(rec.seen.size(), size_t{1});
        QCOMPARE(rec.seen[0].text, message);
        QCOMPARE(rec.seen[0].caption, U("Brennic六爻 3.9 "));
        QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
    }
};

int main(int argc, char** argv) {
    THexApplication app(argc, argv);
    TestAppEntry t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_appentry.moc"
