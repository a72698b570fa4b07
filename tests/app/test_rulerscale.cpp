// The rulers' arithmetic: ticks and numbers, the value under a pixel, and the
// scale and scroll that put value 0 at the page's edge for any zoom and pan.
#include "app/core/RulerScale.h"

#include <gtest/gtest.h>

namespace {

using app::RulerScale;
using app::RulerTick;

TEST(RulerScale, TicksNumbersAndSteps)
{
    RulerScale r;
    r.origin = 0;
    r.maximum = 300;
    r.SetPixelsPerUnit(10.0f);
    EXPECT_EQ(r.step, 1);
    auto ticks = app::RulerTicks(r, 1000);
    ASSERT_GT(ticks.size(), 11u);
    // The tick of value 10 lies 100 pixels from the start and carries 1.
    EXPECT_EQ(ticks[10].pixel, 100);
    EXPECT_EQ(ticks[10].kind, RulerTick::Long);
    EXPECT_EQ(ticks[10].number, 1);
    EXPECT_EQ(ticks[5].kind, RulerTick::Medium);
    EXPECT_EQ(ticks[3].kind, RulerTick::Short);
    EXPECT_EQ(ticks.back().pixel, 1000); // nothing past the visible length

    // Below 5 pixels per unit the step is 5: numbers every 50 units.
    r.SetPixelsPerUnit(4.9f);
    EXPECT_EQ(r.step, 5);
    std::vector<int> numbered;
    for (const RulerTick& t : app::RulerTicks(r, 2000))
        if (t.kind == RulerTick::Long)
            numbered.push_back(t.number);
    EXPECT_EQ(numbered, (std::vector<int>{0, 5, 10, 15, 20, 25, 30}));

    // Ticks scrolled off the start still count for the long ones.
    r.SetPixelsPerUnit(10.0f);
    r.scroll = 35;
    ticks = app::RulerTicks(r, 200);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().pixel, 5); // value 4
    EXPECT_EQ(ticks[6].kind, RulerTick::Long);
    EXPECT_EQ(ticks[6].number, 1);
}

TEST(RulerScale, ValueUnderAPixel)
{
    RulerScale r;
    r.origin = 10;
    r.maximum = 100;
    r.SetPixelsPerUnit(4.0f);
    struct Case {
        int pixel, scroll, value;
    };
    const Case cases[] = {
            {10, 0, 0},    {12, 0, 1},   {11, 0, 0}, // half rounds up
            {50, 0, 10},   {9, 0, 0},    {7, 0, -1}, // below 0
            {410, 0, 100}, {412, 0, -1},             // past the maximum
            {50, 8, 12},
    };
    for (const Case& c : cases) {
        r.scroll = c.scroll;
        EXPECT_EQ(r.ValueAt(c.pixel), c.value) << c.pixel << " scroll " << c.scroll;
    }
}

TEST(RulerScale, FitPutsThePageEdgesUnderValueZeroAndTheMaximum)
{
    // A 300 x 200 mm page in a 600 x 400 pane fills it at zoom 1 (2 px/mm).
    struct Case {
        const char* what;
        float zoom, panX, panY;
        int left, top; // pixels of the page's left and top edges in the pane
    };
    const Case cases[] = {
            {"zoom 1", 1.0f, 0.0f, 0.0f, 0, 0},
            {"zoom 0.9", 0.9f, 0.0f, 0.0f, 30, 20},
            {"panned right and up", 0.9f, 0.1f, 0.1f, 70, -20},
    };
    for (const Case& c : cases) {
        const app::RulerFit fit = app::FitRulers(300, 200, 1.5f, 600, 400, c.zoom, c.zoom, c.panX, c.panY);
        EXPECT_EQ(fit.maxX, 300) << c.what;
        EXPECT_EQ(fit.maxY, 200) << c.what;
        RulerScale h, v;
        h.origin = v.origin = 0;
        h.maximum = fit.maxX;
        v.maximum = fit.maxY;
        h.SetPixelsPerUnit(fit.scale);
        v.SetPixelsPerUnit(fit.scale);
        h.scroll = fit.scrollX;
        v.scroll = fit.scrollY;
        EXPECT_EQ(h.PixelOf(0), c.left) << c.what;
        EXPECT_EQ(v.PixelOf(0), c.top) << c.what;
        EXPECT_EQ(h.PixelOf(300), c.left + int(600 * c.zoom)) << c.what;
    }
    // A spread twice as wide: the horizontal scale runs over both pages.
    const app::RulerFit spread = app::FitRulers(300, 200, 3.0f, 900, 300, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(spread.maxX, 600);
    EXPECT_FLOAT_EQ(spread.scale, 1.5f);
}

TEST(RulerScale, GuidesAndMarkerValuesAreInverse)
{
    const app::RulerFit fit = app::FitRulers(300, 200, 1.5f, 600, 400, 0.9f, 0.9f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(app::GuideXFromValue(150, fit), 0.0f); // the page's middle
    EXPECT_FLOAT_EQ(app::GuideXFromValue(0, fit), -0.75f); // its left edge
    EXPECT_FLOAT_EQ(app::GuideYFromValue(0, fit), 0.5f);   // its top
    EXPECT_FLOAT_EQ(app::GuideYFromValue(200, fit), -0.5f);
    for (int v : {0, 37, 100, 299})
        EXPECT_EQ(app::ValueFromGuideX(app::GuideXFromValue(v, fit), fit), v);
    for (int v : {0, 50, 199})
        EXPECT_EQ(app::ValueFromGuideY(app::GuideYFromValue(v, fit), fit), v);
}

} // namespace
