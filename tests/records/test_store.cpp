/*
 * Tests the SQLite case store behind MRecordBase: the tables and single case_extra row of a new
 * file, and ids taken from the last id in case_extra and never reused. It covers the mapping
 * between a record and the eighteen text columns, with the defaults reading falls back on. It
 * checks that damaged, foreign or cut-short files are refused and left as they were. Stores live
 * in TempApp folders and are used after Open returns 0, through one-shot calls or through
 * OpenConnection, BeginTransaction and the *Open calls on one held connection. Child processes
 * produce a full disk, a write killed mid-transaction and a lock check from outside.
 */
#include "RecordTestUtil.h"
#include "records/SqliteDb.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>

using namespace rectest;

namespace {

// The case_data schema as the store must create it, 18 columns in this order; the bad-file cases
// reuse it to build a file whose case_data is right but whose case_extra is not.
const char* const kCaseDataSql =
    "create table case_data(id integer primary key,name char(20),sex integer,className char(20),dateY "
    "integer,dateNum char(30),dateStyle char(5),addrInd char(30),addrName varchar(150),addrNum char(40),"
    "remarkFile char(50),tag1 varchar(100),tag2 varchar(100),guaSymbol varchar(15),event varchar(150),"
    "guaExtend varchar(35),guaTag varchar(150),remarkText text)";

// Gives the 18 column values as empty strings except at the listed positions, so a read test
// varies one column and leaves the rest to their defaults.
std::vector<std::string> values18(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> v(18);
    for (const auto& [i, s] : set) v[static_cast<size_t>(i)] = s;
    return v;
}

}  // namespace

TEST(CaseStore, NewFileHasBothTablesAndTheDefaultExtraRow) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    // A new store has handed out no id yet, so the last id is 0.
    EXPECT_EQ(s.GetPrimaryId(), 0);
    // SQLite keeps the statement as given, only its first two words in capitals.
    EXPECT_EQ("create table" + sqlOne(app.db(), "select substr(sql,13) from sqlite_master where name='case_data'"),
              kCaseDataSql);
    EXPECT_EQ(sqlOne(app.db(), "select sql from sqlite_master where name='case_extra'"),
              "CREATE TABLE case_extra(PlatformId,verCode,primaryId,className,baseType)");
    const auto rows = sql(app.db(), "select PlatformId,verCode,primaryId,className,baseType,"
                                    "typeof(primaryId) from case_extra");
    ASSERT_EQ(rows.size(), 1u);
    // The single case_extra row: platform 0, version code 1000, last id 0 stored with integer
    // type, the default categories joined by single blanks, and the base type name.
    EXPECT_EQ(rows[0], (std::vector<std::string>{
                           "0", "1000", "0",
                           "经营求财 事业工作 股票证券 出行 疾病 开业 住宅 婚姻 考学 考公 终身卦 天气 博彩 风水 临时保存",
                           "hexloreData", "integer"}));
    std::vector<std::string> classes;
    ASSERT_TRUE(s.ReadClassList(classes));
    EXPECT_EQ(classes, MRecordBase::DefaultClasses());
    EXPECT_TRUE(s.IsBaseType("hexloreData"));
    // The base type must match exactly; a trailing blank is enough to fail.
    EXPECT_FALSE(s.IsBaseType("hexloreData "));
}

TEST(CaseStore, IdsFollowTheLastIdAndAreNeverReused) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData a = sampleCase("甲"), b = sampleCase("乙"), c = sampleCase("丙");
    EXPECT_EQ(s.Insert(a), 1);
    EXPECT_EQ(s.Insert(b), 2);
    EXPECT_EQ(b.id, 2);
    // Deleting id 2 does not lower the last id, so the next insert gets 3, and case_extra keeps 3
    // for a later Open to read.
    EXPECT_TRUE(s.Delete(2));
    EXPECT_EQ(s.Insert(c), 3);
    EXPECT_EQ(sqlOne(app.db(), "select primaryId from case_extra"), "3");
    MRecordBase again;
    ASSERT_EQ(again.Open(app.db(), false, app.dir()), 0);
    EXPECT_EQ(again.GetPrimaryId(), 3);

    TRecordData r;
    s.lastError = "上一个错误";
    EXPECT_FALSE(s.SelectById(2, r));
    EXPECT_EQ(s.lastError, "上一个错误");  // a missing row is no SQL failure
    ASSERT_TRUE(s.SelectById(3, r));
    TRecordData expect = c;
    // Reading back gives exactly the record inserted, including the id Insert wrote into it.
    EXPECT_EQ(r, expect);
}

