/*
 * Defines the functions a script can call, one entry of kBodies each, and the Lua wrappers around
 * them. Every body takes only the ScriptContext. Thunk<I> first copies the Lua arguments into the
 * context with BeginCall, then runs the body through CallBody. If the body returns false, Thunk
 * raises its error text; otherwise it pushes the result the body left. Because bodies never see
 * the Lua stack, a Lua error never long-jumps over a live C++ object. ScriptFunctions turns
 * kBodies into the exported table once, in the same order and with the same texts.
 */
#include "scripting/ScriptFunctions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "chart/ChartBuild.h"
#include "chart/LineEval.h"
#include "chart/ShenSha.h"
#include "common/Constants.h"
#include "common/FloorMod.h"
#include "common/TextUtil.h"
#include "scripting/LuaMachine.h"
#include "scripting/ScriptContext.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace hex::script {

// ---- the call frame -----------------------------------------------------------

ScriptContext& ContextOf(lua_State* L) { return **static_cast<ScriptContext**>(lua_getextraspace(L)); }

// Indexes past kMaxArgs or past the count passed all return one shared empty argument, whose type
// -1 is LUA_TNONE. So Arg(7) reads as none even when seven arguments were passed.
const ScriptArg& ScriptContext::Arg(int i) const {
    // A single static instance, so the reference returned for a missing argument stays valid after
    // the call.
    static const ScriptArg kNone{};
    if (i < 1 || i > kMaxArgs || i > argCount) return kNone;
    return args[i - 1];
}

// Nil counts as absent, like a missing argument, so f(nil) and f() look the same to a body.
bool ScriptContext::Present(int i) const {
    const int t = Arg(i).type;
    return t != LUA_TNONE && t != LUA_TNIL;
}

// Uses the isInteger flag set by BeginCall. A float such as 2.5, a non-numeric text, a table or
// none all give def, while 3.0 and "3" give 3.
int64_t ScriptContext::Int(int i, int64_t def) const {
    const ScriptArg& a = Arg(i);
    return a.isInteger ? a.integer : def;
}

namespace {

// English type names in the wording of Lua's own argument errors, used by Text. Light and full
// userdata read the same.
const char* TypeName(int type) {
    switch (type) {
        case LUA_TNONE: return "no value";
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return "boolean";
        case LUA_TLIGHTUSERDATA:
        case LUA_TUSERDATA: return "userdata";
        case LUA_TNUMBER: return "number";
        case LUA_TSTRING: return "string";
        case LUA_TTABLE: return "table";
        case LUA_TFUNCTION: return "function";
        case LUA_TTHREAD: return "thread";
        default: return "?";
    }
}

// The same in the words of the Chinese messages.
const char* ChineseTypeName(int type) {
    // Used in DateFields' message when argument 1 is not a table.
    switch (type) {
        case LUA_TNONE: return "空缺（没有给出）";
        case LUA_TNIL: return "空值（nil）";
        case LUA_TBOOLEAN: return "布尔值";
        case LUA_TLIGHTUSERDATA:
        case LUA_TUSERDATA: return "用户数据（如文件）";
        case LUA_TNUMBER: return "数字";
        case LUA_TSTRING: return "文字";
        case LUA_TTABLE: return "表";
        case LUA_TFUNCTION: return "函数";
        case LUA_TTHREAD: return "协程";
        default: return "未知类型";
    }
}

}  // namespace

// Nil and none give an empty view, so a body cannot tell a missing text from "". Numbers give the
// text BeginCall converted in place on the stack. The view points into the Lua string and is valid
// only while the call runs. Any other type leaves an error in the wording of luaL_argerror and
// returns false.
bool ScriptContext::Text(int i, std::string_view& out) {
    const ScriptArg& a = Arg(i);
    if (a.type == LUA_TNONE || a.type == LUA_TNIL) {
        out = {};
        return true;
    }
    if (a.type == LUA_TSTRING || a.type == LUA_TNUMBER) {
        out = std::string_view(a.text ? a.text : "", a.text ? a.textLength : 0);
        return true;
    }
    // snprintf truncates instead of writing past the buffer when the function name is long.
    char buf[160];
    std::snprintf(buf, sizeof buf, "bad argument #%d to '%s' (string expected, got %s)", i, name,
                  TypeName(a.type));
    return Fail(buf);
}

// Reads at most kMaxArgs arguments but records the true count. It resets kind and error for this
// call. The text and table buffers are reset only by ReturnText and ReturnTable when a body uses
// them.
void BeginCall(lua_State* L, ScriptContext& c, const char* name) {
    c.name = name;
    c.kind = ResultKind::None;
    c.error.clear();
    c.argCount = lua_gettop(L);
    const int n = c.argCount < kMaxArgs ? c.argCount : kMaxArgs;
    for (int i = 0; i < n; ++i) {
        ScriptArg& a = c.args[i];
        const int idx = i + 1;
        a.type = lua_type(L, idx);
        // lua_tointegerx accepts a float with an exact integer value and a numeric string.
        // Anything else clears isnum, and the integer is then forced to 0.
        int isnum = 0;
        a.integer = lua_tointegerx(L, idx, &isnum);
        a.isInteger = isnum != 0;
        if (!a.isInteger) a.integer = 0;
        a.truth = lua_toboolean(L, idx) != 0;
        a.text = nullptr;
        a.textLength = 0;
        for (int64_t& f : a.fields) f = 0;
        // Raw reads of keys 1..5 only, so a metatable on the argument is never consulted. Each
        // value pushed is popped at once, leaving the argument indexes unchanged for the steps
        // after.
        if (a.type == LUA_TTABLE) {
            for (int k = 0; k < 5; ++k) {
                lua_rawgeti(L, idx, k + 1);
                int ok = 0;
                const lua_Integer v = lua_tointegerx(L, -1, &ok);
                a.fields[k] = ok ? v : 0;
                lua_pop(L, 1);
            }
        }
        // Last: a number is turned into text in place on the stack.
        if (a.type == LUA_TSTRING || a.type == LUA_TNUMBER) a.text = lua_tolstring(L, idx, &a.textLength);
    }
}

// Pushes at most one value. Table pairs are stored raw in the order they were added, so a later
// pair with the same key replaces an earlier one. The size hint of 8 array slots and 1 hash slot
// fits the date and pillar tables, whose key 0 lives in the hash part.
int PushResult(lua_State* L, ScriptContext& c) {
    switch (c.kind) {
        case ResultKind::None: return 0;
        case ResultKind::Integer: lua_pushinteger(L, c.integer); return 1;
        case ResultKind::Number: lua_pushnumber(L, c.number); return 1;
        case ResultKind::Boolean: lua_pushboolean(L, c.boolean ? 1 : 0); return 1;
        case ResultKind::Text: lua_pushlstring(L, c.text.data(), c.text.size()); return 1;
        case ResultKind::Table:
            lua_createtable(L, 8, 1);
            for (size_t i = 0; i < c.table.size(); ++i) {
                lua_pushinteger(L, c.table[i].second);
                lua_rawseti(L, -2, c.table[i].first);
            }
            return 1;
    }
    // Not reached for the listed kinds; it only gives the function a return on every path.
    return 0;
}

// The text goes in as a %s argument, so a % inside a message is not read as a format. luaL_error
// long-jumps and never returns; the int only matches the lua_CFunction shape.
int RaiseError(lua_State* L, ScriptContext& c) { return luaL_error(L, "%s", c.error.c_str()); }

namespace {

using Body = bool (*)(ScriptContext&);

// Runs a body; C++ exceptions must not travel through Lua's C frames.
bool CallBody(Body body, ScriptContext& c) noexcept {
    // Memory exhaustion and any other std::exception become a fixed error text. A body that
    // returns false by itself keeps the text it left with Fail.
    try {
        return body(c);
    } catch (const std::bad_alloc&) {
        c.error.assign("内存不足");
    } catch (const std::exception&) {
        c.error.assign("脚本函数内部错误");
    }
    return false;
}

// ---- helpers shared by the bodies ---------------------------------------------

using hex::floorMod;
using hex::Names;

// Floor modulo keeps the result in 0..m-1 even for a negative v. Mod(-1, 10) is 9 and Mod(13, 12)
// is 1, which is why the examples read 天干(-1) as 壬 and 地支(13) as 子.
int Mod(int64_t v, int m) { return static_cast<int>(floorMod(static_cast<long long>(v), static_cast<long long>(m))); }

// The index wraps by the table's own size N, so a name lookup never reads out of range whatever
// integer a script passes.
template <size_t N>
Names NameAt(const std::array<Names, N>& table, int64_t i) {
    return table[static_cast<size_t>(Mod(i, static_cast<int>(N)))];
}

// Returns the first exact match. An unknown text gives 0, the same as the entry at index 0, so
// 天干数("子") is 0.
template <size_t N>
int IndexOf(const std::array<Names, N>& table, std::string_view text) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == text) return static_cast<int>(i);
    return 0;
}

const ChartData& Chart(const ScriptContext& c) { return c.snapshot.chart; }

