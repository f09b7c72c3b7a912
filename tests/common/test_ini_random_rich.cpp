/*
 * These tests cover three helpers: IniFile's reading and writing of settings files, Random's
 * linear congruential sequence and RichText's joining of blocks. TempDir makes a fresh directory
 * for each object and removes it with everything in it when the object is destroyed. writeBytes
 * writes raw bytes, so each test controls the line ends and encoding it starts from. Every write
 * is checked by reading the file again, through a new IniFile or its raw bytes, so writes reach
 * the disk at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "common/Random.h"
#include "common/RichText.h"
#include "common/TextUtil.h"

using namespace hex;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path;
    TempDir() {
        // The process id and the object's address together keep parallel test runs and several
        // TempDirs apart.
        path = fs::temp_directory_path() / ("hexlore_ini_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};
void writeBytes(const std::string& p, const std::string& b) {
    // Binary mode keeps "\r\n" exactly as given.
    std::ofstream(p, std::ios::binary) << b;
}
}  // namespace

TEST(IniFile, ProfileSemantics) {
    TempDir d;
    const std::string p = d.file("set.ini");
    writeBytes(p, "; comment\r\n[Set]\r\nqiangua = 1\r\nformula=a=b\r\nhexval=0x1F\r\nbad=12abc\r\n"
                  "flag=2\r\nf=1.5\r\n\r\n[panel]\r\niInvoke=-1\r\n");
    IniFile ini(p);
    // Section and key names match regardless of case, spaces around '=' are dropped and a 0x
    // prefix reads as hex. A value that is not a whole integer gives the default, and any nonzero
    // integer reads as true.
    EXPECT_EQ(ini.ReadInteger("SET", "QIANGUA", 0), 1);
    EXPECT_EQ(ini.ReadString("set", "formula", ""), "a=b");  // value after the first '='
    EXPECT_EQ(ini.ReadInteger("set", "hexval", 0), 31);
    EXPECT_EQ(ini.ReadInteger("set", "bad", 7), 7);
    EXPECT_TRUE(ini.ReadBool("set", "flag", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("set", "f", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("set", "missing", 2.5), 2.5);
    EXPECT_EQ(ini.ReadInteger("panel", "iinvoke", 0), -1);
    EXPECT_EQ(ini.ReadSection("set"),
              (std::vector<std::string>{"qiangua", "formula", "hexval", "bad", "flag", "f"}));

    ASSERT_TRUE(ini.WriteBool("set", "newflag", true));
    // Writing an existing key updates it in place, so "qiangua" stays first, and no "path.tmp~"
    // file remains after the writes.
    ASSERT_TRUE(ini.WriteInteger("SET", "Qiangua", 0));
    ASSERT_TRUE(ini.DeleteKey("set", "bad"));
    ASSERT_TRUE(ini.EraseSection("PANEL"));
    IniFile again(p);
    EXPECT_EQ(again.ReadString("set", "newflag", ""), "1");
    EXPECT_EQ(again.ReadInteger("set", "qiangua", 5), 0);
    EXPECT_FALSE(again.ValueExists("set", "bad"));
    EXPECT_FALSE(again.SectionExists("panel"));
    EXPECT_EQ(again.ReadSection("set").front(), "qiangua");  // order kept
    EXPECT_FALSE(fs::exists(p + ".tmp~"));
}

TEST(IniFile, SectionValuesKeepRepeatedKeysInFileOrder) {
    TempDir d;
    const std::string p = d.file("tips.ini");
    writeBytes(p, "[set]\r\nhide=0\r\n[text]\r\n; not a tip\r\nt=first\r\nT=second=with equals\r\n"
                  "u=third\r\n[other]\r\nt=x\r\n");
    IniFile ini(p);
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // ReadSectionValues keeps each key in its written case and keeps a repeated key once per line.
    // A comment line is skipped, and text after the first '=' stays part of the value.
    EXPECT_EQ(ini.ReadSectionValues("TEXT"),
              (Lines{{"t", "first"}, {"T", "second=with equals"}, {"u", "third"}}));
    EXPECT_TRUE(ini.ReadSectionValues("missing").empty());
}

TEST(IniFile, ReadsGbkFileAndKeepsItsKeys) {
    TempDir d;
    const std::string p = d.file("dili.ini");
    std::string gbk;
    // After a file is read as GB18030, any write stores the whole file as UTF-8.
    ASSERT_TRUE(utf8ToGb18030("[北京市]\r\n东城区=116:24*39:54\r\n[福建省]\r\n福州市=119:18*26:05\r\n", gbk));
    writeBytes(p, gbk);
    {
        IniFile ini(p);
        EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"北京市", "福建省"}));
        EXPECT_EQ(ini.ReadString("北京市", "东城区", ""), "116:24*39:54");
        ASSERT_TRUE(ini.WriteString("福建省", "厦门市", "118:06*24:27"));
    }
    std::string bytes;
    ASSERT_TRUE(readFileBytes(p, bytes));
    EXPECT_TRUE(isValidUtf8(bytes));  // written back as UTF-8
    IniFile again(p);
    EXPECT_EQ(again.ReadSection("福建省"), (std::vector<std::string>{"福州市", "厦门市"}));
    EXPECT_EQ(again.ReadString("北京市", "东城区", ""), "116:24*39:54");
}

TEST(IniFile, WritingKeepsTheFilesOwnLinesAndLineEnds) {
    TempDir d;
    const struct {
        const char* eol;
    } forms[] = {{"\n"}, {"\r\n"}};
    // The same file is checked once with LF and once with CR LF line ends, and the output keeps
    // whichever it found.
    for (const auto& form : forms) {
        const auto withEol = [&](std::string t) {
            std::string out;
            for (char c : t) {
                if (c == '\n')
                    out += form.eol;
                else
                    out += c;
            }
            return out;
        };
        const std::string p = d.file("keep.ini");
        writeBytes(p, withEol("; head\n\n[a]\nx = 1\n'quoted'=\"v\"\n\n\n[b]\ny=2\n"));
        IniFile ini(p);
        ASSERT_TRUE(ini.WriteString("a", "x", "1"));  // the same value: the line stays as it was
        // A new key follows the section's last key line, ahead of its trailing blank lines. A new
        // section goes at the end after one blank line, and untouched lines keep their spaces and
        // quotes.
        ASSERT_TRUE(ini.WriteString("a", "z", "3"));  // a new key goes before the blank lines
        ASSERT_TRUE(ini.WriteString("b", "y", "4"));
        ASSERT_TRUE(ini.WriteString("c", "w", "5"));  // a new section stands apart
        std::string bytes;
        ASSERT_TRUE(readFileBytes(p, bytes));
        EXPECT_EQ(bytes, withEol("; head\n\n[a]\nx = 1\n'quoted'=\"v\"\nz=3\n\n\n[b]\ny=4\n\n[c]\nw=5\n"))
            << form.eol;
        IniFile again(p);
        EXPECT_EQ(again.ReadString("a", "'quoted'", ""), "v");
        EXPECT_EQ(again.ReadSection("a"), (std::vector<std::string>{"x", "'quoted'", "z"}));
    }
    // A new file takes the profile files' CR LF.
    const std::string fresh = d.file("fresh.ini");
    IniFile ini(fresh);
    ASSERT_TRUE(ini.WriteString("s", "k", "v"));
    ASSERT_TRUE(ini.WriteString("t", "k", "v"));
    std::string bytes;
    ASSERT_TRUE(readFileBytes(fresh, bytes));
    // A file that did not exist gets CR LF and a blank line between sections.
    EXPECT_EQ(bytes, "[s]\r\nk=v\r\n\r\n[t]\r\nk=v\r\n");
}

TEST(IniFile, MissingFileReadsDefaultsAndUnwritableReportsFailure) {
    IniFile ini("/nonexistent-dir/x.ini");
    EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
    // A directory that does not exist makes the write fail and LastWriteOk report false, while
    // reads still return their defaults.
    EXPECT_FALSE(ini.WriteString("a", "b", "c"));
    EXPECT_FALSE(ini.LastWriteOk());
}

// Two programs with one settings file open: each write changes only the key
// it names, whatever the other wrote since this object read the file.
TEST(IniFile, TwoObjectsOnOneFileKeepEachOthersKeys) {
    TempDir d;
    const std::string f = d.file("hxinit.ini");
    writeBytes(f, "[window]\r\nskinname=Mx1\r\n[tree]\r\nsort=0\r\n");
    // Both objects read the file before either writes.
    IniFile a(f), b(f);
    ASSERT_TRUE(b.WriteString("window", "skinname", "Mx3"));
    ASSERT_TRUE(a.WriteInteger("tree", "sort", 2));
    ASSERT_TRUE(a.WriteInteger("winpos", "left", 7));
    IniFile now(f);
    EXPECT_EQ(now.ReadString("window", "skinname", ""), "Mx3");
    EXPECT_EQ(now.ReadInteger("tree", "sort", -1), 2);
    EXPECT_EQ(now.ReadInteger("winpos", "left", -1), 7);
    // The writer sees the other's key from then on.
    EXPECT_EQ(a.ReadString("window", "skinname", ""), "Mx3");
    // Erasing and deleting name what they remove, nothing else.
    ASSERT_TRUE(b.DeleteKey("tree", "sort"));
    ASSERT_TRUE(a.WriteString("window", "skined", "1"));
    // `now` read the file earlier, so Reload is needed to see the later writes.
    now.Reload();
    EXPECT_FALSE(now.ValueExists("tree", "sort"));
    EXPECT_EQ(now.ReadString("window", "skined", ""), "1");
}

TEST(IniFile, AnUpdateCountsOnTheFileAsItIsNow) {
    TempDir d;
    const std::string f = d.file("count.ini");
    IniFile a(f), b(f);
    for (int i = 0; i < 5; ++i)
        for (IniFile* ini : {&a, &b})
            ASSERT_TRUE(ini->Update([](IniFile& x) { x.WriteInteger("head", "count", x.ReadInteger("head", "count", 0) + 1); }));
    EXPECT_EQ(IniFile(f).ReadInteger("head", "count", 0), 10);
    // One that cannot be written leaves nothing behind for a later write.
    IniFile lost("/nonexistent-dir/x.ini");
    // A failed Update also leaves no value in the object's own view.
    EXPECT_FALSE(lost.Update([](IniFile& x) { x.WriteInteger("head", "count", 1); }));
    EXPECT_FALSE(lost.ValueExists("head", "count"));
}

TEST(Random, LinearCongruentialSequence) {
    Random r(1);
    // x1 = 22695478, x2 = 22695478 * 22695477 + 1 (mod 2^64)
    EXPECT_EQ(r.Next15(), static_cast<int>((22695478ULL >> 16) & 0x7FFF));
    const uint64_t x2 = 22695478ULL * 22695477ULL + 1;
    EXPECT_EQ(r.Next15(), static_cast<int>((x2 >> 16) & 0x7FFF));
    // Equal seeds give equal sequences, and Below(6) stays in 0 to 5.
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i) {
        const int v = a.Below(6);
        EXPECT_EQ(v, b.Below(6));
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 6);
    }
    Random c(7);
    for (int i = 0; i < 1000; ++i) EXPECT_GE(c.Next31(), 0);
}

TEST(RichText, BlocksJoinOnEqualFormat) {
    RichText t;
    TextFormat bold;
    bold.bold = true;
    t.Append("甲");
    t.Append("乙");
    t.Append("丙", bold);
    // Appends with an equal format join into one block, a new format starts a block and an empty
    // append adds none.
    t.Append("");
    ASSERT_EQ(t.Blocks().size(), 2u);
    EXPECT_EQ(t.Blocks()[0].text, "甲乙");
    EXPECT_TRUE(t.Blocks()[1].format.bold);
    EXPECT_EQ(t.PlainText(), "甲乙丙");
}
