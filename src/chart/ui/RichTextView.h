#pragma once
// Shows the chart text the engine writes: a RichText in the chart pane (one
// character format per block, paragraphs with the first-line indent) and the
// analysis text in the memo.
#include <QString>
#include <string>

#include "common/RichText.h"

class QPlainTextEdit;
class QTextEdit;

namespace chartui {

// The installed font for a family name of the chart text. The Windows names
// "宋体" and "黑体" become Noto Sans Mono CJK SC: the chart tables are laid out
// in columns of half-width ASCII and full-width CJK characters, as the
// original's SimSun drew them, so the pane needs a CJK monospace font.
QString ChartFontFamily(const std::string& family);

// Replaces the pane's content with `text`. A block's size step is added to
// `basePointSize`; "\r\n", "\n" and "\r" each end a paragraph. The caret goes
// to the start of the text, so the pane shows the header.
void RenderRichText(QTextEdit* edit, const hex::RichText& text, double basePointSize);

// Replaces the memo's text; line breaks become the memo's own.
void ShowMemoText(QPlainTextEdit* memo, const std::string& text);

}  // namespace chartui