TEST(CaseStore, UpdateAndDeleteOfAMissingIdFail) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData a = sampleCase("甲");
    ASSERT_EQ(s.Insert(a), 1);
    a.cast.name = "改名";
    EXPECT_TRUE(s.Update(1, a));
    // Update and Delete of an id with no row return false with their own error text instead of
    // counting zero changed rows as success.
    EXPECT_FALSE(s.Update(7, a));
    EXPECT_EQ(s.lastError, "无法修改案例！");
    EXPECT_FALSE(s.Delete(7));
    EXPECT_EQ(s.lastError, "无法删除案例！");
    // The *Open variants work on the connection held between OpenConnection and CloseConnection
    // and follow the same rule for missing ids.
    ASSERT_TRUE(s.OpenConnection());
    EXPECT_FALSE(s.UpdateOpen(9, a));
    EXPECT_FALSE(s.DeleteOpen(9));
    EXPECT_TRUE(s.DeleteOpen(1));
    s.CloseConnection();
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 0);
}

TEST(CaseStore, WrittenColumnValues) {
    MRecordBase s;
    TRecordData r = sampleCase("张三");
    r.id = 5;
    r.cast.castText.clear();
    r.placeSlots = {7, 8, -1, 9, 9};
    r.cast.provinceIndex = 65535;  // written as a signed 16-bit value
    std::vector<std::string> v;
    // RecordToValues also writes into the record: the empty cast text becomes n in r itself, and
    // that n ends the cast-text column.
    s.RecordToValues(r, v);
    EXPECT_EQ(r.cast.castText, "n");
    // addrInd holds province and city, then the place slots up to the first -1. Here 65535 as
    // signed 16 bits is -1, then the city, then slots 7 and 8, while the 9s after the -1 are not
    // written. Empty tag columns are written as one blank.
    const std::vector<std::string> expect = {
        "5", "张三", "1", "出行", "2017", "5 7 13 20", "1 0", "-1 2 7 8", "北京",
        "116.500000 39.750000 8", "张三_201705071320", " ", " ", "123412 121212", "问出行吉凶",
        "1980 1 3 铜钱起卦", "2 12 7 5 n", "评语第一行\r\n第二行"};
    EXPECT_EQ(v, expect);
    r.placeSlots.fill(-1);
    r.cast.provinceIndex = 34;
    r.cast.cityIndex = 0;
    s.RecordToValues(r, v);
    // With every slot -1 only province and city remain.
    EXPECT_EQ(v[7], "34 0");
}

