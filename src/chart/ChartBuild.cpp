/*
 * Builds the static chart of a cast from its line strings. A line string has six characters, top
 * line first, with '1' and '2' for still yang and yin and '3' and '4' for moving yang and yin,
 * while chart arrays count from the bottom, so line k is character 5 - k. ComputeChart validates
 * the cast, has BuildChart fill palaces, Na Jia, spirits, relatives, derived hexagrams and hidden
 * spirits, then has ComputeUseGods choose the use line, all in a fresh ChartData. Palace lookups
 * go through a 64-entry table that FindPalace builds on its first call.
 */
#include "chart/ChartBuild.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/Constants.h"
#include "common/FloorMod.h"

namespace {

// Indexed by trigram 0..7; NaJiaStarts copies the table and replaces entry 0 for each cast.
constexpr NaJiaStartTable kNaJiaStarts = {1, 6, 4, 1, 2, 3, 5, 8};  // 子 巳 卯 子 丑 寅 辰 未

// Spirit of the bottom line by day stem (癸 甲 … 壬).
constexpr std::array<uint8_t, 10> kSpiritStart = {0, 1, 1, 2, 2, 3, 4, 5, 5, 0};

const char* const kBadLines = "卦象数据不正确，无法排盘";

// Moving digits become their still value; any other character passes through, so later checks can
// reject it.
char Still(char c) {
    if (c == '3') return '1';
    if (c == '4') return '2';
    return c;
}

// Meant for still digits: any character other than '1' becomes '1'.
void Flip(char& c) { c = (c == '1') ? '2' : '1'; }

bool IsYangDigit(char c) { return c == '1' || c == '3'; }
bool IsMovingDigit(char c) { return c == '3' || c == '4'; }

// Na Jia branches and stems of one hexagram, bottom line first.
bool NaJia(const std::string& lines, const NaJiaStartTable& starts, LineBytes& branch, LineBytes& stem) {
    // Character 0 is the top line, so the first three characters form the upper trigram and the
    // last three the lower one.
    const int upper = TrigramOfLines(std::string_view(lines).substr(0, 3));
    const int lower = TrigramOfLines(std::string_view(lines).substr(3, 3));
    if (upper < 0 || lower < 0) return false;
    for (int k = 0; k < 6; ++k) {
        const bool outer = k >= 3;
        const int t = outer ? upper : lower;
        const int step = hex::TrigramIsYang(t) ? 2 : -2;
        // The outer trigram keeps counting with k from its own start: a yang trigram starting at 1
        // gives 1, 3, 5 as the inner trigram or 7, 9, 11 as the outer one.
        branch[k] = static_cast<uint8_t>(hex::floorMod(starts[t] + step * k, 12));
        stem[k] = static_cast<uint8_t>(hex::NaJiaStem(t, outer));
    }
    return true;
}

}  // namespace

// The palace's start branch counted by two per line, upward for yang trigrams.
int PureBranch(const NaJiaStartTable& starts, int palace, int k) {
    const int step = hex::TrigramIsYang(palace) ? 2 : -2;
    return hex::floorMod(starts[hex::floorMod(palace, 8)] + step * k, 12);
}

NaJiaStartTable NaJiaStarts(int qiangua) {
    NaJiaStartTable t = kNaJiaStarts;
    // Only entry 0 depends on the setting: 7 when qiangua is nonzero, otherwise 1 as in the base
    // table.
    t[0] = qiangua != 0 ? 7 : 1;
    return t;
}

std::string StillLines(std::string_view lines) {
    std::string s(lines);
    for (char& c : s) c = Still(c);
    return s;
}

int TrigramOfLines(std::string_view three) {
    if (three.size() != 3) return -1;
    // Character k of trigram t's lines is '1' when bit k of 7 - t is set.
    int v = 0;
    // For "112", characters 0 and 1 set bits 0 and 1, so v = 3 and the trigram is 4; "111" gives 0
    // and "222" gives 7.
    for (int k = 0; k < 3; ++k) {
        const char c = Still(three[k]);
        if (c == '1')
            v |= 1 << k;
        else if (c != '2')
            return -1;
    }
    return 7 - v;
}