// Name, or with a text argument at `arg` a comparison with it.
bool NameOrTest(ScriptContext& c, int arg, std::string_view value) {
    // An empty or missing text at arg returns the name itself; any other text turns the call into
    // an equality test. This means "" can never be used to test for an empty name.
    std::string_view t;
    if (!c.Text(arg, t)) return false;
    if (t.empty())
        c.ReturnText(value);
    else
        c.ReturnBool(t == value);
    return true;
}

// Same rule as NameOrTest, but the test is a substring search. That fits values that hold several
// words, such as the star list from StarsOn.
bool NameOrContains(ScriptContext& c, int arg, std::string_view value) {
    std::string_view t;
    if (!c.Text(arg, t)) return false;
    if (t.empty())
        c.ReturnText(value);
    else
        c.ReturnBool(value.find(t) != std::string_view::npos);
    return true;
}

// Hexagram names and 卦身: any first argument makes it a test.
bool NameOrTestFirst(ScriptContext& c, std::string_view value) {
    // Here presence alone decides. 主卦("") is a test, and it is false for any non-empty name.
    if (!c.Present(1)) {
        c.ReturnText(value);
        return true;
    }
    std::string_view t;
    if (!c.Text(1, t)) return false;
    c.ReturnBool(t == value);
    return true;
}

// Line number 1..6 at `arg` as an index from the bottom.
bool LineArg(ScriptContext& c, int arg, int& k) {
    const int64_t n = c.Int(arg);
    if (n < 1 || n > 6) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "%s：爻位应为1到6，不能是%lld", c.name, static_cast<long long>(n));
        return c.Fail(buf);
    }
    k = static_cast<int>(n) - 1;
    return true;
}

// The chart's line strings must be there for the functions that read them.
bool HaveLines(ScriptContext& c, const GuaInfo& g) {
    // lines holds one digit character per line, so any other length means there is no cast
    // hexagram to read.
    if (g.lines.size() == 6) return true;
    return c.Fail(std::string(c.name) + "：还没有卦象（请先排盘）");
}

Names ShortName(const GuaInfo& g) { return NameAt(hex::kHexagramShortNames, g.Number()); }

// The nine stars a script sees on a branch, each followed by a blank.
std::string StarsOn(int dayPillar, int branch) {
    // Only these nine stars are reported, always in this fixed order, whatever order ShenShaStars
    // returns. A star counts when the branch is among its branches. A branch with none of them
    // gives an empty string.
    static constexpr std::string_view kShown[] = {"驿马", "桃花", "日禄", "贵人", "羊刃",
                                                  "华盖", "将星", "劫煞", "灾煞"};
    const auto stars = ShenShaStars(dayPillar);
    std::string out;
    for (std::string_view want : kShown)
        for (const ShenShaStar& s : stars)
            if (want == s.name && std::find(s.branches.begin(), s.branches.end(), branch) != s.branches.end()) {
                out += s.name;
                out += ' ';
            }
    return out;
}

// The start table follows the qiangua setting of the snapshot, so the hidden-line and use-line
// functions read the same rule the chart was built with.
NaJiaStartTable Starts(const ScriptContext& c) { return NaJiaStarts(c.snapshot.settings.qiangua); }

int MonthBranch(const ScriptContext& c) { return hex::BranchOf(Chart(c).pillars.month); }

// Key 0 holds -1 as the mark of a date table, and keys 1..5 hold year, month, day, hour and
// minute. This is the layout that DateFields reads back through fields 1..5.
void ReturnDate(ScriptContext& c, const MDateRec& d) {
    c.ReturnTable();
    c.Field(0, -1);
    c.Field(1, d.year);
    c.Field(2, d.month);
    c.Field(3, d.day);
    c.Field(4, d.hour);
    c.Field(5, d.minute);
}

// Indexes 0..4 select year to minute. Callers wrap the index with Mod(i, 5) first; any other value
// would also give the minute.
int64_t DateField(const MDateRec& d, int i) {
    switch (i) {
        case 0: return d.year;
        case 1: return d.month;
        case 2: return d.day;
        case 3: return d.hour;
        default: return d.minute;
    }
}

// Fails with the function's name, the allowed range and the offending year. The year is printed as
// long long because it may be any int64_t a script passed.
bool YearInRange(ScriptContext& c, int64_t year) {
    if (year >= kMinYear && year <= kMaxYear) return true;
    char buf[120];
    std::snprintf(buf, sizeof buf, "%s：年份应在%d到%d之间，不能是%lld", c.name, kMinYear, kMaxYear,
                  static_cast<long long>(year));
    return c.Fail(buf);
}

// The fields of the date table of argument 1, as many as argument 2 says; the
// fields not read are 0. A month or day of 0 is a real date: the last month of
// the year before, the last day of the month before (the Julian-day formula
// counts on from there), so {2024, 3} read with 3 fields is 2024-02-29.
bool DateFields(ScriptContext& c, MDateRec& raw) {
    const ScriptArg& a = c.Arg(1);
    if (a.type != LUA_TTABLE) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "%s：第1个参数应为日期表，不能是%s", c.name, ChineseTypeName(a.type));
        return c.Fail(buf);
    }
    // The count of fields is required rather than defaulted, so a forgotten second argument fails
    // with its own message instead of reading no fields.
    if (!c.Present(2)) return c.Fail(std::string(c.name) + "：缺少第2个参数（日期表的项数，1到5）");
    // Clamped to 0..5. A count of 9 reads all five fields, while a negative or non-integer count
    // reads none.
    const int64_t n = std::clamp<int64_t>(c.Int(2), 0, 5);
    int64_t f[5] = {0, 0, 0, 0, 0};
    // Only the first n fields come from the table. For {2024, 3, 15} read with n = 2, the day
    // stays 0.
    for (int i = 0; i < n; ++i) f[i] = a.fields[i];
    struct Range {
        const char* field;
        int64_t low, high;
    };
    static constexpr Range kRanges[5] = {
        {"年", kMinYear, kMaxYear}, {"月", 0, 12}, {"日", 0, 31}, {"时", 0, 23}, {"分", 0, 59}};
    // Every field is checked, the ones left at 0 included, so the year must lie in the calendar's
    // range even when fewer fields are read.
    for (int i = 0; i < 5; ++i)
        if (f[i] < kRanges[i].low || f[i] > kRanges[i].high) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "%s：日期表不是有效的日期：%s（第%d项）应在%lld到%lld之间，不能是%lld",
                          c.name, kRanges[i].field, i + 1, static_cast<long long>(kRanges[i].low),
                          static_cast<long long>(kRanges[i].high), static_cast<long long>(f[i]));
            return c.Fail(buf);
        }
    // The range checks above keep every value within int16_t before the narrowing casts.
    raw = MDateRec{static_cast<int16_t>(f[0]), static_cast<int16_t>(f[1]), static_cast<int16_t>(f[2]),
                   static_cast<int16_t>(f[3]), static_cast<int16_t>(f[4])};
    // The ten days dropped at the Gregorian switch are refused by name before the general validity
    // check.
    if (raw.year == 1582 && raw.month == 10 && raw.day >= 5 && raw.day <= 14)
        return c.Fail(std::string(c.name) + "：日期表不是有效的日期：1582年10月5日到14日不存在（改历时删去）");
    // A month of 0 skips the calendar check, because DateArg later resolves such a date through
    // the Julian day. With a month of 1 or more, a day the month lacks fails here with that day
    // named.
    if (raw.month >= 1 && !c.dates.IsValidDate(raw)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s：日期表不是有效的日期：%d年%d月没有%d日", c.name, raw.year, raw.month,
                      raw.day);
        return c.Fail(buf);
    }
    return true;
}

// The date of argument 1 as a calendar date, month and day 0 worked out; the
// date must then still lie in the calendar's years.
bool DateArg(ScriptContext& c, MDateRec& d) {
    MDateRec raw;
    if (!DateFields(c, raw)) return false;
    // A month and day both from 1 are used as they stand; only a 0 in either needs working out.
    if (raw.month >= 1 && raw.day >= 1) {
        d = raw;
        return true;
    }
    // A round trip through the Julian day turns {2024, 3, 0} into 2024-02-29. A result before 1
    // January of kMinYear fails with the year-range message for kMinYear - 1.
    const MDateRec first{kMinYear, 1, 1, 0, 0};
    const double jd = c.dates.ToJulianDay(raw);
    if (jd < c.dates.ToJulianDay(first)) return YearInRange(c, kMinYear - 1);
    c.dates.FromJulianDay(jd, d);
    return true;
}

// The input box; not accepted when cancelled or when there is no window to ask.
bool Input(ScriptContext& c, std::string& value, bool& accepted) {
    std::string_view prompt;
    if (!c.Text(1, prompt)) return false;
    value.clear();
    accepted = false;
    // Without a host no box is shown, and the call reads as cancelled with an empty value.
    if (c.host) {
        // The prompt is padded with 13 blanks before it goes to the host.
        std::string shown(prompt);
        shown.append(13, ' ');
        accepted = c.host->InputText("Brennic周易软件", shown, value);
    }
    return true;
}