TEST(CaseStore, ReadRulesAndDefaults) {
    MRecordBase s;
    TRecordData empty;
    empty.cast.displayStyle = 1;
    // All 18 columns empty gives the defaults checked below: year 1900 with the other date parts
    // 1, longitude 120 and latitude 30, the random method with its name, and the default question
    // and comment texts.
    s.ValuesToRecord(std::vector<std::string>(18), empty);
    EXPECT_EQ(empty.cast.displayStyle, 1);  // not stored, left as it was
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.cast.sex, 1);
    EXPECT_EQ(empty.className, "临时保存");
    EXPECT_EQ(empty.cast.date, (MDateRec{1900, 1, 1, 1, 1}));
    EXPECT_EQ(empty.cast.lunarInput, 0);
    EXPECT_EQ(empty.cast.leapMonth, 0);
    EXPECT_EQ(empty.cast.provinceIndex, 0);
    EXPECT_EQ(empty.cast.cityIndex, 0);
    EXPECT_EQ(empty.placeSlots, (std::array<int32_t, 5>{-1, -1, -1, -1, -1}));
    EXPECT_FLOAT_EQ(empty.cast.longitude, 120.0f);
    EXPECT_FLOAT_EQ(empty.cast.latitude, 30.0f);
    EXPECT_EQ(empty.cast.mainLines, "111113");
    EXPECT_EQ(empty.cast.changedLines, "111112");
    EXPECT_EQ(empty.cast.question, "要问的事情。");
    EXPECT_EQ(empty.cast.birthYear, 1978);
    EXPECT_EQ(empty.cast.method, 6);
    EXPECT_EQ(empty.cast.useGod, 0);
    EXPECT_EQ(empty.cast.methodName, "随机起卦");
    EXPECT_EQ(empty.cast.timeStyle, 0);
    EXPECT_EQ(empty.cast.totalNumber + empty.cast.lowerNumber + empty.cast.upperNumber, 0);
    EXPECT_EQ(empty.cast.castText, "n");
    EXPECT_EQ(empty.remarkText, "输入自己的评语：");
    EXPECT_EQ(empty.remarkFile, " ");
    EXPECT_EQ(empty.cast.name, "");
    EXPECT_EQ(empty.cast.place, "");

    struct Case { const char* what; std::vector<std::string> values; std::function<void(const TRecordData&)> check; };
    const Case cases[] = {
        {"addrInd 3 5 7", values18({{7, "3 5 7"}}), [](const TRecordData& r) {
             EXPECT_EQ(r.cast.provinceIndex, 3);
             EXPECT_EQ(r.cast.cityIndex, 5);
             EXPECT_EQ(r.placeSlots, (std::array<int32_t, 5>{7, -1, -1, -1, -1}));
         }},
        {"dateStyle x 0", values18({{6, "x 0"}}), [](const TRecordData& r) {
             EXPECT_EQ(r.cast.lunarInput, 1);  // an unparsable token counts as 1
             EXPECT_EQ(r.cast.leapMonth, 0);
         }},
        {"dateNum with gaps", values18({{5, "12 x"}}), [](const TRecordData& r) {
             // Numbers are read in order until one fails to parse; the parts after it keep their
             // defaults, here day and minute 1.
             EXPECT_EQ(r.cast.date.month, 12);
             EXPECT_EQ(r.cast.date.day, 1);
             EXPECT_EQ(r.cast.date.minute, 1);
         }},
        {"cast text of two words", values18({{16, "1 2 3 4 12 34"}}), [](const TRecordData& r) {
             // Only as many tokens as the fields take are read: the cast text is one token, so 34
             // is dropped, and the fourth token is the upper number.
             EXPECT_EQ(r.cast.castText, "12");
             EXPECT_EQ(r.cast.upperNumber, 4);
         }},
        {"method name with a blank", values18({{15, "1990 2 14 时间 起卦"}}), [](const TRecordData& r) {
             EXPECT_EQ(r.cast.methodName, "时间 起卦");  // the rest of the value, blanks kept
             // Unlike decoding an old record, reading keeps a use god of 14 as stored, with no
             // reduction modulo 13.
             EXPECT_EQ(r.cast.useGod, 14);
         }},
        {"sex other than 1", values18({{2, "2"}}), [](const TRecordData& r) { EXPECT_EQ(r.cast.sex, 0); }},
        {"negative year", values18({{4, "-720"}}), [](const TRecordData& r) { EXPECT_EQ(r.cast.date.year, -720); }},
        {"too long for the fields", values18({{1, std::string(30, 'x')}, {13, "1234121 1"}, {3, "\xff\xfe"}}),
         [](const TRecordData& r) {
             // Too-long values are cut to the field sizes, the name to 20 bytes and the main lines
             // to 6 characters, and invalid UTF-8 in the category is made valid.
             EXPECT_EQ(r.cast.name, std::string(20, 'x'));
             EXPECT_EQ(r.cast.mainLines, "123412");
             EXPECT_TRUE(hex::isValidUtf8(r.className));
         }},
        {"longitude not a number", values18({{9, "east 31.5 8"}}), [](const TRecordData& r) {
             // A token that is no number leaves its field at the default while the next token is
             // still read.
             EXPECT_FLOAT_EQ(r.cast.longitude, 120.0f);
             EXPECT_FLOAT_EQ(r.cast.latitude, 31.5f);
         }},
    };
    for (const Case& c : cases) {
        TRecordData r;
        s.ValuesToRecord(c.values, r);
        SCOPED_TRACE(c.what);
        c.check(r);
    }
}

TEST(CaseStore, SplitBlank) {
    struct Case { std::string text; std::vector<std::string> items; };
    // Splitting stops at an empty item: after a double blank the rest, leading blank included, is
    // the last item, so a text starting with a blank stays whole. A trailing blank adds nothing,
    // and an empty text gives no items.
    const Case cases[] = {
        {"a b c", {"a", "b", "c"}},
        {"a  b c", {"a", " b c"}},
        {"a b ", {"a", "b"}},
        {" a b", {" a b"}},
        {"", {}},
        {"经营求财 事业工作", {"经营求财", "事业工作"}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases) {
        // The output starts with a stale item to check that SplitBlank clears it first.
        std::vector<std::string> out{"stale"};
        SplitBlank(c.text, out);
        EXPECT_EQ(out, c.items) << "[" << c.text << "]";
    }
}

TEST(CaseStore, CategoryListRoundTrip) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    ASSERT_TRUE(s.WriteClassList({"财运", "疾病", "天气"}));
    EXPECT_EQ(sqlOne(app.db(), "select className from case_extra"), "财运 疾病 天气");
    std::vector<std::string> list;
    ASSERT_TRUE(s.ReadClassList(list));
    EXPECT_EQ(list, (std::vector<std::string>{"财运", "疾病", "天气"}));
    sql(app.db(), "update case_extra set className='财运  疾病 天气'");
    ASSERT_TRUE(s.ReadClassList(list));
    // A double blank in the stored text splits the same way as in SplitBlank.
    EXPECT_EQ(list, (std::vector<std::string>{"财运", " 疾病 天气"}));
    sql(app.db(), "update case_extra set className=''");
    ASSERT_TRUE(s.ReadClassList(list));
    EXPECT_TRUE(list.empty());
    sql(app.db(), "delete from case_extra");
    // With the row gone there is no list to read, which is a failure, unlike the empty list above.
    EXPECT_FALSE(s.ReadClassList(list));
}