namespace {

// The palace search on a still line string: the palace shares the top line
// of the upper trigram, so four candidates, each walked through its eight
// generations.
int SearchPalace(const std::string& s, int& generation, int& world) {
    int p = TrigramOfLines(std::string_view(s).substr(0, 3));
    if (p < 0) return -1;
    // The palace shares the top line of the upper trigram: four candidates, never more.
    for (int candidate = 0; candidate < 4; ++candidate, p = (p + 2) % 8) {
        const std::string u = hex::TrigramLines(p);
        std::string cur = u + u;
        int g = 1, c = 6, cursor = 6;
        for (;;) {
            if (cur == s) {
                generation = g;
                // The pure hexagram (c = 6) gets world 5, generations 2 to 6 (c = 5..1) get worlds
                // 0 to 4, 游魂 (c = 2) gets 3 and 归魂 (c = 3) gets 2.
                const int w = (6 - c == 0) ? 6 : 6 - c;
                world = w - 1;
                return p;
            }
            if (g == 8) break;
            // The first five steps flip characters 5 down to 1, the bottom line first; the top
            // line never changes.
            if (g <= 5) {
                --c;
                --cursor;
                Flip(cur[cursor]);
            } else if (g == 6) {  // 游魂: the fourth line flips back
                ++c;
                ++cursor;
                Flip(cur[cursor]);
            } else {  // 归魂: the lower trigram returns to the palace
                ++c;
                // Characters 3..5 are the lower trigram, so 归魂 restores it whole from the palace
                // lines.
                cur.replace(3, 3, u);
            }
            ++g;
        }
    }
    return -1;
}

struct PalaceEntry {
    int palace = -1, generation = 0, world = 0;
};

}  // namespace

int FindPalace(std::string& s, int& generation, int& world) {
    if (s.size() != 6) return -1;
    for (char& c : s) c = Still(c);
    // Every chart asks this twice, and the searches ask it for every
    // candidate: the 64 answers are worked out once.
    static const std::array<PalaceEntry, 64> kTable = [] {
        // Entry code has '1' at each character k whose bit k is set and '2' elsewhere, so each
        // index stands for one still line string.
        std::array<PalaceEntry, 64> t{};
        for (int code = 0; code < 64; ++code) {
            std::string lines(6, '2');
            for (int k = 0; k < 6; ++k)
                if (code & (1 << k)) lines[k] = '1';
            PalaceEntry& e = t[code];
            e.palace = SearchPalace(lines, e.generation, e.world);
        }
        return t;
    }();
    int code = 0;
    for (int k = 0; k < 6; ++k) {
        // A character that is neither '1' nor '2' after normalisation bypasses the table and goes
        // to the direct search.
        if (s[k] == '1')
            code |= 1 << k;
        else if (s[k] != '2')
            return SearchPalace(s, generation, world);
    }
    const PalaceEntry& e = kTable[code];
    if (e.palace < 0) return -1;
    generation = e.generation;
    world = e.world;
    return e.palace;
}

bool FillGuaInfo(const std::string& lines, GuaInfo& gua) {
    std::string copy = lines;
    int generation = 0, world = 0;
    const int palace = FindPalace(copy, generation, world);
    if (palace < 0) return false;
    gua.lines = lines;
    gua.palace = static_cast<uint8_t>(palace);
    gua.generation = static_cast<uint8_t>(generation);
    gua.world = static_cast<uint8_t>(world);
    // The response lies three lines from the world: world 5 gives response 2, world 1 gives 4.
    gua.response = static_cast<uint8_t>((world + 3) % 6);
    gua.palaceElement = static_cast<uint8_t>(hex::kTrigramElement[palace]);
    gua.upper = static_cast<uint8_t>(TrigramOfLines(std::string_view(lines).substr(0, 3)));
    gua.lower = static_cast<uint8_t>(TrigramOfLines(std::string_view(lines).substr(3, 3)));
    return true;
}

