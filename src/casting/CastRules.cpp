#include "casting/CastRules.h"

#include <algorithm>

#include "chart/NumberRules.h"
#include "common/Constants.h"
#include "common/IniFile.h"
#include "common/Random.h"
#include "common/TextUtil.h"

namespace casting {

namespace {

// Indexed by trigram number 0..7, the same index TrigramOfNature returns and TrigramListItem
// shows.
constexpr std::array<std::string_view, 8> kNatureWords = {"天", "泽", "火", "雷", "风", "水", "山", "地"};
constexpr std::string_view kPairGeneralMessage = "请输入正确的主变卦名简称！例如：泰 师";

// A string of six still lines only; ApplyMovingBoxes needs this before it marks anything.
bool IsStillString(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) { return c == '1' || c == '2'; });
}

// Linear search; the index found is used directly as the hexagram number by ParsePairCast.
int ShortNameIndex(std::string_view name) {
    for (size_t i = 0; i < hex::kHexagramShortNames.size(); ++i)
        if (hex::kHexagramShortNames[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// ---- line strings -----------------------------------------------------------

std::string ChangedLines(std::string_view mainLines) {
    // Resolves moving lines into what they become: '3' to '2', '4' to '1'; still lines and any
    // other character pass through.
    std::string out(mainLines);
    for (char& c : out) {
        if (c == '3') c = '2';
        else if (c == '4') c = '1';
    }
    return out;
}

bool MarkMovingLine(std::string& mainLines, std::string& changedLines, int line) {
    if (line < 1 || line > 6 || mainLines.size() != 6 || changedLines.size() != 6) return false;
    const size_t i = static_cast<size_t>(6 - line);
    if (mainLines[i] == '1') {
        mainLines[i] = '3';
        changedLines[i] = '2';
    } else if (mainLines[i] == '2') {
        mainLines[i] = '4';
        changedLines[i] = '1';
    } else {
        // A line already moving, or any character other than '1' or '2', is refused and both
        // strings are left alone.
        return false;
    }
    return true;
}

int TrigramOfSum(long long sum) {
    // Sum 9 gives 1 - 1 = 0; sum 8 gives -1, which wraps to trigram 7, so every sum, negative ones
    // included, lands in 0..7.
    const int r = static_cast<int>(hex::floorMod(sum, 8LL)) - 1;
    return r < 0 ? 7 : r;
}

int MovingLineOfTotal(long long total) {
    const int m = static_cast<int>(hex::floorMod(total, 6LL));
    return m == 0 ? 6 : m;
}

bool LinesOfTrigrams(int upper, int lower, int moving, std::string& mainLines, std::string& changedLines) {
    if (upper < 0 || upper > 7 || lower < 0 || lower > 7 || moving < 1 || moving > 6) return false;
    // Upper trigram first, because index 0 is the top line.
    std::string main = hex::TrigramLines(upper) + hex::TrigramLines(lower);
    std::string changed = main;
    MarkMovingLine(main, changed, moving);
    mainLines = std::move(main);
    changedLines = std::move(changed);
    return true;
}

// ---- methods ------------------------------------------------------------------

std::string_view CastMethodName(int method) {
    // An out-of-range method gives an empty name, and so an empty caption.
    if (method < 0 || method >= kMethodCount) return {};
    return hex::kCastMethods[static_cast<size_t>(method)];
}

int ResolveDefaultMethod(int stored) {
    // The no-default marker passes through; any other stored value outside the method range falls
    // back to method 0.
    if (stored == kNoDefaultMethod) return kNoDefaultMethod;
    return (stored < 0 || stored >= kMethodCount) ? 0 : stored;
}

// Returns -1 when the key is missing.
int ReadDefaultMethod(const hex::IniFile& settings) { return settings.ReadInteger("panel", "iInvoke", -1); }

bool WriteDefaultMethod(hex::IniFile& settings, int method) {
    return settings.WriteInteger("panel", "iInvoke", method);
}

std::string MethodPickerCaption(int method) {
    std::string out;
    // Each character is preceded by an ideographic space (U+3000).
    for (const std::string& c : hex::splitChars(CastMethodName(method))) out += "\u3000" + c;
    return out;
}

// ---- coins --------------------------------------------------------------------

int CoinItemOfBacks(int backs) {
    if (backs < 0 || backs > 3) return -1;
    // Backs 0 gives item 3, and 1..3 give 0..2; CoinLines adds one, so 0 backs becomes '4', 1
    // becomes '1', 2 becomes '2' and 3 becomes '3'.
    return backs == 0 ? 3 : backs - 1;
}

std::array<int, 3> TossCoins(hex::Random& random) {
    // The low bit of the generator's low word alternates from draw to draw, so
    // three coins read from it could never all fall alike; take a high bit.
    std::array<int, 3> faces{};
    for (int& f : faces) f = random.Next31() & 1;
    return faces;
}

bool CoinLines(const std::array<int, 6>& items, std::string& mainLines, std::string& changedLines) {
    std::string main(6, '1'), changed(6, '1');
    for (size_t k = 0; k < 6; ++k) {
        const int v = items[k] + 1;
        // An item outside 0..3 stops the loop before either output is written.
        if (v < 1 || v > 4) return false;
        main[k] = static_cast<char>('0' + v);
        changed[k] = v == 3 ? '2' : v == 4 ? '1' : main[k];
    }
    mainLines = std::move(main);
    changedLines = std::move(changed);
    return true;
}

// The first toss fills group 5, the bottom line, and the sixth fills group 0, the top.
int CoinGroupOfToss(int toss) { return (toss < 1 || toss > 6) ? -1 : 6 - toss; }

std::string CoinTossCaption(int toss) {
    // From the sixth toss on, the caption asks for the chart to be laid out; before that it
    // numbers the next toss from 1 (toss 0 gives 第1次摇).
    if (toss >= 6) return "布卦";
    return "第" + std::to_string(std::max(toss, 0) + 1) + "次摇";
}

// ---- hexagrams by name and trigram -------------------------------------------

int TrigramOfNature(std::string_view word) {
    for (size_t i = 0; i < kNatureWords.size(); ++i)
        if (kNatureWords[i] == word) return static_cast<int>(i);
    return -1;
}

bool HexagramLinesOfName(std::string_view longName, bool firstOfPalace, std::string& lines) {
    const std::vector<std::string> chars = hex::splitChars(hex::trim(longName));
    std::vector<std::string> pair;
    if (firstOfPalace) {
        // The first hexagram of a palace takes its third character as both trigrams; any other
        // name takes its first two characters as upper and lower.
        if (chars.size() >= 3) pair = {chars[2], chars[2]};
    } else if (chars.size() >= 2) {
        pair = {chars[0], chars[1]};
    }
    std::string out;
    for (const std::string& c : pair) {
        const int t = TrigramOfNature(c);
        if (t >= 0) out += hex::TrigramLines(t);
    }
    // A pair that does not parse would leave fewer than six lines for the engine.
    if (out.size() != 6) return false;
    lines = std::move(out);
    return true;
}

std::string HexagramLines(int hexagram) {
    std::string lines;
    if (hexagram < 0 || hexagram > 63) return lines;
    // Every hexagram whose number is a multiple of 8 opens a palace and is parsed that way.
    HexagramLinesOfName(hex::kHexagramNames[static_cast<size_t>(hexagram)], hexagram % 8 == 0, lines);
    return lines;
}

bool ApplyMovingBoxes(std::string& mainLines, std::string& changedLines, unsigned boxes) {
    // Boxes are applied only to a still hexagram whose changed string still equals its main one.
    if (!IsStillString(mainLines) || changedLines != mainLines) return false;
    for (int k = 0; k < 6; ++k)
        if (boxes & (1u << k)) MarkMovingLine(mainLines, changedLines, k + 1);
    return true;
}

int NameGridHexagram(int column, int row) {
    if (column < 0 || column >= kNameGridColumns || row < 1 || row >= kNameGridRows) return -1;
    // Row 0 is the palace heading; column 2 row 3 gives 2 * 8 + 3 - 1 = 18.
    return column * 8 + row - 1;
}

std::string NameGridText(int column, int row) {
    if (column < 0 || column >= kNameGridColumns) return {};
    if (row == 0) return "  " + std::string(hex::kTrigrams[static_cast<size_t>(column)]) + "宫";
    const int h = NameGridHexagram(column, row);
    if (h < 0) return {};
    return hex::padRight(hex::kHexagramNames[static_cast<size_t>(h)], 8);
}

bool NameGridLines(int column, int row, unsigned boxes, std::string& mainLines, std::string& changedLines,
                   std::string& error) {
    const int h = NameGridHexagram(column, row);
    std::string main;
    // The padded grid text is parsed again; row 1 is the first hexagram of the column's palace.
    if (h < 0 || !HexagramLinesOfName(NameGridText(column, row), row == 1, main)) {
        error = "请选择一个卦名！";
        return false;
    }
    std::string changed = main;
    ApplyMovingBoxes(main, changed, boxes);
    mainLines = std::move(main);
    changedLines = std::move(changed);
    error.clear();
    return true;
}

std::string TrigramListItem(int trigram) {
    if (trigram < 0 || trigram > 7) return {};
    // Trigram name, nature word and the 1-based number, separated by blanks.
    return std::string(hex::kTrigrams[static_cast<size_t>(trigram)]) + " " +
           std::string(kNatureWords[static_cast<size_t>(trigram)]) + " " + std::to_string(trigram + 1);
}

bool TrigramPairLines(int upper, int lower, unsigned boxes, std::string& mainLines, std::string& changedLines) {
    if (upper < 0 || upper > 7 || lower < 0 || lower > 7) return false;
    std::string main = hex::TrigramLines(upper) + hex::TrigramLines(lower);
    std::string changed = main;
    ApplyMovingBoxes(main, changed, boxes);
    mainLines = std::move(main);
    changedLines = std::move(changed);
    return true;
}

// ---- random codes ---------------------------------------------------------------

void RandomCodeStock::FillRandomCodes(hex::Random& random) {
    while (codes_.size() < kSize) {
        const int a = random.Next15() % 8;
        const int b = random.Next15() % 8;
        const int c = random.Next15() % 6 + 1;
        const int code = (a + 1) * 100 + (b + 1) * 10 + c;
        if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) codes_.push_back(code);
    }
}

int RandomCodeStock::Take(hex::Random& random) {
    // Codes come off the back without repeats until the stock runs dry, then a fresh stock is
    // drawn.
    if (codes_.empty()) FillRandomCodes(random);
    const int code = codes_.back();
    codes_.pop_back();
    return code;
}

void RandomCodeStock::NextCast(hex::Random& random, std::string& mainLines, std::string& changedLines) {
    std::string error;
    // Every code of the stock has U, L 1..8 and M 1..6, so the rule never refuses it.
    ::NumberToGua(Take(random), mainLines, changedLines, error);
}

// ---- main/changed pair ---------------------------------------------------------------

std::string PairListEntry(int entry) {
    if (entry < 0 || entry >= kPairListSize) return {};
    // Nine entries per palace: a heading, then its eight hexagrams; entry 10 is palace 1, k = 1,
    // which is hexagram 8.
    const int palace = entry / 9, k = entry % 9;
    if (k == 0) return "------【" + std::string(hex::kTrigrams[static_cast<size_t>(palace)]) + "宫】------";
    return std::string(hex::kHexagramNames[static_cast<size_t>(palace * 8 + k - 1)]);
}

std::string PairListShortName(int entry) {
    if (entry < 0 || entry >= kPairListSize || entry % 9 == 0) return {};
    const std::vector<std::string> chars = hex::splitChars(PairListEntry(entry));
    if (chars.size() < 3) return {};
    // The first hexagram of a palace is shortened to its first character; the others keep
    // everything from the third character on.
    if (entry % 9 == 1) return chars[0];
    std::string out;
    for (size_t i = 2; i < chars.size(); ++i) out += chars[i];
    return out;
}

std::string PairEditText(std::string_view mainShort, std::string_view changedShort) {
    return std::string(mainShort) + " " + std::string(changedShort);
}

bool ParsePairCast(std::string_view text, std::string& mainLines, std::string& changedLines, std::string& error) {
    const std::string t = hex::trim(text);
    const size_t blank = t.find(' ');
    if (hex::displayWidth(t) < 5 || blank == std::string::npos) {
        error = kPairGeneralMessage;
        return false;
    }
    const std::string mainName = t.substr(0, blank);
    std::string changedName = t.substr(blank + 1);
    // Extra blanks between the two names are skipped; only the first blank splits them.
    changedName.erase(0, changedName.find_first_not_of(' '));
    const int m = ShortNameIndex(mainName);
    if (m < 0) {
        error = "主卦名不对！" + std::string(kPairGeneralMessage);
        return false;
    }
    const int c = ShortNameIndex(changedName);
    if (c < 0) {
        error = "变卦名不对！" + std::string(kPairGeneralMessage);
        return false;
    }
    std::string main = HexagramLines(m);
    const std::string changed = HexagramLines(c);
    if (main.size() != 6 || changed.size() != 6) {
        error = "卦名无法得出六爻！" + std::string(kPairGeneralMessage);
        return false;
    }
    for (size_t i = 0; i < 6; ++i)
        if (main[i] != changed[i]) main[i] = static_cast<char>(main[i] + 2);
    mainLines = std::move(main);
    changedLines = changed;
    error.clear();
    return true;
}

}  // namespace casting
