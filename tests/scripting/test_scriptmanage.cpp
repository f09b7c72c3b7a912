// The script list in script/script.ini: adding, deleting, reusing, renaming
// and reading back slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "common/IniFile.h"
#include "scripting/ScriptManage.h"

using scripttest::TempFolder;

namespace {

std::vector<int> Slots(const MScriptManage& list) {
    std::vector<int> out;
    for (const TScriptItem& item : list.ListItems()) out.push_back(item.index);
    return out;
}

}  // namespace

TEST(ScriptManage, MissingFileIsEmptyAndTheFirstAddCreatesIt) {
    TempFolder dir;
    MScriptManage list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.AddItem("x"), 0);  // not open
    list.Open(dir.Path().string());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.ListItems().empty());
    EXPECT_EQ(list.AddItem("第一"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "script.ini"));
    EXPECT_EQ(list.ScriptPath("第一"), (dir.Path() / "第一.lua").string());
}

TEST(ScriptManage, AddDeleteAndReuse) {
    TempFolder dir;
    MScriptManage list;
    list.Open(dir.Path().string() + "/");
    EXPECT_EQ(list.AddItem("一"), 1);
    EXPECT_EQ(list.AddItem("二"), 2);
    EXPECT_EQ(list.AddItem("三"), 3);
    EXPECT_EQ(list.GetCount(), 3);

    list.DeleteItem(2);
    TScriptItem item;
    EXPECT_FALSE(list.ReadItem(2, item));
    EXPECT_EQ(Slots(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.AddItem("新二"), 2);
    hex::IniFile ini((dir.Path() / "script.ini").string());
    EXPECT_EQ(ini.ReadInteger("head", "dcount", -1), 0);
    EXPECT_EQ(list.GetCount(), 3);
    ASSERT_TRUE(list.ReadItem(2, item));
    EXPECT_EQ(item.name, "新二");

    // Deleting 3 and then 1 reuses 1 first, then 3.
    list.DeleteItem(3);
    list.DeleteItem(1);
    EXPECT_EQ(list.AddItem("甲"), 1);
    EXPECT_EQ(list.AddItem("乙"), 3);
    EXPECT_EQ(list.AddItem("丙"), 4);
    EXPECT_EQ(list.GetCount(), 4);

    list.RenameItem(4, "改名");
    ASSERT_TRUE(list.ReadItem(4, item));
    EXPECT_EQ(item.name, "改名");
    EXPECT_EQ(item.index, 4);
    EXPECT_FALSE(item.del);

    // Another list object over the same file reads what was written.
    MScriptManage again;
    again.Open(dir.Path().string());
    EXPECT_EQ(Slots(again), (std::vector<int>{1, 2, 3, 4}));
}

// Two running copies on one script folder: a script the other recorded
// keeps its slot and stays listed.
TEST(ScriptManage, TwoListsOnOneFolderKeepEachOthersScripts) {
    TempFolder dir;
    MScriptManage a, b;
    a.Open(dir.Path().string());
    b.Open(dir.Path().string());
    EXPECT_EQ(a.AddItem("甲一"), 1);
    EXPECT_EQ(b.AddItem("乙一"), 2);
    EXPECT_EQ(a.AddItem("甲二"), 3);
    b.DeleteItem(1);
    EXPECT_EQ(a.AddItem("甲三"), 1);
    MScriptManage fresh;
    fresh.Open(dir.Path().string());
    std::vector<std::string> names;
    for (const TScriptItem& item : fresh.ListItems()) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"甲三", "乙一", "甲二"}));
    a.Refresh();
    EXPECT_EQ(Slots(a), (std::vector<int>{1, 2, 3}));
}

TEST(ScriptManage, HandEditedFiles) {
    TempFolder dir;
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "长";  // 80 columns
    std::string gbk;
    ASSERT_TRUE(hex::utf8ToGb18030("[head]\r\ncount=5\r\ndcount=0\r\n[t1]\r\nindex=1\r\ndel=2\r\n"
                                   "[t2]\r\nindex=2\r\n[t3]\r\nname=删\r\ndel=1\r\n[t4]\r\nname=" +
                                       longName + "\r\nindex=4\r\n[t5]\r\nname=国标\r\n",
                                   gbk));
    dir.Write("script.ini", gbk);
    MScriptManage list;
    list.Open(dir.Path().string());
    const std::vector<TScriptItem> items = list.ListItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].name, "脚本");  // del = 2 counts as live; no name reads as 脚本
    EXPECT_TRUE(items[0].del);
    EXPECT_EQ(items[1].name, "脚本");
    EXPECT_EQ(items[2].name, std::string(longName, 0, 31 * 3));  // 63 columns: 31 characters
    EXPECT_EQ(items[3].name, "国标");
    EXPECT_EQ(items[3].index, 1);  // index defaults to 1

    // A waiting count with no deleted slot behind it: the script is still
    // recorded, at a new slot, and the count is put right.
    TempFolder other;
    other.Write("script.ini", "[head]\ncount=2\ndcount=3\n[t1]\nname=a\n[t2]\nname=b\n");
    MScriptManage wrong;
    wrong.Open(other.Path().string());
    EXPECT_EQ(wrong.AddItem("c"), 3);
    hex::IniFile ini((other.Path() / "script.ini").string());
    EXPECT_EQ(ini.ReadInteger("head", "dcount", -1), 0);
    EXPECT_EQ(ini.ReadInteger("head", "count", -1), 3);
    EXPECT_EQ(ini.ReadString("t3", "name", ""), "c");
}

