/*
 * Reads RTF bytes into a list of formatted runs, and writes runs or plain text back as RTF that
 * uses code page 936 escapes. The reader walks the input once with an explicit stack of per-group
 * states. Text bytes are gathered and decoded by the active font's code page, then appended as
 * runs whose format is taken from the top of the stack. The writer builds the body first, which
 * fills the font and colour tables, and then puts those tables in front of it. Both directions go
 * through the Converter wrapper around iconv, opened once per document or code page.
 */
#include "common/Rtf.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "common/TextUtil.h"

namespace hex {

namespace {

// One iconv descriptor for a whole document: opening one per character would
// dominate the cost of writing thousands of comment files.
class Converter {
public:
    // A failed iconv_open leaves cd_ at (iconv_t)-1, which ok() tests; the destructor closes only
    // a descriptor that opened.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as converts; each byte that does not is handed to onBad.
    template <class OnBad>
    void run(std::string_view in, std::string& out, OnBad onBad) {
        if (!ok()) {
            for (char c : in) onBad(c);
            return;
        }
        // Resets the shift state so that nothing left over from the previous call on this
        // descriptor affects this input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[256];
        char* inp = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        while (inLeft > 0) {
            char* outp = buf;
            size_t outLeft = sizeof buf;
            // Output is drained into out after every call, so a full 256-byte buffer only means
            // another round; E2BIG continues from where the input stopped.
            const size_t r = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
            out.append(buf, static_cast<size_t>(outp - buf));
            // A non-error return means iconv consumed all of the remaining input.
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: give up on this byte and go on after it.
            onBad(*inp);
            // Stepping past exactly one byte and resetting the state resynchronises the conversion
            // on the next byte, so one stray byte costs one onBad call.
            ++inp;
            --inLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t cd_;
};

// Plain ASCII range tests, so RTF control words are recognised the same way whatever the locale.
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Returns -1 for any byte that is not a hex digit; callers treat that as a malformed \' escape.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Groups we never show, whether or not they carry \*.
bool isSkippedDestination(std::string_view w) {
    // Matched exactly and case-sensitively against the whole control word.
    static const char* const kNames[] = {
        "pict", "info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "footnote", "annotation", "fldinst", "object",
        "objdata", "themedata", "colorschememapping", "latentstyles", "datastore",
        "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "pgdsctbl",
        "mmathPr", "nonshppict", "shppict", "filetbl", "revtbl", "author", "operator",
        "title", "subject", "keywords", "comment", "doccomm", "bkmkstart", "bkmkend",
        "txe", "xe", "tc", "template", "userprops", "shpinst", "sp", "sn", "sv"};
    for (const char* n : kNames)
        if (w == n) return true;
    return false;
}

// Where the bytes of the current group go: body text, the font table or one of its entries, the
// colour table, or nowhere.
enum class Dest : uint8_t { Text, FontTable, FontEntry, ColorTable, Skip };

// Each '{' pushes a copy of the enclosing group's state and each '}' pops it, so formatting set
// inside a group ends with that group.
struct State {
    Dest dest = Dest::Text;
    bool bold = false, italic = false, underline = false;
    // 24 half-points is what \fs24 sets, and it is also the RtfRun default.
    int halfPoints = 24;
    int colorIndex = 0;
    // -1 means no \f seen; no font table entry can match it, so the charset lookup falls back to
    // the default and the font name is empty.
    int font = -1;
    int uc = 1;  // characters that stand in for each \uN
};

// Charset 1 makes codePageOf use the document's \ansicpg, as does charset 0.
struct Font {
    int charset = 1;  // default charset
    std::string nameBytes;
};

// The reader proper: one pass over the bytes, an explicit stack of group
// states (no recursion), every index checked against the end.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    RtfDocument read() {
        // The bottom state is never popped, so stack_.back() is always valid.
        stack_.push_back(State{});
        size_t i = 0;
        const size_t n = in_.size();
        while (i < n) {
            const auto c = static_cast<unsigned char>(in_[i]);
            if (c == '{') {
                // Bytes gathered so far were written under the enclosing group's format, so they
                // are decoded before the stack changes.
                flushBytes();
                skipPending_ = 0;
                // Groups deeper than kMaxDepth are only counted in overflow_. skipping() treats
                // everything as skipped until those groups close, which bounds the memory that
                // nesting can take.
                if (stack_.size() < kMaxDepth) stack_.push_back(stack_.back());
                else ++overflow_;
                // A font table entry is a group inside the table.
                if (!overflow_ && stack_.back().dest == Dest::FontTable) {
                    stack_.back().dest = Dest::FontEntry;
                    // Each entry starts with no font number, so name bytes before its \f are
                    // dropped.
                    beginFontEntry();
                }
                ++i;
            } else if (c == '}') {
                flushBytes();
                skipPending_ = 0;
                // An overflowing group closes by lowering the count and leaves the real stack
                // untouched.
                if (overflow_) --overflow_;
                else if (stack_.size() > 1) {
                    stack_.pop_back();
                    // The document's own group has closed: what follows (the
                    // NUL some writers end with) is no part of it.
                    if (stack_.size() == 1) break;
                }
                ++i;
            } else if (c == '\\') {
                i = control(i);
            } else if (c == '\r' || c == '\n') {
                // Raw CR/LF in RTF source are layout only and never text.
                ++i;
            } else {
                if (skipPending_ > 0) {
                    --skipPending_;
                } else {
                    textByte(c);
                }
                ++i;
            }
        }
        flushBytes();
        // Every paragraph break is written as "\r\n", so a document ending in \par would end with
        // a break. Only that last one is removed: text "x\par" reads back as "x", and "x\par\par"
        // as "x\r\n".
        if (endsWithPar_ && !doc_.runs.empty()) {
            std::string& t = doc_.runs.back().text;
            if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
            // A run that held only the removed break disappears entirely.
            if (t.empty()) doc_.runs.pop_back();
        }
        return std::move(doc_);
    }

private:
    static constexpr size_t kMaxDepth = 2048;

