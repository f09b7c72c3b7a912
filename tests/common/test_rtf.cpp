/*
 * Tests the RTF code in three ways. Plain text from RtfFromPlainText must read back through
 * RtfPlainText, and runs written by RtfWrite must come back from RtfRead with each character's
 * format intact. RtfWellFormed must tell real documents from lookalikes. Hand-written samples
 * cover the control words, escapes, skipped groups and trailing bytes the reader meets. Seeded
 * random and mutated inputs check that reading finishes with valid UTF-8, and every written
 * document must be 7-bit ASCII.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "common/Rtf.h"
#include "common/TextUtil.h"

using namespace hex;

TEST(Rtf, WriterThenReaderGivesTheTextBack) {
    const std::string texts[] = {
        "",
        "输入自己的评语：",
        "第一行\r\n第二行\r\n\r\n第四行",
        "结尾有换行\r\n",
        "花括号{}与反斜杠\\ 和制表\t符",
        "GBK 没有的字：😀 𠀀 ǹ",
        "乗亅礬 繁體字 龘",
        "a\nb\rc",
        "'单引号' \"双引号\"",
        "\x01控制字符",
    };
    for (const std::string& t : texts) {
        const std::string rtf = RtfFromPlainText(t);
        // The file itself must be pure ASCII so that a code-page-blind reader keeps it intact.
        for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << t;
        // A lone LF and a lone CR both come back as CRLF. Every other text, including a trailing
        // CRLF, must return unchanged.
        std::string expect = t;
        if (t == "a\nb\rc") expect = "a\r\nb\r\nc";
        EXPECT_EQ(RtfPlainText(rtf), expect) << rtf;
    }
}

TEST(Rtf, WriterUsesGbkEscapesAndUnicodeOnlyOutsideGbk) {
    const std::string rtf = RtfFromPlainText("张😀");
    EXPECT_NE(rtf.find("\\ansicpg936"), std::string::npos);
    EXPECT_NE(rtf.find("\\fcharset134 \\'cb\\'ce\\'cc\\'e5;"), std::string::npos);  // 宋体
    EXPECT_NE(rtf.find("\\'d5\\'c5"), std::string::npos);                           // 张
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos);                  // 😀 as a surrogate pair
    EXPECT_NE(rtf.find("\\par\r\n}"), std::string::npos);
}

TEST(Rtf, ReadsWhatWindowsRichEditsWrite) {
    struct Case { const char* name; std::string rtf; std::string text; };
    const Case cases[] = {
        {"rich edit 4.1 output",
         "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
         "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fnil\\fcharset0 Arial;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
         "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 \\'d5\\'c5\\'c8\\'fd"
         "\\f1 abc\\par\r\n\\cf1\\b\\f0\\'ba\\'ec\\cf0\\b0\\tab x\\par\r\n}\r\n",
         "张三abc\r\n红\tx"},
        {"picture skipped", "{\\rtf1\\ansi a{\\pict\\wmetafile8 0a0b0c{\\*\\blipuid 00}ffff}b\\par}", "ab"},
        {"unknown starred group", "{\\rtf1 x{\\*\\unknownthing secret {nested}}y}", "xy"},
        {"unicode with stand-in", "{\\rtf1\\ansi\\uc1 \\u27721?\\u-10179?\\u-8704?z}", "汉😀z"},
        {"uc2 stand-ins", "{\\rtf1\\ansi\\ansicpg936\\uc2 \\u27721\\'ba\\'ba!}", "汉!"},
        {"escaped symbols", "{\\rtf1 a\\{b\\}c\\\\d\\~e}", "a{b}c\\d\xC2\xA0" "e"},
        {"binary data", std::string("{\\rtf1 a\\bin3 \0}{b}", 18), "ab"},
        {"not rtf at all", "普通文本\r\n第二行", "普通文本\r\n第二行"},
        {"gbk plain file", "\xc6\xd5\xcd\xa8", "普通"},
        {"cp1252 document", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
        {"only last paragraph mark dropped", "{\\rtf1 a\\par\\par}", "a\r\n"},
        {"line break", "{\\rtf1 a\\line b}", "a\r\nb"},
        {"what follows the last brace", std::string("{\\rtf1 a\\par\r\n}\r\n\0x", 19), "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(RtfPlainText(c.rtf), c.text) << c.name;
}

// What the chart import takes as RTF: every document above and what the
// writer makes, but not other bytes that merely start like a document.
TEST(Rtf, WellFormedTellsDocumentsFromLookalikes) {
    // The fixed seed makes the noise identical on every run. About 1.9 MB of random non-NUL bytes
    // after a valid header must still be rejected, so neither a NUL byte nor the header alone can
    // decide the result.
    std::mt19937 gen(7);
    std::string noise = "{\\rtf1";
    while (noise.size() < 1900 * 1024) {
        const char b = static_cast<char>(gen() & 0xFF);
        if (b != '\0') noise += b;  // not even a NUL gives it away
    }
    // The bytes range from 0x20 to 0x7E, so no control byte gives this one away. The expected
    // rejection rests on the brace balance.
    std::string printableNoise = "{\\rtf1 ";
    while (printableNoise.size() < 64 * 1024) printableNoise += static_cast<char>(0x20 + gen() % 0x5F);
    // Acceptance tolerates a missing final brace and unescaped 8-bit text. It rejects a control
    // byte in the text, text after the closing brace and a missing header. The 19-byte binary case
    // drops its last '}', and \bin4 consumes the NUL, 0x01, '}' and '{'.
    const struct {
        const char* name;
        std::string bytes;
        bool rtf;
    } cases[] = {
        {"rich edit with GBK escapes",
         "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
         "\\viewkind4\\uc1\\pard\\f0\\fs18 \\'d5\\'c5\\'c8\\'fd\\par\r\n}\r\n\0",
         true},
        {"our own writer", RtfFromPlainText("初爻动\r\n化出官鬼\t😀"), true},
        {"binary data holding anything", std::string("{\\rtf1 a\\bin4 \0\x01}{b}", 19), true},
        {"last brace missing", "{\\rtf1\\ansi abc\\par", true},
        {"8-bit text unescaped", "{\\rtf1\\ansi\\ansicpg936 \xd3\xc3\xc9\xf1}", true},
        {"random bytes after the header", noise, false},
        {"printable noise closing more groups than it opened", printableNoise, false},
        {"text after the document's last brace", "{\\rtf1 a}more text", false},
        {"control byte in the text", "{\\rtf1 a\x02" "b}", false},
        {"no header", "rtf1 text", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RtfWellFormed(c.bytes), c.rtf) << c.name;
}

TEST(Rtf, RunsCarryFontSizeBoldColour) {
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}{\\f1 Arial;}}"
        "{\\colortbl ;\\red0\\green0\\blue255;}\\f0\\fs28 \\'d6\\'d0{\\b\\i\\ul\\cf1\\f1 B}c}";
    const RtfDocument doc = RtfRead(rtf);
    ASSERT_EQ(doc.runs.size(), 3u);
    EXPECT_EQ(doc.runs[0].text, "中");
    EXPECT_EQ(doc.runs[0].font, "黑体");
    EXPECT_EQ(doc.runs[0].halfPoints, 28);
    EXPECT_FALSE(doc.runs[0].bold);
    EXPECT_EQ(doc.runs[1].text, "B");
    EXPECT_EQ(doc.runs[1].font, "Arial");
    EXPECT_TRUE(doc.runs[1].bold && doc.runs[1].italic && doc.runs[1].underline);
    EXPECT_EQ(doc.runs[1].color, 0xFF0000u);  // BBGGRR
    EXPECT_EQ(doc.runs[2].text, "c");
    EXPECT_FALSE(doc.runs[2].bold);  // the group ended
}

// Each character (breaks left out) with the format it is shown in.
std::vector<std::pair<std::string, RtfRun>> CharFormats(const RtfDocument& doc) {
    // Each character is paired with a copy of its run whose text is cleared, leaving only the
    // format. Documents whose runs are split differently can then compare equal, character by
    // character.
    std::vector<std::pair<std::string, RtfRun>> out;
    for (const RtfRun& r : doc.runs)
        for (const std::string& ch : splitChars(r.text)) {
            if (ch == "\r" || ch == "\n") continue;
            RtfRun f = r;
            f.text.clear();
            out.emplace_back(ch, f);
        }
    return out;
}

TEST(Rtf, FormattedWriterThenReaderKeepsEveryCharactersFormat) {
    auto run = [](std::string text, std::string font, int hp, bool b, bool i, bool u, uint32_t color) {
        RtfRun r;
        r.text = std::move(text);
        r.font = std::move(font);
        r.halfPoints = hp;
        r.bold = b;
        r.italic = i;
        r.underline = u;
        r.color = color;
        return r;
    };
    struct Case { const char* name; std::vector<RtfRun> runs; };
    const Case cases[] = {
        {"one plain run", {run("自己的评语", "宋体", 18, false, false, false, 0)}},
        {"bold, colour and back",
         {run("用神", "宋体", 24, false, false, false, 0), run("旺相", "宋体", 24, true, false, false, 0x0000FF),
          run("，吉。", "宋体", 24, false, false, false, 0)}},
        {"every attribute and two fonts",
         {run("Ab1 ", "Arial", 20, true, true, true, 0x00FF00), run("黑体字", "黑体", 32, false, true, false, 0xFF0000),
          run("斜下划", "宋体", 21, false, false, true, 0x123456)}},
        {"paragraphs and an empty line",
         {run("第一段\r\n\r\n", "宋体", 18, false, false, false, 0), run("第三段", "宋体", 18, true, false, false, 0)}},
        {"characters GBK lacks and RTF's own symbols",
         {run("😀 ǹ {x}\\ \t乗", "宋体", 18, false, false, false, 0x0000FF)}},
        {"same colour twice shares one entry",
         {run("红", "宋体", 18, false, false, false, 0x0000FF), run("黑", "宋体", 18, false, false, false, 0),
          run("红", "宋体", 18, false, false, false, 0x0000FF)}},
    };
    for (const Case& c : cases) {
        RtfDocument doc;
        doc.runs = c.runs;
        const std::string rtf = RtfWrite(doc);
        for (char ch : rtf) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << c.name;
        const RtfDocument back = RtfRead(rtf);
        // Comparing per character, rather than comparing run lists, lets the reader merge or split
        // runs, as long as each character keeps its format.
        EXPECT_EQ(back.PlainText(), doc.PlainText()) << c.name << "\n" << rtf;
        const auto want = CharFormats(doc), got = CharFormats(back);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].first, want[k].first) << c.name << " at " << k;
            EXPECT_TRUE(got[k].second.SameFormat(want[k].second))
                << c.name << " at " << k << " (" << want[k].first << ") font " << got[k].second.font << " size "
                << got[k].second.halfPoints << " colour " << got[k].second.color;
        }
    }
    // The shared colour is one table entry; an empty document stays empty.
    RtfDocument red;
    // The runs are red, black, red. The colour table must then hold the empty default entry and
    // one red entry, because 0x0000FF in BBGGRR order is \red255.
    red.runs = cases[5].runs;
    const std::string rtf = RtfWrite(red);
    EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;}"), std::string::npos) << rtf;
    EXPECT_TRUE(RtfRead(RtfWrite(RtfDocument{})).runs.empty());
}

// Bounded random inputs and mutations of real documents: the reader must
// finish without touching memory outside the input (the sanitizer build and
// the libFuzzer target in tests/fuzz check the same under instrumentation).
TEST(Rtf, SurvivesRandomAndMutatedInput) {
    // There are 3000 rounds. Every third round is up to 199 alphabet bytes after "{\rtf". The
    // other rounds take a seed and apply one to eight edits: replace a byte, erase up to five
    // bytes, insert any byte, or truncate.
    std::mt19937 rng(12345);
    const std::string seeds[] = {
        RtfFromPlainText("张三\r\n李四 {x}\\ 😀\tend"),
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce;}}{\\colortbl;\\red1;}"
        "{\\*\\x y}\\u-10179?\\bin5 abcde{\\pict ff}\\'b0\\'a1\\par}",
    };
    const char alphabet[] = "{}\\'*-0123456789abcdefubinparfcharsetuc ?\r\n\xb0\xa1";
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        if (round % 3 == 0) {
            const size_t len = rng() % 200;
            for (size_t k = 0; k < len; ++k) s.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
            s = "{\\rtf" + s;
        } else {
            s = seeds[round % 2];
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && !s.empty(); ++e) {
                const size_t pos = rng() % s.size();
                switch (rng() % 4) {
                    case 0: s[pos] = alphabet[rng() % (sizeof alphabet - 1)]; break;
                    case 1: s.erase(pos, 1 + rng() % 5); break;
                    case 2: s.insert(pos, 1, static_cast<char>(rng() % 256)); break;
                    default: s.resize(pos); break;  // truncation
                }
            }
        }
        const RtfDocument doc = RtfRead(s);
        EXPECT_TRUE(isValidUtf8(doc.PlainText()));
    }
    // Deep nesting and huge numbers stay cheap.
    EXPECT_EQ(RtfPlainText("{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "y}"), "y");
    EXPECT_EQ(RtfPlainText("{\\rtf1 \\bin99999999999 abc}"), "");
    EXPECT_EQ(RtfPlainText("{\\rtf1 \\uc999999999 \\u65 bc}"), "A");
}
