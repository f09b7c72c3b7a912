#pragma once
// The program's shared name and rule tables and numbering rules.
//
// Numbering: stems 0..9 = 癸 甲 … 壬; branches 0..11 = 亥 子 … 戌; sexagenary
// numbers 1 = 甲子 … 59 = 壬戌, 0 = 癸亥 (stem = n mod 10, branch = n mod 12);
// elements 0..4 = 水 木 火 土 金; relatives 0..4 = (line element - palace
// element) mod 5; trigrams 0..7 = 乾 兑 离 震 巽 坎 艮 坤; hexagrams 0..63 in
// palace order (palace * 8 + generation - 1). Line strings are top line first;
// per-line arrays count from the bottom line.
#include <array>
#include <string>
#include <string_view>

#include "common/FloorMod.h"

namespace hex {

using Names = std::string_view;

inline constexpr std::array<Names, 10> kStems = {"癸", "甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬"};
inline constexpr std::array<Names, 12> kBranches = {"亥", "子", "丑", "寅", "卯", "辰",
                                                    "巳", "午", "未", "申", "酉", "戌"};
inline constexpr std::array<Names, 12> kZodiac = {"猪", "鼠", "牛", "虎", "兔", "龙",
                                                  "蛇", "马", "羊", "猴", "鸡", "狗"};
inline constexpr std::array<Names, 5> kElements = {"水", "木", "火", "土", "金"};
inline constexpr std::array<Names, 5> kRelatives = {"兄弟", "子孙", "妻财", "官鬼", "父母"};
inline constexpr std::array<Names, 6> kSpirits = {"玄武", "青龙", "朱雀", "勾陈", "螣蛇", "白虎"};
inline constexpr std::array<Names, 5> kSeasonStates = {"旺", "相", "休", "囚", "死"};
inline constexpr std::array<Names, 12> kStages = {"长生", "沐浴", "冠带", "临官", "帝旺", "衰",
                                                  "病", "死", "墓", "绝", "胎", "养"};
inline constexpr std::array<Names, 8> kTrigrams = {"乾", "兑", "离", "震", "巽", "坎", "艮", "坤"};
inline constexpr std::array<Names, 8> kTrigramDirections = {"西北", "西", "南", "东",
                                                            "东南", "北", "东北", "西南"};
inline constexpr std::array<Names, 10> kTenGods = {"比肩", "劫财", "食神", "伤官", "偏财",
                                                   "正财", "七杀", "正官", "偏印", "正印"};
inline constexpr std::array<Names, 24> kSolarTerms = {
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
inline constexpr std::array<Names, 9> kCastMethods = {"铜钱摇卦", "时间起卦", "卦名起卦",
                                                      "数字起卦", "汉字起卦", "其它方式",
                                                      "随机起卦", "主变起卦", "三数起卦"};
inline constexpr std::array<Names, 11> kTopics = {"财运", "行人", "住宅", "疾病", "天气", "考学",
                                                  "生意", "婚姻", "失物", "官讼", "阴宅"};
// Stored in cases by index: the order must never change.
inline constexpr std::array<Names, 35> kProvinces = {
    "福建省", "北京市", "天津市", "河北省", "山西省", "内蒙古", "辽宁省", "吉林省", "黑龙江省",
    "上海市", "江苏省", "浙江省", "安徽省", "江西省", "山东省", "河南省", "湖北省", "湖南省",
    "广东省", "广西",   "海南省", "四川省", "重庆市", "贵州省", "云南省", "西藏",   "陕西省",
    "甘肃省", "青海省", "宁夏",   "新疆",   "台湾省", "香港",   "澳门",   "未知地"};
inline constexpr int kUnknownProvince = 34;
inline constexpr std::array<Names, 30> kNaYin = {
    "大海水", "海中金", "炉中火", "大林木", "路旁土", "剑锋金", "山头火", "涧下水", "城头土", "白腊金",
    "杨柳木", "泉中水", "屋上土", "霹雳火", "松柏木", "长流水", "沙中金", "山下火", "平地木", "壁上土",
    "金箔金", "覆灯火", "天河水", "大驿土", "钗钏金", "桑柘木", "大溪水", "沙中土", "天上火", "石榴木"};

inline constexpr std::array<Names, 64> kHexagramNames = {
    "乾为天", "天风姤", "天山遁", "天地否", "风地观", "山地剥", "火地晋", "火天大有",
    "兑为泽", "泽水困", "泽地萃", "泽山咸", "水山蹇", "地山谦", "雷山小过", "雷泽归妹",
    "离为火", "火山旅", "火风鼎", "火水未济", "山水蒙", "风水涣", "天水讼", "天火同人",
    "震为雷", "雷地豫", "雷水解", "雷风恒", "地风升", "水风井", "泽风大过", "泽雷随",
    "巽为风", "风天小畜", "风火家人", "风雷益", "天雷无妄", "火雷噬嗑", "山雷颐", "山风蛊",
    "坎为水", "水泽节", "水雷屯", "水火既济", "泽火革", "雷火丰", "地火明夷", "地水师",
    "艮为山", "山火贲", "山天大畜", "山泽损", "火泽睽", "天泽履", "风泽中孚", "风山渐",
    "坤为地", "地雷复", "地泽临", "地天泰", "雷天大壮", "泽天夬", "水天需", "水地比"};
inline constexpr std::array<Names, 64> kHexagramShortNames = {
    "乾", "姤", "遁", "否", "观", "剥", "晋", "大有", "兑", "困", "萃", "咸", "蹇", "谦", "小过", "归妹",
    "离", "旅", "鼎", "未济", "蒙", "涣", "讼", "同人", "震", "豫", "解", "恒", "升", "井", "大过", "随",
    "巽", "小畜", "家人", "益", "无妄", "噬嗑", "颐", "蛊", "坎", "节", "屯", "既济", "革", "丰", "明夷", "师",
    "艮", "贲", "大畜", "损", "睽", "履", "中孚", "渐", "坤", "复", "临", "泰", "大壮", "夬", "需", "比"};

// Rule tables.
inline constexpr std::array<int, 12> kBranchElement = {0, 0, 3, 1, 1, 3, 2, 2, 3, 4, 4, 3};
inline constexpr std::array<int, 12> kBranchElementPolarity = {0, 1, 6, 3, 2, 7, 4, 5, 6, 9, 8, 7};
inline constexpr std::array<int, 10> kStemElement = {0, 1, 1, 2, 2, 3, 3, 4, 4, 0};
inline constexpr std::array<int, 10> kStemElementPolarity = {0, 3, 2, 5, 4, 7, 6, 9, 8, 1};
inline constexpr std::array<int, 12> kMainHiddenStem = {9, 0, 6, 1, 2, 5, 3, 4, 6, 7, 8, 5};
// Hidden stems of each branch, the main one (本气) first; -1 ends a shorter list.
inline constexpr std::array<std::array<int, 3>, 12> kHiddenStems = {{
    {9, 1, -1}, {0, -1, -1}, {6, 0, 8}, {1, 5, 3}, {2, -1, -1}, {5, 2, 0},
    {3, 5, 7}, {4, 6, -1}, {6, 4, 2}, {7, 5, 9}, {8, -1, -1}, {5, 8, 4}}};
inline constexpr std::array<int, 10> kStemLifeBranch = {4, 0, 7, 3, 10, 3, 10, 6, 1, 9};
inline constexpr std::array<int, 8> kTrigramElement = {4, 4, 2, 1, 1, 0, 3, 3};
inline constexpr std::array<int, 8> kNaJiaOuterStem = {9, 4, 6, 7, 8, 5, 3, 0};

// Line symbols by line digit - 1 ('1' yang, '2' yin, '3' moving yang, '4' moving yin).
inline constexpr std::array<Names, 4> kLineThin = {"━━━　", "━　━　", "━━━○", "━　━ｘ"};
inline constexpr std::array<Names, 4> kLineBlock = {"▅▅▅▅▅　", "▅▅　▅▅　", "▅▅▅▅▅○", "▅▅　▅▅ｘ"};
inline constexpr std::array<Names, 4> kLineMark = {"　", "　", "○", "ｘ"};

inline constexpr Names kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline constexpr Names kLineNumberNames[6] = {"初", "二", "三", "四", "五", "上"};

// ---- numbering rules -------------------------------------------------------

constexpr int StemOf(int sexagenary) { return floorMod(sexagenary, 10); }
constexpr int BranchOf(int sexagenary) { return floorMod(sexagenary, 12); }
// The sexagenary number of a stem and a branch of equal parity (else -1).
constexpr int SexagenaryOf(int stem, int branch) {
    for (int n = 0; n < 60; ++n)
        if (n % 10 == floorMod(stem, 10) && n % 12 == floorMod(branch, 12)) return n;
    return -1;
}
inline std::string SexagenaryName(int n) {
    return std::string(kStems[StemOf(n)]) + std::string(kBranches[BranchOf(n)]);
}
// Year pillar of an astronomical year before the 立春 adjustment.
constexpr int YearPillarOf(int year) { return floorMod(year + 6897, 60); }
constexpr int NaYinIndex(int n) {
    int m = floorMod(n, 60);
    if (m % 2 == 1) m += 1;
    return floorMod(m, 60) / 2;
}
constexpr int ElementGenerates(int e) { return (e + 1) % 5; }
constexpr int ElementControls(int e) { return (e + 2) % 5; }
constexpr int RelativeOf(int lineElement, int palaceElement) {
    return floorMod(lineElement - palaceElement, 5);
}
// Three characters, top line first: bit k of (7 - trigram) set gives '1'.
inline std::string TrigramLines(int trigram) {
    const int v = 7 - trigram;
    std::string s(3, '2');
    for (int k = 0; k < 3; ++k)
        if (v & (1 << k)) s[k] = '1';
    return s;
}
constexpr bool TrigramIsYang(int trigram) {
    return trigram == 0 || trigram == 3 || trigram == 5 || trigram == 6;
}
constexpr int NaJiaStem(int trigram, bool outer) {
    const int s = kNaJiaOuterStem[trigram];
    if (!outer && (trigram == 0 || trigram == 7)) return (s + 2) % 10;
    return s;
}

}  // namespace hex