    State& st() { return stack_.back(); }
    // Both a counted overflow and a Skip destination silence all text and control words.
    bool skipping() const { return overflow_ > 0 || stack_.back().dest == Dest::Skip; }

    // Takes the index of a backslash and returns the index just after the control word or symbol,
    // together with its delimiter.
    size_t control(size_t i) {
        const size_t n = in_.size();
        ++i;  // the backslash
        if (i >= n) return i;
        const auto c = static_cast<unsigned char>(in_[i]);
        if (isLetter(c)) {
            const size_t start = i;
            while (i < n && isLetter(static_cast<unsigned char>(in_[i])) && i - start < 32) ++i;
            std::string_view word = in_.substr(start, i - start);
            // Longer words are nonsense; swallow the rest of the letters.
            while (i < n && isLetter(static_cast<unsigned char>(in_[i]))) ++i;
            bool hasParam = false;
            bool neg = false;
            long long value = 0;
            // A minus counts as the sign only when a digit follows, so in "\x-y" the '-' stays
            // text.
            if (i < n && in_[i] == '-' && i + 1 < n && isDigit(static_cast<unsigned char>(in_[i + 1]))) {
                neg = true;
                ++i;
            }
            int digits = 0;
            while (i < n && isDigit(static_cast<unsigned char>(in_[i]))) {
                // Only the first 10 digits count, which keeps value within long long. For example,
                // \fs99999999999 gives 9999999999, which is clamped to INT32_MAX here and then to
                // 3276 by the \fs handling.
                if (digits < 10) value = value * 10 + (in_[i] - '0');
                ++digits;
                ++i;
                hasParam = true;
            }
            // A single space after a control word is its delimiter and is not text.
            if (i < n && in_[i] == ' ') ++i;
            value = std::clamp<long long>(neg ? -value : value, INT32_MIN, INT32_MAX);
            return controlWord(word, hasParam, static_cast<int>(value), i);
        }
        // Control symbols.
        if (c == '\'') {
            // Both hex digits must be present and valid. Otherwise only the quote is consumed, and
            // the following characters are read as ordinary text.
            const int h = i + 1 < n ? hexValue(static_cast<unsigned char>(in_[i + 1])) : -1;
            const int l = i + 2 < n ? hexValue(static_cast<unsigned char>(in_[i + 2])) : -1;
            if (h >= 0 && l >= 0) {
                if (skipPending_ > 0) --skipPending_;
                else textByte(static_cast<unsigned char>(h * 16 + l));
                return i + 3;
            }
            return i + 1;
        }
        ++i;
        if (skipPending_ > 0) {
            // An escaped character counts as one of the stand-ins of \uN.
            if (c == '\\' || c == '{' || c == '}') {
                --skipPending_;
                return i;
            }
            skipPending_ = 0;
        }
        switch (c) {
            case '\\': case '{': case '}': textByte(c); break;
            // \~ is a non-breaking space and \_ a non-breaking hyphen.
            case '~': appendCodePoint(0xA0); break;
            case '_': appendCodePoint(0x2011); break;
            // A backslash followed by a raw line break acts like \par.
            case '\r': case '\n': paragraph(); break;
            case '*':
                // Here i is one past the '*', so i - 2 is its backslash. \* only turns the group
                // into a skipped destination when it directly opens the group.
                if (!skipping() && lastWasGroupStart(i - 2)) st().dest = Dest::Skip;
                break;
            default: break;  // \- \| \: and the like carry no text
        }
        return i;
    }

