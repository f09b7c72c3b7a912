#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "RecordTestUtil.h"
#include "records/SqliteDb.h"

using namespace rectest;

namespace {

struct Recorder : IRecordProgress {
    std::vector<std::string> texts;
    void ShowProgress(const std::string& t) override { texts.push_back(t); }
};

// A store with the given cases saved, each with its comment file.
void fill(MRecordBase& s, const TempApp& app, const std::vector<TRecordData>& cases) {
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    for (TRecordData r : cases) {
        ASSERT_GT(s.Insert(r), 0) << s.lastError;
        ASSERT_TRUE(hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText));
    }
}

std::map<std::string, std::string> folderBytes(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out[e.path().filename().string()] = readBytes(e.path().string());
    return out;
}

std::vector<std::string> names(const std::string& db) {
    std::vector<std::string> out;
    for (const auto& r : sql(db, "select id||':'||name from case_data order by id")) out.push_back(r[0]);
    return out;
}

}  // namespace

TEST(CommentFiles, NewNamesCountUpFromTheBaseName) {
    TempApp app;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData r = sampleCase("张三");
    std::string base;
    EXPECT_EQ(s.NewCommentFileName(r, base), app.comment("张三_201705071320"));
    EXPECT_EQ(base, "张三_201705071320");
    const std::string expect[] = {"张三_201705071320_0", "张三_201705071320_1", "张三_201705071320_2"};
    hex::WriteCommentFile(app.comment(base), "x");
    for (const std::string& e : expect) {
        s.NewCommentFileName(r, base);
        EXPECT_EQ(base, e);
        hex::WriteCommentFile(app.comment(base), "x");
    }
    r.cast.date = {-5, 1, 2, 3, 4};
    EXPECT_EQ((s.NewCommentFileName(r, base), base), "张三_-0050102030" "4");
}

TEST(CommentFiles, RegenerateWritesOnlyMissingFiles) {
    TempApp app;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2), sampleCase("三", 3)});
    TRecordData two;
    ASSERT_TRUE(s.SelectById(2, two));
    fs::remove(app.comment(two.remarkFile));
    hex::WriteCommentFile(app.comment("一_201705071301"), "手改过的评语");
    sql(app.db(), "update case_data set remarkFile='../../escape' where id=3");
    ASSERT_TRUE(s.RegenerateComments());
    EXPECT_EQ(hex::RtfPlainText(readBytes(app.comment(two.remarkFile))), two.remarkText);
    EXPECT_EQ(hex::RtfPlainText(readBytes(app.comment("一_201705071301"))), "手改过的评语");
    EXPECT_FALSE(fs::exists(app.dir() + "../escape.rtf"));
}

TEST(Backup, CopiesDatabaseAndCommentsAndMarksTheFolder) {
    TempApp app, target;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
    ASSERT_TRUE(s.Backup(target.dir())) << s.lastError;
    EXPECT_EQ(names(target.path("Hexlore.db")), names(app.db()));
    EXPECT_EQ(sqlOne(target.path("Hexlore.db"), "pragma integrity_check"), "ok");
    auto copied = folderBytes(target.path("Hexlore_f"));
    EXPECT_EQ(copied["save.txt"], "save\r\n");
    copied.erase("save.txt");
    EXPECT_EQ(copied, folderBytes(app.path("Hexlore_f")));
}

TEST(Backup, WithoutCommentFilesFailsAfterCopyingTheDatabase) {
    TempApp app, target;
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    TRecordData r = sampleCase("一");
    ASSERT_GT(s.Insert(r), 0);
    EXPECT_FALSE(s.Backup(target.dir()));
    EXPECT_EQ(s.lastError, "找不到评语文件！");
    EXPECT_TRUE(fs::exists(target.path("Hexlore.db")));
}

TEST(Backup, AFailedCopyIsAFailure) {
    TempApp app;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1)});
    EXPECT_FALSE(s.Backup("/nonexistent-folder/"));
    EXPECT_EQ(s.lastError, "无法复制db文件！");
    EXPECT_FALSE(fs::exists("/nonexistent-folder"));
}

TEST(Restore, BringsBackTheBackedUpCasesAndComments) {
    TempApp app, target;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
    ASSERT_TRUE(s.Backup(target.dir()));
    const auto backedUp = names(app.db());
    const auto comments = folderBytes(app.path("Hexlore_f"));
    TRecordData later = sampleCase("后来", 9);
    ASSERT_GT(s.Insert(later), 0);
    hex::WriteCommentFile(app.comment(later.remarkFile), "新的");
    ASSERT_TRUE(s.Restore(target.dir())) << s.lastError;
    EXPECT_EQ(names(app.db()), backedUp);
    EXPECT_EQ(folderBytes(app.path("Hexlore_f")), comments);
    EXPECT_EQ(s.GetPrimaryId(), 2);
    expectStoreSound(app);
}

