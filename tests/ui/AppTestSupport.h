#pragma once
// Helpers shared by the window tests of the application shell: a temporary
// program folder, and a recorder that answers message boxes.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"

namespace testsupport {

// A fresh program folder with an empty dat/ for one test; AppDir points at it.
class TempAppDir {
public:
    TempAppDir() {
        QDir(dir_.path()).mkpath(QStringLiteral("dat"));
        hex::SetAppDir(dir_.path().toStdString());
        // No tips window over every main-window test (the tips test writes its own).
        write(QStringLiteral("dat/tips.ini"), QStringLiteral("[set]\r\nhide=1\r\n"));
    }
    QString path(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }
    void write(const QString& rel, const QString& text) const {
        QFile f(path(rel));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
    }
    bool exists(const QString& rel) const { return QFile::exists(path(rel)); }
    QString read(const QString& rel) const {
        std::string s;
        hex::readTextFile(path(rel).toStdString(), s);
        return QString::fromStdString(s);
    }

private:
    QTemporaryDir dir_;
};

// Records every message box and answers from a queue (then with a default).
class MessageRecorder {
public:
    explicit MessageRecorder(QMessageBox::StandardButton def = QMessageBox::Yes) : default_(def) {
        hex::SetMessageBoxHook([this](const hex::MessageBoxRequest& r) {
            seen.push_back(r);
            if (!answers.empty()) {
                const auto a = answers.front();
                answers.pop_front();
                return a;
            }
            return (r.buttons & default_) ? default_ : QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { hex::SetMessageBoxHook({}); }
    QStringList texts() const {
        QStringList out;
        for (const auto& r : seen) out << r.text;
        return out;
    }

    std::vector<hex::MessageBoxRequest> seen;
    std::deque<QMessageBox::StandardButton> answers;

private:
    QMessageBox::StandardButton default_;
};

}  // namespace testsupport
