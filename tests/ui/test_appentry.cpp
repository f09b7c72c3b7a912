// The application object: an exception that reaches the event handling is
// shown in the exception box and ends the event loop with a non-zero code.
#include <QAbstractButton>
#include <QApplication>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/HexApplication.h"
#include "ui/MessageBox.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }

// The captions of a menu without accelerators and shortcuts.
QStringList captions(const QMenu* m) {
    QStringList out;
    for (const QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        QString t = a->text();
        t = t.left(t.indexOf(QLatin1Char('\t')) < 0 ? t.size() : t.indexOf(QLatin1Char('\t')));
        t.remove(QLatin1Char('&'));
        t.remove(QRegularExpression(QStringLiteral("\\(.\\)$")));
        out << t;
    }
    return out;
}

// Shows a box through the program's own entry and reads its buttons.
QStringList buttonsOfShownBox(QMessageBox::StandardButtons buttons) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                for (QAbstractButton* b : box->buttons()) texts << b->text();
                texts.sort();
                box->reject();
            }
    });
    hex::ShowMessageBox(nullptr, U("问"), U("题"), QMessageBox::Question, buttons);
    return texts;
}
}  // namespace

class TestAppEntry : public QObject {
    Q_OBJECT
private slots:
    void qtsOwnTextsAreChinese() {
        auto* app = static_cast<THexApplication*>(qApp);
        QVERIFY2(app->QtChineseTexts(), "Qt's Chinese translation (qt6-translations-l10n) is not installed");
        const QStringList english = {QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                                     QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"),
                                     QStringLiteral("Select All")};
        QLineEdit line;
        QTextEdit rich;
        QPlainTextEdit plain;
        const std::unique_ptr<QMenu> menus[] = {std::unique_ptr<QMenu>(line.createStandardContextMenu()),
                                                std::unique_ptr<QMenu>(rich.createStandardContextMenu()),
                                                std::unique_ptr<QMenu>(plain.createStandardContextMenu())};
        for (const auto& m : menus) {
            const QStringList shown = captions(m.get());
            QVERIFY2(shown.size() >= 6, qPrintable(shown.join(QLatin1Char(','))));
            for (const QString& word : english) QVERIFY2(!shown.contains(word), qPrintable(shown.join(QLatin1Char(','))));
            QVERIFY2(shown.contains(U("复制")) && shown.contains(U("粘贴")), qPrintable(shown.join(QLatin1Char(','))));
        }
        QMessageBox qtBox(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
        QCOMPARE(qtBox.button(QMessageBox::Ok)->text(), U("确定"));
        // The file dialogs' type column, which Qt's catalogue leaves in English.
        QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), U("文件夹"));
    }

    void ourMessageBoxesHaveChineseButtonsWhateverTheLocale() {
        // Without Qt's translation, as on a system that lacks it.
        QTranslator* t = qApp->findChild<QTranslator*>();
        if (t) QCoreApplication::removeTranslator(t);
        QCOMPARE(buttonsOfShownBox(QMessageBox::Yes | QMessageBox::No), (QStringList{U("否"), U("是")}));
        QCOMPARE(buttonsOfShownBox(QMessageBox::Ok | QMessageBox::Cancel), (QStringList{U("取消"), U("确定")}));
        QCOMPARE(buttonsOfShownBox(QMessageBox::Ok), (QStringList{U("确定")}));
        if (t) QCoreApplication::installTranslator(t);
    }

    void windowTitlesKeepTheirOwnWords() {
        QCOMPARE(QCoreApplication::applicationName(), U("Brennic六爻 3.9 "));
        // An explicit display name would be appended to every title that does
        // not end in it ("起卦方式 — Brennic六爻 3.9"), and a narrow dialog then
        // shows the program's name instead of its own words. Without one the
        // display name follows the application name.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(name);
        QCOMPARE(shown, QStringLiteral("probe"));
    }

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
