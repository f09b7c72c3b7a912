#include "app/HexApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>
#include <new>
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

}  // namespace

THexApplication::THexApplication(int& argc, char** argv) : QApplication(argc, argv) {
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
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Its own text is the run time's English.
        HandleException(QString::fromUtf8("内存不足"));
    } catch (const std::exception& e) {
        HandleException(QString::fromUtf8(e.what()));
    } catch (...) {
        // Not a standard exception: nothing to say but that it happened.
        HandleException(QString());
    }
    return false;
}

void THexApplication::HandleException(const QString& message) {
    ++exceptionCount_;
    // One box at a time: a handler that throws on every repaint behind the box
    // must not stack boxes up.
    if (boxShown_) return;
    boxShown_ = true;
    hex::ShowExceptionBox(message);
    boxShown_ = false;
}