// Trims blanks and allows one leading '+', which std::from_chars rejects, then requires the whole
// rest to parse. A value that overflows int64_t makes from_chars fail, so such input is not a
// number.
bool ParseDecimal(std::string_view s, int64_t& out) {
    const std::string t = hex::trim(s);
    std::string_view v = t;
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

// Both arguments are reduced to 0..9 and the pair is accepted in either order, so 五合金(7, 2) and
// 五合金(2, 7) are both true.
bool StemPair(ScriptContext& c, int x, int y) {
    const int a = Mod(c.Int(1), 10), b = Mod(c.Int(2), 10);
    c.ReturnBool((a == x && b == y) || (a == y && b == x));
    return true;
}

// Same as StemPair with branches reduced to 0..11, used by every named pair test in the table
// below.
bool BranchPair(ScriptContext& c, int x, int y) {
    const int a = Mod(c.Int(1), 12), b = Mod(c.Int(2), 12);
    c.ReturnBool((a == x && b == y) || (a == y && b == x));
    return true;
}

// The kind code that TripleBranchKind gives for three branches reduced to 0..11. The triad,
// meeting and three-branch punishment tests compare it against their constants.
int Triple(const ScriptContext& c) {
    return TripleBranchKind(Mod(c.Int(1), 12), Mod(c.Int(2), 12), Mod(c.Int(3), 12));
}

bool TripleIs(ScriptContext& c, int kind) {
    c.ReturnBool(Triple(c) == kind);
    return true;
}

// ---- functions over one hexagram of the chart -----------------------------------

struct GuaView {
    // References into the snapshot's chart. A view is built afresh in each call and never outlives
    // the body that made it.
    const GuaInfo& gua;
    const LineBytes& branch;
    const LineBytes& stem;
    const LineBytes& relative;
};

GuaView MainView(const ScriptContext& c) {
    const ChartData& d = Chart(c);
    return {d.mainGua, d.branch, d.stem, d.relative};
}
// Pairs the changed hexagram with its own branch, stem and relative rows, so On<ChangedView> reads
// nothing from the main rows.
GuaView ChangedView(const ScriptContext& c) {
    const ChartData& d = Chart(c);
    return {d.changedGua, d.changedBranch, d.changedStem, d.changedRelative};
}

// Instantiated once for the main hexagram and once for the changed one, so each pair of script
// functions shares one body. V picks which hexagram and rows are read.
template <GuaView (*V)(const ScriptContext&)>
struct On {
    static bool Name(ScriptContext& c) { return NameOrTestFirst(c, ShortName(V(c).gua)); }
    static bool Palace(ScriptContext& c) { c.ReturnInt(V(c).gua.palace); return true; }
    static bool Generation(ScriptContext& c) { c.ReturnInt(V(c).gua.generation); return true; }
    static bool Upper(ScriptContext& c) { c.ReturnInt(V(c).gua.upper); return true; }
    static bool Lower(ScriptContext& c) { c.ReturnInt(V(c).gua.lower); return true; }
    // LineArg runs first, through &&, so the rows are indexed only with k in 0..5.
    static bool Relative(ScriptContext& c) {
        int k;
        return LineArg(c, 1, k) && NameOrTest(c, 2, NameAt(hex::kRelatives, V(c).relative[k]));
    }
    static bool Stem(ScriptContext& c) {
        int k;
        return LineArg(c, 1, k) && NameOrTest(c, 2, NameAt(hex::kStems, V(c).stem[k]));
    }
    static bool Branch(ScriptContext& c) {
        int k;
        return LineArg(c, 1, k) && NameOrTest(c, 2, NameAt(hex::kBranches, V(c).branch[k]));
    }
    // The stored branch is reduced mod 12 before it indexes the branch element table.
    static bool Element(ScriptContext& c) {
        int k;
        return LineArg(c, 1, k) &&
               NameOrTest(c, 2, NameAt(hex::kElements, hex::kBranchElement[Mod(V(c).branch[k], 12)]));
    }
    // The line digits are stored top line first, so line k from the bottom is lines[5 - k]. Digits
    // '1'..'4' map to the four words in order, and any other character reads as the first. With a
    // text the call is a substring test, so "阳" matches both 少阳 and 老阳.
    static bool YinYang(ScriptContext& c) {
        static constexpr std::array<Names, 4> kWords = {"少阳", "少阴", "老阳", "老阴"};
        int k;
        if (!LineArg(c, 1, k) || !HaveLines(c, V(c).gua)) return false;
        const char digit = V(c).gua.lines[5 - k];
        return NameOrContains(c, 2, NameAt(kWords, digit >= '1' && digit <= '4' ? digit - '1' : 0));
    }
    // SeasonState rates the line's element against the branch of the month pillar.
    static bool Season(ScriptContext& c) {
        int k;
        if (!LineArg(c, 1, k)) return false;
        const int element = hex::kBranchElement[Mod(V(c).branch[k], 12)];
        return NameOrTest(c, 2, NameAt(hex::kSeasonStates, SeasonState(element, MonthBranch(c))));
    }
    // The stars come from the day pillar and the line's branch, and a text argument is matched as
    // a substring of the blank-separated list.
    static bool Stars(ScriptContext& c) {
        int k;
        return LineArg(c, 1, k) && NameOrContains(c, 2, StarsOn(Chart(c).pillars.day, V(c).branch[k]));
    }
    static bool LineOrTest(ScriptContext& c, int line) {
        if (c.Present(1))
            c.ReturnBool(c.Int(1, 1) == line);
        else
            c.ReturnInt(line);
        return true;
    }
    static bool World(ScriptContext& c) { return LineOrTest(c, V(c).gua.world + 1); }
    static bool Response(ScriptContext& c) { return LineOrTest(c, V(c).gua.response + 1); }
};

using Main = On<MainView>;
using Changed = On<ChangedView>;

// For the hexagrams that only offer a name and trigrams. G selects which GuaInfo member of
// ChartData is read.
template <GuaInfo ChartData::*G>
struct Derived {
    static bool Name(ScriptContext& c) { return NameOrTestFirst(c, ShortName(Chart(c).*G)); }
    static bool Upper(ScriptContext& c) { c.ReturnInt((Chart(c).*G).upper); return true; }
    static bool Lower(ScriptContext& c) { c.ReturnInt((Chart(c).*G).lower); return true; }
};

// ---- the bodies ------------------------------------------------------------------

// The output counts against the script's memory limit.
constexpr const char* kOutputFull = "内存不足：脚本的输出和数据超过了脚本可用的内存";

// Writes the text, then CR LF. Both appends are checked against the memory limit, and a failure of
// either becomes the out-of-memory error.
bool Output(ScriptContext& c) {
    std::string_view t;
    if (!c.Text(1, t)) return false;
    return (c.Append(t) && c.Append("\r\n")) || c.Fail(kOutputFull);
}

bool OutputJoined(ScriptContext& c) {
    std::string_view t;
    if (!c.Text(1, t)) return false;
    return c.Append(t) || c.Fail(kOutputFull);
}

// A non-integer argument prints as 0, and a blank follows every number.
bool OutputNumber(ScriptContext& c) {
    return c.Append(std::to_string(c.Int(1)) + ' ') || c.Fail(kOutputFull);
}

// Only n mod 31 line breaks are written, so 换行(33) writes 2 and 换行(31) writes none. Zero, a
// negative number or a non-integer writes nothing.
bool NewLines(ScriptContext& c) {
    const int64_t n = c.Int(1);
    if (n >= 1)
        for (int64_t i = 0; i < n % 31; ++i)
            if (!c.Append("\r\n")) return c.Fail(kOutputFull);
    return true;
}

bool CompareText(ScriptContext& c) {
    std::string_view a, b;
    if (!c.Text(1, a) || !c.Text(2, b)) return false;
    c.ReturnBool(a == b);
    return true;
}

// Cancel gives "", while an accepted empty box gives a single blank, so a script can tell the two
// apart. Other input is cut to width 200 by hex::cutToWidth.
bool InputTextBody(ScriptContext& c) {
    std::string value;
    bool accepted = false;
    if (!Input(c, value, accepted)) return false;
    if (!accepted)
        c.ReturnText("");
    else if (value.empty())
        c.ReturnText(" ");
    else
        c.ReturnText(hex::cutToWidth(value, 200));
    return true;
}

// A cancelled box, a text that is not a whole number and a number beyond int64_t all return 0.
bool InputNumberBody(ScriptContext& c) {
    std::string value;
    bool accepted = false;
    if (!Input(c, value, accepted)) return false;
    int64_t n = 0;
    if (!accepted || !ParseDecimal(value, n)) n = 0;
    c.ReturnInt(n);
    return true;
}

// Next31 reduced mod 10000000 gives 0..9999999. Without a generator the result is always 0.
bool RandomNumber(ScriptContext& c) {
    c.ReturnInt(c.random ? c.random->Next31() % 10000000 : 0);
    return true;
}

// Table is bound at compile time to one of the name arrays, and the index wraps by its size.
template <const auto& Table>
bool NameOf(ScriptContext& c) {
    c.ReturnText(NameAt(Table, c.Int(1)));
    return true;
}

// Argument 1 must be text or a number, and an unknown name gives 0 as IndexOf does.
template <const auto& Table>
bool NumberOf(ScriptContext& c) {
    std::string_view t;
    if (!c.Text(1, t)) return false;
    c.ReturnInt(IndexOf(Table, t));
    return true;
}

// Any Lua-true second argument, not only true, picks the full name. The index wraps by the size of
// the chosen table.
bool HexagramName(ScriptContext& c) {
    const int64_t i = c.Int(1);
    c.ReturnText(c.Arg(2).truth ? NameAt(hex::kHexagramNames, i) : NameAt(hex::kHexagramShortNames, i));
    return true;
}

// An argument of -1 returns the whole date table; the lunar one also carries the leap flag under
// key 6. Any other index wraps mod 5, so 公历(5) is the year again and 公历(-2) the hour.
template <bool Lunar>
bool DateOf(ScriptContext& c) {
    const MDateRec& d = Lunar ? c.snapshot.lunarDate : c.snapshot.workingDate;
    const int64_t i = c.Int(1);
    if (i == -1) {
        ReturnDate(c, d);
        if (Lunar) c.Field(6, c.snapshot.cast.leapMonth ? 1 : 0);
    } else {
        c.ReturnInt(DateField(d, Mod(i, 5)));
    }
    return true;
}

bool LeapMonth(ScriptContext& c) {
    c.ReturnBool(c.snapshot.cast.leapMonth != 0);
    return true;
}

// Any text other than 男 or 女 is false. A missing argument reads as empty and is false too.
bool Sex(ScriptContext& c) {
    std::string_view t;
    if (!c.Text(1, t)) return false;
    const bool male = c.snapshot.cast.sex != 0;
    c.ReturnBool((t == "男" && male) || (t == "女" && !male));
    return true;
}

bool QuerentName(ScriptContext& c) {
    c.ReturnText(c.snapshot.cast.name);
    return true;
}

// Argument 2 is a branch number naming the month. 寅 (3) passes month 2 to TermTime, 卯 (4) month 3,
// 子 (1) month 12 and 亥 (0) month 11. 丑 (2) passes month 1 of the following year, which is why the
// year check comes after this step.
bool TermTimeBody(ScriptContext& c) {
    int64_t year = c.Int(1);
    const int r = Mod(c.Int(2), 12);
    int month;
    if (r == 1) {
        month = 12;
    } else if (r == 2) {
        month = 1;
        ++year;
    } else if (r == 0) {
        month = 11;
    } else {
        month = r - 1;
    }
    if (!YearInRange(c, year)) return false;
    MDateRec d;
    // A third argument of 0, missing or not an integer, passes true; any other integer asks for
    // the 中气.
    if (!c.dates.TermTime(static_cast<int>(year), month, c.Int(3) == 0, d))
        return c.Fail(std::string(c.name) + "：" + c.dates.LastError());
    ReturnDate(c, d);
    return true;
}

// With no clock set, the table holds all zeros after its -1 mark.
bool NowBody(ScriptContext& c) {
    ReturnDate(c, c.now ? c.now() : MDateRec{});
    return true;
}

// The fields are used as read, without DateArg's working out, so {2024, 3, 0} goes to ToJulianDay
// as it stands.
bool JulianDayBody(ScriptContext& c) {
    MDateRec d;
    if (!DateFields(c, d)) return false;
    c.ReturnNumber(c.dates.ToJulianDay(d));
    return true;
}

// Failure is read from LastError, because the return value is the leap flag stored under key 6.
bool SolarToLunarBody(ScriptContext& c) {
    MDateRec d, lunar;
    if (!DateArg(c, d)) return false;
    const bool leap = c.dates.SolarToLunar(d, lunar);
    if (!c.dates.LastError().empty()) return c.Fail(std::string(c.name) + "：" + c.dates.LastError());
    ReturnDate(c, lunar);
    c.Field(6, leap ? 1 : 0);
    return true;
}

// Keys 1..4 hold the sexagenary numbers of the year, month, day and hour pillars, and key 0 marks
// the table as ReturnDate does.
bool PillarsOfDate(ScriptContext& c) {
    MDateRec d;
    if (!DateArg(c, d)) return false;
    MPillarSet p;
    if (!c.dates.FourPillars(d, d, p)) return c.Fail(std::string(c.name) + "：" + c.dates.LastError());
    c.ReturnTable();
    c.Field(0, -1);
    c.Field(1, p.year);
    c.Field(2, p.month);
    c.Field(3, p.day);
    c.Field(4, p.hour);
    return true;
}

template <bool Number>
bool StemElement(ScriptContext& c) {
    // The stem wraps mod 10 before the lookup. The number variant returns the element index, and
    // the text variant returns its name from kElements.
    const int e = hex::kStemElement[Mod(c.Int(1), 10)];
    if (Number)
        c.ReturnInt(e);
    else
        c.ReturnText(hex::kElements[e]);
    return true;
}

template <bool Number>
bool BranchElement(ScriptContext& c) {
    const int e = hex::kBranchElement[Mod(c.Int(1), 12)];
    if (Number)
        c.ReturnInt(e);
    else
        c.ReturnText(hex::kElements[e]);
    return true;
}

// Counts the non-negative entries of the branch's row; negative entries mark unused slots.
int HiddenCount(int branch) {
    int n = 0;
    for (int s : hex::kHiddenStems[branch])
        if (s >= 0) ++n;
    return n;
}

template <bool Number>
bool HiddenStem(ScriptContext& c) {
    const int b = Mod(c.Int(1), 12);
    int64_t k = c.Int(2);
    // An index outside 0..count-1, or a non-integer, falls back to 0, the main stem. So 藏干(2, 5)
    // is the same as 藏干(2, 0).
    if (k < 0 || k >= HiddenCount(b)) k = 0;
    const int stem = hex::kHiddenStems[b][static_cast<size_t>(k)];
    if (Number)
        c.ReturnInt(stem);
    else
        c.ReturnText(hex::kStems[stem]);
    return true;
}

bool HiddenStemCount(ScriptContext& c) {
    c.ReturnInt(HiddenCount(Mod(c.Int(1), 12)));
    return true;
}

// Two stems combine when they are five apart, and the modulo makes the order irrelevant: 6 - 1
// gives 5, and 1 - 6 gives Mod(-5, 10) = 5.
bool StemsCombine(ScriptContext& c) {
    c.ReturnBool(Mod(c.Int(1) - c.Int(2), 10) == 5);
    return true;
}

// HarmonyPartner of the first branch is compared with the second, both reduced to 0..11.
bool SixHarmony(ScriptContext& c) {
    c.ReturnBool(HarmonyPartner(Mod(c.Int(1), 12)) == Mod(c.Int(2), 12));
    return true;
}

bool SixHarm(ScriptContext& c) {
    c.ReturnBool(HarmPartner(Mod(c.Int(1), 12)) == Mod(c.Int(2), 12));
    return true;
}

// Opposite branches are six apart: 1 - 7 is -6, and Mod(-6, 12) is 6.
bool Clash(ScriptContext& c) {
    c.ReturnBool(Mod(c.Int(1) - c.Int(2), 12) == 6);
    return true;
}

// True for any of the four triad kinds, in any order the branches are given.
bool AnyTriad(ScriptContext& c) {
    const int k = Triple(c);
    c.ReturnBool(k == kTripleWater || k == kTripleWood || k == kTripleFire || k == kTripleMetal);
    return true;
}

// Sorting makes the order free, but each of 2, 5, 8 and 11 must appear exactly once, so a repeated
// branch fails.
bool EarthFour(ScriptContext& c) {
    std::array<int, 4> b = {Mod(c.Int(1), 12), Mod(c.Int(2), 12), Mod(c.Int(3), 12), Mod(c.Int(4), 12)};
    std::sort(b.begin(), b.end());
    c.ReturnBool(b == std::array<int, 4>{2, 5, 8, 11});  // 丑 辰 未 戌
    return true;
}

bool AnyMeeting(ScriptContext& c) {
    const int k = Triple(c);
    c.ReturnBool(k == kMeetingNorth || k == kMeetingEast || k == kMeetingSouth || k == kMeetingWest);
    return true;
}

// Pair code 1 from PunishPairIndex is the one pair this function accepts, 子卯 in the table below.
bool RudePunish(ScriptContext& c) {
    c.ReturnBool(PunishPairIndex(Mod(c.Int(1), 12), Mod(c.Int(2), 12)) == 1);
    return true;
}

// Both branches must be the same and one of the four self-punishing branches.
bool SelfPunish(ScriptContext& c) {
    const int a = Mod(c.Int(1), 12), b = Mod(c.Int(2), 12);
    c.ReturnBool(a == b && (a == 5 || a == 7 || a == 10 || a == 0));  // 辰 午 酉 亥
    return true;
}

// 0..3 select year, month, day and hour. Any other value gives the hour, though every caller wraps
// the index first.
int PillarAt(const ScriptContext& c, int i) {
    const MPillarSet& p = Chart(c).pillars;
    switch (i) {
        case 0: return p.year;
        case 1: return p.month;
        case 2: return p.day;
        default: return p.hour;
    }
}

// -1 returns all four pillars in a table. Any other index wraps mod 4, so -2 gives the day pillar.
bool PillarNumber(ScriptContext& c) {
    const int64_t i = c.Int(1);
    if (i == -1) {
        c.ReturnTable();
        c.Field(0, -1);
        for (int k = 0; k < 4; ++k) c.Field(k + 1, PillarAt(c, k));
    } else {
        c.ReturnInt(PillarAt(c, Mod(i, 4)));
    }
    return true;
}

// Unlike PillarNumber, every negative index, -1 included, selects the year pillar.
int PillarIndexOrZero(const ScriptContext& c) {
    const int64_t i = c.Int(1);
    return i < 0 ? 0 : Mod(i, 4);
}

bool PillarName(ScriptContext& c) {
    c.ReturnText(hex::SexagenaryName(PillarAt(c, PillarIndexOrZero(c))));
    return true;
}

// NaYinIndex maps the pillar's sexagenary number to an entry of kNaYin.
bool NaYin(ScriptContext& c) {
    c.ReturnText(hex::kNaYin[static_cast<size_t>(hex::NaYinIndex(PillarAt(c, PillarIndexOrZero(c))))]);
    return true;
}

// StageIndex of a stem reduced to 0..9 in a branch reduced to 0..11.
int Stage(const ScriptContext& c) { return StageIndex(Mod(c.Int(1), 10), Mod(c.Int(2), 12)); }

// Argument 3 must be text; a name that is not a stage is simply false.
bool StageTest(ScriptContext& c) {
    std::string_view t;
    if (!c.Text(3, t)) return false;
    c.ReturnBool(NameAt(hex::kStages, Stage(c)) == t);
    return true;
}

bool StageNumber(ScriptContext& c) {
    c.ReturnInt(Stage(c));
    return true;
}

// VoidBranches of the day pillar gives two branches. An argument of 0, missing or not an integer,
// picks the first, and any other integer picks the second. The % 12 keeps the index within the
// branch names.
bool DayVoid(ScriptContext& c) {
    const auto v = VoidBranches(Chart(c).pillars.day);
    c.ReturnText(hex::kBranches[v[c.Int(1) == 0 ? 0 : 1] % 12]);
    return true;
}

// The pillar number wraps mod 60 before the lookup, and argument 2 picks the branch the same way
// DayVoid's argument does.
bool VoidOf(ScriptContext& c) {
    const auto v = VoidBranches(Mod(c.Int(1), 60));
    c.ReturnText(hex::kBranches[v[c.Int(2) == 0 ? 0 : 1] % 12]);
    return true;
}

// Elements outside 0..4, and non-integers, count as 0. The word names what element 2 is to element
// 1: the same, generated by it, controlled by it, or controlling it, with the remaining case
// giving 生. With water 0 and wood 1, the example 五行生克(0, 1, "泄") is true.
bool ElementRelation(ScriptContext& c) {
    const auto element = [&](int i) {
        const int64_t e = c.Int(i);
        return e >= 0 && e <= 4 ? static_cast<int>(e) : 0;
    };
    const int a = element(1), b = element(2);
    std::string_view word;
    if (a == b)
        word = "比";
    else if (hex::ElementGenerates(a) == b)
        word = "泄";
    else if (hex::ElementControls(a) == b)
        word = "耗";
    else if (hex::ElementControls(b) == a)
        word = "克";
    else
        word = "生";
    std::string_view t;
    if (!c.Text(3, t)) return false;
    c.ReturnBool(t == word);
    return true;
}

bool GuaShen(ScriptContext& c) { return NameOrTestFirst(c, NameAt(hex::kBranches, Chart(c).guaShen)); }

// A line moves when its digit is '3' or '4'. With an argument the call tests one line: a
// non-integer reads as 1, and anything outside 1..6 is false. Without one it returns a table whose
// keys from 1 list the moving lines bottom up, with -1 under key 0.
bool MovingLines(ScriptContext& c) {
    const GuaInfo& g = Chart(c).mainGua;
    if (!HaveLines(c, g)) return false;
    const auto moving = [&](int k) { return g.lines[5 - k] == '3' || g.lines[5 - k] == '4'; };
    if (c.Present(1)) {
        const int64_t n = c.Int(1, 1);
        c.ReturnBool(n >= 1 && n <= 6 && moving(static_cast<int>(n) - 1));
        return true;
    }
    c.ReturnTable();
    c.Field(0, -1);
    // Keys count up only for moving lines, so the table has no gaps and # gives the number of
    // moving lines.
    int key = 1;
    for (int k = 0; k < 6; ++k)
        if (moving(k)) c.Field(key++, k + 1);
    return true;
}

// The branch of line k in the pure hexagram of the main hexagram's palace, under the same start
// table as the chart.
int PureBranchAt(const ScriptContext& c, int k) { return PureBranch(Starts(c), Chart(c).mainGua.palace, k); }

// The relative is worked out from that branch's element against the main hexagram's palace
// element.
bool HiddenRelative(ScriptContext& c) {
    int k;
    if (!LineArg(c, 1, k)) return false;
    const int b = PureBranchAt(c, k);
    return NameOrTest(c, 2, NameAt(hex::kRelatives, hex::RelativeOf(hex::kBranchElement[b], Chart(c).mainGua.palaceElement)));
}

bool HiddenBranch(ScriptContext& c) {
    int k;
    return LineArg(c, 1, k) && NameOrTest(c, 2, NameAt(hex::kBranches, PureBranchAt(c, k)));
}

bool SpiritOf(ScriptContext& c) {
    int k;
    return LineArg(c, 1, k) && NameOrTest(c, 2, NameAt(hex::kSpirits, Chart(c).spirit[k]));
}

// The last name in kRelatives that equals the text wins. An unknown name, or no line found by
// SelectUseLine, returns 0.
bool FindUseLine(ScriptContext& c) {
    std::string_view t;
    if (!c.Text(1, t)) return false;
    int r = -1;
    for (size_t i = 0; i < hex::kRelatives.size(); ++i)
        if (hex::kRelatives[i] == t) r = static_cast<int>(i);
    if (r < 0) {
        c.ReturnInt(0);
        return true;
    }
    int line = 0, count = 0, branch = 0;
    if (!SelectUseLine(Chart(c), Starts(c), r, line, count, branch)) {
        c.ReturnInt(0);
        return true;
    }
    // A count of 0 makes the 1-based line negative, which the help text describes as the hidden
    // line when the relative is not on the hexagram. Index 1 gives -2, as in the 妻财 example.
    c.ReturnInt(count == 0 ? -(line + 1) : line + 1);
    return true;
}

// ---- the table ---------------------------------------------------------------------

struct BodyInfo {
    // The name under which the function is reported in errors. The other texts are passed on
    // unchanged into ScriptFunctionTable, and printed is the output that example gives.
    const char* name;
    const char* arguments;
    const char* result;
    Body body;
    const char* example;
    const char* printed;
};

// Order matters: Thunk<I> and MakeTable pick entries by index, and the static_assert below ties
// the count to kScriptFunctionCount. Captureless lambdas convert to Body pointers, which is how
// the named pair and triad tests fix their constants. The examples that read the case print what
// one fixed sample chart gives.
constexpr BodyInfo kBodies[] = {
    // output and input
    {"输出", "(文字)", "输出文字并换行", Output,
     "输出(\"你好\")",
     "你好"},
    {"连接输出", "(文字)", "输出文字，不换行", OutputJoined,
     "连接输出(\"甲\")\n连接输出(\"子\")\n输出(\"\")",
     "甲子"},
    {"输出数字", "(整数)", "输出整数和一个空格", OutputNumber,
     "输出数字(12)\n输出数字(-3)\n输出(\"\")",
     "12 -3 "},
    {"换行", "(行数)", "输出若干个换行（行数除以31的余数）", NewLines,
     "连接输出(\"上\")\n换行(2)\n连接输出(\"下\")",
     "上\n\n下"},
    {"文字比较", "(文字1, 文字2)", "两段文字相同为真", CompareText,
     "输出(tostring(文字比较(\"甲子\", \"甲子\")))\n输出(tostring(文字比较(\"甲子\", \"乙丑\")))",
     "true\nfalse"},
    {"输入", "(提示)", "弹出输入框，返回输入的文字；取消返回空文字", InputTextBody,
     "-- 在输入框里输入“李四”，按确定\nlocal s = 输入(\"请输入姓名\")\n输出(\"你好，\" .. s)",
     "你好，李四"},
    {"输入数字", "(提示)", "弹出输入框，返回输入的整数；取消或不是整数返回0", InputNumberBody,
     "-- 在输入框里输入“42”，按确定\nlocal n = 输入数字(\"请输入一个数\")\n输出(n + 1)",
     "43"},
    {"随机数", "()", "0到9999999之间的随机整数", RandomNumber,
     "local n = 随机数()\n输出(tostring(n >= 0 and n <= 9999999))",
     "true"},
    // name tables
    {"天干", "(天干数)", "天干名", NameOf<hex::kStems>,
     "输出(天干(1) .. 天干(10) .. 天干(-1))",
     "甲癸壬"},
    {"天干数", "(天干名)", "天干数（0癸 1甲 … 9壬）", NumberOf<hex::kStems>,
     "输出(天干数(\"甲\"))\n输出(天干数(\"子\"))",
     "1\n0"},
    {"地支", "(地支数)", "地支名", NameOf<hex::kBranches>,
     "输出(地支(1) .. 地支(13))",
     "子子"},
    {"地支数", "(地支名)", "地支数（0亥 1子 … 11戌）", NumberOf<hex::kBranches>,
     "输出(地支数(\"戌\"))",
     "11"},
    {"五行", "(五行数)", "五行名", NameOf<hex::kElements>,
     "输出(五行(0) .. 五行(7))",
     "水火"},
    {"五行数", "(五行名)", "五行数（0水 1木 2火 3土 4金）", NumberOf<hex::kElements>,
     "输出(五行数(\"金\"))",
     "4"},
    {"六亲", "(六亲数)", "六亲名", NameOf<hex::kRelatives>,
     "输出(六亲(3))",
     "官鬼"},
    {"六亲数", "(六亲名)", "六亲数（0兄弟 1子孙 2妻财 3官鬼 4父母）", NumberOf<hex::kRelatives>,
     "输出(六亲数(\"父母\"))",
     "4"},
    {"六十四卦", "(卦序, [全名])", "卦名；第二个参数为真时给全名", HexagramName,
     "输出(六十四卦(7))\n输出(六十四卦(7, true))",
     "大有\n火天大有"},
    {"六十四卦数", "(卦名)", "卦序（按八宫排列，0乾）", NumberOf<hex::kHexagramShortNames>,
     "输出(六十四卦数(\"大有\"))",
     "7"},
    {"先天卦", "(卦数)", "八卦名", NameOf<hex::kTrigrams>,
     "输出(先天卦(1) .. 先天卦(9))",
     "兑兑"},
    {"先天卦数", "(卦名)", "八卦数（0乾 1兑 2离 3震 4巽 5坎 6艮 7坤）", NumberOf<hex::kTrigrams>,
     "输出(先天卦数(\"坤\"))",
     "7"},
    {"十二运星", "(运数)", "十二长生名", NameOf<hex::kStages>,
     "输出(十二运星(0) .. 十二运星(4))",
     "长生帝旺"},
    // the case and the calendar
    {"公历", "(项)", "起卦公历的年、月、日、时、分（0..4）；-1给日期表", DateOf<false>,
     "local t = 公历(-1)\n输出(t[1] .. \"年\" .. t[2] .. \"月\" .. t[3] .. \"日\")\n输出(公历(3) .. \"时\" .. 公历(4) .. \"分\")",
     "2024年2月19日\n10时30分"},
    {"农历", "(项)", "起卦农历的年、月、日、时、分；-1给日期表（6号为闰月标记）", DateOf<true>,
     "local t = 农历(-1)\n输出(t[2] .. \"月\" .. t[3] .. \"日，闰月：\" .. t[6])\n输出(农历(0))",
     "1月10日，闰月：0\n2024"},
    {"农历闰月", "()", "起卦农历月是闰月为真", LeapMonth,
     "输出(tostring(农历闰月()))",
     "false"},
    {"性别", "(\"男\"或\"女\")", "求测人是这个性别为真", Sex,
     "输出(tostring(性别(\"男\")))\n输出(tostring(性别(\"女\")))",
     "true\nfalse"},
    {"姓名", "()", "求测人姓名", QuerentName,
     "输出(姓名())",
     "张三"},
    {"节气时间", "(年, 月, 中气)", "节气的日期表；第三个参数非0时为中气", TermTimeBody,
     "local t = 节气时间(2024, 3, 0)\n输出(t[1] .. \"年\" .. t[2] .. \"月\" .. t[3] .. \"日\" .. t[4] .. \"时\" .. t[5] .. \"分\")",
     "2024年2月4日16时27分"},
    {"现时", "()", "电脑当前时间的日期表", NowBody,
     "local t = 现时()\n输出(tostring(t[0] == -1 and t[1] >= 2024 and t[2] >= 1 and t[2] <= 12))",
     "true"},
    {"儒略日", "(日期表, 项数)", "日期的儒略日（带小数）", JulianDayBody,
     "输出(string.format(\"%.1f\", 儒略日({2000, 1, 1, 12, 0}, 5)))",
     "2451545.0"},
    {"公转农", "(日期表, 项数)", "公历日期的农历日期表（6号为闰月标记）", SolarToLunarBody,
     "local t = 公转农({2023, 4, 1}, 3)\n输出(t[1] .. \"年\" .. t[2] .. \"月\" .. t[3] .. \"日，闰月：\" .. t[6])",
     "2023年2月11日，闰月：1"},
    {"算四柱", "(日期表, 项数)", "日期的年、月、日、时柱（1..4号）", PillarsOfDate,
     "local t = 算四柱({2024, 2, 19, 10, 30}, 5)\n输出(t[1] .. \" \" .. t[2] .. \" \" .. t[3] .. \" \" .. t[4])",
     "41 3 50 54"},
    // elements and hidden stems
    {"天干五行", "(天干数)", "天干的五行名", StemElement<false>,
     "输出(天干五行(1))",
     "木"},
    {"天干五行数", "(天干数)", "天干的五行数", StemElement<true>,
     "输出(天干五行数(9))",
     "0"},
    {"地支五行", "(地支数)", "地支的五行名", BranchElement<false>,
     "输出(地支五行(2))",
     "土"},
    {"地支五行数", "(地支数)", "地支的五行数", BranchElement<true>,
     "输出(地支五行数(9))",
     "4"},
    {"藏干", "(地支数, 序号)", "地支所藏的第几个天干名（从0起，0为本气）", HiddenStem<false>,
     "输出(藏干(2, 0) .. 藏干(2, 1) .. 藏干(2, 2))",
     "己癸辛"},
    {"藏干数", "(地支数, 序号)", "地支所藏的第几个天干数", HiddenStem<true>,
     "输出(藏干数(3, 1))",
     "5"},
    {"藏干数量", "(地支数)", "地支所藏天干的个数", HiddenStemCount,
     "输出(藏干数量(2))\n输出(藏干数量(1))",
     "3\n1"},
    // relations
    {"天干相合", "(天干数, 天干数)", "两干相合为真", StemsCombine,
     "输出(tostring(天干相合(6, 1)))\n输出(tostring(天干相合(1, 2)))",
     "true\nfalse"},
    {"五合土", "(天干数, 天干数)", "甲己合为真", [](ScriptContext& c) { return StemPair(c, 1, 6); },
     "输出(tostring(五合土(1, 6)))",
     "true"},
    {"五合金", "(天干数, 天干数)", "乙庚合为真", [](ScriptContext& c) { return StemPair(c, 2, 7); },
     "输出(tostring(五合金(7, 2)))",
     "true"},
    {"五合水", "(天干数, 天干数)", "丙辛合为真", [](ScriptContext& c) { return StemPair(c, 3, 8); },
     "输出(tostring(五合水(3, 8)))",
     "true"},
    {"五合木", "(天干数, 天干数)", "丁壬合为真", [](ScriptContext& c) { return StemPair(c, 4, 9); },
     "输出(tostring(五合木(4, 9)))",
     "true"},
    {"五合火", "(天干数, 天干数)", "戊癸合为真", [](ScriptContext& c) { return StemPair(c, 5, 0); },
     "输出(tostring(五合火(5, 0)))",
     "true"},
    {"地支六合", "(地支数, 地支数)", "两支六合为真", SixHarmony,
     "输出(tostring(地支六合(2, 1)))\n输出(tostring(地支六合(1, 1)))",
     "true\nfalse"},
    {"子丑合", "(地支数, 地支数)", "子丑为真", [](ScriptContext& c) { return BranchPair(c, 1, 2); },
     "输出(tostring(子丑合(1, 2)))",
     "true"},
    {"寅亥合", "(地支数, 地支数)", "寅亥为真", [](ScriptContext& c) { return BranchPair(c, 3, 0); },
     "输出(tostring(寅亥合(3, 0)))",
     "true"},
    {"卯戌合", "(地支数, 地支数)", "卯戌为真", [](ScriptContext& c) { return BranchPair(c, 4, 11); },
     "输出(tostring(卯戌合(4, 11)))",
     "true"},
    {"辰酉合", "(地支数, 地支数)", "辰酉为真", [](ScriptContext& c) { return BranchPair(c, 5, 10); },
     "输出(tostring(辰酉合(5, 10)))",
     "true"},
    {"巳申合", "(地支数, 地支数)", "巳申为真", [](ScriptContext& c) { return BranchPair(c, 6, 9); },
     "输出(tostring(巳申合(6, 9)))",
     "true"},
    {"午未合", "(地支数, 地支数)", "午未为真", [](ScriptContext& c) { return BranchPair(c, 7, 8); },
     "输出(tostring(午未合(7, 8)))",
     "true"},
    {"地支相害", "(地支数, 地支数)", "两支相害为真", SixHarm,
     "输出(tostring(地支相害(8, 1)))\n输出(tostring(地支相害(1, 2)))",
     "true\nfalse"},
    {"子未害", "(地支数, 地支数)", "子未为真", [](ScriptContext& c) { return BranchPair(c, 1, 8); },
     "输出(tostring(子未害(1, 8)))",
     "true"},
    {"丑午害", "(地支数, 地支数)", "丑午为真", [](ScriptContext& c) { return BranchPair(c, 2, 7); },
     "输出(tostring(丑午害(2, 7)))",
     "true"},
    {"寅巳害", "(地支数, 地支数)", "寅巳为真", [](ScriptContext& c) { return BranchPair(c, 3, 6); },
     "输出(tostring(寅巳害(3, 6)))",
     "true"},
    {"卯辰害", "(地支数, 地支数)", "卯辰为真", [](ScriptContext& c) { return BranchPair(c, 4, 5); },
     "输出(tostring(卯辰害(4, 5)))",
     "true"},
    {"申亥害", "(地支数, 地支数)", "申亥为真", [](ScriptContext& c) { return BranchPair(c, 9, 0); },
     "输出(tostring(申亥害(9, 0)))",
     "true"},
    {"酉戌害", "(地支数, 地支数)", "酉戌为真", [](ScriptContext& c) { return BranchPair(c, 10, 11); },
     "输出(tostring(酉戌害(10, 11)))",
     "true"},
    {"地支相冲", "(地支数, 地支数)", "两支相冲为真", Clash,
     "输出(tostring(地支相冲(1, 7)))\n输出(tostring(地支相冲(1, 6)))",
     "true\nfalse"},
    {"子午冲", "(地支数, 地支数)", "子午为真", [](ScriptContext& c) { return BranchPair(c, 1, 7); },
     "输出(tostring(子午冲(1, 7)))",
     "true"},
    {"丑未冲", "(地支数, 地支数)", "丑未为真", [](ScriptContext& c) { return BranchPair(c, 2, 8); },
     "输出(tostring(丑未冲(2, 8)))",
     "true"},
    {"寅申冲", "(地支数, 地支数)", "寅申为真", [](ScriptContext& c) { return BranchPair(c, 3, 9); },
     "输出(tostring(寅申冲(3, 9)))",
     "true"},
    {"卯酉冲", "(地支数, 地支数)", "卯酉为真", [](ScriptContext& c) { return BranchPair(c, 4, 10); },
     "输出(tostring(卯酉冲(4, 10)))",
     "true"},
    {"辰戌冲", "(地支数, 地支数)", "辰戌为真", [](ScriptContext& c) { return BranchPair(c, 5, 11); },
     "输出(tostring(辰戌冲(5, 11)))",
     "true"},
    {"巳亥冲", "(地支数, 地支数)", "巳亥为真", [](ScriptContext& c) { return BranchPair(c, 6, 0); },
     "输出(tostring(巳亥冲(6, 0)))",
     "true"},
    {"地支三合", "(地支数, 地支数, 地支数)", "三支三合为真（次序不限）", AnyTriad,
     "输出(tostring(地支三合(8, 0, 4)))\n输出(tostring(地支三合(8, 0, 5)))",
     "true\nfalse"},
    {"三合木", "(地支数, 地支数, 地支数)", "亥卯未为真", [](ScriptContext& c) { return TripleIs(c, kTripleWood); },
     "输出(tostring(三合木(0, 4, 8)))",
     "true"},
    {"三合火", "(地支数, 地支数, 地支数)", "寅午戌为真", [](ScriptContext& c) { return TripleIs(c, kTripleFire); },
     "输出(tostring(三合火(3, 7, 11)))",
     "true"},
    {"三合金", "(地支数, 地支数, 地支数)", "巳酉丑为真", [](ScriptContext& c) { return TripleIs(c, kTripleMetal); },
     "输出(tostring(三合金(6, 10, 2)))",
     "true"},
    {"三合水", "(地支数, 地支数, 地支数)", "申子辰为真", [](ScriptContext& c) { return TripleIs(c, kTripleWater); },
     "输出(tostring(三合水(9, 1, 5)))",
     "true"},
    {"三合土", "(地支数, 地支数, 地支数, 地支数)", "辰戌丑未为真", EarthFour,
     "输出(tostring(三合土(5, 11, 2, 8)))",
     "true"},
    {"地支三会", "(地支数, 地支数, 地支数)", "三支三会为真（次序不限）", AnyMeeting,
     "输出(tostring(地支三会(1, 0, 2)))\n输出(tostring(地支三会(1, 0, 3)))",
     "true\nfalse"},
    {"三会木", "(地支数, 地支数, 地支数)", "寅卯辰为真", [](ScriptContext& c) { return TripleIs(c, kMeetingEast); },
     "输出(tostring(三会木(3, 4, 5)))",
     "true"},
    {"三会火", "(地支数, 地支数, 地支数)", "巳午未为真", [](ScriptContext& c) { return TripleIs(c, kMeetingSouth); },
     "输出(tostring(三会火(6, 7, 8)))",
     "true"},
    {"三会金", "(地支数, 地支数, 地支数)", "申酉戌为真", [](ScriptContext& c) { return TripleIs(c, kMeetingWest); },
     "输出(tostring(三会金(9, 10, 11)))",
     "true"},
    {"三会水", "(地支数, 地支数, 地支数)", "亥子丑为真", [](ScriptContext& c) { return TripleIs(c, kMeetingNorth); },
     "输出(tostring(三会水(0, 1, 2)))",
     "true"},
    {"无礼刑", "(地支数, 地支数)", "子卯为真", RudePunish,
     "输出(tostring(无礼刑(1, 4)))",
     "true"},
    {"无恩刑", "(地支数, 地支数, 地支数)", "寅巳申为真",
     [](ScriptContext& c) { return TripleIs(c, kPunishUngrateful); },
     "输出(tostring(无恩刑(3, 6, 9)))",
     "true"},
    {"恃势刑", "(地支数, 地支数, 地支数)", "丑戌未为真", [](ScriptContext& c) { return TripleIs(c, kPunishPower); },
     "输出(tostring(恃势刑(2, 11, 8)))",
     "true"},
    {"自刑", "(地支数, 地支数)", "辰辰、午午、酉酉、亥亥为真", SelfPunish,
     "输出(tostring(自刑(5, 5)))\n输出(tostring(自刑(1, 1)))",
     "true\nfalse"},
    // pillars and stages
    {"四柱数", "(柱)", "起卦的年、月、日、时柱（0..3）的六十甲子数；-1给四柱表", PillarNumber,
     "local t = 四柱数(-1)\n输出(t[1] .. \" \" .. t[2] .. \" \" .. t[3] .. \" \" .. t[4])\n输出(四柱数(2))",
     "41 3 50 54\n50"},
    {"四柱", "(柱)", "起卦的年、月、日、时柱（0..3）的干支名", PillarName,
     "输出(四柱(0) .. \" \" .. 四柱(1) .. \" \" .. 四柱(2) .. \" \" .. 四柱(3))",
     "甲辰 丙寅 癸丑 丁巳"},
    {"纳音", "(柱)", "起卦的年、月、日、时柱的纳音", NaYin,
     "输出(纳音(0))",
     "覆灯火"},
    {"天干十二运", "(天干数, 地支数, 名称)", "天干在地支的十二运是这个名称为真", StageTest,
     "输出(tostring(天干十二运(1, 0, \"长生\")))",
     "true"},
    {"天干十二运数", "(天干数, 地支数)", "天干在地支的十二运数（0长生 … 11养）", StageNumber,
     "输出(天干十二运数(1, 4))",
     "4"},
    {"日空亡", "(序号)", "日柱旬空的第一个（0）或第二个（其他）地支名", DayVoid,
     "输出(日空亡(0) .. 日空亡(1))",
     "寅卯"},
    {"空亡", "(六十甲子数, 序号)", "这一柱旬空的第一个（0）或第二个（其他）地支名", VoidOf,
     "输出(空亡(1, 0) .. 空亡(1, 1))",
     "戌亥"},
    {"五行生克", "(五行数1, 五行数2, 关系)", "五行2对五行1的关系（比、泄、耗、克、生）是这个字为真", ElementRelation,
     "输出(tostring(五行生克(0, 1, \"泄\")))\n输出(tostring(五行生克(0, 4, \"生\")))",
     "true\ntrue"},
    // the main hexagram
    {"主卦", "([卦名])", "主卦的卦名；给卦名时比较", Main::Name,
     "输出(主卦())\n输出(tostring(主卦(\"遁\")))",
     "遁\ntrue"},
    {"主卦宫位", "()", "主卦的宫（0..7）", Main::Palace,
     "输出(主卦宫位())",
     "0"},
    {"主卦宫序", "()", "主卦在宫中的次序（1本宫 … 7游魂 8归魂）", Main::Generation,
     "输出(主卦宫序())",
     "3"},
    {"主卦上", "()", "主卦上卦数", Main::Upper,
     "输出(主卦上())",
     "0"},
    {"主卦下", "()", "主卦下卦数", Main::Lower,
     "输出(主卦下())",
     "6"},
    {"卦身", "([地支名])", "卦身的地支名；给名称时比较", GuaShen,
     "输出(卦身())",
     "未"},
    {"主卦六亲", "(爻位, [名称])", "主卦这一爻的六亲；给名称时比较", Main::Relative,
     "输出(主卦六亲(6))\n输出(tostring(主卦六亲(2, \"官鬼\")))",
     "父母\ntrue"},
    {"主卦天干", "(爻位, [名称])", "主卦这一爻的天干；给名称时比较", Main::Stem,
     "输出(主卦天干(1))",
     "丙"},
    {"主卦地支", "(爻位, [名称])", "主卦这一爻的地支；给名称时比较", Main::Branch,
     "输出(主卦地支(6))",
     "戌"},
    {"主卦五行", "(爻位, [名称])", "主卦这一爻的五行；给名称时比较", Main::Element,
     "输出(主卦五行(4))",
     "火"},
    {"主卦阴阳", "(爻位, [名称])", "少阳、少阴、老阳或老阴；给文字时看是否包含", Main::YinYang,
     "输出(主卦阴阳(2))\n输出(tostring(主卦阴阳(6, \"阳\")))",
     "老阴\ntrue"},
    {"主卦旺衰", "(爻位, [名称])", "主卦这一爻在月令的旺相休囚死；给名称时比较", Main::Season,
     "输出(主卦旺衰(4))",
     "相"},
    {"主卦神煞", "(爻位, [名称])", "主卦这一爻地支上的神煞；给文字时看是否包含", Main::Stars,
     "输出(主卦神煞(2))\n输出(tostring(主卦神煞(2, \"桃花\")))",
     "桃花 \ntrue"},
    {"主卦世爻", "([爻位])", "主卦世爻的爻位；给爻位时比较", Main::World,
     "输出(主卦世爻())\n输出(tostring(主卦世爻(5)))",
     "2\nfalse"},
    {"主卦应爻", "([爻位])", "主卦应爻的爻位；给爻位时比较", Main::Response,
     "输出(主卦应爻())",
     "5"},
    {"动爻", "([爻位])", "动爻表（1号起从下往上）；给爻位时看这一爻是否动", MovingLines,
     "local t = 动爻()\nfor i = 1, #t do 输出数字(t[i]) end\n输出(\"\")\n输出(tostring(动爻(1)))",
     "2 6 \nfalse"},
    {"伏神六亲", "(爻位, [名称])", "本宫纯卦这一爻的六亲；给名称时比较", HiddenRelative,
     "输出(伏神六亲(2))",
     "妻财"},
    {"伏神地支", "(爻位, [名称])", "本宫纯卦这一爻的地支；给名称时比较", HiddenBranch,
     "输出(伏神地支(2))",
     "寅"},
    {"六神", "(爻位, [名称])", "这一爻的六神；给名称时比较", SpiritOf,
     "输出(六神(1))",
     "玄武"},
    {"查用神", "(六亲名)", "这个六亲作用神的爻位；不上卦时为负的伏神爻位，不是六亲名为0", FindUseLine,
     "输出(查用神(\"官鬼\"))\n输出(查用神(\"妻财\"))",
     "2\n-2"},
    // the changed hexagram
    {"变卦", "([卦名])", "变卦的卦名；给卦名时比较", Changed::Name,
     "输出(变卦())",
     "大过"},
    {"变卦宫位", "()", "变卦的宫（0..7）", Changed::Palace,
     "输出(变卦宫位())",
     "3"},
    {"变卦宫序", "()", "变卦在宫中的次序", Changed::Generation,
     "输出(变卦宫序())",
     "7"},
    {"变卦上", "()", "变卦上卦数", Changed::Upper,
     "输出(变卦上())",
     "1"},
    {"变卦下", "()", "变卦下卦数", Changed::Lower,
     "输出(变卦下())",
     "4"},
    {"变卦六亲", "(爻位, [名称])", "变卦这一爻的六亲（按主卦的宫）；给名称时比较", Changed::Relative,
     "输出(变卦六亲(4))",
     "子孙"},
    {"变卦天干", "(爻位, [名称])", "变卦这一爻的天干；给名称时比较", Changed::Stem,
     "输出(变卦天干(1))",
     "辛"},
    {"变卦地支", "(爻位, [名称])", "变卦这一爻的地支；给名称时比较", Changed::Branch,
     "输出(变卦地支(4))",
     "亥"},
    {"变卦五行", "(爻位, [名称])", "变卦这一爻的五行；给名称时比较", Changed::Element,
     "输出(变卦五行(4))",
     "水"},
    {"变卦阴阳", "(爻位, [名称])", "少阳或少阴；给文字时看是否包含", Changed::YinYang,
     "输出(变卦阴阳(6))",
     "少阴"},
    {"变卦旺衰", "(爻位, [名称])", "变卦这一爻在月令的旺相休囚死；给名称时比较", Changed::Season,
     "输出(变卦旺衰(4))",
     "休"},
    {"变卦神煞", "(爻位, [名称])", "变卦这一爻地支上的神煞；给文字时看是否包含", Changed::Stars,
     "输出(变卦神煞(1))",
     "羊刃 华盖 "},
    {"变卦世爻", "([爻位])", "变卦世爻的爻位；给爻位时比较", Changed::World,
     "输出(变卦世爻())",
     "4"},
    {"变卦应爻", "([爻位])", "变卦应爻的爻位；给爻位时比较", Changed::Response,
     "输出(变卦应爻())",
     "1"},
    // derived hexagrams
    {"互卦", "([卦名])", "互卦的卦名；给卦名时比较", Derived<&ChartData::mutualGua>::Name,
     "输出(互卦())",
     "姤"},
    {"错卦", "([卦名])", "错卦的卦名；给卦名时比较", Derived<&ChartData::oppositeGua>::Name,
     "输出(错卦())",
     "临"},
    {"综卦", "([卦名])", "综卦的卦名；给卦名时比较", Derived<&ChartData::reversedGua>::Name,
     "输出(综卦())",
     "大壮"},
    {"互卦上", "()", "互卦上卦数", Derived<&ChartData::mutualGua>::Upper,
     "输出(互卦上())",
     "0"},
    {"互卦下", "()", "互卦下卦数", Derived<&ChartData::mutualGua>::Lower,
     "输出(互卦下())",
     "4"},
    {"错卦上", "()", "错卦上卦数", Derived<&ChartData::oppositeGua>::Upper,
     "输出(错卦上())",
     "7"},
    {"错卦下", "()", "错卦下卦数", Derived<&ChartData::oppositeGua>::Lower,
     "输出(错卦下())",
     "1"},
    {"综卦上", "()", "综卦上卦数", Derived<&ChartData::reversedGua>::Upper,
     "输出(综卦上())",
     "3"},
    {"综卦下", "()", "综卦下卦数", Derived<&ChartData::reversedGua>::Lower,
     "输出(综卦下())",
     "0"},
};
// Keeps the table and the declared count in step, so adding an entry without changing
// kScriptFunctionCount fails to compile.
static_assert(std::size(kBodies) == kScriptFunctionCount);

// The wrapper Lua calls: it holds nothing with a destructor, so raising the
// body's error from here long-jumps over no C++ object.
template <size_t I>
int Thunk(lua_State* L) {
    // One instantiation per entry, so the entry is fixed at compile time and needs no upvalue. c
    // is only a reference, so no destructor is skipped when RaiseError long-jumps.
    ScriptContext& c = ContextOf(L);
    BeginCall(L, c, kBodies[I].name);
    if (!CallBody(kBodies[I].body, c)) return RaiseError(L, c);
    return PushResult(L, c);
}

template <size_t... I>
ScriptFunctionTable MakeTable(std::index_sequence<I...>) {
    return {{{kBodies[I].name, kBodies[I].arguments, kBodies[I].result, &Thunk<I>,
              kBodies[I].example, kBodies[I].printed}...}};
}

}  // namespace

const ScriptFunctionTable& ScriptFunctions() {
    // Built on the first call as a function-local static and shared after that. Each element's
    // function is the Thunk of the same index as its texts.
    static const ScriptFunctionTable table = MakeTable(std::make_index_sequence<kScriptFunctionCount>());
    return table;
}

}  // namespace hex::script
