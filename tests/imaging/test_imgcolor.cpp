// Colour adjustment: matrices, twist, tone curve, frame propagation.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "imaging/ImgColor.h"

using namespace imaging;

namespace {

using M4 = std::array<std::array<double, 4>, 4>;

// Plain 4 × 4 product, r = a · b, in double precision.
M4 Mul(const M4& a, const M4& b)
{
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Places three rows in the upper-left 3 × 3 block, with a zero last column and a 1 in the corner,
// so the matrix has no offset.
M4 Rows(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c)
{
    return M4{{{a[0], a[1], a[2], 0}, {b[0], b[1], b[2], 0}, {c[0], c[1], c[2], 0}, {0, 0, 0, 1}}};
}

// The colour matrix worked out in double precision, step by step.
M4 Reference(const CImgColor& c, bool forImages)
{
    // Maps a (B, G, R) column to luma Y = 0.114 B + 0.587 G + 0.299 R and the differences B − Y
    // and R − Y.
    const M4 F = Rows({0.114, 0.587, 0.299}, {0.886, -0.587, -0.299}, {-0.114, -0.587, 0.701});
    // Maps (Y, B − Y, R − Y) back to (B, G, R): B = Y + (B − Y), R = Y + (R − Y), and G comes from
    // the two differences. Its coefficients are rounded, so I · F is only close to the identity.
    const M4 I = Rows({1, 1, 0}, {1, -0.194, -0.509}, {1, 0, 1});
    // A neutral channel value of 1 gives 0, which turns R, G and B below into the identity. A
    // value of 4 gives 1.
    auto a = [](double x) { return std::sqrt(x) - 1.0; };
    const double ar = a(c.red), ag = a(c.green), ab = a(c.blue);
    const M4 R = Rows({1, 0, 0.299 * ar}, {-0.299 * ar, 1 - 0.299 * ar, -0.299 * ar}, {0.701 * ar, 0, 1 + 0.402 * ar});
    const M4 G = Rows({1, -0.114 * ag, 0.299 * ag}, {-0.587 * ag, 1 - 0.473 * ag, 0.299 * ag},
                      {-0.587 * ag, 0.114 * ag, 1 - 0.288 * ag});
    const M4 B = Rows({1, 0.114 * ab, 0}, {0.886 * ab, 1 + 0.772 * ab, 0}, {-0.114 * ab, -0.114 * ab, 1 - 0.114 * ab});
    const M4 Sat = Rows({1, 0, 0}, {0, c.saturation, 0}, {0, 0, c.saturation});
    // Brightness scales by its square root, so brightness 4 doubles every channel.
    const double sb = std::sqrt(c.brightness);
    const M4 Br = Rows({sb, 0, 0}, {0, sb, 0}, {0, 0, sb});
    M4 m = Mul(Mul(Mul(Mul(Mul(Mul(I, R), G), B), Sat), Br), F);
    if (forImages) {
        // S and s scale the upper 3 × 3 block by 247.1 × 0.004047 ≈ 1.000014. Both leave the last
        // row and column alone, so the offset column stays zero.
        const M4 S = Rows({247.1, 0, 0}, {0, 247.1, 0}, {0, 0, 247.1});
        const M4 s = Rows({0.004047, 0, 0}, {0, 0.004047, 0}, {0, 0, 0.004047});
        m = Mul(Mul(S, m), s);
    }
    return m;
}

void FillRandom(CImage& img, unsigned seed)
{
    // A seeded mt19937 gives the same bytes for a seed on every run. Only pixel bytes are written,
    // not row padding.
    std::mt19937 rng(seed);
    for (int y = 0; y < img.Height(); ++y)
        for (int i = 0; i < img.Width() * img.Channels(); ++i)
            img.Row(y)[i] = static_cast<uint8_t>(rng());
}

// Sets every field, with alpha 1 unless given. Contrast 0.5 gives the identity tone table, so
// cases that use it exercise only the matrix.
CImgColor Colour(float r, float g, float b, float br, float ct, float sat, float al = 1.0f)
{
    CImgColor c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.brightness = br;
    c.contrast = ct;
    c.saturation = sat;
    c.alpha = al;
    return c;
}

class ColourSettings : public testing::TestWithParam<CImgColor> {};

TEST_P(ColourSettings, TwistIsWithinOneLevelOfDoublePrecisionAndKeepsAlpha)
{
    const CImgColor c = GetParam();
    const M4 ref = Reference(c, true);
    CImage src, dst;
    ASSERT_TRUE(src.Create(256, 64, true));
    FillRandom(src, 21);
    ASSERT_TRUE(dst.Create(256, 64, true));
    // Twists a 256 × 64 RGBA image of random bytes with the image matrix.
    ASSERT_EQ(ApplyColourTwist(src, BuildColourMatrix(c, true), dst), ProcStatus::Ok);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* s = src.Row(y) + x * 4;
            const uint8_t* d = dst.Row(y) + x * 4;
            for (int ch = 0; ch < 3; ++ch) {
                // The reference has a zero offset column, so only the three colour columns
                // contribute. The value is clamped to 0..255, and the twist may differ from it by
                // at most one level.
                const double v = ref[ch][0] * s[0] + ref[ch][1] * s[1] + ref[ch][2] * s[2];
                ASSERT_NEAR(d[ch], std::clamp(v, 0.0, 255.0), 1.0) << x << "," << y << " ch" << ch;
            }
            // Alpha must pass through bit for bit.
            ASSERT_EQ(d[3], s[3]);
        }
}

TEST_P(ColourSettings, TextMatrixMatchesDoublePrecision)
{
    const CImgColor c = GetParam();
    const M4 ref = Reference(c, false);
    // Each text-matrix entry must match the double-precision product to within 1e-5.
    const ColourMatrix m = BuildColourMatrix(c, false);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], ref[i][j], 1e-5) << i << "," << j;
    // A text colour (B, G, R) / 255 through the matrix.
    const std::array<float, 4> v{0.2f, 0.5f, 0.9f, 1.0f};
    const auto out = TransformColour(m, v);
    for (int i = 0; i < 4; ++i) {
        // Row i includes the offset ref[i][3]. Row 3 is (0, 0, 0, 1), so out[3] should come back
        // as 1.
        const double want = ref[i][0] * v[0] + ref[i][1] * v[1] + ref[i][2] * v[2] + ref[i][3];
        EXPECT_NEAR(out[i], want, 1e-5);
    }
}

