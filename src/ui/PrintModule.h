#pragma once
// Printing lives in a module of its own (libhexprint.so beside the program):
// Qt Print Support and what it brings with it (CUPS, Kerberos, the network
// stack) are loaded the first time the user prints, not at every start.
// The program reaches it through this interface only; the module calls back
// into the program for its message boxes and dialog hooks.
#include <string>

class QImage;
class QPrinter;
class QString;
class QWidget;
namespace hex {
struct PrintPages;
}

class PrintModule {
public:
    virtual ~PrintModule() = default;
    // The preview window "打印八字" over an RTF file, modal.
    virtual void Preview(const QString& rtfFile, QWidget* owner) = 0;
    // The print dialog, then a rich text (RTF bytes) on A4 portrait, laid out
    // as the preview lays out the print buffer; false when cancelled or when
    // printing failed (reported to the user).
    virtual bool PrintDocument(QWidget* owner, const std::string& rtf) = 0;
    // The print dialog, then the picture centred on the page; false when
    // cancelled or refused (reported to the user).
    virtual bool PrintImage(QWidget* owner, const QImage& image) = 0;
    // Qt's print dialog over `printer`, page range 1..maxPage when maxPage > 0;
    // `typed` (may be null) receives the pages as typed (0, 0 for all pages).
    virtual bool ShowPrintDialog(QWidget* parent, QPrinter& printer, int maxPage, hex::PrintPages* typed) = 0;
};

// The module's entry: one object for the whole run.
extern "C" PrintModule* hexlore_print_module();

// The print module, loaded on first use. When it cannot be loaded the user is
// told so (over `parent`) and the result is null.
PrintModule* LoadPrintModule(QWidget* parent);
