/*
 * Writes the use-god analysis part of a chart's text: the use god with its moving line, flying
 * god, 原神 and 忌神, then the world and response lines, the timing sentences and a table of stars on
 * the six lines. Every line sentence comes from DescribeLine through describe, which also returns
 * the score that picks verdicts; the use god's score is reused for timing. Fixed sentences are
 * chosen by BranchRelation or by strength, and numbered texts come from the chart input's
 * TextStore, so a missing text reads as empty.
 */
#include "chart/UseGodAnalysis.h"

#include <algorithm>
#include <array>
#include <vector>

#include "chart/LineEval.h"
#include "chart/ShenSha.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

using hex::floorMod;

namespace {

// Starts a new bulleted line with '\n' alone, while paragraph ends use "\r\n".
constexpr std::string_view kSep = "\n  ◇";

using Sentences = std::array<std::string_view, 5>;  // by BranchRelation 1..5

// Each table is indexed by the BranchRelation value minus one.
constexpr Sentences kWorldOnUse = {
    "世爻和用神相冲，此卦不利用神，不利之像，意味着办事阻力大。",
    "世爻和用神相合，卦吉则增吉利，卦凶就有拖累的意思。",
    "世爻生扶用神，帮助之力强，有利事物的发展。",
    "世爻克耗用神，此卦阻扰用神，破坏阻力强，干扰事物的发展。",
    "世爻对用神作用力小，无甚影响，可看动爻而定。"};
constexpr Sentences kMovingOnUse = {
    "动爻和用神相冲，不利之像，意味着办事阻力大。",
    "动爻和用神相合，卦吉则增吉利，卦凶就有拖累的意思。",
    "动爻生扶用神，帮助之力强，有利事物的发展。",
    "动爻克耗用神，破坏阻力强，干扰事物的发展。",
    "动爻对用神作用力小，无甚影响。"};
constexpr Sentences kFlyingOnHidden = {
    "飞神和伏神相冲，伏神无用，办事难成，要再看世爻而定。",
    "飞神和伏神相合，冲开飞神之日，伏神可用，其事可谋。",
    "飞神生扶伏神，伏神有用，有利事物的发展，谋事易成。",
    "飞神克耗伏神，破坏阻力强，伏神不能出，办事难成。",
    "飞神对伏神作用力小，要看月建、日辰对伏神的影响。"};
constexpr Sentences kResponseOnWorld = {
    "应爻和世爻相冲，不得人和之助，与人合作之事不能成。",
    "应爻和世爻相合，利于与他人合作办事，能促进自身的发展。",
    "应爻生扶世爻，为他人来助我，得人和。",
    "应爻克耗世爻，为他人阻扰或不利自身，外部环境不利。",
    "应爻对世爻作用力小，他人对自身的影响小，主要看世爻而定。"};

// Verdicts by strength 0..2, and the text for a god that is not on the chart.
struct Verdicts {
    // byStrength is indexed by strength 0..2; the caller uses none when GodStrength returns -1.
    std::array<std::string_view, 3> byStrength;
    std::string_view none;
};
constexpr Verdicts kUseVerdict = {
    {"偏弱。不利测事，目的较难达到，可等待时机，不可贸然行事。", "平和。主所测事一般，努力争取或能达到目的，否则其事难成。",
     "偏强。此卦吉利，事多顺利，谋望可成。"},
    ""};
constexpr Verdicts kSourceVerdict = {
    {"原神偏弱，主所测事物得外力之助甚少。", "原神平和，主所测事物得外力帮助不大，主要靠自身的发展。",
     "原神偏强，外力之助影响大，能有效地促进事物自身的发展。"},
    "原神未上卦，做事少人帮，须靠自己的力量，也表示事物的发展缺乏原动力。"};
constexpr Verdicts kFoeVerdict = {
    {"忌神偏弱，主所测事物遇外部阻力甚少，事情进展较为顺利。", "忌神平和，主所测事物遇外部阻力不大，尚不构成对自身的威胁。",
     "忌神偏强，外部阻力影响大，会扼制事物自身的发展，不利。"},
    "忌神未上卦，做事没有外力的阻扰，也表示事物在发展中遇到的阻力小。"};

std::string_view relationText(const Sentences& s, int a, int b) {
    // The clamp sends any relation outside 1..5 to the nearest end: 0 reads as the first sentence
    // and 6 as the fifth.
    return s[std::clamp(BranchRelation(a, b), 1, 5) - 1];
}

std::string_view verdict(const Verdicts& v, int strength) { return v.byStrength[std::clamp(strength, 0, 2)]; }

// Wrapping lets callers pass b + 6: 9 + 6 = 15 reads as branch 3.
std::string_view branchName(int b) { return hex::kBranches[floorMod(b, 12)]; }
std::string_view relativeName(int r) { return hex::kRelatives[floorMod(r, 5)]; }

// DescribeLine with a fresh change code; returns the sentence, sets the score.
std::string describe(const ChartData& chart, std::string_view label, int line, int branch, int& score) {
    // The change code DescribeLine sets is discarded here.
    int code = 0;
    std::string text;
    DescribeLine(chart, label, line, branch, score, code, text);
    return text;
}

bool lineMoves(const ChartData& chart, int line) {
    const std::string& s = chart.mainGua.lines;
    if (line < 0 || line > 5 || s.size() < 6) return false;
    return s[5 - line] == '3' || s[5 - line] == '4';
}

// The 原神 or 忌神 paragraph: every main line of the relative, its sentence, and a verdict.
std::string godBlock(const ChartData& chart, std::string_view heading, int relative, const Verdicts& v) {
    std::string b(heading);
    std::vector<int> scores;
    for (int line = 0; line < 6; ++line) {
        // Each main line holding the relative contributes its own sentence and score.
        if (chart.relative[line] != relative) continue;
        const std::string label = std::to_string(line + 1) + "爻";
        int score = 0;
        // A second line of the relative gets a line of its own.
        if (!scores.empty()) b += kSep;
        b += label + std::string(relativeName(relative));
        b += describe(chart, label, line, chart.branch[line], score);
        scores.push_back(score);
    }
    // -1 when no line holds the relative, which selects the none text without a separator.
    const int strength = GodStrength(scores);
    if (strength < 0) {
        b += v.none;
    } else {
        b += kSep;
        b += verdict(v, strength);
    }
    return b;
}

}  // namespace