// Each case moves one or two settings away from neutral: red 4, green 0.3, blue 2.5, brightness
// with saturation, a mix, and saturation 0 with brightness 2.2. Contrast stays 0.5 throughout.
INSTANTIATE_TEST_SUITE_P(Values, ColourSettings,
                         testing::Values(Colour(1, 1, 1, 1, 0.5f, 1), Colour(4, 1, 1, 1, 0.5f, 1),
                                         Colour(1, 0.3f, 1, 1, 0.5f, 1), Colour(1, 1, 2.5f, 1, 0.5f, 1),
                                         Colour(1, 1, 1, 0.6f, 0.5f, 1.7f), Colour(0.8f, 1.3f, 0.7f, 1.4f, 0.5f, 0.4f),
                                         Colour(1.2f, 1.1f, 0.9f, 2.2f, 0.5f, 0.0f)));

TEST(ColourAdjustment, NeutralValuesCopyPixelsUnchanged)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(77, 33, true));
    FillRandom(src, 1);
    ASSERT_TRUE(dst.Create(77, 33, true));
    // The default CImgColor counts as neutral: it needs neither a matrix nor a tone table, and the
    // output must equal the input byte for byte at an odd width of 77.
    EXPECT_FALSE(ColourMatrixNeeded(CImgColor(), true));
    EXPECT_FALSE(ContrastTableNeeded(CImgColor()));
    ASSERT_EQ(ApplyColourAdjustment(src, dst, CImgColor()), ProcStatus::Ok);
    for (int y = 0; y < 33; ++y)
        for (int i = 0; i < 77 * 4; ++i)
            ASSERT_EQ(dst.Row(y)[i], src.Row(y)[i]);
}

TEST(ColourAdjustment, SaturationZeroGivesLuma)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(128, 32, false));
    FillRandom(src, 2);
    ASSERT_TRUE(dst.Create(128, 32, false));
    ASSERT_EQ(ApplyColourAdjustment(src, dst, Colour(1, 1, 1, 1, 0.5f, 0)), ProcStatus::Ok);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t* s = src.Row(y) + x * 3;
            const uint8_t* d = dst.Row(y) + x * 3;
            // With no difference terms left, only luma survives, in B, G, R order. For example,
            // pixel (100, 200, 50) gives 11.4 + 117.4 + 14.95 = 143.75 in all three channels.
            const double luma = 0.114 * s[0] + 0.587 * s[1] + 0.299 * s[2];
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(d[c], luma, 1.0);
        }
}

