#pragma once
// Shared helpers of the case-store tests: a fresh program folder per test,
// sample cases, old-format case files built byte by byte, and the checks a
// store must pass after any failure.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "records/OldCaseFile.h"
#include "records/RecordBase.h"

namespace rectest {

namespace fs = std::filesystem;

// A program folder of its own (dat/ and Hexlore_f/ inside), removed afterwards.
class TempApp {
public:
    TempApp() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/hexrec-XXXXXX";
        dir_ = mkdtemp(tmpl.data());
        dir_ += "/";
        fs::create_directories(dir_ + "dat");
        fs::create_directories(dir_ + "Hexlore_f");
    }
    ~TempApp() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    TempApp(const TempApp&) = delete;
    TempApp& operator=(const TempApp&) = delete;
    const std::string& dir() const { return dir_; }
    std::string db() const { return dir_ + "dat/Hexlore.db"; }
    std::string path(const std::string& rel) const { return dir_ + rel; }
    std::string comment(const std::string& base) const { return dir_ + "Hexlore_f/" + base + ".rtf"; }

private:
    std::string dir_;
};

inline TRecordData sampleCase(const std::string& name, int minute = 20, const std::string& cls = "出行") {
    TRecordData r;
    CastInput& c = r.cast;
    c.name = name;
    c.question = "问出行吉凶";
    c.methodName = "铜钱起卦";
    c.date = {2017, 5, 7, 13, static_cast<int16_t>(minute)};
    c.useGod = 3;
    c.mainLines = "123412";
    c.changedLines = "121212";
    c.lunarInput = 1;
    c.leapMonth = 0;
    c.sex = 1;
    c.provinceIndex = 34;
    c.cityIndex = 2;
    c.longitude = 116.5f;
    c.latitude = 39.75f;
    c.birthYear = 1980;
    c.place = "北京";
    c.method = 1;
    c.castText = "12_34";
    c.upperNumber = 5;
    c.lowerNumber = 7;
    c.totalNumber = 12;
    c.timeStyle = 2;
    r.className = cls;
    r.remarkText = "评语第一行\r\n第二行";
    r.remarkFile = name + "_20170507" + std::to_string(1300 + minute);
    return r;
}

// n cases saved in one transaction: make(i) is case i (0 .. n - 1), which
// gets id i + 1 in a new store.
template <class Make>
void storeMany(const TempApp& app, int n, Make make) {
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0);
    ASSERT_TRUE(s.OpenConnection() && s.BeginTransaction());
    for (int i = 0; i < n; ++i) {
        TRecordData r = make(i);
        ASSERT_GT(s.InsertOpen(r), 0);
    }
    ASSERT_TRUE(s.CommitTransaction());
    s.CloseConnection();
}

inline std::string readBytes(const std::string& path) {
    std::string s;
    hex::readFileBytes(path, s);
    return s;
}

// Runs SQL straight on a file (to set up odd states and to look underneath the store).
inline std::vector<std::vector<std::string>> sql(const std::string& file, const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_busy_timeout(db, 2000);
    const char* tail = text.c_str();
    while (tail && *tail) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db) << " in " << text;
            break;
        }
        if (!st) break;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

inline std::string sqlOne(const std::string& file, const std::string& text) {
    auto rows = sql(file, text);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

inline int sqlInt(const std::string& file, const std::string& text) {
    return std::atoi(sqlOne(file, text).c_str());
}

// What every store must satisfy after any crash or failure: the file is
// sound, the last id is not below a stored id, no case is there twice, no two
// cases share a comment file, and every comment file that exists holds its
// row's text.
inline void expectStoreSound(const TempApp& app, bool casesDistinct = true) {
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    EXPECT_EQ(sqlOne(app.db(), "pragma integrity_check"), "ok");
    EXPECT_GE(s.GetPrimaryId(), sqlInt(app.db(), "select coalesce(max(id),0) from case_data"));
    if (casesDistinct) {
        EXPECT_EQ(sqlInt(app.db(), "select count(*) from (select 1 from case_data group by name,event,dateNum,"
                                   "guaTag having count(*)>1)"), 0);
    }
    EXPECT_EQ(sqlInt(app.db(), "select count(*) from (select 1 from case_data group by remarkFile "
                               "having count(*)>1)"), 0);
    for (const auto& row : sql(app.db(), "select id from case_data")) {
        TRecordData r;
        ASSERT_TRUE(s.SelectById(std::stoi(row[0]), r));
        const std::string path = s.CommentPath(r.remarkFile);
        ASSERT_FALSE(path.empty()) << r.remarkFile;
        if (fs::exists(path)) {
            EXPECT_EQ(hex::RtfPlainText(readBytes(path)), r.remarkText) << path;
        }
    }
}

// Stricter than expectStoreSound for work that moves comment files: every
// case has its comment file, holding the case's text.
inline void expectEveryCommentPresent(const TempApp& app) {
    MRecordBase s;
    ASSERT_EQ(s.Open(app.db(), false, app.dir()), 0) << s.lastError;
    for (const auto& row : sql(app.db(), "select remarkFile,remarkText from case_data")) {
        const std::string path = s.CommentPath(row[0]);
        ASSERT_TRUE(fs::exists(path)) << row[0];
        EXPECT_EQ(hex::RtfPlainText(readBytes(path)), row[1]) << path;
    }
}

// The names of the ".rtf" files of a folder.
inline std::set<std::string> rtfNames(const std::string& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".rtf") out.insert(e.path().filename().string());
    return out;
}