// The lock file of restores and backups goes when the last one lets go of
// it, and stays while another running copy holds it.
TEST(Restore, LeavesNoLockFileBehindUnlessAnotherCopyHoldsIt) {
    TempApp app, target;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1)});
    const std::string lock = app.path("dat/Hexlore.db.restore-lock");
    ASSERT_TRUE(s.Backup(target.dir())) << s.lastError;
    EXPECT_FALSE(fs::exists(lock));
    ASSERT_TRUE(s.Restore(target.dir())) << s.lastError;
    EXPECT_FALSE(fs::exists(lock));
    MRecordBase again;
    ASSERT_EQ(again.Open(app.db(), false, app.dir()), 0) << again.lastError;
    EXPECT_FALSE(fs::exists(lock));

    // Another copy backs up (a shared hold) meanwhile: its file stays its file.
    const int other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    TempApp second;
    ASSERT_TRUE(s.Backup(second.dir())) << s.lastError;
    struct stat held {}, named {};
    ASSERT_EQ(::fstat(other, &held), 0);
    ASSERT_EQ(::stat(lock.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
    EXPECT_FALSE(s.Restore(target.dir()));  // a restore waits for that copy
    ASSERT_EQ(::stat(lock.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
    ::close(other);
    ASSERT_TRUE(s.Restore(target.dir())) << s.lastError;
    EXPECT_FALSE(fs::exists(lock));
}

TEST(Restore, RefusesABadBackupAndKeepsEverything) {
    struct Case { const char* what; std::function<void(const TempApp& backup, const TempApp& live)> spoil; const char* error; };
    const Case cases[] = {
        {"no database", [](const TempApp& b, const TempApp&) { fs::remove(b.path("Hexlore.db")); }, "没有源db文件！"},
        {"truncated database", [](const TempApp& b, const TempApp&) {
             const std::string bytes = readBytes(b.path("Hexlore.db"));
             hex::writeFileAtomic(b.path("Hexlore.db"), bytes.substr(0, bytes.size() / 2 + 100));
         }, nullptr},
        {"not a database", [](const TempApp& b, const TempApp&) {
             hex::writeFileAtomic(b.path("Hexlore.db"), std::string(3000, 'q'));
         }, nullptr},
        {"wrong marker", [](const TempApp& b, const TempApp&) {
             sql(b.path("Hexlore.db"), "update case_extra set baseType='other'");
         }, "源db文件不是完好的案例数据库，不能还原！"},
        {"other schema", [](const TempApp& b, const TempApp&) {
             fs::remove(b.path("Hexlore.db"));
             sql(b.path("Hexlore.db"), "create table t(a)");
         }, nullptr},
        {"no comment folder", [](const TempApp& b, const TempApp&) { fs::remove_all(b.path("Hexlore_f")); },
         "没有源评语文件夹！"},
        {"no comment files", [](const TempApp& b, const TempApp&) {
             for (const auto& e : fs::directory_iterator(b.path("Hexlore_f")))
                 if (e.path().extension() == ".rtf") fs::remove(e.path());
         }, "找不到源评语文件！"},
        {"no completion mark", [](const TempApp& b, const TempApp&) { fs::remove(b.path("Hexlore_f/save.txt")); },
         "备份不完整（没有备份完成的标记save.txt），不能还原！"},
        {"a wrong completion mark", [](const TempApp& b, const TempApp&) {
             hex::writeFileAtomic(b.path("Hexlore_f/save.txt"), "sa");
         }, "备份不完整（没有备份完成的标记save.txt），不能还原！"},
        {"cases in a view", [](const TempApp& b, const TempApp&) {
             sql(b.path("Hexlore.db"), "alter table case_data rename to t; create view case_data as select * from t;");
         }, "源db文件不是完好的案例数据库，不能还原！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app, backup;
        MRecordBase s;
        fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
        ASSERT_TRUE(s.Backup(backup.dir()));
        TRecordData later = sampleCase("后来", 9);
        ASSERT_GT(s.Insert(later), 0);
        c.spoil(backup, app);
        const std::string liveBefore = readBytes(app.db());
        const auto commentsBefore = folderBytes(app.path("Hexlore_f"));
        const std::string backupBefore = fs::exists(backup.path("Hexlore.db")) ? readBytes(backup.path("Hexlore.db")) : "";
        EXPECT_FALSE(s.Restore(backup.dir()));
        if (c.error) {
            EXPECT_EQ(s.lastError, c.error);
        } else {
            EXPECT_FALSE(s.lastError.empty());
        }
        EXPECT_TRUE(readBytes(app.db()) == liveBefore);
        EXPECT_EQ(folderBytes(app.path("Hexlore_f")), commentsBefore);
        if (!backupBefore.empty()) {
            EXPECT_TRUE(readBytes(backup.path("Hexlore.db")) == backupBefore);
        }
    }
}

TEST(Restore, RefusesTheLiveDatabaseAsItsSource) {
    TempApp app;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1)});
    const std::string before = readBytes(app.db());
    EXPECT_FALSE(s.Restore(app.dir() + "dat/../dat"));  // dat/Hexlore.db is the live file
    EXPECT_FALSE(s.lastError.empty());
    EXPECT_TRUE(readBytes(app.db()) == before);
}

// A writer killed mid-transaction leaves a hot journal beside the live file;
// it must not be played into the restored database.
TEST(Restore, AStaleJournalOfTheOldFileDoesNotTouchTheNewOne) {
    TempApp app, backup;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
    ASSERT_TRUE(s.Backup(backup.dir()));
    for (int i = 0; i < 50; ++i) {
        TRecordData r = sampleCase("多" + std::to_string(i), i);
        r.remarkText = std::string(2000, 'z');
        ASSERT_GT(s.Insert(r), 0);
    }
    inChild([&] {
        sqlite3* db = nullptr;
        sqlite3_open(app.db().c_str(), &db);
        sqlite3_exec(db, "pragma cache_size=2; begin; update case_data set remarkText=remarkText||'w';",
                     nullptr, nullptr, nullptr);
        raise(SIGKILL);
        return 0;
    });
    ASSERT_TRUE(fs::exists(app.db() + "-journal"));
    ASSERT_TRUE(s.Restore(backup.dir())) << s.lastError;
    EXPECT_FALSE(fs::exists(app.db() + "-journal"));
    EXPECT_EQ(names(app.db()), (std::vector<std::string>{"1:一", "2:二"}));
    expectStoreSound(app);
}

TEST(DeleteAll, RemovesTheDatabaseAndCommentFilesOnly) {
    TempApp app;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
    hex::writeFileAtomic(app.path("Hexlore_f/keep.txt"), "x");
    EXPECT_TRUE(s.DeleteAllData());
    EXPECT_FALSE(fs::exists(app.db()));
    EXPECT_EQ(folderBytes(app.path("Hexlore_f")).size(), 1u);
    EXPECT_TRUE(fs::exists(app.path("Hexlore_f/keep.txt")));
}

TEST(Import, RefusesADatabaseOfAnotherKind) {
    TempApp app, other;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1)});
    MRecordBase src;
    fill(src, other, {sampleCase("外", 3)});
    sql(other.db(), "update case_extra set baseType='something'");
    const std::string before = readBytes(other.db());
    EXPECT_EQ(s.ImportDatabase(other.db(), nullptr), 0);
    EXPECT_EQ(s.lastError, "不是相同的数据库类型，无法导入！");
    EXPECT_TRUE(readBytes(other.db()) == before);

    TempApp empty;
    sql(empty.db(), "create table x(a)");
    const std::string emptyBefore = readBytes(empty.db());
    EXPECT_EQ(s.ImportDatabase(empty.db(), nullptr), 0);
    EXPECT_EQ(s.lastError, "不是相同的数据库类型，无法导入！");
    EXPECT_TRUE(readBytes(empty.db()) == emptyBefore);  // no tables were added to it

    hex::writeFileAtomic(empty.path("junk.db"), std::string(2000, 'j'));
    EXPECT_EQ(s.ImportDatabase(empty.path("junk.db"), nullptr), 0);
    EXPECT_EQ(s.lastError, "无法打开导入的数据库文件！");
    EXPECT_EQ(s.ImportDatabase(app.db(), nullptr), 0);  // itself
    EXPECT_EQ(names(app.db()), (std::vector<std::string>{"1:一"}));
}

TEST(Import, AppendsCasesRenamingCommentFilesThatAreTaken) {
    TempApp app, other;
    MRecordBase s;
    fill(s, app, {sampleCase("张三", 20, "出行")});
    MRecordBase src;
    TRecordData same = sampleCase("张三", 20, "财 运:");  // same base name as the case already here
    same.remarkText = "导入的评语";
    TRecordData unsafe = sampleCase("李四", 21, "出行");
    unsafe.remarkFile = "../../escape";
    ASSERT_EQ(src.Open(other.db(), false, other.dir()), 0);
    ASSERT_GT(src.Insert(same), 0);
    ASSERT_GT(src.Insert(unsafe), 0);
    ASSERT_TRUE(src.Delete(1));
    TRecordData again = same;
    ASSERT_EQ(src.Insert(again), 3);
    const std::string before = readBytes(other.db());

    Recorder progress;
    EXPECT_EQ(s.ImportDatabase(other.db(), &progress), 2) << s.lastError;
    EXPECT_TRUE(readBytes(other.db()) == before);
    EXPECT_EQ(names(app.db()), (std::vector<std::string>{"1:张三", "2:李四", "3:张三"}));
    TRecordData r;
    ASSERT_TRUE(s.SelectById(3, r));
    EXPECT_EQ(r.remarkFile, "张三_201705071320_0");
    EXPECT_EQ(r.className, "财运");
    EXPECT_EQ(hex::RtfPlainText(readBytes(app.comment(r.remarkFile))), "导入的评语");
    ASSERT_TRUE(s.SelectById(2, r));
    EXPECT_EQ(r.remarkFile, "李四_201705071321");
    EXPECT_FALSE(fs::exists(other.dir() + "../escape.rtf"));
    std::vector<std::string> classes;
    s.ReadClassList(classes);
    EXPECT_EQ(classes.back(), "财运");
    // Two of a last id of 3: 33％ and 66％, neither a multiple of ten.
    EXPECT_TRUE(progress.texts.empty());
    EXPECT_EQ(s.GetPrimaryId(), 3);
    expectStoreSound(app, false);  // the same case twice, on purpose
}

