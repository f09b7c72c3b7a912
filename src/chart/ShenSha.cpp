/*
 * Places the eleven stars on branches using the day pillar's stem and branch, then formats the
 * result two ways. ShenShaOf names the stars that fall on one branch. ShenShaBlock lays out all
 * eleven stars as chart text. Six stars come from tables indexed by the day branch's group, 日禄, 贵人
 * and 太极 come from tables indexed by the stem, and 羊刃 and 金舆 are counted on from 日禄.
 */
#include "chart/ShenSha.h"

#include <array>
#include <initializer_list>

#include "common/Constants.h"

namespace {

// Branch numbers: 亥0 子1 丑2 寅3 卯4 辰5 巳6 午7 未8 申9 酉10 戌11.
// By the day branch's group (branch mod 4: 亥卯未, 申子辰, 巳酉丑, 寅午戌).
constexpr std::array<int, 4> kPostHorse = {6, 3, 0, 9};    // 驿马
constexpr std::array<int, 4> kPeach = {1, 10, 7, 4};       // 桃花
constexpr std::array<int, 4> kCanopy = {8, 5, 2, 11};      // 华盖
constexpr std::array<int, 4> kGeneral = {4, 1, 10, 7};     // 将星
constexpr std::array<int, 4> kRobbery = {9, 6, 3, 0};      // 劫煞
constexpr std::array<int, 4> kDisaster = {10, 7, 4, 1};    // 灾煞
// By the day stem (癸 甲 乙 丙 丁 戊 己 庚 辛 壬).
constexpr std::array<int, 10> kSalary = {1, 3, 4, 6, 7, 6, 7, 9, 10, 0};  // 日禄
constexpr std::array<std::array<int, 2>, 10> kNoble = {{
    {4, 6}, {2, 8}, {1, 9}, {0, 10}, {0, 10}, {2, 8}, {1, 9}, {3, 7}, {3, 7}, {4, 6}}};  // 贵人
const std::array<ShenShaBranches, 10> kTaiJi = {{
    {6, 9}, {1, 7}, {1, 7}, {4, 10}, {4, 10}, {2, 5, 8, 11}, {2, 5, 8, 11}, {3, 0}, {3, 0}, {6, 9}}};

}  // namespace

std::array<ShenShaStar, 11> ShenShaStars(int dayPillar) {
    const int s = hex::StemOf(dayPillar);
    // Groups by branch mod 4, so for example branches 3, 7 and 11 all use column 3.
    const int g = hex::BranchOf(dayPillar) % 4;
    // 羊刃 and 金舆 are the first and second branches after 日禄, wrapping at 12: lu 11 gives 0 and 1,
    // and lu 1 gives 2 and 3.
    const int lu = kSalary[s];
    return {{
        {"驿马", {kPostHorse[g]}},
        {"桃花", {kPeach[g]}},
        {"日禄", {lu}},
        {"贵人", {kNoble[s][0], kNoble[s][1]}},
        {"太极", kTaiJi[s]},
        {"羊刃", {(lu + 1) % 12}},
        {"华盖", {kCanopy[g]}},
        {"将星", {kGeneral[g]}},
        {"劫煞", {kRobbery[g]}},
        {"灾煞", {kDisaster[g]}},
        {"金舆", {(lu + 2) % 12}},
    }};
}

namespace {
// floorMod lets callers pass sums such as b + 6 or negative values and still land on a name.
std::string BranchName(int b) { return std::string(hex::kBranches[hex::floorMod(b, 12)]); }
}  // namespace

std::string ShenShaOf(int dayPillar, int branch) {
    std::string out;
    for (const ShenShaStar& star : ShenShaStars(dayPillar))
        for (int b : star.branches)
            if (b == branch) {
                out += star.name;
                out += "-";
                break;
            }
    return out;
}

std::string ShenShaBlock(int dayPillar) {
    const std::array<ShenShaStar, 11> stars = ShenShaStars(dayPillar);
    // one() shows only the first branch; 贵人 and 太极 have several branches and are written out
    // separately below.
    const auto one = [&](int i) { return std::string(stars[i].name) + "-" + BranchName(stars[i].branches[0]); };
    std::string out = "神煞：";
    out += one(0) + "　" + one(1) + "　" + one(2) + "　";
    out += "贵人-" + BranchName(stars[3].branches[0]) + "、" + BranchName(stars[3].branches[1]) + "　";
    out += "太极-";
    for (size_t i = 0; i < stars[4].branches.size(); ++i) {
        if (i > 0) out += "、";
        out += BranchName(stars[4].branches[i]);
    }
    // The second row is indented by three full-width spaces, the width of the three-character
    // heading "神煞：".
    out += "\r\n　　　";
    for (int i = 5; i < 11; ++i) out += one(i) + "　";
    out += "\r\n";
    return out;
}

void WriteShenSha(int dayPillar, hex::RichText& out) { out.Append(ShenShaBlock(dayPillar)); }
