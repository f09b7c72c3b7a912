#pragma once
// Two small divination methods of the lessons window: the hour lesson (六壬时课,
// Xiao Liu Ren), which counts a lunar month, day and hour round six palaces,
// and the Zhuge lots (诸葛神数), which turn three characters through their
// stroke counts into one of 384 lots. Texts: the verdicts are strings
// 6700..6705, the lots 1001..1384.
#include <string>
#include <string_view>
#include <vector>

class MStrokeLength;
namespace hex {
class TextStore;
}

namespace tools {

// Numeral text of 1..30: 一 … 十, 十一 … 十九, 二十, 廿一 … 廿九, 三十.
std::string LiuRenNumeral(int n);
// The three lists of the lesson page: 一月 … 十二月; 初一日 … 初十日, 十一日 …
// 三十日; 0时 … 23时.
std::vector<std::string> LiuRenMonthNames();
std::vector<std::string> LiuRenDayNames();
std::vector<std::string> LiuRenHourNames();

// The double hour of a clock hour, 0 = 子 (23:00-00:59) … 11 = 亥.
int LiuRenHourBranch(int hour);
// The palace reached from month index m (0 = 一月), day index d (0 = 初一)
// and clock hour h: 0 空亡, 1 大安, 2 留连, 3 速喜, 4 赤口, 5 小吉.
int LiuRenPalace(int m, int d, int h);
std::string_view LiuRenPalaceName(int palace);
// The string id of a palace's verdict (6700 大安 … 6705 空亡).
int LiuRenVerdictId(int palace);
// The lesson as shown: the time, the palace, then the verdict laid out in
// lines of 38, 30 and then 24 columns, those indented by six blanks.
std::string LiuRenLessonText(std::string_view monthText, std::string_view dayText, std::string_view hourText,
                             int hour, int palace, std::string_view verdict);

// Lot number from three stroke counts: the last digits make a number of three
// figures (000 counts as 1), folded into 1..384.
int ZhugeLotNumber(int strokes1, int strokes2, int strokes3);
inline int ZhugeLotId(int lot) { return 1000 + lot; }
// The drawn lot as shown: heading, poem and explanation of the lot's text.
std::string ZhugeLotText(std::string_view input, std::string_view lotText);

enum class ZhugeResult {
    Ok,
    NotThreeCharacters,  // "必须输入3个汉字"
    NoStrokes,           // the character lacks a stroke count
};
// Draws the lot for an input of three Chinese characters; `missing` gets the
// character without a stroke count.
ZhugeResult DrawZhugeLot(std::string_view input, bool simplified, const MStrokeLength& strokes,
                         const hex::TextStore& texts, std::string& text, std::string& missing);
// The message for a character without a stroke count.
std::string ZhugeNoStrokesMessage(std::string_view character);

}  // namespace tools