// --- old-format case files -----------------------------------------------------

struct OldCase {
    bool deleted = false;
    std::string name = "张三", category = "财运", place = "广州", remarkFile, question = "问财",
                mainLines = "123412", changedLines = "121212", methodName = "铜钱", castText;
    int16_t year = 2010, month = 3, day = 4, hour = 5, minute = 6;
    uint8_t lunar = 0, leap = 0, sex = 1;
    uint16_t province = 3, city = 4;
    float longitude = 113.25f, latitude = 23.125f;
    int32_t useGod = 2;
    int16_t birthYear = 1975;
    uint8_t method = 2;
    int16_t upper = 1, lower = 2, total = 3;
    uint8_t timeStyle = 1;
};

inline void putText(TOldRecord& r, size_t at, size_t width, const std::string& utf8) {
    std::string gbk;
    hex::utf8ToGb18030(utf8, gbk);
    std::memcpy(r.data() + at, gbk.data(), std::min(gbk.size(), width));
}
inline void put16(TOldRecord& r, size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(TOldRecord& r, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) r[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline TOldRecord encodeOld(const OldCase& c) {
    TOldRecord r{};
    put32(r, 0, 0xDEADBEEF);  // the unread head
    r[4] = c.deleted ? 1 : 0;
    putText(r, 5, 11, c.name);
    putText(r, 16, 14, c.category);
    put16(r, 30, static_cast<uint16_t>(c.year));
    put16(r, 32, static_cast<uint16_t>(c.month));
    put16(r, 34, static_cast<uint16_t>(c.day));
    put16(r, 36, static_cast<uint16_t>(c.hour));
    put16(r, 38, static_cast<uint16_t>(c.minute));
    r[40] = c.lunar;
    r[41] = c.leap;
    r[42] = c.sex;
    r[43] = 0x77;
    put16(r, 44, c.province);
    put16(r, 46, c.city);
    put32(r, 48, 0xFFFFFFFF);
    put32(r, 52, std::bit_cast<uint32_t>(c.longitude));
    put32(r, 56, std::bit_cast<uint32_t>(c.latitude));
    put32(r, 60, static_cast<uint32_t>(c.useGod));
    put32(r, 64, 0xFFFFFFFF);
    putText(r, 68, 51, c.place);
    putText(r, 119, 30, c.remarkFile);
    putText(r, 149, 41, c.question);
    put16(r, 190, static_cast<uint16_t>(c.birthYear));
    r[192] = c.method;
    putText(r, 193, 7, c.mainLines);
    putText(r, 200, 7, c.changedLines);
    putText(r, 207, 13, c.methodName);
    putText(r, 220, 102, c.castText);
    put16(r, 322, static_cast<uint16_t>(c.upper));
    put16(r, 324, static_cast<uint16_t>(c.lower));
    put16(r, 326, static_cast<uint16_t>(c.total));
    r[328] = c.timeStyle;
    return r;
}

inline void writeOldFile(const TempApp& app, const std::vector<OldCase>& cases, size_t extraBytes = 0) {
    std::string bytes;
    for (const OldCase& c : cases) {
        const TOldRecord r = encodeOld(c);
        bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    bytes.append(extraBytes, '\x55');
    ASSERT_TRUE(hex::writeFileAtomic(app.path("dat/Hexlore.dat"), bytes));
}

// --- child processes -------------------------------------------------------------

// Runs fn in a child process; its exit code, or minus the signal that ended it.
template <class Fn>
int inChild(Fn fn) {
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Runs fn in a child and kills it with SIGKILL after delayUs microseconds.
template <class Fn>
void killChildAfter(Fn fn, unsigned delayUs) {
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    usleep(delayUs);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// No file of this process may grow beyond `bytes` (a full disk): writes past
// it fail instead of raising SIGXFSZ.
inline void limitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
}

inline int faultRuns() {
    const char* longTests = std::getenv("HEX_LONG_TESTS");
    return longTests && std::string(longTests) == "1" ? 200 : 20;
}

}  // namespace rectest
