// The crop region: combining outlines, curved outlines and the feathered mask.
#include "model/ClipPicture.h"
#include "model/CropRegion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace crop;

namespace {

CPoly Rect(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}; }

// Distance of p from the segment a-b.
double SegmentDistance(SPointD p, SPointD a, SPointD b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

} // namespace

TEST(CropRegion, KeysChooseTheCombination)
{
    EXPECT_EQ(CombineModeForKeys(false, false), kReplace);
    EXPECT_EQ(CombineModeForKeys(true, false), kUnion);
    EXPECT_EQ(CombineModeForKeys(false, true), kSubtract);
    EXPECT_EQ(CombineModeForKeys(true, true), kIntersect);
}

TEST(CropRegion, TwoOverlappingRectanglesCombineToTheExpectedAreas)
{
    struct Case {
        int mode;
        double area;
        size_t outlines;
    } cases[] = {
            {kReplace, 10000.0, 1},  // the second square alone
            {kUnion, 17500.0, 1},    // both, the overlap once
            {kSubtract, 7500.0, 1},  // the first with a notch
            {kIntersect, 2500.0, 1}, // the overlap only
            {kClearRegion, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CRegion region;
        Combine(region, Rect(0, 0, 100, 100), kReplace);
        Combine(region, Rect(50, 50, 150, 150), c.mode);
        EXPECT_NEAR(RegionArea(region), c.area, 0.5);
        EXPECT_EQ(region.size(), c.outlines);
    }
}

TEST(CropRegion, DisjointShapesStayApartAndAHoleStaysAHole)
{
    CRegion region;
    Combine(region, Rect(0, 0, 40, 40), kReplace);
    Combine(region, Rect(60, 0, 100, 40), kUnion);
    EXPECT_EQ(region.size(), 2u);
    EXPECT_NEAR(RegionArea(region), 3200.0, 0.5);

    // A hole cut in the middle, then a square added over part of it.
    CRegion holed;
    Combine(holed, Rect(0, 0, 100, 100), kReplace);
    Combine(holed, Rect(25, 25, 75, 75), kSubtract);
    EXPECT_EQ(holed.size(), 2u);
    EXPECT_NEAR(RegionArea(holed), 7500.0, 0.5);
    Combine(holed, Rect(25, 25, 50, 75), kUnion);
    EXPECT_NEAR(RegionArea(holed), 8750.0, 0.5);
    // Intersecting with a shape outside everything leaves nothing.
    Combine(holed, Rect(200, 200, 300, 300), kIntersect);
    EXPECT_TRUE(holed.empty());
}

TEST(CropSpline, TensionZeroStaysStraightAndTensionOneCurvesThroughTheVertices)
{
    const CPoly square = Rect(0, 0, 100, 100);
    const SPointD corners[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    auto onEdge = [&](SPointD p) {
        double best = 1e9;
        for (int i = 0; i < 4; ++i)
            best = std::min(best, SegmentDistance(p, corners[i], corners[(i + 1) % 4]));
        return best;
    };
    auto passesThrough = [](const CPath& path, SPointD v) {
        for (const SPointD& p : path)
            if (std::hypot(p.x - v.x, p.y - v.y) < 1e-9)
                return true;
        return false;
    };

    const CPath straight = SplineOutline(square, 0.0f);
    ASSERT_EQ(straight.size(), 4u);
    for (const SPointD& p : straight)
        EXPECT_LT(onEdge(p), 1e-9);

    for (float tension : {0.5f, 1.0f}) {
        SCOPED_TRACE(tension);
        const CPath curved = SplineOutline(square, tension);
        for (const SPointD& v : corners)
            EXPECT_TRUE(passesThrough(curved, v));
        // Between the vertices the curve bulges out of the square.
        double farthest = 0.0;
        for (const SPointD& p : curved) {
            const bool outside = p.x < 0 || p.x > 100 || p.y < 0 || p.y > 100;
            if (outside)
                farthest = std::max(farthest, onEdge(p));
        }
        EXPECT_GT(farthest, tension * 5.0);
        // Pieces stay short enough to look smooth.
        for (size_t i = 0; i < curved.size(); ++i) {
            const SPointD a = curved[i], b = curved[(i + 1) % curved.size()];
            EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 2.0);
        }
    }
    // The stronger the tension, the rounder.
    auto bulge = [&](float t) {
        double m = 0;
        for (const SPointD& p : SplineOutline(square, t))
            m = std::max(m, -p.y);
        return m;
    };
    EXPECT_GT(bulge(1.0f), bulge(0.5f));
}

TEST(CropMask, HardMaskFillsTheRegionAndLeavesHolesAndGapsClear)
{
    CRegion region;
    Combine(region, Rect(0, 0, 40, 40), kReplace);
    Combine(region, Rect(60, 0, 100, 40), kUnion);
    Combine(region, Rect(10, 10, 20, 20), kSubtract);
    const SBounds b = ClipBounds(region, 0.0f, 200, 200);
    ASSERT_EQ(b.left, 0);
    ASSERT_EQ(b.right, 100);
    const std::vector<uint8_t> mask = RenderClipMask(region, 0.0f, 0.0f, b);
    auto at = [&](int x, int y) { return int(mask[size_t(y) * size_t(b.Width()) + size_t(x)]); };
    EXPECT_EQ(at(0, 0), 255);
    EXPECT_EQ(at(39, 39), 255);
    EXPECT_EQ(at(30, 5), 255);
    EXPECT_EQ(at(50, 20), 0); // between the squares
    EXPECT_EQ(at(15, 15), 0); // in the hole
    EXPECT_EQ(at(99, 39), 255);
}

TEST(CropMask, FeatherFallsOffOverItsShareOfTheWayToTheOutline)
{
    // A 200 x 100 rectangle: its centre is (100, 50), the right edge 100 away.
    CRegion region;
    Combine(region, Rect(0, 0, 200, 100), kReplace);
    const SBounds b{0, 0, 200, 100};
    auto row = [&](float feather) {
        const std::vector<uint8_t> mask = RenderClipMask(region, 0.0f, feather, b);
        return std::vector<uint8_t>(mask.begin() + 50 * 200, mask.begin() + 51 * 200);
    };
    struct Case {
        float feather;
        int x;        // pixel of the middle row
        double value; // expected opacity 0..1 (pixel centre x + 0.5)
    } cases[] = {
            {0.0f, 198, 1.0},   {0.0f, 101, 1.0},  {0.5f, 100, 1.0},   {0.5f, 140, 1.0},
            {0.5f, 174, 0.51},  {0.5f, 194, 0.11}, {1.0f, 124, 0.755}, {1.0f, 149, 0.505},
            {1.0f, 189, 0.105}, {0.25f, 170, 1.0}, {0.25f, 189, 0.42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "feather " << c.feather << " x " << c.x);
        EXPECT_NEAR(row(c.feather)[size_t(c.x)] / 255.0, c.value, 0.02);
    }
    // Symmetric about the centre.
    const std::vector<uint8_t> r = row(0.6f);
    for (int d = 0; d < 100; d += 7)
        EXPECT_NEAR(int(r[size_t(100 + d)]), int(r[size_t(99 - d)]), 2);
}

TEST(CropMask, EdgesAreSmoothedAcrossPartlyCoveredPixels)
{
    // A triangle's slanted edge crosses pixels part way: they get partial
    // opacity, not a staircase of 0 and 255.
    CRegion region;
    Combine(region, {{0, 0}, {100, 0}, {0, 100}}, kReplace);
    const SBounds b{0, 0, 100, 100};
    const std::vector<uint8_t> mask = RenderClipMask(region, 0.0f, 0.0f, b);
    int partial = 0;
    for (int y = 0; y < 100; ++y) {
        const int v = mask[size_t(y) * 100 + size_t(99 - y)];
        if (v > 40 && v < 215)
            ++partial;
    }
    EXPECT_GT(partial, 90);
}

TEST(CropGeometry, WholePictureCutSitsOnItsSourceAndBoundsAreClamped)
{
    CRegion region;
    Combine(region, Rect(-20, -20, 420, 320), kReplace);
    const SBounds b = ClipBounds(region, 0.0f, 400, 300);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 399);
    EXPECT_EQ(b.bottom, 299);
    const SCropGeometry g = CropGeometry(b, 400, 300);
    EXPECT_NEAR(g.cropX, 0.0f, 1.0f / 300);
    EXPECT_NEAR(g.cropY, 0.0f, 1.0f / 300);
    EXPECT_NEAR(g.ratio, 1.0f, 1.0f / 300);

    // The upper left quarter: centre a quarter of the width left and a
    // quarter of the height up, half as high.
    const SCropGeometry q = CropGeometry({0, 0, 200, 150}, 400, 300);
    EXPECT_FLOAT_EQ(q.cropX, -100.0f / 300.0f);
    EXPECT_FLOAT_EQ(q.cropY, 0.25f);
    EXPECT_FLOAT_EQ(q.ratio, 0.5f);

    // Nothing of the region on the picture: no bounds.
    CRegion outside;
    Combine(outside, Rect(500, 500, 600, 600), kReplace);
    EXPECT_TRUE(ClipBounds(outside, 0.0f, 400, 300).Empty());
    EXPECT_TRUE(ClipBounds({}, 0.0f, 400, 300).Empty());
}
