// The program's text store (string table and sectioned texts), the classic's
// lines and the plum-blossom helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/ClassicText.h"
#include "chart/TextStore.h"
#include "chart/test_charttext_fixtures.h"

using hex::TextSection;
using hex::TextStore;

TEST(TextStore, StringTableLines) {
    TextStore s;
    s.AddStringTable(
        "# comment 1\n"
        "1\tplain\n"
        "2\ta\\r\\nb\\tc\\\\d\r\n"  // CRLF line end is not part of the text
        "3\ttrailing tab\\t\n"
        "\n"
        "4\tfirst\n"
        "4\tsecond\n"
        "x5\tbad id\n"
        "6 no tab\n"
        "7\tunknown \\q escape\n"
        "8\t",
        "f.tsv");
    struct Case {
        int id;
        bool has;
        std::string text;
    };
    // Id 2 shows the decoded escapes \r, \n, \t and \\, and id 3 keeps its escaped trailing tab.
    // The repeated id 4 keeps its first text, and ids 5 and 6 come from malformed lines, so they
    // are absent. Id 7 keeps its unknown escape verbatim, backslash included, although it is also
    // reported. Id 8 counts as present with an empty text, and an absent id reads as the empty
    // string.
    const Case cases[] = {
        {1, true, "plain"},        {2, true, "a\r\nb\tc\\d"},         {3, true, "trailing tab\t"},
        {4, true, "first"},        {5, false, ""},                    {6, false, ""},
        {7, true, "unknown \\q escape"}, {8, true, ""},               {9, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Has(c.id), c.has) << c.id;
        EXPECT_EQ(s.String(c.id), c.text) << c.id;
    }
    const std::vector<std::string> expectedProblems = {
        "f.tsv:7: id 4 given twice", "f.tsv:8: no <id><TAB><text>", "f.tsv:9: no <id><TAB><text>",
        "f.tsv:10: unknown escape in id 7"};
    // The problems come back in the order of their lines in the file, each prefixed with the name
    // given to AddStringTable.
    EXPECT_EQ(s.Problems(), expectedProblems);
}

