// The criteria and keyword searches and the category editor's rules over a
// real store: year fields without a year 0, the hour's branch, the greedy
// keyword assignment, every criterion, result lines that keep their own case,
// the GBK order of categories and the batches that re-file or delete them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>

#include "RecordTestUtil.h"
#include "casting/CastTime.h"
#include "records/CaseSearch.h"
#include "records/CaseSearchScan.h"
#include "records/CategoryEdit.h"

using namespace rectest;

namespace {

TRecordData person(const std::string& name, MDateRec date, int sex = 1, const std::string& cls = "出行",
                   const std::string& question = "问事", const std::string& comment = "自己的评语",
                   uint16_t province = 34) {
    TRecordData r = sampleCase(name);
    r.cast.date = date;
    r.cast.lunarInput = 0;
    r.cast.sex = static_cast<uint8_t>(sex);
    r.cast.question = question;
    r.cast.provinceIndex = province;
    r.className = cls;
    r.remarkText = comment;
    return r;
}

// A store in a program folder of its own, filled with the given cases (ids 1, 2, ...).
struct Store {
    explicit Store(const std::vector<TRecordData>& cases) {
        EXPECT_EQ(store.Open(app.db(), false, app.dir()), 0) << store.lastError;
        EXPECT_TRUE(store.OpenConnection());
        for (TRecordData r : cases) EXPECT_GT(store.InsertOpen(r), 0);
        store.CloseConnection();
    }
    std::vector<int> search(const CaseCriteria& c) {
        std::vector<int> hits;
        EXPECT_TRUE(store.Search(c, hits)) << store.lastError;
        return hits;
    }
    std::vector<int> fuzzy(const std::string& text) {
        std::vector<std::string> keywords;
        SplitKeywords(text, keywords);
        std::vector<int> hits;
        EXPECT_TRUE(store.FuzzySearch(keywords, hits)) << store.lastError;
        return hits;
    }
    TempApp app;
    MRecordBase store;
};

using Ids = std::vector<int>;

}  // namespace

TEST(SearchYears, FieldsWithoutAYearZero) {
    struct Row {
        const char *from, *to;
        SearchYears result;
        int storedFrom, storedTo, badField;
    };
    const Row rows[] = {
        {"", "", SearchYears::Off, 0, 0, 0},
        {"  ", "", SearchYears::Off, 0, 0, 0},
        {"-120", "-100", SearchYears::Set, -119, -99, 0},
        {"-850", "2100", SearchYears::Set, -849, 2100, 0},
        {"-1", "1", SearchYears::Set, 0, 1, 0},
        {"2017", "2017", SearchYears::Set, 2017, 2017, 0},
        // an empty field counts as -1000, outside the range
        {"2017", "", SearchYears::OutOfRange, 0, 0, 1},
        {"", "2017", SearchYears::OutOfRange, 0, 0, 0},
        {"0", "5", SearchYears::OutOfRange, 0, 0, 0},
        {"5", "0", SearchYears::OutOfRange, 0, 0, 1},
        {"-851", "5", SearchYears::OutOfRange, 0, 0, 0},
        {"5", "2101", SearchYears::OutOfRange, 0, 0, 1},
        {"20a7", "2018", SearchYears::OutOfRange, 0, 0, 0},
        {"2018", "2017", SearchYears::Reversed, 0, 0, 1},
        {"-100", "-120", SearchYears::Reversed, 0, 0, 1},
    };
    for (const Row& r : rows) {
        int16_t from = 0, to = 0;
        int bad = -1;
        EXPECT_EQ(ReadSearchYears(r.from, r.to, from, to, bad), r.result) << r.from << ".." << r.to;
        EXPECT_EQ(from, r.storedFrom) << r.from;
        EXPECT_EQ(to, r.storedTo) << r.to;
        if (r.result == SearchYears::OutOfRange || r.result == SearchYears::Reversed)
            EXPECT_EQ(bad, r.badField) << r.from << ".." << r.to;
    }
    // Stored years come back as typed.
    for (int typed = -120; typed <= -100; ++typed) {
        int16_t from = 0, to = 0;
        int bad = 0;
        const std::string t = std::to_string(typed);
        ASSERT_EQ(ReadSearchYears(t, t, from, to, bad), SearchYears::Set);
        EXPECT_EQ(from, typed + 1);
        EXPECT_EQ(casting::ShownYear(from), typed);
    }
}

