#pragma once
// Rich text between our RTF reader/writer (common/Rtf.h) and Qt's text
// documents: the comment editor loads and saves its files through it, and so
// does every other window that shows or writes RTF. What crosses over is what
// the RTF files carry: font family, size, bold, italic, underline, colour and
// paragraphs; "宋体" and the other Windows family names stay as they are in the
// document (the application maps them to installed fonts) so they are written
// back unchanged.
#include <QString>
#include <string>
#include <string_view>

#include "common/Rtf.h"

class QTextDocument;
class QTextEdit;

namespace chartui {

// Replaces the document's content with the runs; every "\r\n" (or lone "\r",
// "\n") starts a new paragraph. The automatic colour (0) sets no colour.
void RtfToTextDocument(const hex::RtfDocument& rtf, QTextDocument* doc);
// The document's text with its character formats; paragraphs are joined by
// "\r\n". A fragment without a family or size of its own takes the document's
// default font.
hex::RtfDocument RtfFromTextDocument(const QTextDocument& doc);

// RTF bytes (or a plain text file, as RtfRead takes it) into the document.
void SetRtfText(QTextDocument* doc, std::string_view bytes);
// The document as RTF bytes.
std::string RtfText(const QTextDocument& doc);

// Loads an RTF file into the editor (replacing its content, clearing its
// modified flag); false, with the editor untouched, when it cannot be read.
bool LoadRtfFile(QTextEdit* edit, const std::string& path);
// Writes the editor's document as an RTF file (through a temporary file);
// false when it cannot be written.
bool SaveRtfFile(const QTextEdit* edit, const std::string& path);

}  // namespace chartui