int GodStrength(std::span<const int> scores) {
    if (scores.empty()) return -1;
    int sum = 0;
    for (int s : scores) sum += s;
    // A relative stands on at most one line per trigram, so two lines at most;
    // they share one verdict.
    return std::clamp(sum / static_cast<int>(scores.size()), 0, 2);
}

std::string WriteGuaPatternNotes(const ChartData& chart) {
    std::string s;
    // Only kinds 1 and 2 add a sentence; any other value leaves the notes empty.
    const int kind = ClashHarmonyKind(chart.branch);
    if (kind == 1) s = "主卦是六合卦。";
    if (kind == 2) s = "主卦是六冲卦。";
    const bool outer = chart.useLine >= 3;
    const std::string_view where = outer ? "用神在外卦" : "用神在内卦";
    const int echo = outer ? chart.outerEcho : chart.innerEcho;
    if (echo == 1) s += std::string(where) + "反吟。";
    if (echo == 2) s += std::string(where) + "伏吟。";
    return s;
}

std::string JudgeYingQi(const ChartData& chart, int count, int score, int line, int branch,
                        const hex::TextStore& texts) {
    // Inputs are wrapped so that the table lookups and chart.branch[l] stay in range.
    const int b = floorMod(branch, 12);
    const int l = floorMod(line, 6);
    // Each sentence on a line of its own.
    std::string s;
    const auto add = [&s](const std::string& sentence) {
        if (!s.empty()) s += "\r\n";
        s += "  ○" + sentence;
    };
    // A count of 0 means the use god is hidden. The second branch named is the flying line's
    // branch plus 6: a flying branch of 9 names 3.
    if (count == 0)
        add("用神伏藏，要到出现之 " + std::string(branchName(b)) + "年月日时或冲飞神之 " +
            std::string(branchName(chart.branch[l] + 6)) + "年月日时，所测之事才会发生。");
    if (score < 2) add("用神不旺，要到生旺之年月日时，所测之事才会发生。");
    const int v0 = chart.voidBranch[0], v1 = chart.voidBranch[1];
    // The use branch matching either void branch triggers this sentence, and both void branches
    // are named.
    if (b == v0 || b == v1)
        add("用神逢空亡，要到出空之期或填实之" + std::string(branchName(v0)) + "、" + std::string(branchName(v1)) +
            "年月日时，所测之事才会应验。");
    const int monthBranch = hex::BranchOf(chart.pillars.month);
    const int dayBranch = hex::BranchOf(chart.pillars.day);
    if (b == HarmonyPartner(monthBranch))
        add("用神被月令合住，应期可发生在冲用神之 " + std::string(branchName(b + 6)) + "年月日时。");
    if (b == HarmonyPartner(dayBranch))
        add("用神被日辰合住，应期可发生在冲用神之 " + std::string(branchName(b + 6)) + "年月日时。");
    // Tombs: 水 and 土 辰, 木 未, 火 戌, 金 丑.
    static constexpr int kTomb[5] = {5, 8, 11, 5, 2};
    // The tomb is chosen by the element of the use branch through kTomb.
    const int tomb = kTomb[hex::kBranchElement[b]];
    // Only a moving line turns into its changed branch; a still line stays
    // itself, and under it a hidden use god meets that line's own branch.
    const int changed = lineMoves(chart, l) ? chart.changedBranch[l] : chart.branch[l];
    // Compared with the branch the line actually ends on, so a still line is tested against its
    // own branch.
    if (changed == tomb)
        add("用神化入墓库，要到冲库之 " + std::string(branchName(tomb + 6)) + "年月日时，所测之事才会应验。");
    const int trigram = l >= 3 ? chart.mainGua.upper : chart.mainGua.lower;
    // Always added, even when every condition above fails. Ids 7210 to 7217 are among the required
    // ids checked at start; an absent text adds an empty ○ line.
    add(texts.String(7210 + trigram));
    return s;
}