// A section runs from its key line to "[end]". Each line is trimmed of surrounding spaces and
// given CR LF, and the section text gets one more CR LF. Traced for [gua1]: "  one a  ", "" and
// "one b" become "one a\r\n\r\none b\r\n", plus "\r\n". An absent section reads as a lone "\r\n",
// and a line before any key belongs to no section.
TEST(TextStore, SectionsAcrossConcatenatedFiles) {
    TextStore s;
    s.AddSectionText(TextSection::Gua,
                     "stray line before any key\n"
                     "[gua1]\n  one a  \n\none b\n[end]\n"
                     "[gua10]\nten\n[end]");  // no final line break: the next file starts on its own line
    // A second text for the same section kind adds to the first, so [gua2] and [gua3] sit beside
    // [gua1] and [gua10].
    s.AddSectionText(TextSection::Gua, "[gua2]\ntwo\n [end] \n[gua3]\nthree\n");
    // The YaoDuan kind uses keys of the form [gN], where the Gua kind uses [guaN].
    s.AddSectionText(TextSection::YaoDuan, "[g0]\n占天时:晴。\n[end]\n");
    struct Case {
        TextSection which;
        int index;
        bool has;
        std::string text;
    };
    const Case cases[] = {
        {TextSection::Gua, 1, true, "one a\r\n\r\none b\r\n\r\n"},  // trimmed, empty lines kept
        {TextSection::Gua, 10, true, "ten\r\n\r\n"},                // [gua1] does not match [gua10]
        {TextSection::Gua, 2, true, "two\r\n\r\n"},                 // in the second file; "[end]" trimmed
        {TextSection::Gua, 3, true, "three\r\n\r\n"},               // unterminated: runs to the end
        {TextSection::Gua, 4, false, "\r\n"},
        {TextSection::YaoDuan, 0, true, "占天时:晴。\r\n\r\n"},
        {TextSection::YaoDuan, 1, false, "\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.HasSection(c.which, c.index), c.has) << c.index;
        EXPECT_EQ(s.Section(c.which, c.index), c.text) << c.index;
    }
    // The two helpers return the same text as Section for the Gua and YaoDuan kinds.
    EXPECT_EQ(ReadGuaSection(2, s), "two\r\n\r\n");
    EXPECT_EQ(ReadYaoDuanSection(0, s), "占天时:晴。\r\n\r\n");
}

// The sections are cut out once when their text is added; they must read as a
// walk over the lines from the key would.
TEST(TextStore, SectionIndexReadsAsAWalkFromTheKey) {
    TextStore s;
    // Sections may overlap. The unterminated [gua6] takes in the "[gua7]" line as plain text,
    // while [gua7] still opens its own section after that key. "[gua-1]" is read as key -1, and
    // "[gua08]" gives no key at all.
    s.AddSectionText(TextSection::Gua,
                     "[gua5]\nfirst\n[end]\n"
                     "[gua5]\nsecond\n[end]\n"       // the first key of a number wins
                     "[gua6]\nsix\n[gua7]\nseven\n"  // unterminated: 6 runs on through 7's key
                     "[end]\n"
                     "[gua08]\nnot a key\n[end]\n"     // 08 is not how 8 is written
                     "[gua-1]\nminus\n[end]\n");
    s.AddSectionText(TextSection::YaoDuan, "[gua1]\nno\n[end]\n[g1]\nyes\n[end]\n");
    struct Case {
        TextSection which;
        int index;
        std::string text;
    };
    // Index 8 has no key, so it reads as the absent form "\r\n". The loop below ties HasSection
    // being false to exactly that text.
    const Case cases[] = {
        {TextSection::Gua, 5, "first\r\n\r\n"},
        {TextSection::Gua, 6, "six\r\n[gua7]\r\nseven\r\n\r\n"},
        {TextSection::Gua, 7, "seven\r\n\r\n"},
        {TextSection::Gua, 8, "\r\n"},
        {TextSection::Gua, -1, "minus\r\n\r\n"},
        {TextSection::YaoDuan, 1, "yes\r\n\r\n"},  // "[gua1]" is no key of this text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Section(c.which, c.index), c.text) << c.index;
        EXPECT_EQ(s.HasSection(c.which, c.index), c.text != "\r\n") << c.index;
    }
    // A lookup hands out the stored text itself, the same each time.
    EXPECT_EQ(&s.Section(TextSection::Gua, 5), &s.Section(TextSection::Gua, 5));
}

// The table holds ids 100 to 547 except 101, 102 and 300. The Gua text lacks key 7, and the
// YaoDuan text is complete for 0 to 63.
TEST(TextStore, MissingTextsAreReportedAsRuns) {
    TextStore s;
    std::string tsv;
    for (int id = 100; id <= 547; ++id)
        if (id != 101 && id != 102 && id != 300) tsv += std::to_string(id) + "\tx\n";
    s.AddStringTable(tsv, "t");
    std::string gua, yao;
    for (int m = 1; m <= 64; ++m)
        if (m != 7) gua += "[gua" + std::to_string(m) + "]\nx\n[end]\n";
    for (int n = 0; n <= 63; ++n) yao += "[g" + std::to_string(n) + "]\nx\n[end]\n";
    s.AddSectionText(TextSection::Gua, gua);
    s.AddSectionText(TextSection::YaoDuan, yao);
    // Missing lists absent string ids first, as runs "a-b" of consecutive ids or as a single id.
    // The runs 1401-1464 and 1501-1564 appear although no line of this table names them, so
    // Missing checks more ids than the table holds. An absent section comes last, written as its
    // key.
    const std::vector<std::string> missing = s.Missing();
    const std::vector<std::string> expectedStart = {"101-102", "300", "1401-1464", "1501-1564"};
    // Checking the size first keeps begin() + 4 and back() in range. Entries between the first
    // four and the last are not pinned down.
    ASSERT_GE(missing.size(), expectedStart.size() + 1);
    EXPECT_EQ(std::vector<std::string>(missing.begin(), missing.begin() + 4), expectedStart);
    EXPECT_EQ(missing.back(), "[gua7]");
}

TEST(TextStore, ProgramTextsAreCompleteAndExact) {
    // The program's own store must report nothing incomplete, with an empty message.
    EXPECT_FALSE(hex::TextStoreIncomplete()) << hex::TextStoreMessage();
    EXPECT_EQ(hex::TextStoreMessage(), "");
    const TextStore& p = TextStore::Program();
    // Texts quoted by number are kept byte for byte; 6620 ends with a tab.
    EXPECT_EQ(p.String(6620), "青龙发动，进财进禄福无穷，但容易因酒色成灾。\t");
    EXPECT_EQ(p.String(6605), "是劫财之神，伤妻之主，今兄弟持世不但求财难得，而且要防克妻破财。但于同辈朋友有利。");
    EXPECT_EQ(p.String(7217), "应期可在辰、戌、丑、未年月日时，八、五、十日。");
    EXPECT_EQ(p.String(101), "初九：潜龙，勿用。y象曰：潜龙勿用，阳在下也。");
    // Texts 1501 and Gua 1 are long, so only their starts are compared; rfind(x, 0) == 0 holds
    // only when the text begins with x.
    EXPECT_EQ(p.String(1501).rfind("乾为天--龙御天之卦，广大包容之象。", 0), 0u);
    // An id the program does not have reads as empty, and Gua 65 lies past the 64 keys, so it
    // reads as the absent "\r\n".
    EXPECT_EQ(p.String(99999), "");
    EXPECT_EQ(p.Section(TextSection::Gua, 1).rfind("乾为天（乾卦）  刚健中正\r\n", 0), 0u);
    EXPECT_EQ(p.Section(TextSection::Gua, 65), "\r\n");
}

// Hexagram n reads ids 100 + 7n through 106 + 7n. Hexagram 0 reads 100 to 106, 1 reads 107, 56
// reads 492 (100 + 7 × 56) and 63 reads 541 to 547, none of which exist here.
TEST(ClassicText, LinesOfTheClassic) {
    TextStore s;
    s.AddStringTable(
        "100\tA：a。y彖曰：b。y象曰：c。\n"
        "101\t初九：1。y象曰：1x。\n"
        "103\tyleading y stays whole\n"
        "107\t姤：g。\n"
        "492\t坤：k。y彖曰：t。\n",
        "t");
    struct Case {
        int n;
        std::vector<std::string> lines;
    };
    // The cases show a 'y' separating the texts before 彖曰 and 象曰, while 103, whose y's are
    // followed by other text, comes out whole. Only 乾 (0) and 坤 (56) get the closing 用九 or 用六 pair
    // appended.
    const Case cases[] = {
        // 乾: missing texts (102, 104..106) add nothing; 用九 follows the six lines.
        {0,
         {"A：a。", "彖曰：b。", "象曰：c。", "初九：1。", "象曰：1x。", "yleading y stays whole",
          "用九：见群龙无首，吉。", "象曰：用九，天德不可为首也。"}},
        {1, {"姤：g。"}},
        {56, {"坤：k。", "彖曰：t。", "用六：利永贞。", "象曰：用六永贞，以大终也。"}},
        {63, {}},
    };
    for (const Case& c : cases) {
        // The list starts non-empty to show that LoadYiJingText replaces its contents rather than
        // appending.
        std::vector<std::string> list = {"left over"};
        LoadYiJingText(c.n, list, s);
        EXPECT_EQ(list, c.lines) << c.n;
    }
    std::vector<std::string> real;
    // The overload without a store reads the program's texts.
    LoadYiJingText(0, real);
    ASSERT_EQ(real.size(), 17u);  // 3 + 6 × 2 + 用九 pair
    EXPECT_EQ(real[3], "初九：潜龙，勿用。");
    EXPECT_EQ(real[4], "象曰：潜龙勿用，阳在下也。");
}

TEST(ClassicText, EchoNotes) {
    struct Case {
        int outer, inner;
        std::string text;
    };
    // An echo value of 1 writes a 反吟 note and 2 writes a 伏吟 note. The outer trigram's note comes
    // first, and each note starts with CR LF; both values at 0 give an empty string.
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "\r\n  ◇外卦反吟，有他人或它物不安之像，不利测事。"},
        {0, 2, "\r\n  ◇内卦伏吟，有求测人忧虑呻吟之像，不利测事。"},
        {2, 1, "\r\n  ◇外卦伏吟，有他人或它物忧虑呻吟之像，不利测事。\r\n  ◇内卦反吟，有求测人不安之像，不利测事。"},
    };
    for (const Case& c : cases) {
        ChartData chart;
        chart.outerEcho = static_cast<uint8_t>(c.outer);
        chart.innerEcho = static_cast<uint8_t>(c.inner);
        EXPECT_EQ(WriteTrigramEchoNotes(chart), c.text) << c.outer << c.inner;
    }
}