bool BuildChart(const CastInput& in, const ChartSettings& settings, const NaJiaStartTable& starts,
                ChartData& chart, std::string& error) {
    const std::string& mainLines = in.mainLines;
    const std::string& changedLines = in.changedLines;
    // Any of the four failing gives the same message; fields already written stay in `chart`.
    if (!FillGuaInfo(mainLines, chart.mainGua) || !FillGuaInfo(changedLines, chart.changedGua) ||
        !NaJia(mainLines, starts, chart.branch, chart.stem) ||
        !NaJia(changedLines, starts, chart.changedBranch, chart.changedStem)) {
        error = kBadLines;
        return false;
    }
    chart.movingCount =
        static_cast<uint8_t>(std::count_if(mainLines.begin(), mainLines.end(), IsMovingDigit));

    const int dayStem = hex::StemOf(chart.pillars.day);
    // Spirits count upward from the day stem's start: a start of 1 gives 1, 2, 3, 4, 5, 0 from the
    // bottom line.
    for (int k = 0; k < 6; ++k) chart.spirit[k] = static_cast<uint8_t>((kSpiritStart[dayStem] + k) % 6);

    // Every relative is reckoned against the MAIN palace, the changed lines included.
    const int palaceElement = chart.mainGua.palaceElement;
    for (int k = 0; k < 6; ++k)
        chart.relative[k] = static_cast<uint8_t>(hex::RelativeOf(hex::kBranchElement[chart.branch[k]], palaceElement));
    // Zeroed first and filled only when a line moves, so a still cast keeps no relatives from an
    // earlier change.
    chart.changedRelative = {};
    if (chart.movingCount > 0)
        for (int k = 0; k < 6; ++k)
            chart.changedRelative[k] = static_cast<uint8_t>(
                hex::RelativeOf(hex::kBranchElement[chart.changedBranch[k]], palaceElement));

    const int w = chart.mainGua.world;
    chart.guaShen = static_cast<uint8_t>(IsYangDigit(mainLines[5 - w]) ? (w + 1) % 12 : (w + 7) % 12);

    const std::string still = StillLines(mainLines);
    // The mutual hexagram takes characters 1..3 as upper and 2..4 as lower trigram; opposite flips
    // each line and reversed turns the order.
    std::string mutual = {still[1], still[2], still[3], still[2], still[3], still[4]};
    std::string opposite = still;
    for (char& c : opposite) Flip(c);
    const std::string reversed(still.rbegin(), still.rend());
    // Every string derived from a valid main string is a valid line string.
    FillGuaInfo(mutual, chart.mutualGua);
    FillGuaInfo(opposite, chart.oppositeGua);
    FillGuaInfo(reversed, chart.reversedGua);

    // Hidden spirits come from the palace's pure hexagram: only for missing
    // relatives, or for all of them with `fushen`.
    chart.hidden = {};
    // next counts hidden entries, at most six; they come grouped by relative 0..4, each as
    // position 6 - k (bottom line = 6) with its pure-hexagram branch.
    int next = 0;
    const int palace = chart.mainGua.palace;
    for (int r = 0; r < 5; ++r) {
        const bool present = std::find(chart.relative.begin(), chart.relative.end(), r) != chart.relative.end();
        if (present && settings.fushen == 0) continue;
        for (int k = 0; k < 6 && next < 6; ++k) {
            const int b = PureBranch(starts, palace, k);
            if (hex::RelativeOf(hex::kBranchElement[b], palaceElement) == r) chart.hidden[next++] = {6 - k, b};
        }
    }
    chart.hasHidden = next > 0 ? 1 : 0;
    return true;
}

