// A child process doing store work is killed (SIGKILL) at random moments;
// afterwards the store must open sound, with nothing lost or doubled, and
// the interrupted work must be able to run again. HEX_LONG_TESTS=1 runs 200
// kills per operation instead of 20.
#include <chrono>
#include <random>

#include "RecordTestUtil.h"

using namespace rectest;

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds one run of fn takes (to spread the kills over its whole length).
template <class Fn>
unsigned timeOf(Fn fn) {
    const auto t0 = Clock::now();
    fn();
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
}

void copyTree(const TempApp& from, const TempApp& to) {
    fs::copy(from.dir(), to.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<std::string> column(const std::string& db, const std::string& q) {
    std::vector<std::string> out;
    for (const auto& r : sql(db, q)) out.push_back(r[0]);
    return out;
}

}  // namespace

TEST(Faults, KilledDuringSaves) {
    TempApp app;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    }
    std::mt19937 rng(1);
    for (int run = 0; run < faultRuns(); ++run) {
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) != 0) return;
                for (int i = 0; i < 100000; ++i) {
                    TRecordData r = sampleCase("k" + std::to_string(run) + "_" + std::to_string(i));
                    std::string base;
                    s.NewCommentFileName(r, base);
                    r.remarkFile = base;
                    hex::WriteCommentFile(s.CommentPath(base), r.remarkText);
                    s.Insert(r);
                }
            },
            200 + rng() % 20000);
        expectStoreSound(app);
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        TRecordData r = sampleCase("after" + std::to_string(run));
        const int id = s.Insert(r);
        EXPECT_EQ(id, s.GetPrimaryId());
        EXPECT_GT(r.id, sqlInt(app.db(), "select coalesce(max(id),0) from case_data where id<>" + std::to_string(r.id)));
    }
}

TEST(Faults, KilledDuringImport) {
    TempApp source, base;
    {
        MRecordBase src;
        ASSERT_EQ(src.Open(source.db(), false, source.dir()), 0);
        ASSERT_TRUE(src.OpenConnection() && src.BeginTransaction());
        for (int i = 0; i < 150; ++i) {
            TRecordData r = sampleCase("导" + std::to_string(i), i % 60);
            r.remarkText = "评语" + std::to_string(i);
            ASSERT_GT(src.InsertOpen(r), 0);
        }
        ASSERT_TRUE(src.CommitTransaction());
        src.CloseConnection();
        MRecordBase live;
        ASSERT_EQ(live.Open(base.db(), false, base.dir()), 0);
        for (int i = 0; i < 3; ++i) {
            TRecordData r = sampleCase("原" + std::to_string(i), i);
            ASSERT_GT(live.Insert(r), 0);
            hex::WriteCommentFile(live.CommentPath(r.remarkFile), r.remarkText);
        }
    }
    unsigned full = 0;
    {
        TempApp scratch;
        copyTree(base, scratch);
        MRecordBase s;
        ASSERT_EQ(s.Open(scratch.db(), false, scratch.dir()), 0);
        full = timeOf([&] { EXPECT_EQ(s.ImportDatabase(source.db(), nullptr), 150); });
    }
    std::mt19937 rng(2);
    int interrupted = 0;
    for (int run = 0; run < faultRuns(); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) == 0) s.ImportDatabase(source.db(), nullptr);
            },
            static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        expectStoreSound(app);
        const int rows = sqlInt(app.db(), "select count(*) from case_data");
        EXPECT_TRUE(rows == 3 || rows == 153) << rows;  // all or nothing
        if (rows == 3) {
            ++interrupted;
            MRecordBase s;
            ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
            EXPECT_EQ(s.ImportDatabase(source.db(), nullptr), 150) << s.lastError;
            expectStoreSound(app);
        }
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), 153);
    }
    EXPECT_GT(interrupted, 0);
}