TEST(ClassicText, BodyTrigram) {
    struct Case {
        const char* lines;  // top line first
        int movingCount, world;
        bool upper;
        const char* why;
    };
    // The line strings list the top line first, so "131111" has its moving line in the upper
    // trigram and "111141" in the lower. In these cases world 0 and 2 pick the lower trigram and
    // world 5 the upper.
    const Case cases[] = {
        {"131111", 1, 5, false, "the one moving line is in the upper trigram: body below"},
        {"111141", 1, 4, true, "the one moving line is in the lower trigram: body above"},
        {"111113", 2, 0, false, "two moving lines: the world's trigram, though a moving line is in it"},
        {"311113", 2, 5, true, "two moving lines, world above"},
        {"111111", 0, 2, false, "no moving line: the world's trigram"},
    };
    for (const Case& c : cases) {
        ChartData chart;
        chart.mainGua.lines = c.lines;
        chart.movingCount = static_cast<uint8_t>(c.movingCount);
        chart.mainGua.world = static_cast<uint8_t>(c.world);
        EXPECT_EQ(BodyTrigramIsUpper(chart), c.upper) << c.why;
    }
}

TEST(ClassicText, WeighingTheBodyTrigram) {
    // The body 离 (fire) is helped by wood and fire and harmed by water, metal and earth. In the
    // first case the helpers are 震 100, 巽 100, 离 80 and 离 80, which make 360, against 坤 at 35. In
    // the second case the helpers are 离 80 and 震 100, which make 180, against 坎 60, 坎 60 and 兑 50,
    // which make 170.
    enum { 乾, 兑, 离, 震, 巽, 坎, 艮, 坤 };
    // A 寅 month (wood): wood trigrams score 100 (旺), fire 80, water 60, metal 50, earth 35.
    // One moving line in the upper trigram puts the body below: 离 (fire), helped by wood and fire.
    struct Case {
        int upper, mutualUpper, mutualLower, changedUpper, changedLower;
        std::string expected;
    };
    const Case cases[] = {
        {震, 巽, 离, 坤, 离,
         "  ◇用卦为上卦震木旺于月令。用生体，为外力助我，有进益之喜。\n  ◇查主、互、变三卦，生助体卦的卦数有 4个,"
         "力量:360。克泄耗体卦的卦数有 1个,力量:35。体卦得生有力，外来助力大，百事顺利。"},
        {坎, 离, 坎, 震, 兑,
         "  ◇用卦为上卦坎水休于月令。用克体，百事凶，不利办事。\n  ◇查主、互、变三卦，生助体卦的卦数有 2个,"
         "力量:180。克泄耗体卦的卦数有 3个,力量:170。生克力量均衡，体卦不得生也不得助，要看体卦自身论断。"},
    };
    for (const Case& c : cases) {
        ChartTextInput in = charttext_fixture::CastA();
        ChartData& chart = in.chart;
        chart.pillars.month = 3;  // 丙寅
        chart.movingCount = 1;
        // The top character is the moving one, so the moving line is in the upper trigram and the
        // body is the lower trigram, 离.
        chart.mainGua.lines = "311111";
        chart.mainGua.world = 0;
        chart.mainGua.generation = 3;
        chart.mainGua.upper = static_cast<uint8_t>(c.upper);
        chart.mainGua.lower = 离;
        chart.mutualGua.upper = static_cast<uint8_t>(c.mutualUpper);
        chart.mutualGua.lower = static_cast<uint8_t>(c.mutualLower);
        chart.changedGua.upper = static_cast<uint8_t>(c.changedUpper);
        chart.changedGua.lower = static_cast<uint8_t>(c.changedLower);
        // With both echoes at 0, no echo note falls between the analysis and the heading that the
        // search below expects.
        chart.outerEcho = chart.innerEcho = 0;
        hex::RichText out;
        WriteGuaImageAnalysis(in, out);
        const std::string text = out.PlainText();
        // The output mixes "\n" after each ◇ note with "\r\n\r\n" before the 梅花易数断 heading, and
        // the search matches both forms exactly.
        EXPECT_NE(text.find("  ◇体卦为下卦离火相于月令。\n" + c.expected + "\r\n\r\n★梅花易数断：\r\n"),
                  std::string::npos)
            << text;
    }
}
