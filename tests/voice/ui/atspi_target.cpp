// Another program for the reader to read: a plain text box, a one-line field
// and a password field, published on the accessibility bus. It prints where
// its fields are on the screen, and takes "set <text>" on standard input as
// the text box's new text and "focus <memo|line|password>" as the field to
// put the keyboard focus into (its window made active).
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("atspi target"));
    auto* v = new QVBoxLayout(&w);
    auto* memo = new QPlainTextEdit;
    memo->setPlainText(QString::fromUtf8("天火同人\n利涉大川，利君子贞。"));
    auto* line = new QLineEdit(QStringLiteral("one line"));
    auto* password = new QLineEdit(QStringLiteral("secret"));
    password->setEchoMode(QLineEdit::Password);
    v->addWidget(memo, 1);
    v->addWidget(line);
    v->addWidget(password);
    w.setGeometry(40, 60, 420, 320);
    w.show();

    auto report = [&] {
        for (auto [name, widget] : {std::pair<const char*, QWidget*>{"memo", memo},
                                    {"line", line},
                                    {"password", password}}) {
            const QPoint p = widget->mapToGlobal(widget->rect().center());
            std::printf("%s %d %d\n", name, p.x(), p.y());
        }
        std::printf("ready\n");
        std::fflush(stdout);
    };
    QTimer::singleShot(300, &w, report);

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &w, [&] {
        std::string cmd;
        if (!std::getline(std::cin, cmd)) {
            app.quit();
            return;
        }
        if (cmd.rfind("set ", 0) == 0) memo->setPlainText(QString::fromStdString(cmd.substr(4)));
        if (cmd.rfind("focus ", 0) == 0) {
            const std::string name = cmd.substr(6);
            QWidget* f = name == "memo" ? static_cast<QWidget*>(memo)
                         : name == "line" ? static_cast<QWidget*>(line)
                                          : static_cast<QWidget*>(password);
            w.activateWindow();
            f->setFocus(Qt::OtherFocusReason);
        }
        std::printf("done\n");
        std::fflush(stdout);
    });
    return app.exec();
}