TEST(Export, WritesOnlyTheChosenCategoriesRenumbered) {
    TempApp app, out;
    MRecordBase s;
    std::vector<TRecordData> cases;
    const char* cls[] = {"出行", "疾病", "天气", "疾病", "出行", "婚姻", "天气", "疾病", "出行", "婚姻"};
    for (int i = 0; i < 10; ++i) cases.push_back(sampleCase("人" + std::to_string(i + 1), i, cls[i]));
    fill(s, app, cases);
    Recorder progress;
    const std::string file = out.path("export.db");
    EXPECT_EQ(s.ExportDatabase(file, {"疾病", "天气"}, false, &progress), 5);
    EXPECT_EQ(names(file), (std::vector<std::string>{"1:人2", "2:人3", "3:人4", "4:人7", "5:人8"}));
    EXPECT_EQ(sqlOne(file, "select className from case_extra"), "疾病 天气");
    EXPECT_EQ(sqlOne(file, "select primaryId from case_extra"), "5");
    EXPECT_EQ(progress.texts.back(), "导出进度：100％");
    EXPECT_EQ(names(app.db()).size(), 10u);

    EXPECT_EQ(s.ExportDatabase(out.path("none.db"), {"风水"}, false, nullptr), 0);
    EXPECT_TRUE(fs::exists(out.path("none.db")));
    EXPECT_EQ(s.ExportDatabase(out.path("all.db"), {}, true, nullptr), 10);
}

TEST(Compact, RenumbersKeepsCommentsAndDropsEmptyCategories) {
    TempApp app;
    MRecordBase s;
    std::vector<TRecordData> cases;
    for (int i = 1; i <= 9; ++i) cases.push_back(sampleCase("人" + std::to_string(i), i, i == 5 ? "疾病" : "出行"));
    fill(s, app, cases);
    for (int id = 1; id <= 9; ++id)
        if (id != 1 && id != 5 && id != 9) ASSERT_TRUE(s.Delete(id));
    // A file left by an interrupted run must not add its cases.
    {
        MRecordBase stale;
        ASSERT_EQ(stale.Open(app.path("dat/Hexlore_back.db"), false, app.dir()), 0);
        TRecordData r = sampleCase("残留");
        ASSERT_GT(stale.Insert(r), 0);
    }
    Recorder progress;
    EXPECT_EQ(s.Compact(&progress), 3) << s.lastError;
    EXPECT_EQ(names(app.db()), (std::vector<std::string>{"1:人1", "2:人5", "3:人9"}));
    EXPECT_EQ(sqlOne(app.db(), "select primaryId from case_extra"), "3");
    EXPECT_EQ(sqlOne(app.db(), "select className from case_extra"), "出行 疾病");
    EXPECT_EQ(sqlOne(app.db(), "select remarkFile from case_data where id=2"), "人5_201705071305");
    EXPECT_FALSE(fs::exists(app.path("dat/Hexlore_back.db")));
    EXPECT_EQ(progress.texts.back(), "整理进度：100％");
    expectStoreSound(app);
}