    // Whether the "\*" ending just before pos opened its group ("{\*").
    bool lastWasGroupStart(size_t backslashPos) const {
        // Raw CR/LF between '{' and "\*" are skipped, because the reader ignores them everywhere
        // else too.
        size_t k = backslashPos;
        while (k > 0 && (in_[k - 1] == '\r' || in_[k - 1] == '\n')) --k;
        return k > 0 && in_[k - 1] == '{';
    }

    size_t controlWord(std::string_view w, bool hasParam, int v, size_t i) {
        // \bin is handled before the skip test, so binary bytes (which may contain braces or
        // backslashes) are never parsed, even inside skipped groups.
        if (w == "bin") {
            // Binary data: skipped as a whole, never read as text.
            flushBytes();
            // A missing or non-positive count skips nothing, and the skip never runs past the end
            // of the input.
            const size_t len = hasParam && v > 0 ? static_cast<size_t>(v) : 0;
            return std::min(in_.size(), i + len);
        }
        if (w != "u" && skipPending_ > 0) skipPending_ = 0;
        // Bytes gathered so far belong to the format before this word.
        flushBytes();
        // Skipped groups ignore formatting words as well, so those words cannot change any state.
        if (skipping()) return i;
        State& s = st();
        if (s.dest == Dest::FontTable || s.dest == Dest::FontEntry) {
            // \f creates the font entry. The map is capped at 4096 fonts: a new number past that
            // is removed at once, and its later \fcharset and name bytes find no entry.
            if (w == "f" && hasParam) {
                currentFont_ = v;
                fonts_[v];  // entry exists even without a name
                if (fonts_.size() > 4096) fonts_.erase(v);
            } else if (w == "fcharset" && hasParam && fonts_.count(currentFont_)) {
                fonts_[currentFont_].charset = v;
            } else if (isSkippedDestination(w)) {
                s.dest = Dest::Skip;
            }
            return i;
        }
        if (s.dest == Dest::ColorTable) {
            // Components are clamped to 0..255, so the packed colour always fits 0x00BBGGRR.
            if (w == "red") red_ = std::clamp(v, 0, 255);
            else if (w == "green") green_ = std::clamp(v, 0, 255);
            else if (w == "blue") blue_ = std::clamp(v, 0, 255);
            return i;
        }
        // These destinations are skipped whether or not \* introduces them.
        if (isSkippedDestination(w)) {
            flushBytes();
            s.dest = Dest::Skip;
        } else if (w == "fonttbl") {
            flushBytes();
            s.dest = Dest::FontTable;
            currentFont_ = -1;
        } else if (w == "colortbl") {
            flushBytes();
            s.dest = Dest::ColorTable;
            // A later colour table replaces the earlier one instead of adding to it.
            colors_.clear();
            red_ = green_ = blue_ = 0;
        } else if (w == "ansicpg" && hasParam) {
            // Used for every font whose charset is 0 or 1, and for text with no known font.
            ansiCodePage_ = v;
        } else if (w == "par" || w == "line" || w == "sect" || w == "page") {
            paragraph();
        } else if (w == "tab") {
            appendCodePoint('\t');
        } else if (w == "emdash") {
            appendCodePoint(0x2014);
        } else if (w == "endash") {
            appendCodePoint(0x2013);
        } else if (w == "lquote") {
            appendCodePoint(0x2018);
        } else if (w == "rquote") {
            appendCodePoint(0x2019);
        } else if (w == "ldblquote") {
            appendCodePoint(0x201C);
        } else if (w == "rdblquote") {
            appendCodePoint(0x201D);
        } else if (w == "bullet") {
            appendCodePoint(0x2022);
        } else if (w == "u" && hasParam) {
            unicode(v);
            skipPending_ = s.uc;
            return i;
        } else if (w == "uc" && hasParam) {
            s.uc = std::clamp(v, 0, 16);
        } else if (w == "b") {
            // "\b" and "\b1" turn bold on and "\b0" turns it off; italic and underline follow the
            // same rule.
            s.bold = !hasParam || v != 0;
        } else if (w == "i") {
            s.italic = !hasParam || v != 0;
        } else if (w == "ul") {
            s.underline = !hasParam || v != 0;
        } else if (w == "ulnone") {
            s.underline = false;
        } else if (w == "fs" && hasParam) {
            s.halfPoints = std::clamp(v, 1, 3276);
        } else if (w == "cf" && hasParam) {
            // Negative indices become 0, the automatic colour.
            s.colorIndex = std::max(v, 0);
        } else if (w == "f" && hasParam) {
            flushBytes();
            s.font = v;
        } else if (w == "plain") {
            const int uc = s.uc, font = s.font;
            const Dest d = s.dest;
            s = State{};
            s.uc = uc;
            s.font = font;
            s.dest = d;
        }
        return i;
    }

