/*
 * Checks the OutputRules helpers against fixed values: placing a picture on a page, the zoom
 * limits, page-range checks, and deriving file, music and skin names.
 */
#include <gtest/gtest.h>

#include "common/OutputRules.h"

using namespace hex;

TEST(OutputRules, PictureFitsThePrintedPage) {
    // For 650x450 the width is 4860, leaving 50 on each side. The height is 4860*450/650 = 3364
    // after truncation, centred at (7015-3364)/2 = 1825. A zero dimension in either the picture or
    // the page expects an all-zero rect.
    struct Case {
        int pw, ph, pageW, pageH;
        PageRect expected;
    } cases[] = {
        // A wide picture: the first tried width already fits.
        {650, 450, 4960, 7015, {50, 1825, 4860, 3364}},
        // A tall picture shrinks in steps of ten until 90 % of the height holds it.
        {400, 900, 4960, 7015, {(4960 - 2800) / 2, (7015 - 6300) / 2, 2800, 6300}},
        {0, 450, 4960, 7015, {}},
        {650, 450, 0, 7015, {}},
    };
    for (const Case& c : cases) {
        const PageRect r = FitPictureToPage(c.pw, c.ph, c.pageW, c.pageH);
        EXPECT_EQ(r, c.expected) << c.pw << "x" << c.ph;
        // Bounds are checked only for a non-empty result, because the zero-size cases expect all
        // zeros.
        if (r.width) {
            EXPECT_LE(r.height, c.pageH * 0.9);
            EXPECT_LE(r.width, c.pageW);
        }
    }
}

TEST(OutputRules, ZoomStaysWithinTenAndTwoHundred) {
    // Stepping stops when ZoomStep returns its input unchanged, which marks a limit. The step
    // counts pin how many stops lie between 100 and each end.
    int z = 100, steps = 0;
    while (ZoomStep(z, +1) != z) z = ZoomStep(z, +1), ++steps;
    EXPECT_EQ(z, 200);
    EXPECT_EQ(steps, 10);
    z = 100, steps = 0;
    while (ZoomStep(z, -1) != z) z = ZoomStep(z, -1), ++steps;
    EXPECT_EQ(z, 10);
    EXPECT_EQ(steps, 9);
}

TEST(OutputRules, PageRanges) {
    EXPECT_TRUE(PageRangeOk(3, 3));
    EXPECT_TRUE(PageRangeOk(1, 9));
    EXPECT_FALSE(PageRangeOk(4, 2));
    EXPECT_FALSE(PageRangeOk(0, 2));
    EXPECT_FALSE(PageRangeOk(-1, 2));
}

TEST(OutputRules, FileNames) {
    EXPECT_EQ(WithExtension("卦例", ".rtf"), "卦例.rtf");
    EXPECT_EQ(WithExtension("卦例.rtf", ".rtf"), "卦例.rtf");  // not twice
    EXPECT_EQ(WithExtension("卦例.RTF", ".rtf"), "卦例.RTF");
    EXPECT_EQ(WithExtension("a.txt", ".rtf"), "a.txt.rtf");

    EXPECT_EQ(ImportedMusicName("My Song.mp3"), "MySong.mp3");
    EXPECT_EQ(ImportedMusicName("v1.2 曲。子　一.mp3"), "v12曲子一.mp3");
    EXPECT_EQ(ImportedMusicName("琴曲.MP3"), "琴曲.mp3");

    EXPECT_EQ(SkinNameOf("Mx1.qss"), "Mx1");
    EXPECT_EQ(SkinNameOf("a.b.qss"), "a");  // up to the first dot
    EXPECT_EQ(SkinNameOf("plain"), "plain");
}
