// Scripts as a Chinese user types them: names take letters of any script,
// read as UTF-8; full-width marks, digits and spaces that an input method
// puts in place of ASCII ones are refused with the character, its line and
// the mark meant, instead of becoming part of a name; bytes that are no
// UTF-8 are refused in code and kept in strings and comments; script files
// are read as UTF-8 unless they plainly are GB18030; load and loadfile take
// the mode they are given.
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "common/TextUtil.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

using scripttest::AfterBanner;
using scripttest::TempFolder;

namespace {

struct Typed {
    const char* what;
    const char* typed;     // as typed with the input method's marks
    int line;              // where the error is
    const char* shown;     // how the error shows the character
    const char* meant;     // the hint: what to write instead
    const char* plain;     // the same script with ASCII marks
    const char* output;    // what plain Lua 5.3 gives for it
};

// Every case is one script; "typed" must fail and say where and what,
// "plain" must run and give what Lua gives.
const Typed kTyped[] = {
    {"full-width comma in a local list", "local a，b = 1, 2\n输出(tostring(b))", 1, "“，”（U+FF0C）", "“,”",
     "local a,b = 1, 2\n输出(tostring(b))", "2\r\n"},
    {"full-width comma between statements", "x=1，y=2\n输出(tostring(y))", 1, "“，”（U+FF0C）", "“,”",
     "x=1 y=2\n输出(tostring(y))", "2\r\n"},
    {"Chinese double quotes", "输出(“你好”)", 1, "““”（U+201C）", "“\"”", "输出(\"你好\")", "你好\r\n"},
    {"Chinese single quotes", "输出(‘好’)", 1, "“‘”（U+2018）", "“'”", "输出('好')", "好\r\n"},
    {"full-width digits", "x = １２３\n输出(tostring(x))", 1, "“１”（U+FF11）", "“1”", "x = 123\n输出(tostring(x))",
     "123\r\n"},
    {"ideographic space after local", "local　x = 5\n输出(tostring(x))", 1, "全角空格“　”（U+3000）",
     "英文（半角）的空格", "local x = 5\n输出(tostring(x))", "5\r\n"},
    {"no-break space", "local\xC2\xA0x = 5\n输出(tostring(x))", 1, "不换行空格", "英文（半角）的空格",
     "local x = 5\n输出(tostring(x))", "5\r\n"},
    {"full-width colon of a method call", "local s = 'ab'\n输出(s：upper())", 2, "“：”（U+FF1A）", "“:”",
     "local s = 'ab'\n输出(s:upper())", "AB\r\n"},
    {"full-width semicolon", "x = 1；\n输出(x)", 1, "“；”（U+FF1B）", "“;”", "x = 1;\n输出(x)", "1\r\n"},
    {"full-width parentheses", "输出（1 + 2）", 1, "“（”（U+FF08）", "“(”", "输出(1 + 2)", "3\r\n"},
    {"full-width closing parenthesis", "输出(1 + 2）", 1, "“）”（U+FF09）", "“)”", "输出(1 + 2)", "3\r\n"},
    {"full-width equals sign", "x ＝ 7\n输出(x)", 1, "“＝”（U+FF1D）", "“=”", "x = 7\n输出(x)", "7\r\n"},
    {"full-width braces", "local t = ｛1, 2｝\n输出(#t)", 1, "“｛”（U+FF5B）", "“{”", "local t = {1, 2}\n输出(#t)",
     "2\r\n"},
    {"full-width brackets", "local t = {5, 6}\n\n输出(t［2］)", 3, "“［”（U+FF3B）", "“[”",
     "local t = {5, 6}\n\n输出(t[2])", "6\r\n"},
    {"full-width arithmetic", "输出(3 ＋ 4 － 1 ＊ 2 ／ 2)", 1, "“＋”（U+FF0B）", "“+”", "输出(3 + 4 - 1 * 2 / 2)",
     "6.0\r\n"},
    {"enumeration comma", "输出(math.max(1、2))", 1, "“、”（U+3001）", "“,”", "输出(math.max(1,2))", "2\r\n"},
    {"ideographic full stop", "输出(string。upper('a'))", 1, "“。”（U+3002）", "“.”", "输出(string.upper('a'))",
     "A\r\n"},
    {"full-width letter", "ｘ = 1\n输出(tostring(x))", 1, "“ｘ”（U+FF58）", "“x”", "x = 1\n输出(tostring(x))",
     "1\r\n"},
    {"zero-width space inside a name", "local x\xE2\x80\x8B = 1\n输出(x)", 1, "零宽空格（U+200B）", "删去",
     "local x = 1\n输出(x)", "1\r\n"},
    {"byte-order mark on line 2", "x = 1\n\xEF\xBB\xBFy = 2\n输出(x + y)", 2, "字节顺序标记（BOM）（U+FEFF）", "删去",
     "x = 1\ny = 2\n输出(x + y)", "3\r\n"},
    {"marks in strings and comments are text, the one in code is not",
     "-- 注释里的全角，没关系\nlocal s = \"字符串里，也没关系\"\n输出(s)；", 3, "“；”（U+FF1B）", "“;”",
     "-- 注释里的全角，没关系\nlocal s = \"字符串里，也没关系\"\n输出(s);", "字符串里，也没关系\r\n"},
    {"an arrow is no letter", "local a = 1 → 2", 1, "“→”（U+2192）", "不是字母或汉字", "local a = 1 -- → 2\n输出(a)",
     "1\r\n"},
};

std::string LineTag(int line) { return "第" + std::to_string(line) + "行"; }

}  // namespace