// Texts that would break a pasted-together statement or a path come back as they went in.
TEST(CaseStore, HostileTextsRoundTripUnchanged) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    // Path separators, quotes, SQL comment marks, control characters and characters beyond the
    // basic plane; each must come back byte for byte in every text field.
    const std::string names[] = {"/ \\ ..", ":*?\"<>|'", "😀表情😀", "制\t表", "换\r\n行", "';--", "..", "a'b"};
    const std::string longer = "'; drop table case_data;--";
    for (const std::string& n : names) {
        TRecordData r = sampleCase(n);
        r.cast.question = longer + n;
        r.cast.place = n + "\"); delete from case_extra; --";
        r.className = n;
        r.remarkText = longer + "\r\n" + n;
        const int id = s.Insert(r);
        ASSERT_GT(id, 0) << s.lastError;
        TRecordData back;
        ASSERT_TRUE(s.SelectById(id, back));
        EXPECT_EQ(back.cast.name, n);
        EXPECT_EQ(back.cast.question, r.cast.question);
        EXPECT_EQ(back.cast.place, r.cast.place);
        EXPECT_EQ(back.className, n);
        EXPECT_EQ(back.remarkText, r.remarkText);
        // The comment file of such a case stays inside the comment folder.
        std::string base;
        // NewCommentFileName returns the full path and fills base with the file name; the path's
        // parent must be exactly the comment folder, and base must hold no slash.
        const std::string path = s.NewCommentFileName(back, base);
        EXPECT_EQ(fs::path(path).parent_path().string(), app.dir() + "Hexlore_f");
        EXPECT_EQ(base.find('/'), std::string::npos);
    }
    // Eight rows and one case_extra row show that none of the texts ran as SQL.
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 8);
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_extra"), 1);
}

// An older interrupted save (or a case_extra made anew over existing cases)
// could leave the last id below a stored id; opening mends it, so saving works.
TEST(CaseStore, OpeningHealsALastIdBelowTheStoredIds) {
    struct Case { const char* what; const char* damage; };
    const Case cases[] = {
        {"last id too low", "update case_extra set primaryId=1"},
        {"extra table lost", "drop table case_extra"},
        {"last id unreadable", "update case_extra set primaryId=NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            for (const char* n : {"一", "二", "三"}) {
                TRecordData r = sampleCase(n);
                ASSERT_GT(s.Insert(r), 0);
            }
        }
        sql(app.db(), c.damage);
        MRecordBase s;
        const int rc = s.Open(app.db(), false, app.dir());
        if (std::string(c.what) == "last id unreadable") {
            // Nothing can be trusted about the ids: refuse rather than guess.
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(s.lastError, "无法读取额外表的主键id！");
            continue;
        }
        // A last id below the stored ids, or a case_extra made anew, is raised to the highest
        // stored id, 3, so the next insert gets 4.
        ASSERT_EQ(rc, 0) << s.lastError;
        EXPECT_EQ(s.GetPrimaryId(), 3);
        TRecordData r = sampleCase("四");
        EXPECT_EQ(s.Insert(r), 4);
        expectStoreSound(app);
    }
}

// A second store object on the same file (the loader has its own) cannot hand out a stored id.
TEST(CaseStore, TwoStoreObjectsOnOneFileDoNotCollide) {
    TempApp app;
    MRecordBase a, b;
    ASSERT_EQ(a.Open(app.db(), false, app.dir()), 0);
    ASSERT_EQ(b.Open(app.db(), false, app.dir()), 0);
    TRecordData r1 = sampleCase("一"), r2 = sampleCase("二");
    EXPECT_EQ(a.Insert(r1), 1);
    // b opened while the last id was 0; getting 2 rather than 1 shows each insert takes the next
    // id from what is stored at that moment, not from what Open saw.
    EXPECT_EQ(b.Insert(r2), 2);
}