    void beginFontEntry() { currentFont_ = -1; }

    // Routes one byte to the font name, the colour table or the body text, according to the
    // destination.
    void textByte(unsigned char c) {
        if (skipping()) return;
        State& s = st();
        if (s.dest == Dest::FontTable || s.dest == Dest::FontEntry) {
            auto it = fonts_.find(currentFont_);
            if (it == fonts_.end()) return;
            // ';' ends a font name; names longer than 256 bytes are cut off.
            if (c == ';') return;
            if (it->second.nameBytes.size() < 256) it->second.nameBytes.push_back(static_cast<char>(c));
            return;
        }
        if (s.dest == Dest::ColorTable) {
            // ';' completes one entry from the components seen so far, then resets them.
            // "\red255\green0\blue0;" gives 0x000000FF, and a bare ";" gives 0, the automatic
            // colour.
            if (c == ';' && colors_.size() < 4096) {
                colors_.push_back(static_cast<uint32_t>(red_ | (green_ << 8) | (blue_ << 16)));
                red_ = green_ = blue_ = 0;
            }
            return;
        }
        if (c == '\t') {
            appendCodePoint('\t');
            return;
        }
        // ASCII goes straight to the text only when no multibyte bytes are pending, because the
        // trail byte of a pending double-byte character can fall in the ASCII range.
        if (c < 0x80 && bytes_.empty()) {
            appendText(std::string(1, static_cast<char>(c)));
            return;
        }
        const int cp = codePageOf(s.font);
        // Bytes of different code pages never share one decode, because a font change flushes what
        // was gathered.
        if (!bytes_.empty() && cp != bytesCodePage_) flushBytes();
        bytesCodePage_ = cp;
        bytes_.push_back(static_cast<char>(c));
    }

    // Maps the font's charset to a Windows code page. With \ansicpg936, a font of charset 0 or 1
    // gives 936, while an unlisted charset always gives 1252.
    int codePageOf(int font) const {
        auto it = fonts_.find(font);
        const int charset = it == fonts_.end() ? 1 : it->second.charset;
        switch (charset) {
            case 134: return 936;
            case 136: return 950;
            case 128: return 932;
            case 129: return 949;
            case 0: case 1: return ansiCodePage_;
            default: return 1252;
        }
    }

    // Any code page not listed, including 1252 itself, decodes as CP1252.
    static const char* iconvName(int codePage) {
        switch (codePage) {
            case 936: return "GB18030";
            case 950: return "BIG5";
            case 932: return "SHIFT_JIS";
            case 949: return "CP949";
            case 1250: return "CP1250";
            case 1251: return "CP1251";
            default: return "CP1252";
        }
    }

    // Keeps one converter per code page for the whole document. Each byte that will not convert
    // becomes U+FFFD and the rest still decodes.
    std::string decodeBytes(std::string_view bytes, int codePage) {
        std::string out;
        auto& conv = converters_[codePage];
        if (!conv) conv = std::make_unique<Converter>("UTF-8", iconvName(codePage));
        conv->run(bytes, out, [&](char) { appendUtf8(out, U'\uFFFD'); });
        return out;
    }

