// The case tree's rules without a window: pinyin pieces of every GBK row
// kind, surname keys and ranks, the case line, the bisection with its
// equal-key rule, and collecting cases from a store in display order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "RecordTestUtil.h"
#include "common/TextUtil.h"
#include "records/CaseTree.h"
#include "records/ImCode.h"

using namespace rectest;

namespace {

std::string Gbk(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(hex::utf8ToGb18030(utf8, out)) << utf8;
    return out;
}

TCusTreeItem Item(int id, double time, int surname) {
    TCusTreeItem it;
    it.id = id;
    it.TimeKey = time;
    it.SurnameKey = surname;
    return it;
}

std::vector<int> IdsOf(const std::vector<TCusTreeItem>& items) {
    std::vector<int> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

}  // namespace

TEST(ImCode, PiecesOfEveryRowKind) {
    const ImCode im;
    struct Case { std::string gbk; int flags; std::string want; };
    const Case cases[] = {
        {Gbk("赵钱孙李"), 0, "Z Q S L "},
        // Surnames with a special reading take the general one.
        {Gbk("单曾解仇"), ImCode::kWholeSyllable, "Dan Ceng Jie Chou "},
        {Gbk("赵钱"), ImCode::kWholeSyllable, "Zhao Qian "},
        {Gbk("绿女"), ImCode::kWholeSyllable, "Lu Nu "},
        // Single bytes: letters and digits are their own piece, the rest only a blank.
        {"aZ9-_ ", 0, "a Z 9    "},
        {"a-", ImCode::kKeepSingleBytes, "a - "},
        // Full-width ASCII (row 0xA3): letters (upper-cased) and digits only.
        {Gbk("ａＢ３！"), 0, "A B 3  "},
        // Row 0xA2: the numbered marks give their number, the gaps between the runs nothing.
        {"\xA2\xB1\xA2\xC4\xA2\xC5\xA2\xD8\xA2\xD9\xA2\xE2\xA2\xE5\xA2\xEE\xA2\xF1\xA2\xFC", 0,
         "1 20 1 20 1 10 1 10 1 12 "},
        {"\xA2\xA1\xA2\xAA\xA2\xAB\xA2\xB0\xA2\xE3\xA2\xE4\xA2\xEF\xA2\xF0\xA2\xFD\xA2\xFE\xA2\x80", 0,
         "1 10          "},
        // Row 0xA6: Greek capitals and small letters alike, TH and PS whole.
        {Gbk("ΑΘΨΩαθψωΣ"), 0, "A TH PS O A TH PS O S "},
        {"\xA6\xB9\xA6\xE0", 0, "  "},
        // Characters without a syllable: nothing, or "?" with bit 1.
        {Gbk("①"), 0, "1 "},
        {Gbk("〇"), 0, " "},
        {Gbk("〇赵"), ImCode::kMarkUnknown, "? Z "},
        // A lead byte without a trail is a single byte.
        {"\x81", 0, " "},
        {"\xB0\x30", 0, " 0 "},
        {Gbk("赵"), -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(im.ToPinyin(c.gbk, c.flags), c.want) << c.want;
    EXPECT_EQ(im.ToPinyinUtf8("张a😀", 0), "Z a  ");
}

TEST(ImCode, TableCoversTheGbkIdeographs) {
    EXPECT_STREQ(hex::kPinyinSyllables[1], "a");
    EXPECT_STREQ(hex::kPinyinSyllables[393], "zuo");
    for (int k = 1; k < 393; ++k) EXPECT_LT(std::string(hex::kPinyinSyllables[k]), hex::kPinyinSyllables[k + 1]);
    int withReading = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) withReading += ImCode::SyllableOf(lead, trail) > 0;
    // GB2312's 6763 ideographs (rows 0xB0-0xF7 less the five empty codes of row 0xD7).
    EXPECT_EQ(withReading, 6763);
    EXPECT_EQ(ImCode::SyllableOf(0xA1, 0xA1), 0);  // punctuation
    EXPECT_EQ(ImCode::SyllableOf(0x80, 0x40), 0);
}

TEST(CaseTree, SurnameListAndRanks) {
    EXPECT_EQ(hex::charCount(SurnameString()), 434u);
    struct Case { const char* ch; int rank; };
    const Case cases[] = {{"赵", 1}, {"钱", 2}, {"尹", 100}, {"辛", 254}, {"帅", 434}, {"岳", 433}, {"鑫", 0}};
    for (const Case& c : cases) EXPECT_EQ(SurnameRank(hex::toU32(c.ch)[0]), c.rank) << c.ch;
    // 尹 and 辛 stand twice (the second ones at 236 and 372).
    EXPECT_EQ(hex::toU32(SurnameString())[235], hex::toU32("尹")[0]);
    EXPECT_EQ(hex::toU32(SurnameString())[371], hex::toU32("辛")[0]);
}

TEST(CaseTree, SurnameKeys) {
    CaseKeyMaker keys;
    struct Case { const char* name; int32_t key; };
    const Case cases[] = {
        {"赵云", 'Z' * 1000 + 1},
        {"尹某", 'Y' * 1000 + 100},
        {"鑫", 'X' * 1000},          // no surname rank
        {"abc", 'a' * 1000},         // ASCII keeps its case: sorts after every capital
        {"Zed", 'Z' * 1000},
        {"7号", '7' * 1000},
        {"-x", 32 * 1000},           // other single bytes: the blank
        {"〇一", 32 * 1000},         // double-byte without a syllable
        {"ａ", 'A' * 1000},          // full-width letter, upper-cased
        {"😀", 32 * 1000},           // no GBK form
        {"", 32 * 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(keys.SurnameKey(c.name), c.key) << c.name;
    EXPECT_GT(keys.SurnameKey("abc"), keys.SurnameKey("张三"));
}

TEST(CaseTree, CaseLine) {
    TRecordData r = sampleCase("张三");
    r.cast.question = "问财";
    r.cast.lunarInput = 0;
    EXPECT_EQ(CaseLineText(r), "张三     公2017-05-07 13:20 问财");
    r.cast.lunarInput = 1;
    r.cast.leapMonth = 1;
    EXPECT_EQ(CaseLineText(r), "张三     农闰2017-05-07 13:20 问财");
    r.cast.leapMonth = 0;
    r.cast.name = "LongerName";
    r.cast.date.year = 0;
    EXPECT_EQ(CaseLineText(r), "LongerName 农-001-05-07 13:20 问财");
}

TEST(CaseTree, BisectionAndEqualKeyRule) {
    // Mode 1, newest first; equal times by surname key ascending.
    std::vector<TCusTreeItem> v = {Item(1, 30, 5), Item(2, 20, 1), Item(3, 20, 4), Item(4, 10, 0)};
    EXPECT_EQ(SortedInsert(Item(9, 40, 0), v, 1), 0u);
    EXPECT_EQ(SortedInsert(Item(9, 5, 0), v, 1), 4u);
    EXPECT_EQ(SortedInsert(Item(9, 25, 0), v, 1), 1u);
    EXPECT_EQ(SortedInsert(Item(9, 20, 0), v, 1), 1u);  // before both 20s
    EXPECT_EQ(SortedInsert(Item(9, 20, 2), v, 1), 2u);
    EXPECT_EQ(SortedInsert(Item(9, 20, 4), v, 1), 3u);  // equal in both: after the equal one
    EXPECT_EQ(EqualKeyInsertPos(2, Item(9, 20, 9), v, 1), 3u);
    EXPECT_EQ(SortedInsert(Item(9, 1, 0), {}, 1), 0u);
    // Mode 3, surname ascending; equal surname keys newest first.
    std::vector<TCusTreeItem> s = {Item(1, 50, 100), Item(2, 40, 200), Item(3, 30, 200), Item(4, 60, 300)};
    EXPECT_EQ(SortedInsert(Item(9, 45, 200), s, 3), 1u);  // newer than both
    EXPECT_EQ(SortedInsert(Item(9, 30, 200), s, 3), 3u);
    EXPECT_EQ(SortedInsert(Item(9, 99, 200), s, 3), 1u);
    // Mode 4, surname descending, keeps the newest-first tie rule.
    std::vector<TCusTreeItem> d = {Item(1, 60, 300), Item(2, 40, 200), Item(3, 30, 200), Item(4, 50, 100)};
    EXPECT_EQ(SortedInsert(Item(9, 35, 200), d, 4), 2u);
    EXPECT_EQ(SortedInsert(Item(9, 10, 50), d, 4), 4u);
    // Mode 2, oldest first; ties by surname key ascending.
    std::vector<TCusTreeItem> a = {Item(1, 10, 0), Item(2, 20, 3), Item(3, 30, 0)};
    EXPECT_EQ(SortedInsert(Item(9, 20, 1), a, 2), 1u);
    EXPECT_EQ(SortedInsert(Item(9, 20, 3), a, 2), 2u);
}

TEST(CaseTree, StableSortGivesTheOrderOfOneByOneInsertion) {
    std::mt19937 rng(7);
    for (int mode = 1; mode <= 4; ++mode)
        for (int round = 0; round < 40; ++round) {
            std::vector<TCusTreeItem> input;
            const int n = 1 + static_cast<int>(rng() % 60);
            for (int i = 0; i < n; ++i)
                input.push_back(Item(i + 1, static_cast<double>(rng() % 6), static_cast<int>(rng() % 5)));
            std::vector<TCusTreeItem> inserted;
            for (const auto& it : input) inserted.insert(inserted.begin() + SortedInsert(it, inserted, mode), it);
            std::vector<TCusTreeItem> sorted = input;
            SortCaseItems(sorted, mode);
            ASSERT_EQ(IdsOf(sorted), IdsOf(inserted)) << "mode " << mode << " round " << round;
        }
}

class CaseCollect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(store.Open(app.db(), false, app.dir()), 0) << store.lastError; }
    int Add(const std::string& name, MDateRec date, const std::string& cls, bool lunar = false, bool leap = false) {
        TRecordData r = sampleCase(name, 0, cls);
        r.cast.date = date;
        r.cast.lunarInput = lunar;
        r.cast.leapMonth = leap;
        const int id = store.Insert(r);
        EXPECT_GT(id, 0) << store.lastError;
        return id;
    }
    std::vector<int> Collect(const std::vector<int>& ids, int mode, std::vector<std::string>* cats = nullptr) {
        std::vector<TCusTreeItem> items;
        std::vector<std::string> categories;
        std::string error;
        EXPECT_TRUE(CollectCaseItems(store, ids, mode, classes, items, categories, nullptr, error)) << error;
        if (cats) *cats = categories;
        return IdsOf(items);
    }
    TempApp app;
    MRecordBase store;
    std::vector<std::string> classes = {"经营求财", "出行", "疾病", "临时保存"};
};

TEST_F(CaseCollect, OrdersAndCategories) {
    const int a = Add("张三", {2020, 1, 1, 10, 0}, "出行");
    const int b = Add("赵四", {2020, 1, 1, 10, 0}, "疾病");     // same time as a
    const int c = Add("张五", {2021, 6, 1, 8, 0}, "自定类别");   // not in the list
    const int d = Add("abc", {2019, 3, 3, 3, 3}, "出行");
    const int e = Add("〇", {2018, 1, 1, 1, 1}, "出行");
    const int f = Add("李", {2020, 13, 40, 1, 1}, "出行", true);  // lunar date that does not convert
    const std::vector<int> newestFirst = {f, e, d, c, b, a};

    EXPECT_EQ(Collect(newestFirst, 0), newestFirst);
    // Mode 1: newest first, equal times by surname key (赵 rank 1 before 张 rank 24).
    EXPECT_EQ(Collect(newestFirst, 1), (std::vector<int>{c, b, a, d, e}));
    EXPECT_EQ(Collect(newestFirst, 2), (std::vector<int>{e, d, b, a, c}));
    // Mode 3: no syllable first, then capitals, "a" last; two 张 newest first.
    EXPECT_EQ(Collect(newestFirst, 3), (std::vector<int>{e, b, c, a, d}));
    EXPECT_EQ(Collect(newestFirst, 4), (std::vector<int>{d, c, a, b, e}));

    std::vector<std::string> cats;
    Collect({a, b, c, 9999, -1}, 0, &cats);
    EXPECT_EQ(cats, (std::vector<std::string>{"出行", "疾病"}));
    EXPECT_EQ(Collect({a, 9999, -1, a}, 0), (std::vector<int>{a, a}));
    EXPECT_TRUE(Collect({}, 1).empty());
}

TEST_F(CaseCollect, StopsWhenAsked) {
    for (int i = 0; i < 20; ++i) Add("张" + std::to_string(i), {2020, 1, 1, 10, static_cast<int16_t>(i)}, "出行");
    std::atomic<bool> stop{true};
    std::vector<TCusTreeItem> items;
    std::vector<std::string> cats;
    std::string error;
    EXPECT_FALSE(CollectCaseItems(store, {1, 2, 3}, 0, classes, items, cats, &stop, error));
    EXPECT_TRUE(error.empty());
}