TEST(SearchTexts, HourBranches) {
    const std::pair<int, const char*> rows[] = {{23, "子"}, {0, "子"}, {1, "丑"}, {2, "丑"},  {3, "寅"},
                                                {11, "午"}, {12, "午"}, {13, "未"}, {21, "亥"}, {22, "亥"}};
    for (auto [hour, branch] : rows) EXPECT_EQ(HourBranchName(hour), branch) << hour;
}

TEST(SearchTexts, NineTextsOfACase) {
    TRecordData r = person("张三", {2017, 5, 7, 13, 20}, 1, "出行", "问出行", "评语");
    r.cast.place = "北京";
    std::vector<std::string> texts;
    MRecordBase::CaseSearchTexts(r, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"张三", "问出行", "北京", "出行", "2017年", "5月", "7日", "未时",
                                               "评语"}));
    r.cast.date.year = -119;  // the stored year, as entered
    MRecordBase::CaseSearchTexts(r, texts);
    EXPECT_EQ(texts[4], "-119年");
}

TEST(Keywords, SplitAtAsciiBlanksOnly) {
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"2017年 子时", {"2017年", "子时"}},
        {"  a   b c  ", {"a", "b", "c"}},
        {"张三", {"张三"}},
        {"", {}},
        {"a\tb　c", {"a\tb　c"}},  // a tab and the full-width blank do not separate
    };
    for (const auto& [text, expect] : rows) {
        std::vector<std::string> got{"old"};
        SplitKeywords(text, got);
        EXPECT_EQ(got, expect) << text;
    }
}