TEST(CaseStore, BadFilesAreRefusedAndLeftAsTheyWere) {
    TempApp app;
    std::string good;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
        // Sixty cases with 400-byte comments make the file larger than two 4096-byte pages, so the
        // damage below falls inside the file.
        for (int i = 0; i < 60; ++i) {
            TRecordData r = sampleCase("名" + std::to_string(i));
            r.remarkText = std::string(400, 'x');
            ASSERT_GT(s.InsertOpen(r), 0);
        }
        ASSERT_TRUE(s.CommitTransaction());
        s.CloseConnection();
        good = readBytes(app.db());
    }
    ASSERT_GT(good.size(), 8192u);
    std::string flipped = good;
    // XOR with 0x5A spoils 600 bytes from the start of the second page.
    for (size_t i = 4096; i < 4096 + 600; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    std::string header = good;
    // The SQLite header keeps the page size big-endian in the two bytes at offset 16; with 0x7F as
    // the high byte no power of two can result.
    header[16] = 0x7F;  // page size field
    struct Case { const char* what; std::string bytes; std::string setup; };
    // Five kinds of byte damage and three well-formed files with the wrong tables; each must be
    // refused.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), ""},
        {"header only", good.substr(0, 60), ""},
        {"garbage page", flipped, ""},
        {"bad header", header, ""},
        {"not a database", std::string(5000, 'Z'), ""},
        {"other program's database", "", "create table notes(a,b); insert into notes values(1,2);"},
        {"wrong columns", "", "create table case_data(id integer primary key,name);"},
        {"wrong extra table", "", std::string(kCaseDataSql) + ";create table case_extra(a,b);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp other;
        if (!c.setup.empty()) sql(other.db(), c.setup);
        else ASSERT_TRUE(hex::writeFileAtomic(other.db(), c.bytes));
        const std::string before = readBytes(other.db());
        MRecordBase s;
        EXPECT_EQ(s.Open(other.db(), false, other.dir()), -1);
        EXPECT_FALSE(s.lastError.empty());
        // The refusal leaves the file's bytes as they were.
        EXPECT_TRUE(readBytes(other.db()) == before);
        // Nor does anything else write to it.
        TRecordData r = sampleCase("新");
        EXPECT_EQ(s.Insert(r), -1);
        EXPECT_TRUE(readBytes(other.db()) == before);
    }
}

TEST(CaseStore, AnEmptyFileBecomesAStore) {
    TempApp app;
    // A zero-length file is taken as a new database, so Open creates the tables in it instead of
    // refusing it.
    ASSERT_TRUE(hex::writeFileAtomic(app.db(), ""));
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    TRecordData r = sampleCase("一");
    EXPECT_EQ(s.Insert(r), 1);
}

TEST(CaseStore, MissingFolderIsReportedByOpen) {
    MRecordBase s;
    // The folder does not exist, so Open fails with the create-or-open error.
    EXPECT_EQ(s.Open("/nonexistent-folder/x/Hexlore.db", false, "/nonexistent-folder/"), -1);
    EXPECT_EQ(s.lastError, "无法创建或者打开数据库！");
    TRecordData r;
    MRecordBase never;
    EXPECT_EQ(never.Insert(r), -1);  // before Open every operation fails
}

TEST(CaseStore, BatchInOneTransaction) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    ASSERT_TRUE(s.OpenConnection());
    ASSERT_TRUE(s.BeginTransaction());
    for (int i = 0; i < 5; ++i) {
        TRecordData r = sampleCase("批" + std::to_string(i));
        EXPECT_EQ(s.InsertOpen(r), i + 1);
    }
    // The rollback undoes the rows and the last-id update together, so the store stays sound; the
    // later insert is only required to get an id of at least 1.
    s.RollbackTransaction();
    s.CloseConnection();
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 0);
    expectStoreSound(app);
    TRecordData r = sampleCase("后");
    EXPECT_GE(s.Insert(r), 1);
    TContentValues rows;
    // Query binds the values to ?1 and onwards and returns each row as a map from column name to
    // value.
    ASSERT_TRUE(s.Query("select id,name from case_data where name=?1", {"后"}, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "后");
}

TEST(CaseStore, TableToContent) {
    TContentValues out;
    // The flat vector holds the header row first, then the rows: two rows of two columns give two
    // maps keyed by id and name.
    MRecordBase::TableToContent({"id", "name", "1", "甲", "2", "乙"}, 2, 2, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].at("name"), "乙");
    MRecordBase::TableToContent({"id"}, 3, 1, out);  // short table: nothing, no overrun
    EXPECT_TRUE(out.empty());
}