TEST(Compact, AFullDiskKeepsTheOldFile) {
    TempApp app;
    MRecordBase s;
    std::vector<TRecordData> cases;
    for (int i = 0; i < 30; ++i) {
        cases.push_back(sampleCase("人" + std::to_string(i), i));
        cases.back().remarkText = std::string(3000, 'c');
    }
    fill(s, app, cases);
    const std::string before = readBytes(app.db());
    const int code = inChild([&] {
        limitFileSize(before.size() / 2);
        MRecordBase c;
        if (c.Open(app.db(), false, app.dir()) != 0) return 2;
        return c.Compact(nullptr) == 0 && !c.lastError.empty() ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(readBytes(app.db()) == before);
    expectStoreSound(app);
}

// A backup file may carry more than the two tables; none of it may come
// along and act on the live store afterwards.
TEST(Restore, AHostileBackupBringsOnlyTheRows) {
    struct Case { const char* what; const char* extra; };
    const Case cases[] = {
        {"a trigger deleting other cases", "create trigger wipe after insert on case_data begin "
                                           "delete from case_data where id<>new.id; end;"},
        {"a trigger on the extra row", "create trigger bump after update on case_extra begin "
                                       "update case_extra set className='x'; end;"},
        {"a foreign table", "create table notes(a,b); insert into notes values(1,2);"},
        {"a view", "create view everything as select * from case_data;"},
        {"an index", "create index byName on case_data(name);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app, backup;
        MRecordBase s;
        std::vector<TRecordData> cases12;
        for (int i = 0; i < 12; ++i) cases12.push_back(sampleCase("人" + std::to_string(i), i));
        fill(s, app, cases12);
        ASSERT_TRUE(s.Backup(backup.dir()));
        sql(backup.path("Hexlore.db"), c.extra);
        const auto backedUp = names(app.db());
        ASSERT_TRUE(s.Restore(backup.dir())) << s.lastError;
        EXPECT_EQ(sqlOne(app.db(), "select group_concat(name) from (select name from sqlite_master order by name)"),
                  "case_data,case_extra");
        EXPECT_EQ(names(app.db()), backedUp);
        for (int k = 0; k < 2; ++k) {
            TRecordData r = sampleCase("后" + std::to_string(k), 50 + k);
            EXPECT_GT(s.Insert(r), 0);
            hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText);
        }
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 14);
        std::vector<std::string> classes;
        ASSERT_TRUE(s.ReadClassList(classes));
        EXPECT_EQ(classes, MRecordBase::DefaultClasses());
        expectEveryCommentPresent(app);
    }
}

namespace {

// A store with one large comment, so that a limit can fall between the
// database and the comment files.
void fillWithALargeComment(MRecordBase& s, const TempApp& app) {
    std::vector<TRecordData> cases;
    for (int i = 0; i < 8; ++i) cases.push_back(sampleCase("限" + std::to_string(i), i));
    fill(s, app, cases);
    // Large in its file only (a group the reader skips, as a picture would be),
    // so the database stays small.
    std::string rtf = hex::RtfFromPlainText(cases[3].remarkText);
    rtf.insert(6, "{\\*\\hexpad " + std::string(400000, 'p') + "}");
    ASSERT_TRUE(hex::writeFileAtomic(s.CommentPath(cases[3].remarkFile), rtf));
    ASSERT_EQ(hex::RtfPlainText(rtf), cases[3].remarkText);
}

}  // namespace

// A file-size limit (what a nearly full disk does to one file) stops a
// restore or a backup part-way: the failure is reported, the live store and
// its comments stay as they were, and a backup cut short is never restored.
TEST(Restore, AFileSizeLimitChangesNothing) {
    TempApp app, backup;
    MRecordBase s;
    fillWithALargeComment(s, app);
    ASSERT_TRUE(s.Backup(backup.dir()));
    for (int id = 1; id <= 8; ++id) {
        TRecordData r;
        ASSERT_TRUE(s.SelectById(id, r));
        r.remarkText = "改过";
        ASSERT_TRUE(s.Update(id, r));
        ASSERT_TRUE(hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText));
    }
    const auto dbSize = fs::file_size(backup.path("Hexlore.db"));
    ASSERT_LT(dbSize * 4, 400000u);
    for (const rlim_t limit : {static_cast<rlim_t>(dbSize / 2), static_cast<rlim_t>(dbSize * 4)}) {
        SCOPED_TRACE(limit);
        const std::string before = readBytes(app.db());
        const auto comments = folderBytes(app.path("Hexlore_f"));
        const int code = inChild([&] {
            limitFileSize(limit);
            MRecordBase c;
            if (c.Open(app.db(), false, app.dir()) != 0) return 2;
            if (c.Restore(backup.dir())) return 3;
            return c.lastError.empty() ? 4 : 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(readBytes(app.db()) == before);
        EXPECT_EQ(folderBytes(app.path("Hexlore_f")), comments);
        for (const char* rel : {"dat/Hexlore.db.restore~", "dat/Hexlore.db.restore-ready", "Hexlore_f.restore~"})
            EXPECT_FALSE(fs::exists(app.path(rel))) << rel;
        expectEveryCommentPresent(app);
    }
}

TEST(Backup, AFileSizeLimitLeavesNoBackupThatRestores) {
    TempApp app, other;
    MRecordBase s;
    fillWithALargeComment(s, app);
    const auto dbSize = fs::file_size(app.db());
    ASSERT_LT(dbSize * 4, 400000u);
    for (const rlim_t limit : {static_cast<rlim_t>(dbSize / 2), static_cast<rlim_t>(dbSize * 4)}) {
        SCOPED_TRACE(limit);
        TempApp target;
        // An older complete backup in the same folder must not pass for this
        // one: either it is left whole, or it no longer restores.
        ASSERT_TRUE(s.Backup(target.dir()));
        const std::string before = readBytes(app.db());
        const std::string olderDb = readBytes(target.path("Hexlore.db"));
        const auto olderComments = folderBytes(target.path("Hexlore_f"));
        const int code = inChild([&] {
            limitFileSize(limit);
            MRecordBase c;
            if (c.Open(app.db(), false, app.dir()) != 0) return 2;
            if (c.Backup(target.dir())) return 3;
            return c.lastError.empty() ? 4 : 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(readBytes(app.db()) == before);
        if (fs::exists(target.path("Hexlore_f/save.txt"))) {
            // Given up before anything of the older backup was.
            EXPECT_TRUE(readBytes(target.path("Hexlore.db")) == olderDb);
            EXPECT_EQ(folderBytes(target.path("Hexlore_f")), olderComments);
            continue;
        }
        MRecordBase o;
        fill(o, other, {sampleCase("别的", 1)});
        EXPECT_FALSE(o.Restore(target.dir()));
        EXPECT_EQ(o.lastError, "备份不完整（没有备份完成的标记save.txt），不能还原！");
    }
}

TEST(Import, SaysHowManySourceRowsItSkipped) {
    TempApp app, other;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1)});
    MRecordBase src;
    fill(src, other, {sampleCase("外一", 2), sampleCase("外二", 3)});
    sql(other.db(), "insert into case_data(id,name) values(0,'零'),(-4,'负')");
    EXPECT_EQ(s.ImportDatabase(other.db(), nullptr), 2);
    EXPECT_EQ(s.lastError, "有 2 个案例无法读取，已跳过！");
    EXPECT_EQ(names(app.db()), (std::vector<std::string>{"1:一", "2:外一", "3:外二"}));
    expectEveryCommentPresent(app);
    TempApp third;
    MRecordBase clean;
    fill(clean, third, {sampleCase("三", 4)});
    EXPECT_EQ(s.ImportDatabase(third.db(), nullptr), 1);
    EXPECT_EQ(s.lastError, "");
}

namespace {

// Runs fn in a child process that has a small tmpfs of its own mounted at dir
// (in a private mount namespace, so it goes away with the child). 77 when
// this machine does not allow the mount.
template <class Fn>
int onSmallDisk(const std::string& dir, Fn fn) {
    fs::create_directories(dir);
    return inChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m") != 0)
            return 77;
        return fn();
    });
}

// Fills the file system of dir until about `bytes` are left.
bool leaveFree(const std::string& dir, uint64_t bytes) {
    struct statvfs v {};
    if (statvfs(dir.c_str(), &v) != 0) return false;
    const uint64_t avail = static_cast<uint64_t>(v.f_bavail) * v.f_bsize;
    if (avail <= bytes) return true;
    return hex::writeFileAtomic(dir + "/filler", std::string(avail - bytes, 'f'));
}

const char* const kNoMount = "a full disk needs a small tmpfs, and mounting one is not allowed here";

}  // namespace

// A full disk stops a restore while it stages: reported as the lack of room
// for the comment files it is, and the live store and its comments stay as
// they were.
TEST(Restore, AFullDiskChangesNothing) {
    TempApp source, backup, scratch;
    {
        MRecordBase s;
        fillWithALargeComment(s, source);
        ASSERT_TRUE(s.Backup(backup.dir()));
        for (int id = 1; id <= 8; ++id) {
            TRecordData r;
            ASSERT_TRUE(s.SelectById(id, r));
            r.remarkText = "改过";
            ASSERT_TRUE(s.Update(id, r));
            ASSERT_TRUE(hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText));
        }
    }
    const auto dbSize = fs::file_size(backup.path("Hexlore.db"));
    for (const uint64_t left : {uint64_t{4096}, dbSize * 3}) {
        SCOPED_TRACE(left);
        const std::string disk = scratch.path("disk" + std::to_string(left));
        const int code = onSmallDisk(disk, [&] {
            const std::string app = disk + "/app/";
            fs::copy(source.dir(), app, fs::copy_options::recursive);
            const std::string db = app + "dat/Hexlore.db";
            const std::string before = readBytes(db);
            const auto comments = folderBytes(app + "Hexlore_f");
            if (!leaveFree(disk, left)) return 2;
            MRecordBase c;
            if (c.Open(db, false, app) != 0) return 3;
            if (c.Restore(backup.dir())) return 4;
            // The backup's large comment file is what finds no room.
            if (c.lastError != "磁盘空间不足，无法复制评语文件！没有还原，原有的案例和评语文件保持不变。") return 5;
            if (readBytes(db) != before || folderBytes(app + "Hexlore_f") != comments) return 6;
            for (const char* rel : {"dat/Hexlore.db.restore~", "dat/Hexlore.db.restore-ready", "Hexlore_f.restore~"})
                if (fs::exists(app + rel)) return 7;
            return 0;
        });
        if (code == 77) GTEST_SKIP() << kNoMount;
        EXPECT_EQ(code, 0);
    }
}