TEST(ColourAdjustment, BrightnessFourDoublesAndClips)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(256, 4, true));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c)
                src.Row(y)[x * 4 + c] = static_cast<uint8_t>(c == 3 ? 100 : (x + 50 * c) % 256);
    ASSERT_TRUE(dst.Create(256, 4, true));
    ASSERT_EQ(ApplyColourAdjustment(src, dst, Colour(1, 1, 1, 4, 0.5f, 1)), ProcStatus::Ok);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int v = src.Row(y)[x * 4 + c];
                // Brightness 4 gives a factor of 2, clipped at 255. For example, x 200 in channel
                // 1 holds 250, whose double of 500 clips to 255.
                ASSERT_NEAR(dst.Row(y)[x * 4 + c], std::min(2 * v, 255), 1.0) << x << " c" << c;
            }
            ASSERT_EQ(dst.Row(y)[x * 4 + 3], 100);
        }
}

TEST(ColourAdjustment, AlphaAloneStillTwistsWithTheIdentity)
{
    const CImgColor c = Colour(1, 1, 1, 1, 0.5f, 1, 0.5f);
    // Alpha 0.5 on its own makes an image matrix necessary but not a text matrix.
    EXPECT_TRUE(ColourMatrixNeeded(c, true));
    EXPECT_FALSE(ColourMatrixNeeded(c, false)); // texts ignore alpha here
    CImage src, dst;
    ASSERT_TRUE(src.Create(64, 16, true));
    FillRandom(src, 3);
    ASSERT_TRUE(dst.Create(64, 16, true));
    ASSERT_EQ(ApplyColourAdjustment(src, dst, c), ProcStatus::Ok);
    for (int y = 0; y < 16; ++y)
        for (int i = 0; i < 64 * 4; ++i)
            ASSERT_NEAR(dst.Row(y)[i], src.Row(y)[i], 1.0);
}

TEST(ColourAdjustment, ContrastCurveFollowsTheTwist)
{
    // Brightness 4 then contrast 1: doubled values split at mid grey.
    CImage src, dst;
    ASSERT_TRUE(src.Create(256, 1, true));
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 4; ++c)
            src.Row(0)[x * 4 + c] = static_cast<uint8_t>(x);
    ASSERT_TRUE(dst.Create(256, 1, true));
    // Brightness 4 with contrast 1, which gives the hard step table checked in NeutralFlatAndStep.
    ASSERT_EQ(ApplyColourAdjustment(src, dst, Colour(1, 1, 1, 4, 1.0f, 1)), ProcStatus::Ok);
    for (int x = 0; x < 256; ++x) {
        const uint8_t* d = dst.Row(0) + x * 4;
        // x 62 doubles to 124 and x 65 to 130. Both are far enough from the step at 127.5 that one
        // level of twist error cannot cross it, while 63 and 64 are left unchecked.
        if (x <= 62) {
            EXPECT_EQ(d[0], 0) << x;
        }
        if (x >= 65) {
            EXPECT_EQ(d[0], 255) << x;
        }
        EXPECT_EQ(d[3], x); // alpha through the identity table
    }
}

TEST(ColourAdjustment, ContrastAloneMapsEveryColourByteThroughTheTable)
{
    // Odd widths and a region that starts inside the rows, so that every
    // pixel position of the row loops is reached.
    for (int width : {1, 15, 16, 17, 83}) {
        CImage src, dst;
        // The source is 3 pixels wider and its region starts at column 3, so source rows are read
        // from an offset while the destination is used whole.
        ASSERT_TRUE(src.Create(width + 3, 5, true));
        FillRandom(src, static_cast<unsigned>(width));
        ASSERT_TRUE(dst.Create(width, 5, true));
        ASSERT_TRUE(src.SelectRect(0, 3, 0, width, 5));
        const CImgColor c = Colour(1, 1, 1, 1, 0.8f, 1);
        CLut lut;
        // Builds the table for contrast 0.8 here as the expected mapping for the adjustment.
        BuildContrastTable(c.contrast, lut);
        ASSERT_EQ(ApplyColourAdjustment(src, dst, c), ProcStatus::Ok);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const int v = src.Row(y)[(x + 3) * 4 + ch];
                    // Alpha is copied, not mapped through the table.
                    ASSERT_EQ(dst.Row(y)[x * 4 + ch], ch == 3 ? v : lut.values[v])
                            << width << ": " << x << "," << y << " ch" << ch;
                }
    }
}

TEST(ContrastTable, NeutralFlatAndStep)
{
    CLut lut;
    // Contrast 0.5 gives the identity table.
    BuildContrastTable(0.5f, lut);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(lut.values[i], i);
    // Contrast 0 flattens every entry to 127.
    BuildContrastTable(0.0f, lut);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(lut.values[i], 127);
    BuildContrastTable(1.0f, lut);
    // Contrast 1 is a hard step: 127 / 255 ≈ 0.498 maps to 0 and 128 maps to 255.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(lut.values[i], i / 255.0 < 0.5 ? 0 : 255) << i;
}