    void flushBytes() {
        if (bytes_.empty()) return;
        std::string text = decodeBytes(bytes_, bytesCodePage_);
        bytes_.clear();
        appendText(text);
    }

    void unicode(int v) {
        flushBytes();
        const char32_t u = static_cast<char32_t>(v < 0 ? v + 65536 : v) & 0xFFFF;
        if (u >= 0xD800 && u <= 0xDBFF) {
            highSurrogate_ = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (highSurrogate_) {
                // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                const char32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (u - 0xDC00);
                highSurrogate_ = 0;
                appendCodePoint(cp);
            } else {
                // A low surrogate without a pending high one becomes U+FFFD.
                appendCodePoint(0xFFFD);
            }
            return;
        }
        appendCodePoint(u);
    }

    // Flushes first even when the break is ignored, so bytes written before the break stay in
    // front of it.
    void paragraph() {
        flushBytes();
        if (skipping()) return;
        const Dest d = st().dest;
        if (d != Dest::Text) return;
        appendText("\r\n");
        // Remembered so that read() can drop a break that ends the document.
        endsWithPar_ = true;
    }

    void appendCodePoint(char32_t cp) {
        if (skipping() || st().dest != Dest::Text) return;
        flushBytes();
        std::string s;
        appendUtf8(s, cp);
        appendText(s);
    }

    // Builds the run's format from the current group state and appends to the last run when
    // SameFormat holds, so consecutive text with equal formatting forms one run.
    void appendText(const std::string& text) {
        if (text.empty() || skipping() || st().dest != Dest::Text) return;
        // A pending high surrogate is discarded by any text other than a paragraph break.
        if (highSurrogate_ && text != "\r\n") highSurrogate_ = 0;
        endsWithPar_ = false;
        RtfRun f;
        const State& s = st();
        f.bold = s.bold;
        f.italic = s.italic;
        f.underline = s.underline;
        f.halfPoints = s.halfPoints;
        // Index 0, or an index past the colour table, gives 0, the automatic colour.
        f.color = s.colorIndex > 0 && static_cast<size_t>(s.colorIndex) < colors_.size()
                      ? colors_[static_cast<size_t>(s.colorIndex)]
                      : 0;
        f.font = fontName(s.font);
        if (doc_.runs.empty() || !doc_.runs.back().SameFormat(f)) {
            f.text = text;
            doc_.runs.push_back(std::move(f));
        } else {
            doc_.runs.back().text += text;
        }
    }

    // Font names are decoded with the font's own code page on first use, then cached by font
    // number.
    std::string fontName(int font) {
        auto it = fonts_.find(font);
        if (it == fonts_.end()) return {};
        auto cached = fontNames_.find(font);
        if (cached != fontNames_.end()) return cached->second;
        std::string name = decodeBytes(it->second.nameBytes, codePageOf(font));
        fontNames_[font] = name;
        return name;
    }