bool SelectUseLine(const ChartData& chart, const NaJiaStartTable& starts, int v, int& line, int& count,
                   int& branch) {
    const GuaInfo& m = chart.mainGua;
    if (v >= 5 && v <= 12) {
        line = v == 5 ? m.world : v == 6 ? m.response : v - 7;
        count = 1;
        branch = chart.branch[line];
        return true;
    }
    if (v < 0 || v > 12) return false;

    std::vector<int> held;
    for (int k = 0; k < 6; ++k)
        if (chart.relative[k] == v) held.push_back(k);

    if (held.empty()) {
        // No main line holds the relative: the first matching line of the pure hexagram, from the
        // bottom, stands in with count 0.
        count = 0;
        for (int k = 0; k < 6; ++k) {
            const int b = PureBranch(starts, m.palace, k);
            if (hex::RelativeOf(hex::kBranchElement[b], m.palaceElement) == v) {
                line = k;
                branch = b;
                return true;
            }
        }
        return false;  // a pure hexagram holds every element
    }
    count = static_cast<int>(held.size());
    if (held.size() == 1) {
        line = held[0];
    } else {
        // Of several holders only the lowest and highest compete: a moving one wins, then the
        // world, then the response, then the nearer to the world, the lower on a tie; held {1, 4}
        // with world 2, response 5 and neither moving gives 1.
        const int a = held.front();
        const int b = held.back();
        const auto moving = [&](int k) { return m.lines.size() == 6 && IsMovingDigit(m.lines[5 - k]); };
        if (moving(a) != moving(b))
            line = moving(a) ? a : b;
        else if (a == m.world || b == m.world)
            line = a == m.world ? a : b;
        else if (a == m.response || b == m.response)
            line = a == m.response ? a : b;
        else
            line = std::abs(a - m.world) <= std::abs(b - m.world) ? a : b;
    }
    branch = chart.branch[line];
    return true;
}

bool ComputeUseGods(const CastInput& in, const NaJiaStartTable& starts, ChartData& chart) {
    int line = 0, count = 0, branch = 0;
    if (!SelectUseLine(chart, starts, in.useGod, line, count, branch)) return false;
    chart.useLine = static_cast<uint8_t>(line);
    chart.useCount = static_cast<uint8_t>(count);
    chart.useBranch = static_cast<uint8_t>(branch);
    chart.useElement = static_cast<uint8_t>(hex::kBranchElement[branch]);
    // Adding 10 keeps the difference non-negative: element 1 in a palace of element 3 gives (1 - 3
    // + 10) % 5 = 3.
    chart.useRelative = static_cast<uint8_t>((chart.useElement - chart.mainGua.palaceElement + 10) % 5);
    chart.useRelative2 = chart.useRelative;
    // Offsets 4..1 step the element back by one to four: element 0 gives 4, 3, 2, 1.
    constexpr int d[4] = {4, 3, 2, 1};
    for (int i = 0; i < 4; ++i) {
        chart.useElements[i] = static_cast<uint8_t>((chart.useElement + d[i]) % 5);
        chart.useRelatives[i] = static_cast<uint8_t>((chart.useRelative + d[i]) % 5);
    }
    return true;
}

std::array<uint8_t, 2> FindMiddleLines(const ChartData& chart) {
    const int lo = std::min(chart.mainGua.world, chart.mainGua.response);
    const int hi = std::max(chart.mainGua.world, chart.mainGua.response);
    std::array<uint8_t, 2> out{};
    int n = 0;
    // For a chart from FillGuaInfo, world and response lie three apart, so world 1 and response 4
    // give {2, 3}.
    for (int k = lo + 1; k <= lo + 2 && n < 2; ++k)
        if (k < hi && k < 6) out[n++] = static_cast<uint8_t>(k);
    return out;
}

bool ComputeChart(const CastInput& in, const ChartSettings& settings, const MPillarSet& pillars,
                  ChartData& chart, std::string& error) {
    if (!ValidateCastInput(in, error)) return false;
    ChartData fresh{};
    fresh.pillars = pillars;
    // floorMod keeps the result in 0..59 even for negative years: birth year 2000 gives 8897 mod
    // 60 = 17.
    fresh.birthPillar = static_cast<int16_t>(hex::floorMod(in.birthYear + 6897, 60));
    const NaJiaStartTable starts = NaJiaStarts(settings.qiangua);
    if (!BuildChart(in, settings, starts, fresh, error)) return false;
    if (!ComputeUseGods(in, starts, fresh)) {
        error = "用神选项不正确：应为0到12";
        return false;
    }
    chart = std::move(fresh);
    error.clear();
    return true;
}