TEST(Keywords, EachTextTakesOneKeywordGreedily) {
    const std::vector<std::string> texts = {"张三", "问张家的事", "", "出行", "2017年", "5月", "7日", "未时", ""};
    struct Row {
        std::vector<std::string> keywords;
        bool match;
    };
    const Row rows[] = {
        {{"张"}, true},
        {{"张三", "张"}, true},   // the name takes 张三, the question 张
        {{"张", "张三"}, false},  // the name takes 张, nothing else holds 张三
        {{"问", "事"}, false},    // both only in the question
        {{"2017年", "未时", "出行"}, true},
        {{"7日", "7日"}, false},  // one text cannot serve twice
        {{"北京"}, false},
        {{}, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(KeywordsMatch(r.keywords, texts), r.match) << ::testing::PrintToString(r.keywords);
}

TEST(CriteriaSearch, EveryCriterionOverAStore) {
    Store s({person("张三", {2017, 5, 7, 13, 0}, 1, "出行", "问出行吉凶", "应期在秋", 3),  // 1
             person("小张", {2018, 1, 1, 0, 0}, 0, "疾病", "问病", "评语", 3),              // 2
             person("张", {-119, 3, 3, 3, 0}, 0, "出行", "问事", "评语", 5),               // 3
             person("abc", {-99, 3, 3, 3, 0}, 1, "ChuXing", "问财", "评语", 34),           // 4
             person("李四", {-98, 3, 3, 3, 0}, 1, "出行外", "问出行", "", 34)});          // 5
    CaseCriteria none;
    EXPECT_EQ(s.search(none), (Ids{1, 2, 3, 4, 5}));

    struct Row {
        const char* what;
        CaseCriteria c;
        Ids hits;
    };
    auto with = [](auto set) {
        CaseCriteria c;
        set(c);
        return c;
    };
    const Row rows[] = {
        {"name contains", with([](CaseCriteria& c) { c.nameMode = 1, c.name = "张"; }), {1, 2, 3}},
        {"name equals", with([](CaseCriteria& c) { c.nameMode = 2, c.name = "张"; }), {3}},
        {"name equals without Latin case", with([](CaseCriteria& c) { c.nameMode = 2, c.name = "ABC"; }), {4}},
        {"name contains is case-exact", with([](CaseCriteria& c) { c.nameMode = 1, c.name = "AB"; }), {}},
        {"category contains", with([](CaseCriteria& c) { c.classMode = 1, c.className = "出行"; }), {1, 3, 5}},
        {"category equals", with([](CaseCriteria& c) { c.classMode = 2, c.className = "出行"; }), {1, 3}},
        {"category equals Latin", with([](CaseCriteria& c) { c.classMode = 2, c.className = "chuxing"; }), {4}},
        {"question", with([](CaseCriteria& c) { c.eventOn = 1, c.event = "出行"; }), {1, 5}},
        {"comment", with([](CaseCriteria& c) { c.commentOn = 1, c.comment = "应期"; }), {1}},
        {"female", with([](CaseCriteria& c) { c.sexOn = 1, c.sex = 0; }), {2, 3}},
        {"male", with([](CaseCriteria& c) { c.sexOn = 1, c.sex = 1; }), {1, 4, 5}},
        {"years -120..-100 typed", with([](CaseCriteria& c) { c.yearOn = 1, c.yearFrom = -119, c.yearTo = -99; }),
         {3, 4}},
        {"province", with([](CaseCriteria& c) { c.province = 3; }), {1, 2}},
        {"all together",
         with([](CaseCriteria& c) { c.nameMode = 1, c.name = "张", c.sexOn = 1, c.sex = 0, c.province = 3; }),
         {2}},
    };
    for (const Row& r : rows) EXPECT_EQ(s.search(r.c), r.hits) << r.what;
}

TEST(CriteriaSearch, DeletedIdsAndEmptyStores) {
    Store s({person("甲", {2017, 1, 1, 1, 0}), person("乙", {2017, 1, 1, 1, 0}), person("丙", {2017, 1, 1, 1, 0})});
    ASSERT_TRUE(s.store.Delete(2));
    EXPECT_EQ(s.search(CaseCriteria{}), (Ids{1, 3}));
    EXPECT_EQ(s.fuzzy("2017年"), (Ids{1, 3}));

    Store empty({});
    EXPECT_EQ(empty.search(CaseCriteria{}), Ids{});
}

TEST(CriteriaSearch, UnreadableStoreIsAFailureNotAnEmptyResult) {
    Store s({person("甲", {2017, 1, 1, 1, 0})});
    sql(s.app.db(), "drop table case_data");
    std::vector<int> hits{7};
    EXPECT_FALSE(s.store.Search(CaseCriteria{}, hits));
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(s.store.lastError.empty());
    EXPECT_FALSE(s.store.FuzzySearch({"甲"}, hits));
}

// 3,000 random bytes over parts of two pages of a 4,002-case store. A scan
// never ends early without a word: it reads at least every case a lookup by
// id still finds and says the file is damaged; the searches say so too,
// instead of giving a result that leaves cases out.
TEST(CaseScan, ADamagedPageHidesOnlyTheCasesOnIt) {
    TempApp base;
    ASSERT_NO_FATAL_FAILURE(storeMany(base, 4002, [](int i) {
        return sampleCase("张" + std::to_string(i), i % 60, i % 2 ? "出行" : "疾病");
    }));
    const std::string good = readBytes(base.db());
    const size_t pages = good.size() / 4096;
    std::mt19937 rng(7);
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        std::string bytes = good;
        for (int k = 0; k < 2; ++k) {
            const size_t at = (1 + rng() % (pages - 1)) * 4096 + rng() % 1096;
            for (size_t i = 0; i < 3000; ++i) bytes[at + i] = static_cast<char>(rng());
        }
        TempApp app;
        ASSERT_TRUE(hex::writeFileAtomic(app.db(), bytes));
        int found = 0;  // the cases a lookup by id still finds
        sqlite3* db = nullptr;
        sqlite3_open(app.db().c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select * from case_data where id=?1", -1, &st, nullptr);
        for (int id = 1; id <= 4002; ++id) {
            sqlite3_reset(st);
            sqlite3_bind_int(st, 1, id);
            found += sqlite3_step(st) == SQLITE_ROW;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        int read = 0, slices = 0;
        std::string error;
        const int rc = ScanCases(s, 1, 4002, {}, [&](int, const CaseScanRow&) { ++read; return true; }, nullptr, slices,
                                 error);
        EXPECT_EQ(rc, 2) << error;
        EXPECT_EQ(error, "数据库文件已损坏");
        EXPECT_GE(read, found);
        std::vector<int> hits;
        EXPECT_FALSE(s.Search(CaseCriteria{}, hits));
        EXPECT_EQ(s.lastError, "数据库文件已损坏");
        EXPECT_FALSE(s.FuzzySearch({"张"}, hits));
    }
}

TEST(KeywordSearch, DatesHoursAndDays) {
    Store s({person("甲", {2017, 3, 1, 23, 0}),   // 1: 子时 of 2017
             person("乙", {2017, 3, 11, 0, 59}),  // 2: 子时
             person("丙", {2017, 3, 21, 1, 0}),   // 3: 丑时
             person("丁", {2016, 3, 31, 23, 30}), // 4: 子时, another year
             person("戊", {2017, 3, 2, 12, 0})}); // 5
    EXPECT_EQ(s.fuzzy("2017年 子时"), (Ids{1, 2}));
    EXPECT_EQ(s.fuzzy("1日"), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(s.fuzzy("  3月   甲 "), (Ids{1}));
    EXPECT_EQ(s.fuzzy("问 事"), Ids{});  // both only in the question
}

// The comment is read from its stored bytes only where they are well-formed
// UTF-8; any other comment is searched as reading the case gives it (stray
// bytes read as U+FFFD, an empty one as the editor's prompt). A store whose
// ids reach far is read in several slices, which must keep the id order.
TEST(KeywordSearch, CommentsAsReadAndFarIds) {
    Store s({person("甲", {2017, 1, 1, 1, 0}, 1, "出行", "问事", "应期在秋"),  // 1
             person("乙", {2017, 1, 1, 1, 0}, 1, "出行", "问事", ""),          // 2
             person("丙", {2017, 1, 1, 1, 0}, 1, "出行", "问事", "x"),         // 3, moved to 45000
             person("丁", {2017, 1, 1, 1, 0}, 1, "出行", "问事", "应期在冬")}); // 4
    sql(s.app.db(), "update case_data set remarkText=cast(X'E5BA94E69C9FFF' as text) where id=3;"
                    "update case_data set id=45000 where id=3; update case_extra set primaryId=45000");
    ASSERT_EQ(s.store.ReadPrimaryId(), 45000);
    ASSERT_EQ(s.store.Open(s.app.db(), false, s.app.dir()), 0);
    const std::string replacement = "\xEF\xBF\xBD";
    struct Row {
        const char* keywords;
        Ids hits;
    };
    const Row rows[] = {
        {"应期", {1, 4, 45000}},
        {"自己的评语", {2}},
        {"甲 应期", {1}},
        {"应期 在秋", {}},  // both only in the comment
        {"丙 出行 2017年", {45000}},
    };
    for (const Row& r : rows) EXPECT_EQ(s.fuzzy(r.keywords), r.hits) << r.keywords;
    EXPECT_EQ(s.fuzzy(replacement), Ids{45000});
    CaseCriteria c;
    c.commentOn = 1;
    for (const auto& [text, hits] : {std::pair<std::string, Ids>{"应期", {1, 4, 45000}},
                                     {"自己的评语", {2}}, {replacement, {45000}}, {"在冬", {4}}}) {
        c.comment = text;
        EXPECT_EQ(s.search(c), hits) << text;
    }
}

TEST(ResultList, LinesKeepTheirOwnCase) {
    Store s({person("张三", {2017, 5, 7, 13, 0}, 1, "出行", "问出行"),
             person("李", {-119, 1, 2, 3, 0}, 1, "疾病", "问病"),
             person("王五", {2020, 12, 31, 0, 0}, 1, "临时保存", "问财")});
    EXPECT_EQ(SearchResultLine(person("张三", {2017, 5, 7, 13, 0}, 1, "出行", "问出行")),
              "张三     2017-05-07 问出行 出行");
    EXPECT_EQ(SearchResultLine(person("abcdefghij", {5, 1, 2, 3, 0}, 1, "x", "q")), "abcdefghij 0005-01-02 q x");
    ASSERT_TRUE(s.store.Delete(2));
    std::vector<std::string> lines;
    std::vector<int> ids;
    std::string error;
    ASSERT_TRUE(SearchResultLines(s.store, {1, 2, 3}, lines, ids, error)) << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ids, (Ids{1, 3}));
    EXPECT_EQ(lines[1], "王五     2020-12-31 问财 临时保存");
    // A year below 1 is shown one lower.
    Store neg({person("李", {-119, 1, 2, 3, 0}, 1, "疾病", "问病")});
    ASSERT_TRUE(SearchResultLines(neg.store, {1}, lines, ids, error));
    EXPECT_EQ(lines, (std::vector<std::string>{"李       -120-01-02 问病 疾病"}));
}

TEST(CategoryEditor, LineTexts) {
    EXPECT_EQ(CategoryLineText("临时保存", 3), "临时保存      3 案例");
    EXPECT_EQ(CategoryLineText("六个汉字类别", 12), "六个汉字类别  12 案例");
    EXPECT_EQ(CategoryLineText("七个汉字的类别", 0), "七个汉字的类别  0 案例");
    EXPECT_EQ(CategoryLineText("abc", 0), "abc           0 案例");
}

TEST(CategoryEditor, MapInGbkOrderAndListOrder) {
    // UTF-8 would put 临 (U+4E34) before 出 (U+51FA); GBK puts 出 (B3F6) before 临 (C1D9).
    GbkNameLess less;
    EXPECT_TRUE(less("出行", "临时保存"));
    EXPECT_TRUE(less("Zeta", "出行"));
    EXPECT_TRUE(less("Zeta", "abc"));
    EXPECT_FALSE(less("出行", "出行"));

    Store s({person("甲", {2017, 1, 1, 1, 0}, 1, "疾病"), person("乙", {2017, 1, 1, 1, 0}, 1, "外类"),
             person("丙", {2017, 1, 1, 1, 0}, 1, "疾病"), person("丁", {2017, 1, 1, 1, 0}, 1, "Abc")});
    ASSERT_TRUE(s.store.WriteClassList({"疾病", "临时保存", "出行"}));
    CategoryMap map;
    std::string error;
    ASSERT_TRUE(LoadCategoryMap(s.store, map, error)) << error;
    std::vector<std::string> names;
    for (const auto& [name, ids] : map) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Abc", "出行", "疾病", "临时保存", "外类"}));
    EXPECT_EQ(map["疾病"], (Ids{1, 3}));
    EXPECT_TRUE(map["临时保存"].empty());

    bool completed = false;
    EXPECT_EQ(CategoryListOrder({"疾病", "临时保存", "出行"}, map, completed),
              (std::vector<std::string>{"疾病", "临时保存", "出行", "Abc", "外类"}));
    EXPECT_TRUE(completed);
    CategoryMap listed{{"疾病", {1}}, {"出行", {}}};
    EXPECT_EQ(CategoryListOrder({"出行", "疾病", "出行", "缺"}, listed, completed),
              (std::vector<std::string>{"出行", "疾病"}));
    EXPECT_FALSE(completed);
}

TEST(CategoryEditor, BatchesReportTheCasesTheyCouldNotChange) {
    Store s({person("甲", {2017, 1, 1, 1, 0}, 1, "疾病"), person("乙", {2017, 1, 1, 1, 0}, 1, "疾病"),
             person("丙", {2017, 1, 1, 1, 0}, 1, "疾病"), person("丁", {2017, 1, 1, 1, 0}, 1, "出行")});
    // Row 2 refuses every change; id 9 does not exist.
    sql(s.app.db(),
        "create trigger keep2u before update on case_data when old.id=2 begin select raise(abort,'kept'); end;"
        "create trigger keep2d before delete on case_data when old.id=2 begin select raise(abort,'kept'); end;");
    EXPECT_EQ(SetCasesCategory(s.store, {1, 2, 3, 9}, "出行"), (Ids{2, 9}));
    EXPECT_EQ(sqlOne(s.app.db(), "select group_concat(id) from case_data where className='出行' order by id"),
              "1,3,4");
    TRecordData back;
    ASSERT_TRUE(s.store.SelectById(1, back));
    EXPECT_EQ(back.cast.name, "甲");  // only the category changed
    EXPECT_EQ(back.remarkText, "自己的评语");

    EXPECT_EQ(DeleteCategoryCases(s.store, {1, 2, 3}), (Ids{2}));
    EXPECT_EQ(sqlOne(s.app.db(), "select group_concat(id) from (select id from case_data order by id)"), "2,4");
    EXPECT_TRUE(DeleteCategoryCases(s.store, {}).empty());
}

// A set stop (the window closing) ends the searches, the result lines and
// the category editor's reading and batches: nothing is found, no error is
// told, and a batch changes no case.
TEST(CategoryEditor, AStopEndsScansAndBatchesWithNothingChanged) {
    Store s({person("甲", {2017, 1, 1, 1, 0}, 1, "疾病"), person("乙", {2017, 1, 1, 1, 0}, 1, "疾病"),
             person("甲乙", {2017, 1, 1, 1, 0}, 1, "出行")});
    const std::atomic<bool> stop{true};
    std::vector<int> hits{7};
    CaseCriteria c{};
    c.province = 65535;
    EXPECT_FALSE(s.store.Search(c, hits, &stop));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(s.store.lastError, "");
    hits = {7};
    EXPECT_FALSE(s.store.FuzzySearch({"甲"}, hits, &stop));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(s.store.lastError, "");
    std::vector<std::string> lines;
    std::vector<int> ids;
    std::string error;
    EXPECT_FALSE(SearchResultLines(s.store, {1, 3}, lines, ids, error, &stop));
    EXPECT_EQ(error, "");
    CategoryMap map;
    EXPECT_FALSE(LoadCategoryMap(s.store, map, error, &stop));
    EXPECT_EQ(error, "");

    EXPECT_EQ(SetCasesCategory(s.store, {1, 2}, "出行", &stop), (Ids{1, 2}));
    EXPECT_EQ(DeleteCategoryCases(s.store, {1, 2, 3}, &stop), (Ids{1, 2, 3}));
    EXPECT_EQ(sqlOne(s.app.db(), "select group_concat(id || className) from case_data order by id"),
              "1疾病,2疾病,3出行");
    // Unstopped, the same calls do their work.
    EXPECT_EQ(s.fuzzy("甲"), (Ids{1, 3}));
}

namespace {

// The table leaf pages of a database file (page numbers from 1).
std::vector<size_t> leafPages(const std::string& bytes, size_t pageSize) {
    std::vector<size_t> pages;
    for (size_t p = 1; p * pageSize <= bytes.size(); ++p)
        if (static_cast<unsigned char>(bytes[(p - 1) * pageSize + (p == 1 ? 100 : 0)]) == 0x0D) pages.push_back(p);
    return pages;
}

}  // namespace

// Random bytes over the head of leaf pages of a 4,000-case store, the way
// outside checks damaged it: a scan in id order on one thread (what the
// chart-condition search reads) hands over only cases that are stored, each
// once, in id order; it reads every case a lookup by id finds whole, also
// past the damage, and says that the file is damaged when it met damage.
TEST(CaseScan, InOrderOnADamagedPageHandsOverOnlyStoredCases) {
    TempApp base;
    ASSERT_NO_FATAL_FAILURE(storeMany(base, 4000, [](int i) { return sampleCase("张" + std::to_string(i + 1), i % 60); }));
    const std::string good = readBytes(base.db());
    const std::vector<size_t> leaves = leafPages(good, 4096);
    ASSERT_GT(leaves.size(), 20u);
    std::vector<std::string> pristine(4001);  // each case's columns as stored
    for (const auto& r : sql(base.db(), "select id,quote(id)||quote(name)||quote(sex)||quote(className)||quote(dateY)||"
                                        "quote(dateNum)||quote(dateStyle)||quote(addrInd)||quote(addrName)||"
                                        "quote(addrNum)||quote(remarkFile)||quote(guaSymbol)||quote(event)||"
                                        "quote(guaExtend)||quote(guaTag)||quote(remarkText) from case_data"))
        pristine[static_cast<size_t>(std::stoi(r[0]))] = r[1];
    struct Pattern {
        const char* what;
        size_t within, length;
        int pages;
    };
    const Pattern patterns[] = {
        {"13 bytes in the first 64 of a leaf page", 64, 13, 1},
        {"4 bytes in the first 16 of a leaf page", 16, 4, 1},
        {"13 bytes in the first 64 of three leaf pages", 64, 13, 3},
        {"64 bytes in the first 200 of a leaf page", 200, 64, 1},
        {"1 byte in the first 12 of two leaf pages", 12, 1, 2},
    };
    std::mt19937 rng(55);
    int damagedRuns = 0;
    for (const Pattern& p : patterns) {
        for (int run = 0; run < 24; ++run) {
            SCOPED_TRACE(std::string(p.what) + ", run " + std::to_string(run));
            std::string bytes = good;
            for (int k = 0; k < p.pages; ++k) {
                const size_t page = leaves[1 + rng() % (leaves.size() - 2)];
                const size_t at = (page - 1) * 4096 + rng() % (p.within - p.length + 1);
                for (size_t i = 0; i < p.length; ++i) bytes[at + i] = static_cast<char>(rng());
            }
            TempApp app;
            ASSERT_TRUE(hex::writeFileAtomic(app.db(), bytes));
            std::set<int> found;  // the cases a lookup by id still finds whole, every column as stored
            {
                const std::string row =
                    "select quote(id)||quote(name)||quote(sex)||quote(className)||quote(dateY)||quote(dateNum)||"
                    "quote(dateStyle)||quote(addrInd)||quote(addrName)||quote(addrNum)||quote(remarkFile)||"
                    "quote(guaSymbol)||quote(event)||quote(guaExtend)||quote(guaTag)||quote(remarkText) "
                    "from case_data where id=";
                sqlite3* db = nullptr;
                sqlite3_open(app.db().c_str(), &db);
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db, (row + "?1").c_str(), -1, &st, nullptr);
                for (int id = 1; st && id <= 4000; ++id) {
                    sqlite3_reset(st);
                    sqlite3_bind_int(st, 1, id);
                    if (sqlite3_step(st) == SQLITE_ROW &&
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) == pristine[static_cast<size_t>(id)])
                        found.insert(id);
                }
                sqlite3_finalize(st);
                sqlite3_close(db);
            }
            MRecordBase s;
            if (s.Open(app.db(), false, app.dir()) != 0) continue;  // refused whole: nothing to search
            std::vector<int> read;
            bool stored = true;
            std::string error;
            const int rc = ScanCasesInOrder(
                s, 1, 4000, {},
                [&](int slice, const CaseScanRow& row) {
                    EXPECT_EQ(slice, 0);
                    if (row.rec.id < 1 || row.rec.id > 4000) stored = false;
                    read.push_back(row.rec.id);
                    return true;
                },
                nullptr, error);
            EXPECT_TRUE(stored) << "a case handed over that was never stored";
            EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
            EXPECT_EQ(std::adjacent_find(read.begin(), read.end()), read.end());
            for (int id : found) EXPECT_TRUE(std::binary_search(read.begin(), read.end(), id)) << id;
            // (A page whose count of rows alone was cut reads as a page of fewer
            // cases: neither the walk nor a lookup finds the rest.)
            if (rc == 2) {
                EXPECT_EQ(error, "数据库文件已损坏");
                ++damagedRuns;
            } else {
                EXPECT_EQ(rc, 1) << error;
            }
        }
    }
    EXPECT_GT(damagedRuns, 20);
}

// What the work on a case throws on a slice's own thread ends neither the
// program nor the other slices' reading unfinished: it comes back to the
// caller of the scan, whatever slice threw it, and the next scan runs.
TEST(CaseScan, AnExceptionOnASliceComesBackToTheCaller) {
    TempApp app;
    ASSERT_NO_FATAL_FAILURE(storeMany(app, 40, [](int i) { return sampleCase("抛" + std::to_string(i + 1), i % 60); }));
    // Ids far apart: several slices, as many as this machine's cores allow.
    sql(app.db(), "update case_data set id=id*2000; update case_extra set primaryId=80000");
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    const int slices = CaseScanSlices(1, 80000);
    for (int thrower = 0; thrower < slices; ++thrower) {
        SCOPED_TRACE(thrower);
        int used = 0;
        std::string error;
        EXPECT_THROW(ScanCases(
                         s, 1, 80000, {},
                         [&](int slice, const CaseScanRow&) {
                             if (slice == thrower) throw std::runtime_error("算不出来");
                             return true;
                         },
                         nullptr, used, error),
                     std::runtime_error);
        std::atomic<int> read{0};
        ASSERT_EQ(ScanCases(s, 1, 80000, {}, [&](int, const CaseScanRow&) { ++read; return true; }, nullptr, used,
                            error),
                  1)
            << error;
        EXPECT_EQ(read.load(), 40);
    }
}