// A full disk during a save loses nothing and leaves no half case.
TEST(CaseStore, FullDiskDuringInsertLosesNothing) {
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int i = 0; i < 20; ++i) {
            TRecordData r = sampleCase("满" + std::to_string(i));
            ASSERT_GT(s.InsertOpen(r), 0);
        }
        ASSERT_TRUE(s.CommitTransaction());
        s.CloseConnection();
    }
    const auto size = fs::file_size(app.db());
    const int code = inChild([&] {
        // In a child process the file size is capped 4096 bytes above its current size, so inserts
        // with 3000-byte comments soon cannot be written.
        limitFileSize(size + 4096);
        MRecordBase s;
        if (s.Open(app.db(), false, app.dir()) != 0) return 2;
        int failures = 0;
        for (int i = 0; i < 30; ++i) {
            TRecordData r = sampleCase("大" + std::to_string(i));
            r.remarkText = std::string(3000, 'y');
            if (s.Insert(r) < 0) {
                if (s.lastError != "无法保存案例！" && s.lastError != "无法更新主键id！") return 3;
                ++failures;
            }
        }
        // Exit codes: 2 if Open failed, 3 for an unexpected error text, 4 if no insert failed, and
        // 0 when some inserts failed with one of the two save errors.
        return failures > 0 ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    // After the child, the file must still be sound and hold each of the 20 cases saved before.
    expectStoreSound(app);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data where name='满" + std::to_string(i) + "'"), 1);
}

// After Open refused a file, no later call writes to it: each fails with the
// refusal, and the file stays byte for byte as it was.
TEST(CaseStore, NothingWritesAFileOpenRefused) {
    struct Case { const char* what; std::function<void(const TempApp&)> spoil; };
    // Four ways to spoil a good store: a last id that is not a number, a missing case_extra row, a
    // foreign database in its place and a damaged page.
    const Case cases[] = {
        {"last id unreadable", [](const TempApp& a) { sql(a.db(), "update case_extra set primaryId='x'"); }},
        {"extra row missing", [](const TempApp& a) { sql(a.db(), "delete from case_extra"); }},
        {"other program's database", [](const TempApp& a) {
             fs::remove(a.db());
             sql(a.db(), "create table notes(a,b); insert into notes values(1,2);");
         }},
        {"damaged page", [](const TempApp& a) {
             std::string bytes = readBytes(a.db());
             for (size_t i = 4096; i < 4096 + 300 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x33);
             hex::writeFileAtomic(a.db(), bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // app is spoiled; backup holds a backup of it and other a sound store, so Restore,
        // ImportDatabase and the export calls have a real source or target.
        TempApp app, backup, other;
        {
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
            for (int i = 0; i < 40; ++i) {
                TRecordData r = sampleCase("拒" + std::to_string(i), i);
                r.remarkText = std::string(300, 'r');
                ASSERT_GT(s.InsertOpen(r), 0);
                // Comment files are written for each case so the test can check that no call adds
                // or removes files in the comment folder.
                hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
            }
            ASSERT_TRUE(s.CommitTransaction());
            s.CloseConnection();
            ASSERT_TRUE(s.Backup(backup.dir()));
            MRecordBase o;
            ASSERT_EQ(o.Open(other.db(), false, other.dir()), 0);
            TRecordData r = sampleCase("外");
            ASSERT_GT(o.Insert(r), 0);
        }
        c.spoil(app);
        const std::string before = readBytes(app.db());
        const std::set<std::string> comments = rtfNames(app.path("Hexlore_f"));
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), -1);
        const std::string refusal = s.lastError;
        ASSERT_FALSE(refusal.empty());
        TRecordData r = sampleCase("新");
        std::vector<std::string> list{"甲"};
        const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
            {"Insert", [&] { return s.Insert(r) > 0; }},
            {"Update", [&] { return s.Update(1, r); }},
            {"Delete", [&] { return s.Delete(1); }},
            {"WriteClassList", [&] { return s.WriteClassList(list); }},
            {"CreateCaseData", [&] { return s.CreateCaseData(); }},
            {"CreateCaseExtra", [&] { return s.CreateCaseExtra(); }},
            {"OpenConnection", [&] { return s.OpenConnection(); }},
            {"InsertOpen", [&] { return s.InsertOpen(r) > 0; }},
            {"RegenerateComments", [&] { return s.RegenerateComments(); }},
            {"ImportDatabase", [&] { return s.ImportDatabase(other.db(), nullptr) > 0; }},
            {"Compact", [&] { return s.Compact(nullptr) > 0; }},
            {"Restore", [&] { return s.Restore(backup.dir()); }},
            {"DeleteAllData", [&] { return s.DeleteAllData(); }},
            {"ExportDatabase", [&] { return s.ExportDatabase(other.path("out.db"), {}, true, nullptr) > 0; }},
            {"Backup", [&] { return s.Backup(other.path("bk")); }},
        };
        // Each call must fail and leave in lastError the same refusal Open gave, whatever it would
        // report otherwise.
        for (const auto& [name, call] : calls) {
            s.lastError.clear();
            EXPECT_FALSE(call()) << name;
            EXPECT_EQ(s.lastError, refusal) << name;
        }
        EXPECT_TRUE(readBytes(app.db()) == before);
        EXPECT_EQ(rtfNames(app.path("Hexlore_f")), comments);
        // No back-up copy of the database appears under dat either.
        EXPECT_FALSE(fs::exists(app.path("dat/Hexlore_back.db")));
    }
}

// What a save stores is what reading gives back: texts longer than reading
// keeps are cut when saved, by characters, and the save says which fields.
TEST(CaseStore, WhatIsSavedIsWhatIsReadBack) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData r = sampleCase("张");
    std::string name;
    for (int i = 0; i < 300; ++i) name += "张";
    r.cast.name = name;
    // 150 ASCII characters of width 1 and 30 wide characters of width 2 make width 210; the save
    // cuts it to 200, 150 + 25 × 2.
    r.cast.question = std::string(150, 'q') + "问问问问问问问问问问问问问问问问问问问问问问问问问问问问问问";
    r.cast.methodName = "铜钱 起卦";
    r.cast.place = "北京";
    const int id = s.Insert(r);
    ASSERT_GT(id, 0);
    // The message names each cut field in order; the cut values are written back into r, so the
    // record read back equals r.
    EXPECT_EQ(s.lastError, "以下内容过长，已截短后保存：姓名、所问事情。");
    EXPECT_EQ(r.cast.name, "张张张张张张张张张张");  // ten characters of width 2
    EXPECT_EQ(hex::displayWidth(r.cast.question), 200);
    TRecordData back;
    ASSERT_TRUE(s.SelectById(id, back));
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.cast.methodName, "铜钱 起卦");

    // Cutting never splits a character: width 19 of ASCII then a wide one.
    r.cast.name = std::string(19, 'a') + "张";
    r.cast.question = "短";
    s.lastError = "旧的错误";
    ASSERT_TRUE(s.Update(id, r));
    EXPECT_EQ(s.lastError, "以下内容过长，已截短后保存：姓名。");
    // Width 19 plus 2 would be 21, past the limit of 20, so the wide character is dropped whole.
    EXPECT_EQ(r.cast.name, std::string(19, 'a'));
    ASSERT_TRUE(s.SelectById(id, back));
    EXPECT_EQ(back, r);

    TRecordData fits = sampleCase("李四");
    // A leading blank in the method name survives, as the name is read as the rest of its column.
    fits.cast.methodName = " 前导空格";
    s.lastError = "旧的错误";
    ASSERT_GT(s.Insert(fits), 0);
    EXPECT_EQ(s.lastError, "");  // nothing cut, nothing to say
    ASSERT_TRUE(s.SelectById(fits.id, back));
    EXPECT_EQ(back, fits);
}

