/*
 * Implements the hour lesson and the Zhuge lots. For the lesson, the name lists feed the window,
 * LiuRenPalace reduces month, day and hour to a palace, LiuRenVerdictId maps that palace to a
 * string id, and LiuRenLessonText wraps the verdict by display width through takeWidth. For the
 * lots, DrawZhugeLot checks for three double-width characters and looks up their stroke counts. It
 * folds the counts into a lot number and splits the lot's text into heading, poem and explanation.
 */
#include "tools/LiuRen.h"

#include "casting/StrokeLength.h"
#include "chart/TextStore.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

namespace tools {

namespace {

constexpr const char* kDigits[10] = {"十", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr std::string_view kPalaces[6] = {"空亡", "大安", "留连", "速喜", "赤口", "小吉"};

// The first characters of `text` that fit in `width` columns; they are taken off.
std::string takeWidth(std::string& text, int width) {
    // The piece is erased from the front by its byte length, so repeated calls walk along the
    // text.
    std::string piece = hex::cutToWidth(text, width);
    text.erase(0, piece.size());
    return piece;
}

}  // namespace

std::string LiuRenNumeral(int n) {
    // kDigits starts with 十 because 10 % 10 is 0: 10 gives 十 and 7 gives 七.
    if (n <= 10) return kDigits[n % 10];
    if (n < 20) return std::string("十") + kDigits[n % 10];
    if (n == 20) return "二十";
    // 25 gives 廿五, and any n of 30 or more gives 三十.
    if (n < 30) return std::string("廿") + kDigits[n % 10];
    return "三十";
}

std::vector<std::string> LiuRenMonthNames() {
    std::vector<std::string> out;
    for (int i = 1; i <= 12; ++i) out.push_back(LiuRenNumeral(i) + "月");
    return out;
}

std::vector<std::string> LiuRenDayNames() {
    std::vector<std::string> out;
    // Only days 1..10 get 初, so 10 gives 初十日 and 11 gives 十一日.
    for (int i = 1; i <= 30; ++i) out.push_back((i <= 10 ? "初" : "") + LiuRenNumeral(i) + "日");
    return out;
}

std::vector<std::string> LiuRenHourNames() {
    std::vector<std::string> out;
    for (int i = 0; i < 24; ++i) out.push_back(std::to_string(i) + "时");
    return out;
}

// Odd hours round up to the next double hour, wrapping at 24: 23 gives (24 % 24) / 2 = 0, 1 gives
// 1 and 13 gives 7. Even hours halve, so 2 gives 1.
int LiuRenHourBranch(int hour) { return hour % 2 ? ((hour + 1) % 24) / 2 : hour / 2; }

// The +1 makes month 0, day 0, hour 0 give (0 + 0 + 1 + 0) % 6 = 1, which is 大安.
int LiuRenPalace(int m, int d, int h) { return (m + d + 1 + LiuRenHourBranch(h)) % 6; }

std::string_view LiuRenPalaceName(int palace) { return kPalaces[hex::floorMod(palace, 6)]; }

int LiuRenVerdictId(int palace) {
    const int r = hex::floorMod(palace, 6);
    // Remainder 0 (空亡) maps to 6705 rather than 6699, so palaces 1..5 take 6700..6704 and 空亡 comes
    // last.
    return 6699 + (r == 0 ? 6 : r);
}

std::string LiuRenLessonText(std::string_view monthText, std::string_view dayText, std::string_view hourText,
                             int hour, int palace, std::string_view verdict) {
    const int branch = LiuRenHourBranch(hour);
    std::string out = "起课时间：" + std::string(monthText) + std::string(dayText) + std::string(hourText) + "(" +
                      std::string(hex::kBranches[(branch + 1) % 12]) + "时)\r\n得[" +
                      std::string(LiuRenPalaceName(palace)) + "]课论断如下：\r\n\r\n";
    std::string rest(verdict);
    // The first line takes up to 38 columns and the second up to 30. An empty verdict still yields
    // these two empty lines.
    out += takeWidth(rest, 38) + "\r\n";
    out += takeWidth(rest, 30) + "\r\n";
    while (!rest.empty()) out += "      " + takeWidth(rest, 24) + "\r\n";
    return out;
}

int ZhugeLotNumber(int s1, int s2, int s3) {
    // Only each count's last digit counts: strokes 12, 7 and 23 give 200 + 70 + 3 = 273.
    int n = 100 * (s1 % 10) + 10 * (s2 % 10) + s3 % 10;
    if (n == 0) n = 1;
    // Values 1..384 stay as they are and larger ones wrap: 500 gives 500 - 384 = 116, 768 gives
    // 768 - 384 = 384, and 999 gives 999 - 768 = 231.
    return n - ((n - 1) / 384) * 384;
}

std::string ZhugeLotText(std::string_view input, std::string_view lotText) {
    std::string rest(lotText);
    const std::string heading = takeWidth(rest, 10);
    // The poem runs up to "解签", and the explanation starts at that marker and keeps it. Without
    // the marker, substr(0, npos) takes everything as poem and the explanation stays empty.
    const size_t p = rest.find("解签");
    const std::string poem = rest.substr(0, p);
    const std::string explanation = p == std::string::npos ? std::string() : rest.substr(p);
    return "【测字:" + std::string(input) + ",得" + heading + "】\r\n\r\n●" + poem + "\r\n\r\n※" + explanation;
}

std::string ZhugeNoStrokesMessage(std::string_view character) {
    return "找不到\"" + std::string(character) + "\"这个汉字的笔画";
}

ZhugeResult DrawZhugeLot(std::string_view input, bool simplified, const MStrokeLength& strokes,
                         const hex::TextStore& texts, std::string& text, std::string& missing) {
    // Three characters of two columns each: six columns made of ASCII letters
    // are not three characters.
    const std::vector<std::string> chars = hex::splitChars(input);
    if (hex::displayWidth(input) != 6 || chars.size() != 3) return ZhugeResult::NotThreeCharacters;
    int counts[3] = {};
    for (int i = 0; i < 3; ++i) {
        counts[i] = strokes.GetStrokes(chars[i], simplified);
        // Stops at the first character without a count and leaves `text` untouched; only `missing`
        // is set.
        if (counts[i] <= 0) {
            missing = chars[i];
            return ZhugeResult::NoStrokes;
        }
    }
    const int lot = ZhugeLotNumber(counts[0], counts[1], counts[2]);
    text = ZhugeLotText(input, texts.String(ZhugeLotId(lot)));
    return ZhugeResult::Ok;
}

}  // namespace tools