    // Only a view: the input bytes must outlive the Reader.
    std::string_view in_;
    std::vector<State> stack_;
    size_t overflow_ = 0;
    int skipPending_ = 0;
    std::map<int, Font> fonts_;
    std::map<int, std::string> fontNames_;
    int currentFont_ = -1;
    std::vector<uint32_t> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    int ansiCodePage_ = 1252;
    // Non-ASCII text bytes waiting for decoding under bytesCodePage_.
    std::string bytes_;
    int bytesCodePage_ = 1252;
    char32_t highSurrogate_ = 0;
    bool endsWithPar_ = false;
    std::map<int, std::unique_ptr<Converter>> converters_;
    RtfDocument doc_;
};

}  // namespace

std::string RtfDocument::PlainText() const {
    std::string out;
    for (const RtfRun& r : runs) out += r.text;
    return out;
}

// Input without the "{\rtf" signature becomes a single unformatted run of its decoded text. Empty
// text gives no runs.
RtfDocument RtfRead(std::string_view bytes) {
    if (bytes.size() < 5 || bytes.substr(0, 5) != "{\\rtf") {
        RtfDocument doc;
        std::string text = decodeText(bytes);
        if (!text.empty()) {
            RtfRun run;
            run.text = std::move(text);
            doc.runs.push_back(std::move(run));
        }
        return doc;
    }
    return Reader(bytes).read();
}

std::string RtfPlainText(std::string_view bytes) { return RtfRead(bytes).PlainText(); }

// Only counts brace depth and checks control bytes; it never decodes text or builds runs.
bool RtfWellFormed(std::string_view bytes) {
    if (bytes.substr(0, 5) != "{\\rtf") return false;
    const size_t n = bytes.size();
    int depth = 0;
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            ++i;
            // The brace that returns the depth to zero ends the document; whatever follows is
            // checked below.
            if (--depth == 0) break;
        } else if (c == '\\') {
            ++i;
            if (i >= n) break;
            if (!isLetter(static_cast<unsigned char>(bytes[i]))) {
                // A control symbol: the character after the backslash is not text.
                const auto s = static_cast<unsigned char>(bytes[i]);
                // A control symbol may be a raw CR or LF, but no other byte below 0x20.
                if (s < 0x20 && s != '\r' && s != '\n') return false;
                ++i;
                continue;
            }
            const size_t start = i;
            while (i < n && isLetter(static_cast<unsigned char>(bytes[i]))) ++i;
            const std::string_view word = bytes.substr(start, i - start);
            // The sign is skipped because only the \bin length matters here.
            if (i < n && bytes[i] == '-') ++i;
            long long value = 0;
            while (i < n && isDigit(static_cast<unsigned char>(bytes[i]))) {
                // Growth stops once the value passes 2^40, so very long digit runs cannot
                // overflow; any such length reaches the end of the input.
                if (value < (1LL << 40)) value = value * 10 + (bytes[i] - '0');
                ++i;
            }
            if (i < n && bytes[i] == ' ') ++i;
            // Binary data is skipped whole, whatever bytes it holds.
            if (word == "bin") i = value >= static_cast<long long>(n - i) ? n : i + static_cast<size_t>(value);
        } else if (c < 0x20 && c != '\r' && c != '\n' && c != '\t') {
            // A raw control byte outside \bin data, other than CR, LF and tab, means the bytes are
            // not RTF.
            return false;
        } else {
            ++i;
        }
    }
    // Blanks after the last brace, and the NUL some writers end with.
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\0') return false;
    }
    return true;
}

namespace {

// Writes one byte as a \' escape with two lowercase hex digits.
void appendHexByte(std::string& out, unsigned char b) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\'";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
}

// GBK bytes of one code point, or empty when GBK has none. The bytes must
// also read back as the same character (the reader decodes as GB18030, and
// a few code points map differently between the two tables).
std::string gbkOf(Converter& conv, Converter& back, char32_t cp) {
    std::string u8, out, again;
    appendUtf8(u8, cp);
    bool bad = false;
    conv.run(u8, out, [&](char) { bad = true; });
    // A GBK character is one or two bytes, so a longer or empty result counts as having no GBK
    // form.
    if (bad || out.empty() || out.size() > 2) return {};
    back.run(out, again, [&](char) { bad = true; });
    // The GBK bytes are kept only if GB18030 decodes them back to the same UTF-8.
    if (bad || again != u8) return {};
    return out;
}