TEST(ScriptTyping, InputMethodMarksAreRefusedWithTheMarkMeantAndAsciiOnesRunAsInLua) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    for (const Typed& c : kTyped) {
        EXPECT_FALSE(m.Run(dir.Write("typed.lua", c.typed))) << c.what << ": ran, output " << m.GetOutput();
        const std::string e = m.LastError();
        // Where: Lua's "file:line:" and the line in words.
        EXPECT_EQ(e.rfind("typed.lua:" + std::to_string(c.line) + ": " + LineTag(c.line), 0), 0u) << c.what << ": " << e;
        EXPECT_NE(e.find(c.shown), std::string::npos) << c.what << ": " << e;
        EXPECT_NE(e.find(c.meant), std::string::npos) << c.what << ": " << e;
        // Nothing ran, and the explanation is in Chinese.
        EXPECT_EQ(AfterBanner(m.GetOutput()), "") << c.what;
        const std::string explained = ExplainScriptError(e);
        EXPECT_EQ(explained.find("脚本运行出错"), std::string::npos) << c.what << ": " << explained;
        EXPECT_EQ(explained.find("语法错误"), std::string::npos) << c.what << ": " << explained;

        ASSERT_TRUE(m.Run(dir.Write("plain.lua", c.plain))) << c.what << ": " << m.LastError();
        EXPECT_EQ(AfterBanner(m.GetOutput()), c.output) << c.what;
    }
}

// The same hold for text given to load (and so loadstring, dofile, require:
// they all go through the one lexer), with the line inside that text.
TEST(ScriptTyping, LoadedTextIsReadByTheSameRules) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    dir.Write("mod_typed.lua", "return 1，2");
    const std::string script =
        "local f, e = load('local a = 1\\nlocal b，c = 2, 3') 输出(tostring(f)) 输出(e)\n"
        "f, e = load('x = \\255') 输出(tostring(f)) 输出(e)\n"
        "输出((select(2, pcall(dofile, '" + (dir.Path() / "mod_typed.lua").string() +
        "')):gsub('^.*mod_typed', 'mod_typed')))\n"
        "package.path = '" + dir.Path().string() + "/?.lua'\n"
        "输出(tostring(select(2, pcall(require, 'mod_typed')):find('第1行有全角或中文的符号“，”', 1, true) ~= nil))\n";
    ASSERT_TRUE(m.Run(dir.Write("load.lua", script))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()),
              "nil\r\n"
              "[string \"local a = 1...\"]:2: 第2行有全角或中文的符号“，”（U+FF0C）：代码里要用英文（半角）的“,”，"
              "请把输入法切换到英文标点再输入\r\n"
              "nil\r\n"
              "[string \"x = \xFF\"]:1: 第1行有不是 UTF-8 编码的字节（0xFF）：字符串和注释之外，代码只能由 UTF-8 "
              "文字组成，请用 UTF-8 编码保存脚本\r\n"
              "mod_typed.lua:1: 第1行有全角或中文的符号“，”（U+FF0C）：代码里要用英文（半角）的“,”，"
              "请把输入法切换到英文标点再输入\r\n"
              "true\r\n");
}

// Names take the letters of any script, a name is its own UTF-8 text, and
// strings and comments keep any bytes as Lua keeps them.
TEST(ScriptTyping, NamesTakeLettersOfEveryScriptAndNothingElse) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string letters =
        "local café, Ωμέγα, ключ, 한국, かな, カナ, 〇号, e\xCC\x81t\xC3\xA9 = 1, 2, 3, 4, 5, 6, 7, 8\n"
        "输出(café + Ωμέγα + ключ + 한국 + かな + カナ + 〇号 + e\xCC\x81t\xC3\xA9)\n"
        "名字_2 = 'x' 输出(_G['名字_2'])\n"
        "输出(#'\xFF\xFE' .. ' ' .. #load('return \"\xC0\xAF\"')())  -- \xFF in a comment\n"
        "--[[ \xE4\xBD long comment ]] 输出('end')";
    ASSERT_TRUE(m.Run(dir.Write("letters.lua", letters))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "36\r\nx\r\n2 2\r\nend\r\n");

    // Bytes that are no UTF-8 in code: each refused with its bytes and line.
    struct Bad {
        const char* code;
        const char* said;
    };
    const Bad bad[] = {
        {"x\xFF = 1", "（0xFF）"},            {"\x80 = 1", "（0x80）"},
        {"x\xC0\xAF = 1", "（0xC0）"},        {"x\xED\xA0\x80 = 1", "（0xED）"},  // overlong, surrogate
        {"x\xF4\x90\x80\x80 = 1", "（0xF4）"}, {"x\xE4\xBD = 1", "（0xE4 0xBD）"},  // beyond U+10FFFF, cut short
        {"x\xE4", "（0xE4）"},                 // cut by the end of the text
    };
    lua_State* L = m.State();
    ASSERT_NE(L, nullptr);
    for (const Bad& b : bad) {
        const std::string code = std::string("\n") + b.code;
        ASSERT_NE(luaL_loadbufferx(L, code.data(), code.size(), "=bad", "t"), LUA_OK) << b.code;
        const std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(e.rfind("bad:2: 第2行有不是 UTF-8 编码的字节", 0), 0u) << e;
        EXPECT_NE(e.find(b.said), std::string::npos) << e;
    }
    // A mark that only goes on with a name cannot begin one.
    ASSERT_FALSE(m.Run(dir.Write("mark.lua", "x = \xCC\x81")));
    EXPECT_NE(m.LastError().find("不能作名字的第一个字"), std::string::npos) << m.LastError();
}