void WriteUseGodAnalysis(const ChartTextInput& in, hex::RichText& out) {
    const ChartData& c = in.chart;
    const hex::TextStore& texts = in.Texts();
    hex::TextFormat heading = DefaultTextFormat(in);
    heading.bold = true;
    heading.sizeStep = 1;
    heading.color = kTextBlue;
    hex::TextFormat marker = heading;
    marker.color = kTextRed;
    const hex::TextFormat body = DefaultTextFormat(in);

    const int useLine = c.useLine;
    const int useBranch = c.useBranch;
    const int world = c.mainGua.world;
    const int response = c.mainGua.response;

    AddTextLine(out, "爻像解析：", heading);
    AddTextLine(out, "【用神】", marker);

    static constexpr std::string_view kTake[3][2] = {
        {"未上卦，可借 ", "伏神为用。"}, {"取 ", "为用。"}, {"两现可取 ", "为用。"}};
    // useCount 0 picks the hidden-god wording, 1 the plain take, and 2 or more the "两现" wording.
    const auto& take = kTake[std::min<int>(c.useCount, 2)];
    std::string a = "　　" + std::string(take[0]) + std::to_string(useLine + 1) + "爻" +
                    std::string(relativeName(c.useRelative)) + std::string(branchName(useBranch)) +
                    std::string(hex::kElements[floorMod(c.useElement, 5)]) + std::string(take[1]);

    int useScore = 0;
    std::string b = "用神" + describe(c, "用神", useLine, useBranch, useScore);
    const std::string notes = WriteGuaPatternNotes(c);
    if (!notes.empty()) b += "\r\n　　" + notes + "\r\n";
    a += b + "\r\n  ◇综合判断：用神" + std::string(verdict(kUseVerdict, useScore));

    // Skipped when the world line is itself the use line, since a line has no relation to itself
    // here.
    if (useLine != world) a += std::string(kSep) + std::string(relationText(kWorldOnUse, c.branch[world], useBranch));
    if (c.useCount > 0 && lineMoves(c, useLine)) a += "\n  ◇用爻为动爻，事情发展快，吉凶易见且应验迅速。";

    int lowestMoving = -1;
    // Scans from the top down, so the last assignment leaves the lowest moving index.
    for (int line = 5; line >= 0; --line)
        if (lineMoves(c, line)) lowestMoving = line;
    b = std::string(kSep);
    // Only exactly one moving line gets a sentence; 0 or 2 or more fall back to the world and use
    // lines.
    if (c.movingCount == 0) {
        b += "无动爻，可直接看世爻和用神断卦。";
    } else if (c.movingCount >= 2) {
        b += "动爻过多，可直接看世爻和用神断卦。";
    } else if (lowestMoving >= 0) {
        const int m = lowestMoving;
        // Not repeated when the moving line is the use line already described; a hidden use god is
        // still described, because its line belongs to the flying god.
        if (m != useLine || c.useCount == 0) {
            int score = 0;
            b += "动爻" + std::string(relativeName(c.relative[m])) + describe(c, "动爻", m, c.branch[m], score);
            b += std::string(kSep) + std::string(relationText(kMovingOnUse, c.branch[m], useBranch)) +
                 std::string(kSep);
        }
        b += std::string(relativeName(c.relative[m])) + "发动，" + texts.String(6610 + c.relative[m]);
        const int spirit = c.spirit[m] % 6;
        // The spirit's texts name the spirit themselves ("勾陈发动忧田土…").
        const std::string& spiritText = texts.String(6619 + (spirit == 0 ? 6 : spirit));
        const std::string_view spiritName = hex::kSpirits[spirit];
        b += "\n  ◇";
        // Prefixes the spirit's name only when its text does not already start with it, so the
        // name is not doubled.
        if (spiritText.compare(0, spiritName.size(), spiritName) != 0) b += std::string(spiritName) + "发动，";
        b += spiritText;
    }
    a += b;

    if (c.useCount == 0) {
        int score = 0;
        // The hidden god shares the use line, so that line's own relative and branch describe the
        // flying god.
        b = "\n  ★飞神：" + std::to_string(useLine + 1) + "爻" + std::string(relativeName(c.relative[useLine % 6])) +
            describe(c, "飞神", useLine, c.branch[useLine % 6], score) + std::string(kSep) +
            std::string(relationText(kFlyingOnHidden, c.branch[useLine % 6], useBranch));
        a += b;
    }
    // useRelatives[0] holds the 原神 and useRelatives[1] the 忌神.
    a += godBlock(c, "\n\n★原神：", c.useRelatives[0], kSourceVerdict);
    a += godBlock(c, "\n★忌神：", c.useRelatives[1], kFoeVerdict);
    a += "\r\n";
    AddTextLine(out, a, body);

    AddTextLine(out, "【世爻】", marker);
    int score = 0;
    const int worldRelative = c.relative[world];
    // score is overwritten by the response sentence; neither value is used later.
    a = "　　" + std::string(relativeName(worldRelative)) + describe(c, "世爻", world, c.branch[world], score) +
        std::string(kSep) + std::string(relativeName(worldRelative)) + "爻持世：" + texts.String(6605 + worldRelative);
    a += "\n  ◇应爻" + std::string(relativeName(c.relative[response])) +
         describe(c, "应爻", response, c.branch[response], score) + std::string(kSep) +
         std::string(relationText(kResponseOnWorld, c.branch[response], c.branch[world]));
    a += "\r\n";
    AddTextLine(out, a, body);

    // The timing takes the use god's score of its sentence above (the same line, branch and chart).
    AddTextLine(out, "【定应期】", marker);
    // useScore is the one set by the 用神 sentence above.
    AddTextLine(out, JudgeYingQi(c, c.useCount, useScore, useLine, useBranch, texts), body);

    AddTextLine(out, "\r\n【吉神凶煞】", marker);
    // Two rows of three cells; a column is as wide as its widest cell (at
    // least 12), so a long cell does not push the cells after it out of line.
    std::array<std::string, 6> cells;
    std::array<int, 3> widths{12, 12, 12};
    for (int k = 0; k < 6; ++k) {
        cells[k] = ShenShaOf(c.pillars.day, c.branch[k]);
        const int w = hex::displayWidth(cells[k]);
        // Adds a margin of two: a cell 14 wide widens its column to 16; cells up to 12 keep the
        // default width.
        if (w > 12) widths[k % 3] = std::max(widths[k % 3], w + 2);
    }
    std::string stars;
    for (int k = 0; k < 6; ++k) {
        stars += std::to_string(k + 1) + "爻值:" + hex::padRight(cells[k], widths[k % 3]);
        if (k == 2) stars += "\r\n";
    }
    AddTextLine(out, stars, body);
}
