#pragma once
// UTF-8 text helpers: validation, display width (ASCII 1, anything else 2),
// cutting and padding without splitting a character, GB18030 conversion and
// reading text files that may come from the original Windows system.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hex {

bool isValidUtf8(std::string_view s);

// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::u32string toU32(std::string_view utf8);
std::string fromU32(std::u32string_view s);
void appendUtf8(std::string& out, char32_t cp);

// Number of characters (code points) in a UTF-8 text.
size_t charCount(std::string_view utf8);
// Display width of one code point / of a text: 1 for ASCII, 2 for others.
inline int charWidth(char32_t cp) { return cp < 0x80 ? 1 : 2; }
int displayWidth(std::string_view utf8);

// The longest prefix whose display width is at most `width`.
std::string cutToWidth(std::string_view utf8, int width);
// The first `n` characters.
std::string cutToChars(std::string_view utf8, size_t n);
// The last `n` characters.
std::string lastChars(std::string_view utf8, size_t n);
// Pads with blanks on the right (left) up to `width`; a longer text is kept.
std::string padRight(std::string_view utf8, int width);
std::string padLeft(std::string_view utf8, int width);

// GB18030 (a superset of GBK) <-> UTF-8 through iconv. Return false on bytes
// that do not convert; `out` then holds what converted before the fault.
bool gb18030ToUtf8(std::string_view in, std::string& out);
bool utf8ToGb18030(std::string_view in, std::string& out);
// Strict GBK (code page 936) encoding of one code point: 1 or 2 bytes, or
// empty when the character has no GBK form.
std::string gbkBytesOf(char32_t cp);

// Decodes GB18030 bytes; a byte that does not decode becomes one U+FFFD
// instead of spoiling the rest of the text.
std::string decodeGb18030Lenient(std::string_view bytes);
// The characters of a UTF-8 text, one string each.
std::vector<std::string> splitChars(std::string_view utf8);

// Takes bytes as UTF-8 when valid (a UTF-8 BOM is dropped), else decodes
// them from GB18030 (undecodable bytes become U+FFFD).
std::string decodeText(std::string_view bytes);

// The text of a source file (a script), where a stray byte must not change
// how the rest reads: the bytes as they are (a UTF-8 BOM dropped) when they
// are UTF-8 but for a few bytes, which the reader then points out with their
// line; decoded from GB18030 only when they plainly are GB18030 (not UTF-8,
// valid GB18030, and at least a quarter of the bytes beyond ASCII outside
// well-formed UTF-8 sequences), as files made on the original system are.
std::string decodeSourceText(std::string_view bytes);

bool readFileBytes(const std::string& path, std::string& out);
// Reads a text file: UTF-8, else GB18030. False when the file cannot be read.
bool readTextFile(const std::string& path, std::string& out);
// Writes through a temporary file in the same folder and renames it over the
// target, so a crash leaves either the old or the new file, never half of one.
bool writeFileAtomic(const std::string& path, std::string_view bytes);

// Splits on '\n', dropping a trailing '\r' from each line.
std::vector<std::string> splitLines(std::string_view text);
std::string trim(std::string_view s);
// Drops every character with a code up to 32 (blanks and control characters)
// at both ends, as typed entries are taken.
std::string trimControl(std::string_view s);
// ASCII case-insensitive comparison (INI names); non-ASCII bytes compare exactly.
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace hex