TEST(ScriptManage, NewNamesFitTheListAndStayInTheFolder) {
    const std::string han30 = [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "汉";
        return s;
    }();
    const struct {
        std::string name;
        ScriptNameCheck expected;
    } kCases[] = {
        {"财运", ScriptNameCheck::Ok},
        {han30, ScriptNameCheck::Ok},                    // 60 columns
        {han30 + "a", ScriptNameCheck::BadLength},       // 61
        {"", ScriptNameCheck::BadLength},
        {"a b.c 1", ScriptNameCheck::Ok},
        {"../up", ScriptNameCheck::BadCharacters},
        {".hidden", ScriptNameCheck::BadCharacters},
        {"a/b", ScriptNameCheck::BadCharacters},
        {"a\\b", ScriptNameCheck::BadCharacters},
        {"a:b", ScriptNameCheck::BadCharacters},
        {"a*b", ScriptNameCheck::BadCharacters},
        {"a?b", ScriptNameCheck::BadCharacters},
        {"a\"b", ScriptNameCheck::BadCharacters},
        {"a<b>", ScriptNameCheck::BadCharacters},
        {"a|b", ScriptNameCheck::BadCharacters},
        {"a\tb", ScriptNameCheck::BadCharacters},
        {"a\nb", ScriptNameCheck::BadCharacters},
        // the list file drops outer blanks when read: the script would lose its file
        {" a", ScriptNameCheck::OuterBlanks},
        {"a ", ScriptNameCheck::OuterBlanks},
        {"   ", ScriptNameCheck::OuterBlanks},
        {" .a", ScriptNameCheck::OuterBlanks},
    };
    for (const auto& c : kCases) EXPECT_EQ(CheckScriptName(c.name), c.expected) << c.name;
}

TEST(ScriptManage, ImportedNamesAreNumberedUntilFree) {
    TempFolder dir;
    MScriptManage list;
    list.Open(dir.Path().string());
    EXPECT_EQ(list.ImportName("a.lua"), "a");
    dir.Write("a.lua", "x");
    EXPECT_EQ(list.ImportName("a.lua"), "a_1");
    dir.Write("a_1.lua", "x");
    EXPECT_EQ(list.ImportName("a.LUA"), "a_2");  // the extension in any case
    // A name the list could not keep whole is cut to the width of new names
    // (never inside a character), so the list entry and the file agree.
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "长";
    const std::string cut = list.ImportName(longName + ".lua");
    EXPECT_EQ(hex::displayWidth(cut), 60);
    EXPECT_EQ(longName.rfind(cut, 0), 0u);
    EXPECT_EQ(list.ImportName(".lua"), "脚本");
}

// An imported file keeps the rules a typed name keeps, so 新建 and 修改名称
// would accept its name and the list gives it back after a restart.
TEST(ScriptManage, ImportedNamesKeepTheRulesOfNewNames) {
    TempFolder dir;
    MScriptManage list;
    list.Open(dir.Path().string());
    const std::string han29 = [] {
        std::string s;
        for (int i = 0; i < 29; ++i) s += "汉";
        return s;
    }();
    dir.Write(han29 + "ab.lua", "x");  // 60 columns, taken
    dir.Write("c.lua", "x");
    const struct {
        std::string file, name;
    } kCases[] = {
        {".hidden.lua", "hidden"},
        {"..两点.lua", "两点"},
        {". 点空.lua", "点空"},
        {"  财运  .lua", "财运"},
        {"   .lua", "脚本"},
        {"a:b*c?.lua", "a_b_c_"},
        {"a\tb.lua", "a_b"},
        {" c .lua", "c_1"},
        {han29 + "ab.lua", han29 + "_1"},  // the number fits within 60 columns
    };
    for (const auto& c : kCases) {
        const std::string name = list.ImportName(c.file);
        EXPECT_EQ(name, c.name) << c.file;
        EXPECT_EQ(CheckScriptName(name), ScriptNameCheck::Ok) << c.file;
        EXPECT_EQ(TrimScriptName(name), name) << c.file;
    }
}

TEST(ScriptManage, TypedNamesLoseTheirOuterBlanksOnly) {
    EXPECT_EQ(TrimScriptName("  财 运  "), "财 运");
    EXPECT_EQ(TrimScriptName("   "), "");
    EXPECT_EQ(TrimScriptName("a"), "a");
}