// Opening reads every page only when something suggests damage; a journal
// left beside the file by a write that was cut short is such a sign, and a
// page damaged anywhere is then refused.
TEST(CaseStore, AWriteCutShortBringsTheFullCheckAtOpen) {
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int i = 0; i < 200; ++i) {
            TRecordData r = sampleCase("页" + std::to_string(i), i % 60);
            r.remarkText = std::string(900, 'p');
            ASSERT_GT(s.InsertOpen(r), 0);
        }
        ASSERT_TRUE(s.CommitTransaction());
        s.CloseConnection();
    }
    EXPECT_FALSE(hex::LooksDamaged(app.db()));
    std::string bytes = readBytes(app.db());
    // middle rounds half the file size down to a page boundary, so the 4096-byte page filled with
    // 0x55 lies wholly inside the file.
    const size_t middle = bytes.size() / 4096 / 2 * 4096;
    for (size_t i = middle; i < middle + 4096; ++i) bytes[i] = '\x55';
    ASSERT_TRUE(hex::writeFileAtomic(app.db(), bytes));
    // A 1024-byte journal beside the file is the sign that brings the full check; it finds the
    // spoiled page, and the refused file keeps its bytes.
    ASSERT_TRUE(hex::writeFileAtomic(app.db() + "-journal", std::string(1024, '\x01')));
    EXPECT_TRUE(hex::LooksDamaged(app.db()));
    MRecordBase s;
    EXPECT_EQ(s.Open(app.db(), false, app.dir()), -1);
    EXPECT_NE(s.lastError.find("损坏"), std::string::npos) << s.lastError;
    EXPECT_TRUE(readBytes(app.db()) == bytes);
    // A header whose page count does not cover the file is another sign.
    fs::remove(app.db() + "-journal");
    // An extra zero page makes the file longer than the page count in its header covers.
    ASSERT_TRUE(hex::writeFileAtomic(app.db(), bytes + std::string(4096, '\0')));
    EXPECT_TRUE(hex::LooksDamaged(app.db()));
}