TEST(Faults, KilledDuringCompaction) {
    TempApp base;
    std::vector<std::string> kept;
    {
        MRecordBase s;
        ASSERT_EQ(s.Open(base.db(), false, base.dir()), 0);
        ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
        for (int i = 0; i < 300; ++i) {
            TRecordData r = sampleCase("整" + std::to_string(i), i % 60);
            ASSERT_GT(s.InsertOpen(r), 0);
            if (i % 3 == 1) ASSERT_TRUE(s.DeleteOpen(r.id));
            else kept.push_back(r.cast.name);
        }
        ASSERT_TRUE(s.CommitTransaction());
        s.CloseConnection();
    }
    const int n = static_cast<int>(kept.size());
    unsigned full = 0;
    {
        TempApp scratch;
        copyTree(base, scratch);
        MRecordBase s;
        ASSERT_EQ(s.Open(scratch.db(), false, scratch.dir()), 0);
        full = timeOf([&] { EXPECT_EQ(s.Compact(nullptr), n); });
    }
    std::mt19937 rng(3);
    for (int run = 0; run < faultRuns(); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter(
            [&] {
                MRecordBase s;
                if (s.Open(app.db(), false, app.dir()) == 0) s.Compact(nullptr);
            },
            static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        expectStoreSound(app);
        // Either the old file or the compacted one, never a mixture.
        EXPECT_EQ(column(app.db(), "select name from case_data order by id"), kept);
        const int top = sqlInt(app.db(), "select max(id) from case_data");
        EXPECT_TRUE(top == n || top == 300) << top;
        MRecordBase s;
        ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
        EXPECT_EQ(s.Compact(nullptr), n) << s.lastError;
        EXPECT_EQ(column(app.db(), "select name from case_data order by id"), kept);
        EXPECT_EQ(sqlInt(app.db(), "select max(id) from case_data"), n);
    }
}

TEST(Faults, KilledDuringConversion) {
    TempApp base;
    std::vector<OldCase> cases;
    std::map<std::string, std::string> comments;  // cleaned name -> comment text
    for (int i = 0; i < 120; ++i) {
        OldCase c;
        c.name = (i % 4 == 0 ? "旧:" : "旧") + std::to_string(i);
        c.minute = static_cast<int16_t>(i % 60);
        c.deleted = i % 10 == 9;
        c.remarkFile = c.name + "_r";
        cases.push_back(c);
        if (c.deleted) continue;
        std::string cleaned = c.name;
        MRecordBase::SanitizeName(cleaned, 10);
        if (i % 2 == 0) {
            comments[cleaned] = "旧评语" + std::to_string(i);
            hex::WriteCommentFile(base.comment(c.remarkFile), comments[cleaned]);
        } else {
            comments[cleaned] = "输入自己的评语：";
        }
    }
    writeOldFile(base, cases);
    unsigned full = 0;
    {
        TempApp scratch;
        copyTree(base, scratch);
        MRecordBase s;
        full = timeOf([&] { EXPECT_EQ(s.Open(scratch.db(), true, scratch.dir()), 1); });
    }
    std::mt19937 rng(4);
    for (int run = 0; run < faultRuns(); ++run) {
        TempApp app;
        copyTree(base, app);
        killChildAfter([&] { MRecordBase s; s.Open(app.db(), true, app.dir()); },
                       static_cast<unsigned>(rng() % (full + full / 5 + 1)));
        MRecordBase s;
        ASSERT_GE(s.Open(app.db(), true, app.dir()), 0) << s.lastError;
        EXPECT_FALSE(fs::exists(app.path("dat/Hexlore.dat")));
        expectStoreSound(app);
        std::map<std::string, std::string> stored;
        for (const auto& r : sql(app.db(), "select name,remarkText from case_data")) stored[r[0]] = r[1];
        EXPECT_EQ(stored, comments);
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from case_data"), static_cast<int>(comments.size()));
        // Old comment files of renamed cases are gone, the others stay.
        for (const OldCase& c : cases) {
            if (c.deleted || !fs::exists(base.comment(c.remarkFile))) continue;
            EXPECT_EQ(fs::exists(app.comment(c.remarkFile)), c.name.find(':') == std::string::npos) << c.name;
        }
    }
}
