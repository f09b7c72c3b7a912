#include "app/HexApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <string>
#include <utility>

#include "ui/MessageBox.h"

namespace {

// Texts of Qt's file dialogs that its Chinese catalogue leaves out (the type
// column names a folder "Folder").
class QtMissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || source == nullptr) return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"},
            {"Shortcut", "快捷方式"}, {"Alias", "替身"},      {"Unknown", "未知"}};
        for (const auto& [english, chinese] : texts)
            if (qstrcmp(source, english) == 0) return QString::fromUtf8(chinese);
        return {};
    }
    bool isEmpty() const override { return false; }
};

void showExceptionText(const std::string& text) { hex::ShowExceptionBox(QString::fromStdString(text)); }

}  // namespace

THexApplication::THexApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt has just taken the whole locale from the environment. Numbers in the
    // program's files, texts and script output are written with a decimal
    // point under every locale, the scripts' included.
    std::setlocale(LC_NUMERIC, "C");
    // The program is Chinese whatever the system's locale says.
    auto* t = new QTranslator(this);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), dir) &&
        installTranslator(t)) {
        qtTexts_ = t;
    } else {
        delete t;
    }
    installTranslator(new QtMissingTexts(this));
    // Texts Qt takes from the locale rather than from a catalogue (the file
    // dialogs' type column, numbers and dates in widgets) in Chinese too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // No display name: Qt would append it to every window title, and a narrow
    // dialog would show "起卦方式…爻 3.9" instead of its own words.
    setApplicationName(QString::fromUtf8(kApplicationTitle));
}

bool THexApplication::notify(QObject* receiver, QEvent* event) {
    return escaped_.Guard([&] { return QApplication::notify(receiver, event); }, showExceptionText);
}

void THexApplication::HandleException(const QString& message) {
    escaped_.Report(message.toStdString(), showExceptionText);
}