// A file cut short inside a page (or by whole pages) is refused and left as
// it is: SQLite would read the missing end as zeros and show a case with its
// comment and its comment file's name emptied. A write cut short by a crash,
// with its journal beside the file, is rolled back instead, which gives the
// file its length back: that file opens with every case as it was.
TEST(CaseStore, AFileCutShortIsRefusedUnlessItsJournalRestoresIt) {
    TempApp base;
    ASSERT_NO_FATAL_FAILURE(storeMany(base, 400, [](int i) {
        TRecordData r = sampleCase("截" + std::to_string(i), i % 60);
        r.remarkFile += "_" + std::to_string(i);
        r.remarkText = std::string(2000, static_cast<char>('a' + i % 26));
        return r;
    }));
    const auto rows = sql(base.db(), "select * from case_data order by id");
    const std::string good = readBytes(base.db());
    // A whole number of 4096-byte pages, so each cut below ends inside a page or on a page
    // boundary as named.
    ASSERT_EQ(good.size() % 4096, 0u);
    struct Case { const char* what; size_t cut; bool journal; };
    const Case cases[] = {
        {"cut inside its last page", 2048, false},
        {"cut by a page and a half", 4096 + 2048, false},
        {"cut by a whole page", 4096, false},
        {"cut inside a page a crashed write added", 2048, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        fs::copy_file(base.db(), app.db());
        if (c.journal) {
            // A write that grew the file dies before its commit: its journal
            // stays, and the pages it added reached the file.
            const int code = inChild([&] {
                sqlite3* db = nullptr;
                sqlite3_open(app.db().c_str(), &db);
                // A cache of four pages makes SQLite write changed pages to the file before
                // commit; killing the child then leaves the journal and the added pages, as after
                // a crash.
                sqlite3_exec(db, "pragma cache_size=4; begin immediate;", nullptr, nullptr, nullptr);
                for (int i = 0; i < 40; ++i)
                    sqlite3_exec(db, "insert into case_data(name,remarkText) values('新',hex(randomblob(1500)))", nullptr,
                                 nullptr, nullptr);
                raise(SIGKILL);
                return 0;
            });
            // inChild gives minus the signal number for a child that was killed.
            ASSERT_EQ(code, -SIGKILL);
            ASSERT_TRUE(fs::exists(app.db() + "-journal"));
            ASSERT_GT(fs::file_size(app.db()), good.size() + 4096);
        }
        fs::resize_file(app.db(), fs::file_size(app.db()) - c.cut);
        const std::string before = readBytes(app.db());
        MRecordBase s;
        if (c.journal) {
            // With the journal present, Open rolls back the unfinished write, which restores the
            // good bytes and every row even after the cut.
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
            EXPECT_TRUE(readBytes(app.db()) == good);
            EXPECT_EQ(sql(app.db(), "select * from case_data order by id"), rows);
            continue;
        }
        // Without a journal a shortened file is refused with the damage message, and no later
        // insert writes to it.
        EXPECT_EQ(s.Open(app.db(), false, app.dir()), -1);
        EXPECT_NE(s.lastError.find("损坏"), std::string::npos) << s.lastError;
        TRecordData r = sampleCase("不该存");
        EXPECT_EQ(s.Insert(r), -1);
        EXPECT_TRUE(readBytes(app.db()) == before);
    }
}

// Every look this process takes at the store file's header leaves the locks
// its connections hold in place: record locks belong to the process, and a
// descriptor of the file closed anywhere in it would drop them all, letting
// another program write under a read (or a restore's page copy) in progress.
TEST(CaseStore, LookingAtTheFileKeepsThisProcesssLocks) {
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        TRecordData r = sampleCase("锁");
        ASSERT_GT(s.Insert(r), 0);
    }
    // Whether another process could take the file for writing now: asked
    // of the kernel, over the bytes SQLite locks (a forked child's SQLite
    // would answer from the locks it believes its parent's connections hold).
    auto othersCanWrite = [&] {
        return inChild([&] {
            // The check runs in a child: locks held by the parent's connections show as
            // conflicting there, while the child's own descriptor holds none.
            const int fd = ::open(app.db().c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) return 2;
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            l.l_start = 0x40000000;  // the pending, reserved and shared bytes
            l.l_len = 512;
            if (::fcntl(fd, F_GETLK, &l) != 0) return 2;
            // 1 means nothing blocks a write lock, 0 that a lock is held, and 2 that the check
            // itself failed.
            return l.l_type == F_UNLCK ? 1 : 0;
        });
    };
    const std::pair<const char*, std::function<void()>> looks[] = {
        {"header read", [&] {
             unsigned char h[100];
             EXPECT_EQ(hex::SqliteDb::ReadFileStart(app.db(), h, sizeof h), 100);
         }},
        {"damage check", [&] { EXPECT_FALSE(hex::LooksDamaged(app.db())); }},
        {"another store object's Open", [&] {
             MRecordBase t;
             EXPECT_EQ(t.Open(app.db(), false, app.dir()), 0) << t.lastError;
         }},
    };
    for (const auto& [what, look] : looks) {
        SCOPED_TRACE(what);
        hex::SqliteDb reader;
        ASSERT_TRUE(reader.Open(app.db(), hex::SqliteDb::Mode::ReadOnly));
        int64_t n = 0;
        // The open read transaction holds a shared lock, so before each look no other process can
        // write.
        ASSERT_TRUE(reader.Exec("begin") && reader.QueryInt("select count(*) from case_data", n));
        ASSERT_EQ(othersCanWrite(), 0);
        // Each look opens and closes the file in this process in its own way; the check after it
        // must still find the read lock.
        look();
        EXPECT_EQ(othersCanWrite(), 0) << "the read lock was lost";
        reader.Exec("commit");
    }
    // After commit the read lock is released and another process can write again.
    EXPECT_EQ(othersCanWrite(), 1);
}