TEST(ContrastTable, CurveIsMonotonicAndSteeperWithMoreContrast)
{
    CLut soft, hard;
    BuildContrastTable(0.3f, soft);
    BuildContrastTable(0.8f, hard);
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(soft.values[i], soft.values[i - 1]);
        EXPECT_GE(hard.values[i], hard.values[i - 1]);
    }
    // Shadows darker and highlights lighter with more contrast.
    EXPECT_LT(hard.values[40], soft.values[40]);
    EXPECT_GT(hard.values[215], soft.values[215]);
    // Below 0.5 the curve reduces contrast: shadows rise above their input and highlights fall
    // below it.
    EXPECT_GT(soft.values[40], 40);
    EXPECT_LT(soft.values[215], 215);
}

TEST(ContrastTable, ValuesOutsideTheRangeGiveAUsableTable)
{
    // Out-of-range values (a damaged project file) must not divide by zero.
    for (float c : {-3.0f, 1.7f, std::nanf("")}) {
        CLut lut;
        // Only the range is checked: every entry must lie in 0..255 after the call.
        BuildContrastTable(c, lut);
        for (int i = 0; i < 256; ++i) {
            EXPECT_GE(lut.values[i], 0);
            EXPECT_LE(lut.values[i], 255);
        }
    }
}

TEST(ColourMatrix, NeutralTextMatrixIsAlmostTheIdentity)
{
    const ColourMatrix m = BuildColourMatrix(CImgColor(), false);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0 : 0.0, 1e-3);
}

TEST(ColourMatrix, MultiplyIsRowMajor)
{
    ColourMatrix a, b;
    a.m[0][1] = 2; // a adds 2 x column 1 into row 0
    b.m[1][3] = 5; // b translates row 1 by 5
    // ab = a · b, so ab[0][3] = a[0][1] × b[1][3] = 10 and ab[1][3] = a[1][1] × 5 = 5. These
    // numbers hold only if a default ColourMatrix is the identity.
    const ColourMatrix ab = MultiplyMatrix(a, b);
    EXPECT_FLOAT_EQ(ab.m[0][3], 10.0f);
    EXPECT_FLOAT_EQ(ab.m[1][3], 5.0f);
    const ColourMatrix ba = MultiplyMatrix(b, a);
    // In b · a, row 0 of b is an identity row and a has no offset, so ba[0][3] = 0.
    EXPECT_FLOAT_EQ(ba.m[0][3], 0.0f);
}

// Expected combination of a frame's settings with one child's settings.
struct FrameCase {
    CImgColor frame;
    CImgColor child;
    CImgColor want;
};

class FramePropagation : public testing::TestWithParam<FrameCase> {};

TEST_P(FramePropagation, ChildValuesCombineWithTheFrame)
{
    const FrameCase& p = GetParam();
    // The child is passed by pointer; null means the child has no settings of its own.
    const CImgColor got = CombineFrameColour(p.frame, &p.child);
    EXPECT_FLOAT_EQ(got.red, p.want.red);
    EXPECT_FLOAT_EQ(got.green, p.want.green);
    EXPECT_FLOAT_EQ(got.blue, p.want.blue);
    EXPECT_FLOAT_EQ(got.brightness, p.want.brightness);
    EXPECT_FLOAT_EQ(got.contrast, p.want.contrast);
    EXPECT_FLOAT_EQ(got.saturation, p.want.saturation);
    EXPECT_FLOAT_EQ(got.alpha, p.want.alpha);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, FramePropagation,
        testing::Values(
                // Neutral frame: the child keeps its own values.
                FrameCase{CImgColor(), Colour(2, 0.5f, 1, 3, 0.7f, 0.2f, 0.4f),
                          Colour(2, 0.5f, 1, 3, 0.7f, 0.2f, 0.4f)},
                // Every value of the frame set.
                FrameCase{Colour(2, 3, 0.5f, 1.5f, 0.25f, 0.5f, 0.5f), Colour(2, 0.5f, 1, 3, 0.7f, 0.2f, 0.4f),
                          Colour(4, 1.5f, 0.5f, 4.5f, 0.35f, 0.1f, 0.2f)},
                // Contrast of the frame only.
                FrameCase{Colour(1, 1, 1, 1, 0.8f, 1), Colour(1, 1, 1, 1, 0.5f, 1), Colour(1, 1, 1, 1, 0.8f, 1)}));

TEST(FramePropagationNoOwn, ChildWithoutOwnValuesTakesTheFrames)
{
    const CImgColor frame = Colour(2, 1, 1, 1, 0.9f, 1, 0.3f);
    // With no child settings the frame's values come back unchanged, compared with operator==.
    EXPECT_EQ(CombineFrameColour(frame, nullptr), frame);
}

} // namespace
