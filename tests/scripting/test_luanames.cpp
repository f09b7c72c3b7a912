// The identifier pass that makes Chinese names loadable by stock Lua.
#include <gtest/gtest.h>

#include <string>

#include "common/TextUtil.h"
#include "scripting/LuaNames.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using namespace hex::luanames;

namespace {

// The pass's output with every ASCII form shown as <name>.
std::string Marked(const std::string& source) {
    // Each "__hx" form in the renamed text is turned back through OriginalName and wrapped in
    // angle brackets, so a case shows which names were renamed. For example, "输出(\"输出\")" becomes
    // "<输出>(\"输出\")".
    const std::string renamed = RenameIdentifiers(source);
    std::string out;
    size_t i = 0;
    while (i < renamed.size()) {
        const size_t p = renamed.find("__hx", i);
        if (p == std::string::npos) {
            out += renamed.substr(i);
            break;
        }
        out += renamed.substr(i, p - i);
        // The form's digits start right after the four letters "__hx" and run as long as hex
        // digits follow.
        size_t e = p + 4;
        while (e < renamed.size() && std::isxdigit(static_cast<unsigned char>(renamed[e]))) ++e;
        std::string name;
        // A renamed form that OriginalName cannot map back fails the case, and the failure message
        // shows that token.
        EXPECT_TRUE(OriginalName(renamed.substr(p, e - p), name)) << renamed.substr(p, e - p);
        out += "<" + name + ">";
        i = e;
    }
    return out;
}

}  // namespace

// Names inside strings, comments and long brackets of any level stay as written. Unfinished
// strings end at the line break, and unfinished long comments run to the end of the text.
TEST(LuaNames, RenamesNamesOutsideStringsAndComments) {
    struct Case {
        const char* source;
        const char* marked;
    };
    const Case cases[] = {
        {"输出(\"输出\")", "<输出>(\"输出\")"},
        {"local 变量1 = 'x' .. 天干(1)", "local <变量1> = 'x' .. <天干>(1)"},
        {"a_名字 = b", "<a_名字> = b"},
        {"t.键 = t:方法()", "t.<键> = t:<方法>()"},
        {"-- 注释 输出\n输出()", "-- 注释 输出\n<输出>()"},
        {"--[[ 长注释\n输出 ]] 甲()", "--[[ 长注释\n输出 ]] <甲>()"},
        {"--[==[ ]] 仍在注释 ]=] ]==] 乙()", "--[==[ ]] 仍在注释 ]=] ]==] <乙>()"},
        {"s = [[ 字符串 ]] .. [=[ 又 ]] ]=] .. 丙", "s = [[ 字符串 ]] .. [=[ 又 ]] ]=] .. <丙>"},
        {"s = '转义\\' 仍是字符串' .. 丁", "s = '转义\\' 仍是字符串' .. <丁>"},
        {"s = \"a\\\\\" .. 戊", "s = \"a\\\\\" .. <戊>"},
        {"x = 3e+5 + 0x1p-2 + .5 + 甲", "x = 3e+5 + 0x1p-2 + .5 + <甲>"},
        {"a[ 乙 ]", "a[ <乙> ]"},
        {"a[=乙", "a[=<乙>"},
        {"::标签:: goto 标签", "::<标签>:: goto <标签>"},
        {"s = '未完 \n 甲", "s = '未完 \n <甲>"},
        {"--[[ 没有结束 甲", "--[[ 没有结束 甲"},
        // A numeral touching a name is an error to Lua either way; it stays as written.
        {"x = .5甲-- 注释 乙", "x = .5甲-- 注释 乙"},
    };
    // The source is streamed with a failure so that the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(Marked(c.source), c.marked) << c.source;
}

// The "__hxe794b2" script checks that text already shaped like a renamed form is not renamed
// again.
TEST(LuaNames, AsciiScriptsPassUnchanged) {
    const std::string scripts[] = {
        "local x = 1\nprint(x)\n",
        "s = [==[ a ]] b ]==] -- c\n--[[ d ]]\nreturn 0x1F, 1e10, 'q\\'q', \"\\\"\"\n",
        "", "[[", "--", "'", "a.b:c()", "__hxe794b2 = 1",
    };
    for (const std::string& s : scripts) {
        // Starting at -1 makes a call that never sets the count fail the check for 0.
        int renamed = -1;
        EXPECT_EQ(RenameIdentifiers(s, &renamed), s);
        EXPECT_EQ(renamed, 0);
    }
    // Non-ASCII text only inside strings and comments changes nothing either.
    int renamed = -1;
    const std::string s = "print('中文') -- 注释\n--[[ 长 ]] x = [[ 字 ]]";
    EXPECT_EQ(RenameIdentifiers(s, &renamed), s);
    EXPECT_EQ(renamed, 0);
}

// AsciiName gives "__hx" plus lower-case hex digits for a non-ASCII name, and returns an ASCII
// name as it is.
TEST(LuaNames, AsciiFormsTurnBackInMessages) {
    EXPECT_EQ(AsciiName("输出"), "__hxe8be93e587ba");
    EXPECT_EQ(AsciiName("print"), "print");
    std::string name;
    EXPECT_TRUE(OriginalName("__hxe8be93e587ba", name));
    EXPECT_EQ(name, "输出");
    // Forms the pass never makes stay as they are: ASCII names, odd or upper-case digits.
    for (const char* token : {"__hx41", "__hxe8be9", "__hxE8BE93E587BA", "__hx", "__hx3132e794b2", "x__hxe794b2"})
        EXPECT_FALSE(OriginalName(token, name)) << token;
    // RestoreNames replaces every form OriginalName accepts inside free text. It does so even
    // right after a digit, as in "3__hxe794b2", and leaves a rejected form like "__hx41" alone.
    EXPECT_EQ(RestoreNames("t.lua:2: attempt to call a nil value (global '__hxe8be93e587ba')"),
              "t.lua:2: attempt to call a nil value (global '输出')");
    EXPECT_EQ(RestoreNames("near '3__hxe794b2' __hx41"), "near '3甲' __hx41");
}

// A plain Lua state, with no machine around it, runs the renamed chunk. Its mode "t" takes text
// only.
TEST(LuaNames, RenamedScriptsRunInStockLua) {
    const std::string script =
        "local 结果 = {}\n"
        "function 加(甲, 乙) return 甲 + 乙 end\n"
        "结果.和 = 加(1, 2)\n"
        "return 结果.和, '加(1, 2)'";
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string renamed = RenameIdentifiers(script);
    ASSERT_EQ(luaL_loadbufferx(L, renamed.data(), renamed.size(), "=t", "t"), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), LUA_OK) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -2), 3);
    // The string literal keeps its Chinese text, because strings are never renamed.
    EXPECT_STREQ(lua_tostring(L, -1), "加(1, 2)");
    lua_close(L);
}