// Users move their data to another disk by making the comment folder a link
// to a folder there. A restore replaces the comment files inside that folder
// and nothing else: the link stays, and the user's own files and sub-folders
// in it stay byte for byte, on another file system (a small tmpfs, mounted
// in a child of its own) as on the same disk. Nothing of the restore stays.
TEST(Restore, KeepsALinkedCommentFolderAndTheUsersFilesInIt) {
    struct Case {
        const char* what;
        bool otherDisk;
    };
    for (const Case c : {Case{"a link on the same disk", false}, Case{"a link to another file system", true}}) {
        SCOPED_TRACE(c.what);
        TempApp app, backup, elsewhere;
        const std::string target = elsewhere.path("评语");
        fs::create_directories(target);
        auto run = [&]() -> int {
            fs::remove_all(app.path("Hexlore_f"));
            fs::create_directory_symlink(target, app.path("Hexlore_f"));
            fs::create_directories(target + "/图片");
            const std::map<std::string, std::string> own = {{"读我.txt", "用户自己的笔记\r\n"},
                                                            {"图片/1.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10)}};
            for (const auto& [rel, bytes] : own)
                if (!hex::writeFileAtomic(target + "/" + rel, bytes)) return 2;
            MRecordBase s;
            if (s.Open(app.db(), false, app.dir()) != 0) return 3;
            for (int i = 0; i < 50; ++i) {
                TRecordData r = sampleCase("链" + std::to_string(i), i);
                r.remarkText = "备份时的评语" + std::to_string(i);
                if (s.Insert(r) <= 0 || !hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText)) return 4;
            }
            if (!s.Backup(backup.dir())) return 5;
            const auto state = names(app.db());
            const auto files = rtfNames(target);
            // Later work: texts edited, a case added.
            for (int id = 1; id <= 50; id += 3) {
                TRecordData r;
                if (!s.SelectById(id, r)) return 6;
                r.remarkText = "后来改的";
                if (!s.Update(id, r) || !hex::WriteCommentFile(s.CommentPath(r.remarkFile), r.remarkText)) return 6;
            }
            TRecordData extra = sampleCase("后加", 59);
            if (s.Insert(extra) <= 0 || !hex::WriteCommentFile(s.CommentPath(extra.remarkFile), "x")) return 7;
            if (!s.Restore(backup.dir())) return 8;
            if (!fs::is_symlink(app.path("Hexlore_f")) || fs::read_symlink(app.path("Hexlore_f")) != target) return 9;
            for (const auto& [rel, bytes] : own)
                if (!fs::exists(target + "/" + rel) || readBytes(target + "/" + rel) != bytes) return 10;
            if (names(app.db()) != state || rtfNames(target) != files) return 11;
            for (const auto& [name, bytes] : folderBytes(backup.path("Hexlore_f")))
                if (name != "save.txt" && readBytes(target + "/" + name) != bytes) return 12;
            for (const std::string& rel : {app.path("Hexlore_f.old~"), app.path("Hexlore_f.restore~"),
                                           target + "/.restore~", target + "/.restore-in~"}) {
                struct stat st {};
                if (::lstat(rel.c_str(), &st) == 0) return 13;
            }
            // The next start finds nothing to finish and nothing lost.
            MRecordBase next;
            if (next.Open(app.db(), false, app.dir()) != 0 || names(app.db()) != state) return 14;
            return fs::exists(target + "/读我.txt") && fs::exists(target + "/图片/1.png") ? 0 : 15;
        };
        const int code = c.otherDisk ? onSmallDisk(target, run) : run();
        if (code == 77) GTEST_SKIP() << kNoMount;
        EXPECT_EQ(code, 0);
    }
}

TEST(Backup, AFullDiskLeavesNoBackupThatRestores) {
    TempApp app, scratch;
    MRecordBase s;
    fillWithALargeComment(s, app);
    const std::string before = readBytes(app.db());
    const auto dbSize = fs::file_size(app.db());
    for (const uint64_t left : {uint64_t{4096}, dbSize * 3}) {
        SCOPED_TRACE(left);
        const std::string disk = scratch.path("disk" + std::to_string(left));
        const int code = onSmallDisk(disk, [&] {
            MRecordBase c;
            if (c.Open(app.db(), false, app.dir()) != 0) return 2;
            const std::string target = disk + "/bk/";
            fs::create_directories(target);
            if (!c.Backup(target)) return 3;  // an older complete backup in the same folder
            const std::string olderDb = readBytes(target + "Hexlore.db");
            const auto olderComments = folderBytes(target + "Hexlore_f");
            if (!leaveFree(disk, left)) return 4;
            if (c.Backup(target)) return 5;
            if (c.lastError.empty()) return 6;
            // Either the older backup is left whole or it no longer passes for one.
            if (fs::exists(target + "Hexlore_f/save.txt") &&
                (readBytes(target + "Hexlore.db") != olderDb || folderBytes(target + "Hexlore_f") != olderComments))
                return 7;
            return 0;
        });
        if (code == 77) GTEST_SKIP() << kNoMount;
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(readBytes(app.db()) == before);
    }
}

// A store whose last id is the highest a case can have takes no new case, so
// neither a backup nor an import may bring it there.
TEST(Restore, RefusesABackupWithNoIdsLeft) {
    struct Case { const char* what; const char* spoil; };
    const Case cases[] = {
        {"last id at the top", "update case_extra set primaryId=2147483647"},
        {"a case at the top id", "update case_data set id=2147483647 where id=3"},
        {"a case above the top id", "update case_data set id=4294967296 where id=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app, backup;
        MRecordBase s;
        std::vector<TRecordData> three;
        for (int i = 0; i < 3; ++i) three.push_back(sampleCase("顶" + std::to_string(i), i));
        fill(s, app, three);
        ASSERT_TRUE(s.Backup(backup.dir()));
        sql(backup.path("Hexlore.db"), c.spoil);
        const std::string before = readBytes(app.db());
        EXPECT_FALSE(s.Restore(backup.dir()));
        EXPECT_NE(s.lastError.find("上限"), std::string::npos) << s.lastError;
        EXPECT_TRUE(readBytes(app.db()) == before);
        TRecordData r = sampleCase("后来");
        EXPECT_EQ(s.Insert(r), 4) << s.lastError;
    }
}

TEST(Import, RefusesWhatWouldUseUpTheIds) {
    TempApp app, other;
    MRecordBase src;
    std::vector<TRecordData> five;
    for (int i = 0; i < 5; ++i) five.push_back(sampleCase("源" + std::to_string(i), i));
    fill(src, other, five);
    MRecordBase s;
    fill(s, app, {sampleCase("本")});
    sql(app.db(), "update case_extra set primaryId=2147483643");
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    const auto before = rtfNames(app.path("Hexlore_f"));
    EXPECT_EQ(s.ImportDatabase(other.db(), nullptr), 0);
    EXPECT_NE(s.lastError.find("上限"), std::string::npos) << s.lastError;
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 1);
    EXPECT_EQ(rtfNames(app.path("Hexlore_f")), before);
    // One fewer fits.
    sql(app.db(), "update case_extra set primaryId=2147483641");
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    EXPECT_EQ(s.ImportDatabase(other.db(), nullptr), 5) << s.lastError;
}

// What SQLite says goes to the user in Chinese, whichever way it fails.
TEST(CaseStore, DatabaseFailuresAreSaidInChinese) {
    auto hasLatin = [](const std::string& t) {
        for (char ch : t)
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return true;
        return false;
    };
    struct Case { const char* what; std::function<std::string(const TempApp&)> fail; const char* says; };
    const Case cases[] = {
        {"restore of a garbage backup", [](const TempApp& app) {
             MRecordBase s;
             fill(s, app, {sampleCase("甲")});
             TempApp bk;
             hex::writeFileAtomic(bk.path("Hexlore.db"), std::string(5000, 'Z'));
             fs::create_directories(bk.path("Hexlore_f"));
             hex::writeFileAtomic(bk.path("Hexlore_f/a.rtf"), "{\\rtf1 a}");
             hex::writeFileAtomic(bk.path("Hexlore_f/save.txt"), "save\r\n");
             s.Restore(bk.dir());
             return s.lastError;
         }, "不是数据库"},
        {"open of a garbage file", [](const TempApp& app) {
             hex::writeFileAtomic(app.db(), std::string(5000, 'Z'));
             MRecordBase s;
             s.Open(app.db(), false, app.dir());
             return s.lastError;
         }, "不是数据库"},
        {"read while another program holds the file", [](const TempApp& app) {
             MRecordBase s;
             fill(s, app, {sampleCase("甲")});
             sqlite3* other = nullptr;
             sqlite3_open(app.db().c_str(), &other);
             sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr);
             std::vector<std::string> list;
             s.ReadClassList(list);
             sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             return s.lastError;
         }, "另一个程序"},
        {"a damaged page read later", [](const TempApp& app) {
             MRecordBase s;
             std::vector<TRecordData> many;
             for (int i = 0; i < 60; ++i) {
                 many.push_back(sampleCase("损" + std::to_string(i), i));
                 many.back().remarkText = std::string(900, 'x');
             }
             fill(s, app, many);
             std::string bytes = readBytes(app.db());
             for (size_t i = 0; i < 4096; ++i) bytes[bytes.size() / 2 / 4096 * 4096 + i] = '\x55';
             hex::writeFileAtomic(app.db(), bytes);
             std::vector<int> hits;
             s.FuzzySearch({"x"}, hits);
             return s.lastError;
         }, "损坏"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        const std::string said = c.fail(app);
        EXPECT_FALSE(said.empty());
        EXPECT_FALSE(hasLatin(said)) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// Comments the backup holds unchanged are not copied again, yet after the
// restore every comment file is the live store's own: changing one, even in
// place, changes neither the backup nor another file.
TEST(Restore, UnchangedCommentsComeBackAsFilesOfTheirOwn) {
    TempApp app, backup;
    MRecordBase s;
    std::vector<TRecordData> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(sampleCase("留" + std::to_string(i), i));
    fill(s, app, ten);
    ASSERT_TRUE(s.Backup(backup.dir()));
    const auto backedUp = folderBytes(backup.path("Hexlore_f"));
    for (int i = 0; i < 10; i += 2)
        ASSERT_TRUE(hex::WriteCommentFile(s.CommentPath(ten[static_cast<size_t>(i)].remarkFile), "改过"));
    ASSERT_TRUE(s.Restore(backup.dir())) << s.lastError;
    auto live = folderBytes(app.path("Hexlore_f"));
    live["save.txt"] = backedUp.at("save.txt");
    EXPECT_EQ(live, backedUp);
    for (const TRecordData& r : ten) {
        struct stat st {};
        ASSERT_EQ(::stat(s.CommentPath(r.remarkFile).c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << r.remarkFile;
        // Written in place, as an editor may.
        FILE* f = std::fopen(s.CommentPath(r.remarkFile).c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fputs("{\\rtf1 x}", f);
        std::fclose(f);
    }
    EXPECT_EQ(folderBytes(backup.path("Hexlore_f")), backedUp);
    for (const char* rel : {"Hexlore_f.old~", "Hexlore_f.restore~", "dat/Hexlore.db.restore~"})
        EXPECT_FALSE(fs::exists(app.path(rel))) << rel;
}

// Backup and restore say how far they are, ending at 100 %.
TEST(Backup, AndRestoreReportTheirProgress) {
    TempApp app, backup;
    MRecordBase s;
    std::vector<TRecordData> many;
    for (int i = 0; i < 120; ++i) many.push_back(sampleCase("进" + std::to_string(i), i % 60));
    for (size_t i = 0; i < many.size(); ++i) many[i].remarkFile += "_" + std::to_string(i);
    fill(s, app, many);
    struct Case { const char* head; std::function<bool(IRecordProgress*)> run; };
    const Case cases[] = {
        {"备份进度：", [&](IRecordProgress* p) { return s.Backup(backup.dir(), p); }},
        {"还原进度：", [&](IRecordProgress* p) { return s.Restore(backup.dir(), p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        Recorder progress;
        ASSERT_TRUE(c.run(&progress)) << s.lastError;
        ASSERT_FALSE(progress.texts.empty());
        EXPECT_EQ(progress.texts.back(), std::string(c.head) + "100％");
        int last = -1;
        for (const std::string& t : progress.texts) {
            ASSERT_EQ(t.rfind(c.head, 0), 0u) << t;
            const int percent = std::atoi(t.c_str() + std::strlen(c.head));
            EXPECT_GT(percent, last) << t;
            last = percent;
        }
    }
}

// What a restore removes leaves no bytes in the store's files: a case saved
// after the backup, and a row deleted inside the backup file itself (whose
// bytes that file still holds).
TEST(Restore, LeavesNothingOfRemovedCasesInTheFiles) {
    const std::string secret = "除去的评语QZXJ";
    struct Case { const char* what; bool inBackup; };
    const Case cases[] = {{"saved in the store after the backup", false}, {"deleted inside the backup file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app, backup;
        MRecordBase s;
        std::vector<TRecordData> six;
        for (int i = 0; i < 6; ++i) six.push_back(sampleCase("留" + std::to_string(i), i));
        fill(s, app, six);
        ASSERT_TRUE(s.Backup(backup.dir()));
        const auto backedUp = names(app.db());
        std::string text;
        for (int k = 0; k < 40; ++k) text += secret;
        if (c.inBackup) {
            sql(backup.path("Hexlore.db"),
                "pragma secure_delete=off; insert into case_data(id,name,remarkFile,remarkText) values(900,'去','去_1','" +
                    text + "'); delete from case_data where id=900;");
            ASSERT_NE(readBytes(backup.path("Hexlore.db")).find(secret), std::string::npos);
        } else {
            TRecordData gone = sampleCase("去", 40);
            gone.remarkText = text;
            ASSERT_GT(s.Insert(gone), 0);
            ASSERT_NE(readBytes(app.db()).find(secret), std::string::npos);
        }
        ASSERT_TRUE(s.Restore(backup.dir())) << s.lastError;
        EXPECT_EQ(names(app.db()), backedUp);
        for (const auto& e : fs::directory_iterator(app.path("dat")))
            EXPECT_EQ(readBytes(e.path().string()).find(secret), std::string::npos) << e.path();
        expectStoreSound(app);
    }
}

// The store's file stays the store's own through a restore: the mark of the
// older data already taken over stays (else the next start would take those
// cases over again), so does its page size, and a connection this program
// holds open on it reads the restored cases and cannot write through ids
// from before.
TEST(Restore, KeepsTheStoresMarkAndServesConnectionsHeldOpen) {
    TempApp app, backup;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2), sampleCase("三", 3)});
    ASSERT_TRUE(s.Backup(backup.dir()));
    sql(app.db(), "pragma page_size=8192; vacuum; pragma user_version=777");
    ASSERT_EQ(sqlInt(app.db(), "pragma page_size"), 8192);
    TRecordData renamed;
    ASSERT_TRUE(s.SelectById(1, renamed));
    renamed.cast.name = "改名";
    ASSERT_TRUE(s.Update(1, renamed)) << s.lastError;
    MRecordBase other;
    ASSERT_EQ(other.Open(app.db(), false, app.dir()), 0);
    ASSERT_TRUE(other.OpenConnection());
    TRecordData seen;
    ASSERT_TRUE(other.SelectByIdOpen(1, seen));
    ASSERT_EQ(seen.cast.name, "改名");
    ASSERT_TRUE(s.Restore(backup.dir())) << s.lastError;
    EXPECT_EQ(sqlInt(app.db(), "pragma user_version"), 777);
    EXPECT_EQ(sqlInt(app.db(), "pragma page_size"), 8192);
    ASSERT_TRUE(other.SelectByIdOpen(1, seen));
    EXPECT_EQ(seen.cast.name, "一");
    other.CloseConnection();
    TRecordData later = sampleCase("后来", 9);
    EXPECT_EQ(other.Insert(later), -1);
    EXPECT_TRUE(other.IdsChanged());
    EXPECT_EQ(names(app.db()), (std::vector<std::string>{"1:一", "2:二", "3:三"}));
}

// A backup is found and only read wherever it lies, whatever its folder is
// called.
TEST(Restore, ReadsABackupInAFolderOfAnyName) {
    const char* folders[] = {"备 份", "a%20b", "问?号#井", "100%"};
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        TempApp app, backup;
        MRecordBase s;
        fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
        const std::string folder = backup.dir() + name + "/";
        fs::create_directories(folder);
        ASSERT_TRUE(s.Backup(folder)) << s.lastError;
        const auto backedUp = names(app.db());
        const std::string bytes = readBytes(folder + "Hexlore.db");
        TRecordData later = sampleCase("后来", 9);
        ASSERT_GT(s.Insert(later), 0);
        ASSERT_TRUE(s.Restore(folder)) << s.lastError;
        EXPECT_EQ(names(app.db()), backedUp);
        EXPECT_TRUE(readBytes(folder + "Hexlore.db") == bytes);
    }
}

// While another running copy restores (it holds the staging lock from before
// it stages anything until it returns), a restore here is refused and an Open
// here waits for it, leaving that copy's staged files alone; once it is gone,
// the next Open clears what it left.
TEST(Restore, OneCopyAtATimeAndAnotherCopysStagingIsLeftAlone) {
    TempApp app, backup;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1), sampleCase("二", 2)});
    ASSERT_TRUE(s.Backup(backup.dir())) << s.lastError;
    TRecordData later = sampleCase("后来", 9);
    ASSERT_GT(s.Insert(later), 0);
    const auto live = names(app.db());
    // What the other copy has staged so far.
    const std::string stagedDb = app.path("dat/Hexlore.db.restore~"), stagedFolder = app.path("Hexlore_f/.restore~");
    fs::copy_file(backup.path("Hexlore.db"), stagedDb);
    fs::create_directories(stagedFolder);
    fs::copy_file(backup.path("Hexlore_f/save.txt"), stagedFolder + "/save.txt");
    const int other = ::open(app.path("dat/Hexlore.db.restore-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(other, "restore", 7), 7);  // as a restore marks its hold

    EXPECT_FALSE(s.Restore(backup.dir()));
    EXPECT_NE(s.lastError.find("正在还原"), std::string::npos) << s.lastError;
    // An Open meanwhile waits for that copy's restore, and touches nothing.
    MRecordBase second;
    ASSERT_EQ(second.Open(app.db(), false, app.dir()), -1);
    EXPECT_NE(second.lastError.find("正在还原"), std::string::npos) << second.lastError;
    for (const std::string& path : {stagedDb, stagedFolder + "/save.txt"}) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(names(app.db()), live);

    ::close(other);  // the other copy ended without reaching its marker
    MRecordBase third;
    ASSERT_EQ(third.Open(app.db(), false, app.dir()), 0) << third.lastError;
    for (const std::string& path : {stagedDb, stagedFolder}) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(names(app.db()), live);
    ASSERT_TRUE(s.Restore(backup.dir())) << s.lastError;
    EXPECT_EQ(s.GetPrimaryId(), 2);
}

namespace {

// A leaf page of a table away from its first and last rows, found by walking
// its b-tree from the root through the middle child of each interior page.
int64_t middleLeafPage(const std::string& db, const std::string& table) {
    const int64_t pageSize = sqlInt(db, "pragma page_size");
    int64_t page = sqlInt(db, "select rootpage from sqlite_master where name='" + table + "'");
    const std::string bytes = readBytes(db);
    for (int depth = 0; depth < 10 && page > 0; ++depth) {
        const size_t at = static_cast<size_t>((page - 1) * pageSize) + (page == 1 ? 100 : 0);
        if (at + 12 > bytes.size()) return 0;
        const auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
        if (u(at) == 0x0D) return page;  // a table leaf
        if (u(at) != 0x05) return 0;
        const size_t middle = at + 12 + 2 * static_cast<size_t>((u(at + 3) << 8 | u(at + 4)) / 2);
        const size_t cell = static_cast<size_t>((page - 1) * pageSize) + (u(middle) << 8 | u(middle + 1));
        page = static_cast<int64_t>(u(cell)) << 24 | u(cell + 1) << 16 | u(cell + 2) << 8 | u(cell + 3);
    }
    return 0;
}

}  // namespace

// A store damaged inside a page, where nothing makes Open look closer, is not
// backed up over a good older backup: the copy is checked first, the failure
// says so, and the older backup still restores.
TEST(Backup, ADamagedStoreLeavesAGoodOlderBackupAsItWas) {
    TempApp app, target;
    std::vector<TRecordData> cases;
    for (int i = 0; i < 120; ++i) {
        TRecordData r = sampleCase("损" + std::to_string(i), i % 60);
        r.remarkFile += "_" + std::to_string(i);
        r.remarkText = std::string(600, static_cast<char>('a' + i % 26));
        cases.push_back(r);
    }
    {
        MRecordBase s;
        fill(s, app, cases);
        ASSERT_TRUE(s.Backup(target.dir())) << s.lastError;
    }
    const auto good = folderBytes(target.path("Hexlore_f"));
    const std::string goodDb = readBytes(target.path("Hexlore.db"));
    const auto stored = sql(app.db(), "select * from case_data order by id");
    // One leaf of case_data overwritten; the file's header stays intact.
    const int64_t leaf = middleLeafPage(app.db(), "case_data");
    ASSERT_GT(leaf, 1);
    {
        const int64_t pageSize = sqlInt(app.db(), "pragma page_size");
        const int fd = ::open(app.db().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string junk(static_cast<size_t>(pageSize), '\x5A');
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (leaf - 1) * pageSize), static_cast<ssize_t>(junk.size()));
        ::close(fd);
    }
    ASSERT_FALSE(hex::LooksDamaged(app.db()));
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    EXPECT_FALSE(s.Backup(target.dir()));
    EXPECT_EQ(s.lastError.rfind("备份出的数据库通不过检查，没有备份：数据库文件已损坏", 0), 0u) << s.lastError;
    EXPECT_NE(s.lastError.find("原有的备份保持不变"), std::string::npos) << s.lastError;
    EXPECT_TRUE(readBytes(target.path("Hexlore.db")) == goodDb);
    EXPECT_EQ(folderBytes(target.path("Hexlore_f")), good);
    // The older backup brings the cases back.
    TempApp other;
    MRecordBase o;
    ASSERT_EQ(o.Open(other.db(), false, other.dir()), 0);
    ASSERT_TRUE(o.Restore(target.dir())) << o.lastError;
    EXPECT_EQ(sql(other.db(), "select * from case_data order by id"), stored);
    // Into a new folder it fails the same way, leaving no database copy.
    TempApp fresh;
    EXPECT_FALSE(s.Backup(fresh.dir()));
    EXPECT_EQ(s.lastError.rfind("备份出的数据库通不过检查", 0), 0u) << s.lastError;
    EXPECT_FALSE(fs::exists(fresh.path("Hexlore.db")));
    EXPECT_FALSE(fs::exists(fresh.path("Hexlore_f/save.txt")));
}

// Another program (a database browser, a copy of the file being made) reads
// the store in a transaction of its own. A write waits for it at its commit
// and is then refused: the message says that another program reads the
// store, whatever the write was, and nothing of it stays. The store uses
// SQLite's rollback journal, where a commit waits for every reader.
TEST(CaseStore, AWriteRefusedWhileAnotherProgramReadsSaysWhy) {
    struct Case {
        const char* what;
        std::function<bool(MRecordBase&)> write;
        const char* head;
    };
    const Case cases[] = {
        {"save a new case", [](MRecordBase& s) { TRecordData r = sampleCase("新"); return s.Insert(r) > 0; }, "无法保存案例！"},
        {"save into a case", [](MRecordBase& s) { TRecordData r = sampleCase("改"); return s.Update(1, r); }, "无法修改案例！"},
        {"delete", [](MRecordBase& s) { return s.Delete(2); }, "无法删除案例！"},
        {"category list", [](MRecordBase& s) { return s.WriteClassList({"甲", "乙"}); }, "无法更新案例类别！"},
        {"compaction", [](MRecordBase& s) { return s.Compact(nullptr) > 0; }, "无法写入案例数据库！"},
    };
    TempApp base;
    {
        MRecordBase s;
        fill(s, base, {sampleCase("一", 1), sampleCase("二", 2), sampleCase("三", 3)});
        ASSERT_TRUE(s.Delete(3));  // a gap, so that a compaction has work to do
    }
    ASSERT_EQ(sqlOne(base.db(), "pragma journal_mode"), "delete");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempApp app;
        fs::copy(base.dir(), app.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
        const auto before = sql(app.db(), "select * from case_data order by id");
        const std::string classes = sqlOne(app.db(), "select className from case_extra");
        hex::SqliteDb reader;
        int64_t n = 0;
        ASSERT_TRUE(reader.Open(app.db(), hex::SqliteDb::Mode::ReadOnly) && reader.Exec("begin") &&
                    reader.QueryInt("select count(*) from case_data", n));
        EXPECT_FALSE(c.write(s));
        EXPECT_EQ(s.lastError, std::string(c.head) + hex::kStoreReadElsewhere);
        reader.Exec("rollback");
        reader.Close();
        EXPECT_EQ(sql(app.db(), "select * from case_data order by id"), before);
        EXPECT_EQ(sqlOne(app.db(), "select className from case_extra"), classes);
        // Once the other program lets go, the same write goes through.
        MRecordBase again;
        ASSERT_EQ(again.Open(app.db(), false, app.dir()), 0) << again.lastError;
        EXPECT_TRUE(c.write(again)) << again.lastError;
    }
}

namespace {

// Runs fn in a child in which dir cannot be written: a read-only bind mount
// in a mount namespace of its own (root writes through permissions), else
// its permissions taken away. 77 when neither makes it so.
template <class Fn>
int withReadOnlyFolder(const std::string& dir, Fn fn) {
    const int code = inChild([&] {
        const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                             mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (!mounted) ::chmod(dir.c_str(), 0555);
        if (hex::FolderWritable(dir)) return 77;
        return fn();
    });
    ::chmod(dir.c_str(), 0755);
    return code;
}

}  // namespace

// A backup or an export into a folder nothing can be written into says that
// the folder cannot be written, naming it, and makes nothing there: a "folder"
// that is a file (refused to root too) and a read-only folder.
TEST(Backup, AndExportIntoAFolderThatCannotBeWrittenSaySo) {
    TempApp app, scratch;
    MRecordBase s;
    fill(s, app, {sampleCase("一", 1, "出行"), sampleCase("二", 2, "疾病")});
    // The messages, each 0 when it is as it should be.
    auto check = [&s](const std::string& folder) {
        if (s.Backup(folder)) return 1;
        if (s.lastError != hex::FolderNotWritable(folder, "没有备份！")) return 2;
        if (s.ExportDatabase(folder + "导出.db", {}, true, nullptr) != 0) return 3;
        if (s.lastError != hex::FolderNotWritable(folder.substr(0, folder.size() - 1), "没有导出！")) return 4;
        return 0;
    };
    ASSERT_TRUE(hex::writeFileAtomic(scratch.path("文件"), "x"));
    EXPECT_EQ(check(scratch.path("文件/")), 0) << s.lastError;
    const std::string readOnly = scratch.path("只读");
    fs::create_directories(readOnly);
    const int code = withReadOnlyFolder(readOnly, [&] { return check(readOnly + "/"); });
    EXPECT_TRUE(fs::is_empty(readOnly));
    if (code == 77) GTEST_SKIP() << "root writes into any folder here, and no read-only mount is allowed";
    EXPECT_EQ(code, 0);
}
