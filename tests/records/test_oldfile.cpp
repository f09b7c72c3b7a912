/*
 * Tests converting the old fixed-size-record case file into the SQLite case store. It covers the
 * old reader's record count and deleted flags, and the decoding of each field from its byte
 * offset. It also covers what an MRecordBase Open with conversion asked (second argument true)
 * does with ids, comment files, the category list and the old file. writeOldFile builds the old
 * file in a TempApp folder. The old file is removed only once its live records are all stored, and
 * a failed conversion keeps it for the next start.
 */
#include "RecordTestUtil.h"

using namespace rectest;

namespace {

std::vector<std::string> classList(const TempApp& app) {
    std::vector<std::string> list;
    SplitBlank(sqlOne(app.db(), "select className from case_extra"), list);
    return list;
}

}  // namespace

TEST(OldCaseFile, ReaderCountsWholeRecordsAndSkipsDeletedOnes) {
    TempApp app;
    OldCase deleted;
    deleted.deleted = true;
    // Three whole records plus 100 spare bytes: RecordCount must ignore the trailing part and give
    // 3, not 4.
    writeOldFile(app, {OldCase{}, deleted, OldCase{}}, 100);  // a partial record at the end
    MDataBase old;
    ASSERT_TRUE(old.OpenOrCreate(app.dir(), 0));
    EXPECT_EQ(old.Path(), app.path("dat/Hexlore.dat"));
    EXPECT_EQ(old.RecordCount(), 3);
    ASSERT_TRUE(old.OpenRead());
    TOldRecord buf{};
    struct Case { int index; bool live; };
    // Reads are true only for live records inside the count: 1 is deleted, 3 is one past the last
    // record and -1 is below range.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, false}, Case{-1, false}})
        EXPECT_EQ(old.ReadRecord(c.index, buf), c.live) << c.index;
}

TEST(OldCaseFile, FieldsAreReadFromTheirOffsets) {
    OldCase c;
    c.name = "王五";
    c.category = "疾病";
    c.place = "上海";
    c.remarkFile = "王五_201003040506";
    c.question = "问病";
    c.castText = "12 34";
    c.useGod = 14;
    c.year = -100;
    c.province = 40000;
    TRecordData r;
    r.cast.displayStyle = 1;
    // Fields not set on c come from the OldCase defaults; displayStyle is set to 1 first and must
    // stay 1, as nothing in the old record sets it.
    DecodeOldRecord(encodeOld(c), r);
    EXPECT_EQ(r.cast.name, "王五");
    EXPECT_EQ(r.className, "疾病");
    EXPECT_EQ(r.cast.place, "上海");
    EXPECT_EQ(r.remarkFile, "王五_201003040506");
    EXPECT_EQ(r.cast.question, "问病");
    // The blank turns into an underscore: the store reads the cast text back as one blank-free
    // token (see the two-word case in test_store), so a blank would cut it short.
    EXPECT_EQ(r.cast.castText, "12_34");
    EXPECT_EQ(r.cast.useGod, 1);  // 14 mod 13
    EXPECT_EQ(r.cast.date, (MDateRec{-100, 3, 4, 5, 6}));
    EXPECT_EQ(r.cast.provinceIndex, 40000);
    EXPECT_EQ(r.cast.cityIndex, 4);
    EXPECT_FLOAT_EQ(r.cast.longitude, 113.25f);
    EXPECT_FLOAT_EQ(r.cast.latitude, 23.125f);
    EXPECT_EQ(r.cast.birthYear, 1975);
    EXPECT_EQ(r.cast.method, 2);
    EXPECT_EQ(r.cast.mainLines, "123412");
    EXPECT_EQ(r.cast.changedLines, "121212");
    EXPECT_EQ(r.cast.methodName, "铜钱");
    EXPECT_EQ(r.cast.upperNumber, 1);
    EXPECT_EQ(r.cast.lowerNumber, 2);
    EXPECT_EQ(r.cast.totalNumber, 3);
    EXPECT_EQ(r.cast.timeStyle, 1);
    EXPECT_EQ(r.cast.sex, 1);
    EXPECT_EQ(r.cast.displayStyle, 1);

    // Texts that fill their span have no terminator: never read past it.
    OldCase full;
    full.name = "甲乙丙丁戊己";  // 12 GBK bytes into an 11-byte span
    full.category = "一二三四五六七";   // exactly 14 bytes
    // Each text is read only up to the end of its span, terminator or not, so a full field never
    // runs into the next one.
    DecodeOldRecord(encodeOld(full), r);
    EXPECT_EQ(r.cast.name, "甲乙丙丁戊\xEF\xBF\xBD");  // the half character becomes U+FFFD
    EXPECT_EQ(r.className, "一二三四五六七");
    TOldRecord useGod = encodeOld(OldCase{});
    // Puts -1 in the four bytes at offset 60, read as useGod. As unsigned, 4294967295 % 13 would
    // be 8, so expecting 12 shows the value is taken as signed and its negative remainder moved
    // into 0..12.
    put32(useGod, 60, static_cast<uint32_t>(-1));
    DecodeOldRecord(useGod, r);
    EXPECT_EQ(r.cast.useGod, 12);
}

