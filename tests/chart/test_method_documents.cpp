// The method documents shipped in doc/ state the Na Jia of the eight pure
// hexagrams and where the world line stands; what they say must be what the
// chart engine computes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "chart/ChartBuild.h"
#include "common/Constants.h"
#include "common/TextUtil.h"

using namespace hex;

namespace {

ChartData PureChart(int palace) {
    CastInput in;
    in.mainLines = TrigramLines(palace) + TrigramLines(palace);
    in.changedLines = in.mainLines;
    ChartSettings set;
    MPillarSet pillars;
    pillars.day = 1;
    ChartData chart;
    std::string error;
    EXPECT_TRUE(ComputeChart(in, set, pillars, chart, error)) << error;
    return chart;
}

}  // namespace

TEST(MethodDocuments, NaJiaTableMatchesTheEngine) {
    std::string html;
    ASSERT_TRUE(readTextFile(HEX_RESOURCES_DIR "/doc/六爻基础/1 纳甲与世应.html", html));
    const std::regex row(R"(<tr><td>([^<]+)</td><td class="najia">([^<]+)</td></tr>)");
    int rows = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        int palace = -1;
        for (int p = 0; p < 8; ++p)
            if (name == kHexagramNames[p * 8]) palace = p;
        ASSERT_GE(palace, 0) << name;
        const ChartData chart = PureChart(palace);
        std::string expected;
        for (int line = 0; line < 6; ++line) {
            if (line) expected += ' ';
            expected += std::string(kStems[chart.stem[line]]) + std::string(kBranches[chart.branch[line]]);
        }
        EXPECT_EQ((*it)[2].str(), expected) << name;
        ++rows;
    }
    EXPECT_EQ(rows, 8);
}
