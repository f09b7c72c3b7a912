// The He Tu and Luo Shu drawings, checked on a recording surface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/RecordingSurface.h"
#include "tools/HeLuo.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;    // opaque ARGB
constexpr uint32_t kBlack = 0xFF000000u;

struct Dot {
    float x, y;
    uint32_t pen;
};

// Dots are the 7 × 7 ellipses; their centre is the box's top-left + 3.
std::vector<Dot> dots(const RecordingSurface& s) {
    std::vector<Dot> out;
    for (const SurfaceCall& c : s.Find("ellipse"))
        if (c.args[2] == 7 && c.args[3] == 7) out.push_back({c.args[0] + 3, c.args[1] + 3, c.pen});
    return out;
}

float radius(const Dot& d) { return std::hypot(d.x - 300, d.y - 300); }

// Counter-clockwise angle in degrees, 0 = right (west), 90 = top (south).
float angle(float x, float y) {
    float a = std::atan2(300 - y, x - 300) * 180 / 3.14159265f;
    return a < 0 ? a + 360 : a;
}

class HeLuoDrawing : public ::testing::Test {
protected:
    RecordingSurface s{true, 600, 600};
    tools::HeLuoGeometry g;
    void SetUp() override {
        ASSERT_TRUE(s.Attach());
        g = tools::MeasureHeLuo(s);
        s.ClearLog();
    }
};

}  // namespace

TEST_F(HeLuoDrawing, GeometryFromTheCanvas) {
    EXPECT_EQ(g.cx, 300);
    EXPECT_EQ(g.cy, 300);
    EXPECT_EQ(g.outerRx, 295);
    // 宋体 10 pt at 96 dpi: one em of 13.33 pixels, lines of 1.25 em.
    EXPECT_EQ(g.cw, 13);
    EXPECT_EQ(g.ch, 17);
}

TEST_F(HeLuoDrawing, SpansWrapLikeTheDrawings) {
    float s1, e1, s4, e4;
    tools::HeLuoSpan(1, s1, e1);
    tools::HeLuoSpan(4, s4, e4);
    EXPECT_NEAR(s1, -22.5f * 0.017453292f + 6.283f, 1e-5);  // the west span starts below the axis
    EXPECT_NEAR(e1, 22.5f * 0.017453292f, 1e-5);
    EXPECT_NEAR(s4, 247.5f * 0.017453292f, 1e-5);
}

TEST_F(HeLuoDrawing, ClearWritesTheBlueTitleAndLeavesBlackText) {
    tools::ClearHeLuo(s, g, "河图");
    const auto rects = s.Find("rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].args, (std::vector<float>{0, 0, 600, 600}));
    EXPECT_EQ(rects[0].brush, 0xFFE2EBB3u);
    const SurfaceCall* t = s.FindText("河图");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->textColor, 0xFF0000FFu);
    EXPECT_EQ(t->fontSize, 14);
    // The glyphs begin at (6, 6): the recorded box starts one sixth em before them.
    EXPECT_NEAR(t->args[0] + 14 * RecordingSurface::kPixelsPerPoint / 6, 6, 0.01);
    EXPECT_EQ(s.TextColor(), kBlack);
    EXPECT_EQ(s.FontSize(), 10);
}

