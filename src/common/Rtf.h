#pragma once
// Our own RTF reader and writer. The writer makes the comment files: one
// paragraph per line, GBK `\'hh` escapes (code page 936) and `\uN` for what
// GBK cannot hold, so the files open in Windows rich edits as well. The reader
// takes what Windows rich edits write and gives the text with its formatted
// runs; unknown groups and pictures are skipped, and no input can make it
// crash, loop or read outside the input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hex {

// A piece of text with one format.
struct RtfRun {
    std::string text;       // UTF-8; a paragraph or line break is "\r\n"
    std::string font;       // family name from the font table, "" when none
    int halfPoints = 24;    // \fs
    bool bold = false;
    bool italic = false;
    bool underline = false;
    uint32_t color = 0;     // 0x00BBGGRR; 0 also for the automatic colour

    bool SameFormat(const RtfRun& o) const {
        return font == o.font && halfPoints == o.halfPoints && bold == o.bold &&
               italic == o.italic && underline == o.underline && color == o.color;
    }
};

struct RtfDocument {
    std::vector<RtfRun> runs;
    std::string PlainText() const;
};

// Reads an RTF document. Bytes that do not start with "{\rtf" are taken as a
// plain text file (UTF-8, else GB18030), which is what a rich edit shows for them.
RtfDocument RtfRead(std::string_view bytes);
// Whether bytes are an RTF document and not something else that starts like
// one: after "{\rtf" the groups close no further than the document's own,
// nothing but blanks follows its last brace, and no control byte stands
// outside \bin data (8-bit text written unescaped is left to the reader).
// A document whose last brace is missing still counts, as rich edits load it.
bool RtfWellFormed(std::string_view bytes);
// The text of RtfRead, lines separated by "\r\n" (no break after the last paragraph).
std::string RtfPlainText(std::string_view bytes);

// Writes a formatted document: a font table of the runs' families (GBK
// charset), a colour table of their colours, one \par per "\r\n". What
// RtfRead gives back is the same text with the same formats (a run's empty
// family becomes "宋体", the default of the comment editor).
std::string RtfWrite(const RtfDocument& doc);

// Writes a plain text (UTF-8; lines split at "\r\n", "\n" or "\r") as an RTF
// document with one paragraph per line in one font.
std::string RtfFromPlainText(std::string_view utf8, std::string_view fontName = "宋体",
                             int halfPoints = 18);

}  // namespace hex