// A stray byte leaves a UTF-8 file UTF-8: in a comment it does no harm, in
// code it is said with its line; a file made in GBK still runs.
TEST(ScriptTyping, ScriptFilesAreUtf8UnlessPlainlyGb18030) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    std::string gbkComment;
    ASSERT_TRUE(hex::utf8ToGb18030("-- 旧注释", gbkComment));
    ASSERT_TRUE(m.Run(dir.Write("comment.lua", "-- 六爻脚本：统计主卦六亲的个数\nlocal 输出的字 = '输出'\n" + gbkComment +
                                                   "\n输出(输出的字)\n")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "输出\r\n");
    ASSERT_TRUE(m.Run(dir.Write("stray.lua", "-- 注释 \xFF\n输出('六爻')"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "六爻\r\n");

    EXPECT_FALSE(m.Run(dir.Write("code.lua", "输出('一')\n输出('二')\n输出\xB3('三')\n")));
    EXPECT_EQ(m.LastError().rfind("code.lua:3: 第3行有不是 UTF-8 编码的字节（0xB3）", 0), 0u) << m.LastError();

    // A whole GBK file, through Run and through the loaders.
    std::string gbk;
    ASSERT_TRUE(hex::utf8ToGb18030("local 名字 = '地支：' .. 地支(1)\r\n输出(名字)\r\nreturn 名字\r\n", gbk));
    const std::string gbkPath = dir.Write("gbk.lua", gbk);
    ASSERT_TRUE(m.Run(gbkPath)) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "地支：子\r\n");
    ASSERT_TRUE(m.Run(dir.Write("loaders.lua", "输出(dofile('" + gbkPath + "'))\n输出(loadfile('" + gbkPath + "')())")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "地支：子\r\n地支：子\r\n地支：子\r\n地支：子\r\n");
}

// load and loadfile take the mode they are given, in Lua's own words; a
// binary chunk stays refused whatever the mode says.
TEST(ScriptTyping, LoadAndLoadfileHonourTheirMode) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string text = dir.Write("text.lua", "return 5");
    const std::string script =
        "local function show(f, e) 输出(type(f) == 'function' and tostring(f()) or 'nil ' .. tostring(e)) end\n"
        "show(load('return 1', 'x', 'b'))\n"
        "show(load('return 2', 'x', 't'))\n"
        "show(load('return 3', 'x', 'bt'))\n"
        "show(load('return 4', 'x', 'x'))\n"
        "show(load(string.dump(function() return 1 end), 'x', 'b'))\n"
        "local parts = {'return ', '6'} local i = 0\n"
        "show(load(function() i = i + 1 return parts[i] end, 'r', 'b'))\n"
        "i = 0 show(load(function() i = i + 1 return parts[i] end, 'r', 't'))\n"
        "show(load(function() return nil end, 'r', 'b'))\n"
        "show(loadfile('" + text + "', 'b'))\n"
        "show(loadfile('" + text + "', 't'))\n"
        "show(loadfile('" + text + "'))\n"
        "local f, e = loadfile('" + (dir.Path() / "none.lua").string() + "')\n"
        "输出(tostring(f) .. ' ' .. tostring(e:find('cannot open " + (dir.Path() / "none.lua").string() +
        ": ', 1, true)))\n";
    ASSERT_TRUE(m.Run(dir.Write("modes.lua", script))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()),
              "nil attempt to load a text chunk (mode is 'b')\r\n"
              "2\r\n"
              "3\r\n"
              "nil attempt to load a text chunk (mode is 'x')\r\n"
              "nil attempt to load a binary chunk (mode is 't')\r\n"
              "nil attempt to load a text chunk (mode is 'b')\r\n"
              "6\r\n"
              "nil attempt to load a text chunk (mode is 'b')\r\n"
              "nil attempt to load a text chunk (mode is 'b')\r\n"
              "5\r\n"
              "5\r\n"
              "nil 1\r\n");
}