TEST(OldCaseFile, ConvertsLiveRecordsThenDeletesTheFile) {
    TempApp app;
    OldCase a, b, gone;
    a.name = "张三";
    a.remarkFile = "张三_201003040506";
    a.castText = "12 34";
    a.useGod = 14;
    gone.deleted = true;
    gone.name = "删";
    b.name = "李四";
    b.category = "疾病";
    b.remarkFile = "李四_201003040506";
    writeOldFile(app, {a, gone, b});
    hex::WriteCommentFile(app.comment("张三_201003040506"), "张三's 旧评语");
    {
        // A case stored before conversion holds id 1, so the two converted cases (the deleted
        // record is skipped) become 2 and 3, and the last id becomes 3.
        MRecordBase pre;
        ASSERT_EQ(pre.Open(app.db(), false, app.dir()), 0);
        TRecordData r = sampleCase("先有");
        ASSERT_EQ(pre.Insert(r), 1);
    }
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), true, app.dir()), 1);
    EXPECT_EQ(s.lastError, "已经把旧版数据库转换到新版，共转换 2 个案例！");
    EXPECT_FALSE(fs::exists(app.path("dat/Hexlore.dat")));
    EXPECT_EQ(s.GetPrimaryId(), 3);
    TRecordData r;
    ASSERT_TRUE(s.SelectById(2, r));
    EXPECT_EQ(r.cast.name, "张三");
    EXPECT_EQ(r.cast.castText, "12_34");
    EXPECT_EQ(r.cast.useGod, 1);
    EXPECT_EQ(r.remarkText, "张三s 旧评语");  // single quotes removed
    EXPECT_EQ(r.placeSlots, (std::array<int32_t, 5>{-1, -1, -1, -1, -1}));
    EXPECT_TRUE(fs::exists(app.comment("张三_201003040506")));
    ASSERT_TRUE(s.SelectById(3, r));
    EXPECT_EQ(r.cast.name, "李四");
    // b had no comment file: it gets the default comment text, and a comment file holding that
    // text is written for it.
    EXPECT_EQ(r.remarkText, "输入自己的评语：");
    EXPECT_EQ(hex::RtfPlainText(readBytes(app.comment("李四_201003040506"))), "输入自己的评语：");
    // Categories of the converted records come first in order of appearance (a's is the OldCase
    // default), then each default category not already present, so 疾病 is listed once.
    std::vector<std::string> expect = {"财运", "疾病"};
    for (const std::string& d : MRecordBase::DefaultClasses())
        if (d != "疾病") expect.push_back(d);
    EXPECT_EQ(classList(app), expect);
    // Opening again converts nothing.
    MRecordBase again;
    EXPECT_EQ(again.Open(app.db(), true, app.dir()), 0);
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 3);
}

TEST(OldCaseFile, ACleanedNameGetsANewCommentFileAndKeepsItsText) {
    TempApp app;
    OldCase c;
    c.name = "王:五";
    c.place = "";
    c.remarkFile = "王:五_201003040506";
    writeOldFile(app, {c});
    hex::WriteCommentFile(app.comment("王:五_201003040506"), "旧的评语");
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), true, app.dir()), 1);
    TRecordData r;
    ASSERT_TRUE(s.SelectById(1, r));
    EXPECT_EQ(r.cast.name, "王五");
    EXPECT_EQ(r.cast.place, "");  // an empty place is not turned into 甲
    // The comment file name is rebuilt from the cleaned name with the same time part; the old
    // comment's text moves to the new file and the old file is removed.
    EXPECT_EQ(r.remarkFile, "王五_201003040506");
    EXPECT_EQ(r.remarkText, "旧的评语");
    EXPECT_EQ(hex::RtfPlainText(readBytes(app.comment("王五_201003040506"))), "旧的评语");
    EXPECT_FALSE(fs::exists(app.comment("王:五_201003040506")));
}

TEST(OldCaseFile, TwoCleanedNamesOfTheSameMinuteGetTwoFiles) {
    TempApp app;
    OldCase a, b;
    a.name = "赵?六";
    b.name = "赵*六";
    writeOldFile(app, {a, b});
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), true, app.dir()), 1);
    // Both names clean to the same name in the same minute, so the second file name gets _0
    // instead of taking the first one's name.
    EXPECT_EQ(sqlOne(app.db(), "select group_concat(remarkFile,'|') from case_data"),
              "赵六_201003040506|赵六_201003040506_0");
    expectStoreSound(app, false);
}