TEST_F(HeLuoDrawing, HeTuNorthHasOneRedDotBelowAndSixBlackDotsWithoutInnerArc) {
    tools::DrawHeTu(s, g);
    const std::vector<Dot> all = dots(s);
    // centre 1, inner circle 10, four short spokes 4, inner 4+2+3+1, outer 9+7+8+6
    EXPECT_EQ(all.size(), 1u + 10 + 4 + 10 + 30);

    std::vector<Dot> north140, north200;
    for (const Dot& d : all) {
        const float a = angle(d.x, d.y);
        if (a < 247 || a > 293) continue;
        if (std::abs(radius(d) - 140) < 1.5f) north140.push_back(d);
        if (std::abs(radius(d) - 200) < 1.5f) north200.push_back(d);
    }
    ASSERT_EQ(north140.size(), 1u);
    EXPECT_EQ(north140[0].pen, kRed);
    EXPECT_NEAR(north140[0].x, 300, 1);
    EXPECT_EQ(north140[0].y, 440);
    ASSERT_EQ(north200.size(), 6u);
    for (const Dot& d : north200) EXPECT_EQ(d.pen, kBlack);
    EXPECT_NEAR(angle(north200.front().x, north200.front().y), 247.5, 0.6);
    EXPECT_NEAR(angle(north200.back().x, north200.back().y), 292.5, 0.6);

    // Arcs: inner (140) only west, south and east; outer (200) on all four sides.
    std::vector<SurfaceCall> inner, outer;
    for (const SurfaceCall& c : s.Find("arc")) (c.args[2] == 281 ? inner : outer).push_back(c);
    ASSERT_EQ(inner.size(), 3u);
    ASSERT_EQ(outer.size(), 4u);
    for (const SurfaceCall& c : inner) {
        EXPECT_EQ(c.args[5], -45);  // counter-clockwise on screen
        const float start = std::fmod(-c.args[4] + 720, 360);
        EXPECT_FALSE(start > 240 && start < 250) << "an inner arc in the north";
    }
    // Colours by parity: west 4/9, south 2/7, east 3/8, north 1/6.
    const uint32_t innerPen[3] = {kBlack, kBlack, kRed};
    const uint32_t outerPen[4] = {kRed, kRed, kBlack, kBlack};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(inner[i].pen, innerPen[i]) << i;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(outer[i].pen, outerPen[i]) << i;

    // Labels: 一天 below the centre, moved left by one character.
    const SurfaceCall* one = s.FindText("一天");
    ASSERT_NE(one, nullptr);
    EXPECT_NEAR(one->args[0] + 10 * RecordingSurface::kPixelsPerPoint / 6, 300 - g.cw, 0.01);
    EXPECT_NEAR(one->args[1], 410, 0.01);
    const SurfaceCall* six = s.FindText("六地");
    ASSERT_NE(six, nullptr);
    EXPECT_NEAR(six->args[1], 470 + g.ch, 0.01);
    ASSERT_NE(s.FindText("九天"), nullptr);
    ASSERT_NE(s.FindText("五  天"), nullptr);
}

TEST_F(HeLuoDrawing, LuoShuCornersAndSides) {
    tools::DrawLuoShu(s, g);
    const std::vector<Dot> all = dots(s);
    // centre spokes 4, side dots 7+9+3+1, corner rays 2·(2+2+4+3)
    EXPECT_EQ(all.size(), 4u + 20 + 22);

    const auto cornerDots = [&](float a0) {
        std::vector<Dot> out;
        for (const Dot& d : all) {
            const float a = angle(d.x, d.y);
            if (a > a0 - 1 && a < a0 + 11 && radius(d) > 150) out.push_back(d);
        }
        return out;
    };
    const std::vector<Dot> sw = cornerDots(45), nw = cornerDots(315);
    ASSERT_EQ(sw.size(), 4u);  // two rays of two
    ASSERT_EQ(nw.size(), 6u);  // two rays of three
    for (const Dot& d : sw) EXPECT_EQ(d.pen, kBlack);

    // Joining lines only from the second corner on: 2·1+1, 2·3+1, 2·2+1.
    std::vector<SurfaceCall> black;
    for (const SurfaceCall& c : s.Find("line"))
        if (c.pen == kBlack) black.push_back(c);
    EXPECT_EQ(black.size(), 3u + 7 + 5);
    for (const SurfaceCall& c : black) {
        const float a = angle(c.args[0], c.args[1]);
        EXPECT_FALSE(a > 44 && a < 56) << "a joining line in the southwest";
    }
    // The northwest's cross line joins the inner dots at radius 225 - 15·3.
    bool cross = false;
    for (const SurfaceCall& c : black) {
        const float r1 = std::hypot(c.args[0] - 300, c.args[1] - 300);
        const float r2 = std::hypot(c.args[2] - 300, c.args[3] - 300);
        const float a1 = angle(c.args[0], c.args[1]), a2 = angle(c.args[2], c.args[3]);
        if (std::abs(r1 - 180) < 1.5f && std::abs(r2 - 180) < 1.5f && std::abs(a1 - 315) < 1 &&
            std::abs(a2 - 325) < 1)
            cross = true;
    }
    EXPECT_TRUE(cross);

    // Red side arcs only on three sides; the north's single dot straight below.
    EXPECT_EQ(s.Find("arc").size(), 3u);
    int northDots = 0;
    for (const Dot& d : all)
        if (std::abs(radius(d) - 200) < 1.5f && std::abs(angle(d.x, d.y) - 270) < 1) {
            ++northDots;
            EXPECT_EQ(d.pen, kRed);
        }
    EXPECT_EQ(northDots, 1);
    for (const char* t : {"一白", "九紫", "三碧", "七赤", "二黑", "四绿", "八白", "六白", "金", "火", "木", "水", "土"})
        EXPECT_NE(s.FindText(t), nullptr) << t;
}
