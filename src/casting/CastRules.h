#pragma once
// The rules every casting method ends in: line strings, the method table and
// the default method, coins, the name grid and trigram picker, the random code
// stock and the main/changed pair. No windows here: the dialogs collect the
// user's choices and call these.
//
// A LineString is six characters, top line first (index 0 is line 6, index 5
// line 1): '1' yang, '2' yin, '3' moving yang, '4' moving yin.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hex {
class IniFile;
class Random;
}  // namespace hex

namespace casting {

// Six line characters, top line first.
using LineString = std::string;

// The casting method of a chart (`method` of CastInput); -1 in the settings
// means no default method.
enum CastMethod : int {
    kCastCoins = 0,
    kCastTime = 1,
    kCastName = 2,
    kCastNumbers = 3,
    kCastCharacters = 4,
    kCastOther = 5,
    kCastRandom = 6,
    kCastDouble = 7,
    kCastThreeNumbers = 8,
};

inline constexpr int kMethodCount = 9;
inline constexpr int kNoDefaultMethod = -1;
inline constexpr std::string_view kLifetimeMethodName = "终身卦";
// What the main window calls its method before the first cast.
inline constexpr std::string_view kInitialMethodName = "其他方式";

// ---- line strings -----------------------------------------------------------

// The changed hexagram of a main string: moving lines turn into their opposite
// still line ('3' -> '2', '4' -> '1'); still lines stay.
std::string ChangedLines(std::string_view mainLines);
// Marks line `line` (1..6 counted from the bottom) moving: '1' -> '3' / '2' in
// main / changed, '2' -> '4' / '1'. False (nothing written) for another line
// number, strings that are not six characters, or a line already moving.
bool MarkMovingLine(std::string& mainLines, std::string& changedLines, int line);
// The trigram of a sum: remainder 1 乾 … 7 艮, remainder 0 坤.
int TrigramOfSum(long long sum);
// The moving line of a total: total mod 6, 0 read as 6.
int MovingLineOfTotal(long long total);
// Main and changed strings of an upper and a lower trigram (0..7) with the
// line `moving` (1..6, from the bottom) moving. False for numbers out of range.
bool LinesOfTrigrams(int upper, int lower, int moving, std::string& mainLines, std::string& changedLines);

// ---- methods ------------------------------------------------------------------

// Display name of a method code 0..8; empty for any other code.
std::string_view CastMethodName(int method);
// The method the Cast button uses for a stored default: -1 asks with the
// picker, 0..8 as stored, any other number is method 0.
int ResolveDefaultMethod(int stored);
// `panel`/`iInvoke` of the settings file, -1 when missing (no range check).
int ReadDefaultMethod(const hex::IniFile& settings);
bool WriteDefaultMethod(hex::IniFile& settings, int method);
// The value a dialog's default box writes when it is clicked.
inline int DefaultMethodAfterClick(int dialogMethod, bool ticked) { return ticked ? dialogMethod : -1; }
// The picker's caption of a method: an ideographic blank before each character.
std::string MethodPickerCaption(int method);

// ---- coins --------------------------------------------------------------------

inline constexpr std::array<std::string_view, 4> kCoinItemCaptions = {
    "一个背(少阳7)", "两个背(少阴8)", "三个背(老阳9)", "三个面(老阴6)"};
// The coin dialog's item (0 一个背, 1 两个背, 2 三个背, 3 三个面) for a number of backs 0..3.
int CoinItemOfBacks(int backs);
// Three faces of one toss (1 back, 0 front), one 32-bit draw per coin.
std::array<int, 3> TossCoins(hex::Random& random);
// Main and changed strings from the six groups' items, top line first. False
// (nothing written) for an item outside 0..3.
bool CoinLines(const std::array<int, 6>& items, std::string& mainLines, std::string& changedLines);
// The toss counter 1..6 sets the group of line n counted from the bottom:
// the index 0..5 (top first) of the group the n-th toss sets; -1 for another n.
int CoinGroupOfToss(int toss);
// Caption of the toss button after `toss` tosses (0..6).
std::string CoinTossCaption(int toss);

// ---- hexagrams by name and trigram -------------------------------------------

// (The three characters of a trigram are hex::TrigramLines, common/Constants.h.)
// The trigram of a nature word (天 泽 火 雷 风 水 山 地); -1 when it is none.
int TrigramOfNature(std::string_view word);
// The line string of a hexagram from its long name: for the first hexagram of
// a palace (乾为天) the third character twice, else the first two characters,
// each a nature word. False when the pair does not make six lines.
bool HexagramLinesOfName(std::string_view longName, bool firstOfPalace, std::string& lines);
// The line string of hexagram 0..63 (palace order).
std::string HexagramLines(int hexagram);
// Ticks of the moving-line boxes: bit k is box Chk<k>, line k + 1 from the bottom.
// Applies them to a hexagram's still strings; false for strings that are not six
// still lines.
bool ApplyMovingBoxes(std::string& mainLines, std::string& changedLines, unsigned boxes);

// The name grid: 8 columns (palaces) by rows 1..8.
inline constexpr int kNameGridColumns = 8;
inline constexpr int kNameGridRows = 9;  // row 0 holds the palace captions
// The hexagram 0..63 of a grid cell; -1 for row 0 or a cell outside the grid.
int NameGridHexagram(int column, int row);
std::string NameGridText(int column, int row);
// The name dialog's result for the selected cell and ticked boxes.
bool NameGridLines(int column, int row, unsigned boxes, std::string& mainLines, std::string& changedLines,
                   std::string& error);

// The trigram lists of the other-method dialog ("乾 天 1" …).
std::string TrigramListItem(int trigram);
bool TrigramPairLines(int upper, int lower, unsigned boxes, std::string& mainLines, std::string& changedLines);

// ---- random codes ---------------------------------------------------------------

// The stock of random three-digit codes U·100 + L·10 + M (U, L 1..8, M 1..6).
// Filled to 100 distinct codes when it runs empty; codes are taken from the end.
class RandomCodeStock {
public:
    static constexpr size_t kSize = 100;

    // Fills the stock up to kSize distinct codes.
    void FillRandomCodes(hex::Random& random);
    // The next code: refills when empty, takes the last code and removes it.
    int Take(hex::Random& random);
    // The next code as main and changed strings.
    void NextCast(hex::Random& random, std::string& mainLines, std::string& changedLines);

    void Clear() { codes_.clear(); }
    const std::vector<int>& Codes() const { return codes_; }

private:
    std::vector<int> codes_;
};

// ---- main/changed pair ---------------------------------------------------------------

// The 72 entries of the pair dialog's lists: a palace header every nine entries,
// then the palace's eight long names.
inline constexpr int kPairListSize = 72;
std::string PairListEntry(int entry);
// The short name an entry puts into the edit; empty for a header.
std::string PairListShortName(int entry);
// The edit text of two short names.
std::string PairEditText(std::string_view mainShort, std::string_view changedShort);
// Parses "主 变" short names into the main and changed strings: lines that
// differ between the two hexagrams move. False with the dialog's message.
bool ParsePairCast(std::string_view text, std::string& mainLines, std::string& changedLines, std::string& error);

}  // namespace casting