TEST(OldCaseFile, OnlyDeletedRecordsConvertNothingButTheFileGoes) {
    TempApp app;
    OldCase gone;
    gone.deleted = true;
    writeOldFile(app, {gone, gone});
    MRecordBase s;
    // Only deleted records: Open returns 0 with no message, yet the old file is still removed and
    // the categories stay the defaults.
    EXPECT_EQ(s.Open(app.db(), true, app.dir()), 0);
    EXPECT_EQ(s.lastError, "");
    EXPECT_FALSE(fs::exists(app.path("dat/Hexlore.dat")));
    EXPECT_EQ(classList(app), MRecordBase::DefaultClasses());
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 0);
}

TEST(OldCaseFile, AFailedInsertKeepsTheOldFileForTheNextStart) {
    TempApp app;
    OldCase a;
    writeOldFile(app, {a, a, a});
    {
        MRecordBase pre;
        ASSERT_EQ(pre.Open(app.db(), false, app.dir()), 0);
    }
    // A trigger that refuses the second converted case.
    sql(app.db(), "create trigger refuse before insert on case_data when new.id=2 "
                  "begin select raise(abort,'no'); end;");
    MRecordBase s;
    // The trigger refuses id 2 only, yet the count is 0 afterwards: the first converted case is
    // rolled back too, Open returns 0 and the old file stays.
    EXPECT_EQ(s.Open(app.db(), true, app.dir()), 0);
    EXPECT_TRUE(fs::exists(app.path("dat/Hexlore.dat")));
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 0);
    sql(app.db(), "drop trigger refuse");
    MRecordBase later;
    EXPECT_EQ(later.Open(app.db(), true, app.dir()), 1);
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 3);
    EXPECT_FALSE(fs::exists(app.path("dat/Hexlore.dat")));
}

TEST(OldCaseFile, SanitizeRecordCleansPlaceCategoryAndName) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    struct Case { std::string name, cls, place; bool changed; std::string nameOut, clsOut, placeOut, fileOut; };
    // Removing characters, or filling an empty name or category with 甲, counts as a change and
    // rebuilds the comment file name from the clean name and the case time. Cutting category and
    // place to length alone (ten characters, 150 bytes) does not count as a change.
    const Case cases[] = {
        {"张*三", "财 运", "广:州", true, "张三", "财运", "广州", "张三_201705071320"},
        {"甲乙丙丁戊己庚辛壬癸子", "一二三四五六七八九十百", std::string(160, 'p'), false,
         "甲乙丙丁戊己庚辛壬癸子", "一二三四五六七八九十", std::string(150, 'p'), "keep"},
        {"", "", "", true, "甲", "甲", "", "甲_201705071320"},
        // A category that cleans to nothing would merge its neighbours in the list.
        {"李四", "*' ?", "上海", false, "李四", "临时保存", "上海", "keep"},
    };
    for (const Case& c : cases) {
        TRecordData r = sampleCase(c.name);
        r.className = c.cls;
        r.cast.place = c.place;
        r.remarkFile = "keep";
        EXPECT_EQ(s.SanitizeRecord(r), c.changed) << c.name;
        EXPECT_EQ(r.cast.name, c.nameOut);  // a cut alone is not written back
        EXPECT_EQ(r.className, c.clsOut);
        EXPECT_EQ(r.cast.place, c.placeOut);
        EXPECT_EQ(r.remarkFile, c.fileOut);
    }
}

// Sixteen categories stay sixteen when one of them cleans to nothing.
TEST(OldCaseFile, ACategoryThatCleansToNothingKeepsTheListWhole) {
    TempApp app;
    std::vector<OldCase> cases;
    std::vector<std::string> expect;
    for (int i = 0; i < 16; ++i) {
        OldCase c;
        c.name = "类" + std::to_string(i);
        // Quotes, blanks and colons all clean away, so category 7 must become the fallback
        // category in its own slot and the list keeps sixteen entries in order.
        c.category = i == 7 ? "'' ::" : "旧类" + std::to_string(i);
        cases.push_back(c);
        expect.push_back(i == 7 ? "临时保存" : c.category);
    }
    writeOldFile(app, cases);
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), true, app.dir()), 1);
    for (const std::string& d : MRecordBase::DefaultClasses())
        if (d != "临时保存") expect.push_back(d);
    EXPECT_EQ(classList(app), expect);
    EXPECT_EQ(sqlOne(app.db(), "select className from case_data where name='类7'"), "临时保存");
}