void appendEncoded(std::string& out, Converter& conv, Converter& back, std::string_view utf8) {
    for (char32_t cp : toU32(utf8)) {
        if (cp == '\\' || cp == '{' || cp == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp >= 0x20 && cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x20) {
            // Control characters below 0x20 are written as single hex bytes instead of raw bytes.
            appendHexByte(out, static_cast<unsigned char>(cp));
        } else {
            const std::string gbk = gbkOf(conv, back, cp);
            if (!gbk.empty()) {
                for (char b : gbk) appendHexByte(out, static_cast<unsigned char>(b));
                continue;
            }
            // \uN takes a signed 16-bit value; characters beyond the BMP go as a surrogate pair.
            auto unit = [&](char32_t u) {
                out += "\\u";
                out += std::to_string(static_cast<int16_t>(static_cast<uint16_t>(u)));
                out.push_back('?');
            };
            if (cp >= 0x10000) {
                const char32_t v = cp - 0x10000;
                unit(0xD800 + (v >> 10));
                unit(0xDC00 + (v & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
}

}  // namespace

// Each run writes only the control words that differ from the previous run; the first run writes
// all of them. The fonts and colours collected along the way fill the header tables.
std::string RtfWrite(const RtfDocument& doc) {
    Converter conv("GBK", "UTF-8");
    Converter back("UTF-8", "GB18030");
    std::vector<std::string> fonts;
    std::vector<uint32_t> colors;
    auto fontIndex = [&](const std::string& f) {
        // A run with an empty family is written in the default family.
        const std::string& name = f.empty() ? std::string("宋体") : f;
        auto it = std::find(fonts.begin(), fonts.end(), name);
        if (it != fonts.end()) return static_cast<int>(it - fonts.begin());
        fonts.push_back(name);
        return static_cast<int>(fonts.size()) - 1;
    };
    // Colour 0 stays the automatic colour \cf0; the table's entries start at 1.
    auto colorIndex = [&](uint32_t c) {
        // Colour 0 never enters the table, so the automatic colour stays \cf0.
        if (c == 0) return 0;
        auto it = std::find(colors.begin(), colors.end(), c);
        if (it != colors.end()) return static_cast<int>(it - colors.begin()) + 1;
        colors.push_back(c);
        return static_cast<int>(colors.size());
    };
    // The first run's family is registered first, so it becomes font 0, which \deff0 names as the
    // default.
    fontIndex(doc.runs.empty() ? std::string() : doc.runs.front().font);

    std::string body;
    // Compared against each run to decide which format words must be written again.
    RtfRun cur;  // what the last written control words set
    bool first = true;
    int curFont = -1, curColor = 0;
    for (const RtfRun& r : doc.runs) {
        const int f = fontIndex(r.font);
        const int c = colorIndex(r.color);
        std::string words;
        if (first || f != curFont) words += "\\f" + std::to_string(f);
        if (first || r.halfPoints != cur.halfPoints)
            words += "\\fs" + std::to_string(std::clamp(r.halfPoints, 1, 3276));
        if (first || r.bold != cur.bold) words += r.bold ? "\\b" : "\\b0";
        if (first || r.italic != cur.italic) words += r.italic ? "\\i" : "\\i0";
        if (first || r.underline != cur.underline) words += r.underline ? "\\ul" : "\\ulnone";
        if (first || c != curColor) words += "\\cf" + std::to_string(c);
        if (!words.empty()) {
            body += words;
            // The space ends the last control word, so text starting with a letter or digit is not
            // read as part of it.
            body.push_back(' ');
        }
        first = false;
        cur = r;
        curFont = f;
        curColor = c;
        // Every line break form ends a paragraph, as in the plain-text writer.
        std::string_view t = r.text;
        size_t start = 0;
        // CR, LF and CRLF each end one paragraph. "a\r\nb" is written as "a\par\r\nb", and a
        // trailing break leaves an empty last piece.
        while (start <= t.size()) {
            const size_t end = t.find_first_of("\r\n", start);
            appendEncoded(body, conv, back,
                          t.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start));
            if (end == std::string_view::npos) break;
            body += "\\par\r\n";
            start = end + 1;
            if (t[end] == '\r' && start < t.size() && t[start] == '\n') ++start;
        }
    }

    // The header is built after the body because writing the body is what fills fonts and colors.
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset134 ";
        appendEncoded(out, conv, back, fonts[i]);
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.empty()) {
        // The leading ';' is entry 0, the automatic colour, so run colours start at index 1 as
        // colorIndex numbers them.
        out += "{\\colortbl ;";
        for (uint32_t c : colors) {
            out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
                   "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
        }
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1\\pard\\lang2052";
    out += body;
    // The closing \par ends the last paragraph; RtfRead drops that final break again, so a run "x"
    // reads back as "x".
    out += "\\par\r\n}\r\n";
    return out;
}

// Each line gets its own \par, the last one included. Input "a\n" is written as "a\par" followed
// by an empty "\par", which RtfRead returns as "a\r\n".
std::string RtfFromPlainText(std::string_view utf8, std::string_view fontName, int halfPoints) {
    Converter conv("GBK", "UTF-8");
    Converter back("UTF-8", "GB18030");
    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 ";
    appendEncoded(out, conv, back, fontName);
    out += ";}}\r\n\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs";
    out += std::to_string(halfPoints);
    out.push_back(' ');
    size_t start = 0;
    while (true) {
        const size_t end = utf8.find_first_of("\r\n", start);
        const std::string_view line =
            utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        appendEncoded(out, conv, back, line);
        out += "\\par\r\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
        if (utf8[end] == '\r' && start < utf8.size() && utf8[start] == '\n') ++start;
    }
    out += "}\r\n";
    return out;
}

}  // namespace hex
