// The processing layer: resampling, decimation, twists, tone tables,
// histograms, masks, threads and cancellation.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>

#include "imaging/Image.h"
#include "imaging/Processing.h"

using namespace imaging;

namespace {

void FillRandom(CImage& img, unsigned seed)
{
    // A seeded mt19937 gives the same random bytes for a seed on every run. Only pixel bytes are
    // written.
    std::mt19937 rng(seed);
    for (int y = 0; y < img.Height(); ++y)
        for (int i = 0; i < img.Width() * img.Channels(); ++i)
            img.Row(y)[i] = static_cast<uint8_t>(rng());
}

// Writes f(x, y, c) into every channel. The cast keeps only the low byte, so callers keep f within
// 0..255.
template<class F>
void FillWith(CImage& img, F f)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            for (int c = 0; c < img.Channels(); ++c)
                img.Row(y)[x * img.Channels() + c] = static_cast<uint8_t>(f(x, y, c));
}

// Unchecked byte read at pixel (x, y), channel c.
uint8_t At(const CImage& img, int x, int y, int c) { return img.Row(y)[x * img.Channels() + c]; }

// Largest absolute byte difference over a's pixel bytes. b must be at least as large as a, and row
// padding is not compared.
int MaxDifference(const CImage& a, const CImage& b)
{
    int m = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * a.Channels(); ++i)
            m = std::max(m, std::abs(a.Row(y)[i] - b.Row(y)[i]));
    return m;
}

struct ResizeCase {
    Interpolation interp;
    int sw, sh, dw, dh;
};

// Builds gtest names such as Cubic_600x400_to_150x100. Indexing names by the enum's value relies
// on Nearest, Linear and Cubic being 0, 1 and 2.
std::string Name(const testing::TestParamInfo<ResizeCase>& info)
{
    const char* names[] = {"Nearest", "Linear", "Cubic"};
    const ResizeCase& p = info.param;
    return std::string(names[static_cast<int>(p.interp)]) + "_" + std::to_string(p.sw) + "x" + std::to_string(p.sh)
           + "_to_" + std::to_string(p.dw) + "x" + std::to_string(p.dh);
}

class ResizeCases : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeCases, FlatColourStaysFlat)
{
    const ResizeCase& p = GetParam();
    CImage src, dst;
    ASSERT_TRUE(src.Create(p.sw, p.sh, true));
    // Channel values are 40, 100, 160 and 220. The resampled output must reproduce them exactly,
    // with no drift of even one level.
    FillWith(src, [](int, int, int c) { return 40 + 60 * c; });
    ASSERT_TRUE(dst.Create(p.dw, p.dh, true));
    ASSERT_EQ(Resize(src, dst, p.interp), ProcStatus::Ok);
    for (int y = 0; y < p.dh; ++y)
        for (int x = 0; x < p.dw; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(At(dst, x, y, c), 40 + 60 * c) << x << "," << y;
}

// Filters only: nearest neighbour may pick either pixel at a tie.
class ResizeSymmetry : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeSymmetry, MirroredInputGivesMirroredOutput)
{
    // The sampling grid is centred: no half-pixel shift to one side.
    const ResizeCase& p = GetParam();
    CImage src, flipped, a, b;
    ASSERT_TRUE(src.Create(p.sw, p.sh, false));
    FillRandom(src, 7);
    // CloneFrom gives an independent copy, which Mirror(−1) then flips in both directions.
    ASSERT_TRUE(flipped.CloneFrom(src));
    ASSERT_TRUE(flipped.Mirror(-1));
    ASSERT_TRUE(a.Create(p.dw, p.dh, false));
    ASSERT_TRUE(b.Create(p.dw, p.dh, false));
    ASSERT_EQ(Resize(src, a, p.interp), ProcStatus::Ok);
    ASSERT_EQ(Resize(flipped, b, p.interp), ProcStatus::Ok);
    // Flipping the result back should give a within one level, which holds only if sampling
    // positions are symmetric about the image centre.
    ASSERT_TRUE(b.Mirror(-1));
    EXPECT_LE(MaxDifference(a, b), 1);
}

TEST_P(ResizeCases, ThreadsGiveTheSameResultAsOneThread)
{
    const ResizeCase& p = GetParam();
    CImage src, one, many;
    ASSERT_TRUE(src.Create(p.sw, p.sh, true));
    FillRandom(src, 3);
    ASSERT_TRUE(one.Create(p.dw, p.dh, true));
    ASSERT_TRUE(many.Create(p.dw, p.dh, true));
    // One thread and four threads must give identical bytes, so splitting the work between threads
    // must not change any arithmetic.
    ProcControl single;
    single.threads = 1;
    ProcControl four;
    four.threads = 4;
    ASSERT_EQ(Resize(src, one, p.interp, single), ProcStatus::Ok);
    ASSERT_EQ(Resize(src, many, p.interp, four), ProcStatus::Ok);
    EXPECT_EQ(MaxDifference(one, many), 0);
}

// Reductions, enlargements, a mixed case that shrinks x while growing y (301 × 7 → 33 × 200), and
// a 1 × 1 source or destination.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeCases,
                         testing::Values(ResizeCase{Interpolation::Cubic, 600, 400, 150, 100},
                                         ResizeCase{Interpolation::Cubic, 200, 133, 400, 266},
                                         ResizeCase{Interpolation::Cubic, 301, 7, 33, 200},
                                         ResizeCase{Interpolation::Cubic, 1, 1, 9, 5},
                                         ResizeCase{Interpolation::Cubic, 9, 5, 1, 1},
                                         ResizeCase{Interpolation::Linear, 640, 480, 211, 97},
                                         ResizeCase{Interpolation::Linear, 17, 19, 170, 190},
                                         ResizeCase{Interpolation::Nearest, 64, 48, 200, 30}),
                         Name);

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeSymmetry,
                         testing::Values(ResizeCase{Interpolation::Cubic, 600, 400, 150, 100},
                                         ResizeCase{Interpolation::Cubic, 200, 133, 400, 266},
                                         ResizeCase{Interpolation::Cubic, 301, 7, 33, 200},
                                         ResizeCase{Interpolation::Linear, 640, 480, 211, 97},
                                         ResizeCase{Interpolation::Linear, 17, 19, 170, 190}),
                         Name);

TEST(Resize, SameSizeIsAnExactCopy)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(123, 45, true));
    FillRandom(src, 11);
    ASSERT_TRUE(dst.Create(123, 45, true));
    ASSERT_EQ(Resize(src, dst), ProcStatus::Ok);
    // Default interpolation with equal sizes must not change a single byte.
    EXPECT_EQ(MaxDifference(src, dst), 0);
}

TEST(Resize, CubicReproducesARamp)
{
    // Cubic interpolation reproduces linear tones away from the border.
    CImage src, dst;
    ASSERT_TRUE(src.CreateChannels(64, 4, 1));
    // Values 20 + 3x reach 209 at x 63, which still fits in a byte.
    FillWith(src, [](int x, int, int) { return 20 + 3 * x; });
    ASSERT_TRUE(dst.CreateChannels(256, 4, 1));
    ASSERT_EQ(Resize(src, dst), ProcStatus::Ok);
    for (int x = 16; x < 240; ++x) {
        // Centre-aligned mapping at scale 4: x 16 sits at 16.5 / 4 − 0.5 = 3.625, so the expected
        // value is 20 + 10.875 = 30.875. Border columns below 16 and from 240 up are skipped.
        const double sx = (x + 0.5) / 4.0 - 0.5; // source position of this pixel
        EXPECT_NEAR(At(dst, x, 2, 0), 20 + 3 * sx, 1.0) << x;
    }
}

TEST(Resize, ReductionAveragesFineDetailInsteadOfAliasing)
{
    // A one-pixel checkerboard reduced by 4 must become even grey, not a
    // pattern of black and white samples.
    for (Interpolation interp : {Interpolation::Cubic, Interpolation::Linear}) {
        CImage src, dst;
        ASSERT_TRUE(src.Create(400, 300, false));
        // Pixels alternate between 0 and 255, so each 4 × 4 block of the reduction averages 127.5,
        // the value the test demands within 3.
        FillWith(src, [](int x, int y, int) { return ((x + y) & 1) ? 255 : 0; });
        ASSERT_TRUE(dst.Create(100, 75, false));
        ASSERT_EQ(Resize(src, dst, interp), ProcStatus::Ok);
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_NEAR(At(dst, x, y, 0), 127.5, 3.0) << x << "," << y;
    }
}

TEST(Resize, OneChannelIntoAnotherImagesChannel)
{
    // A grey mask in channel 2 of an effect becomes the alpha of a texture;
    // the other channels of the texture stay as they were.
    CImage mask, tex;
    ASSERT_TRUE(mask.Create(50, 40, false));
    // Channel index 1 holds 4x (0..196 over 50 columns) and the other channels hold 7.
    // SelectChannel(2) picks that ramp.
    FillWith(mask, [](int x, int, int c) { return c == 1 ? 4 * x : 7; });
    ASSERT_TRUE(tex.Create(100, 80, true, true, 128));
    ASSERT_TRUE(mask.SelectChannel(2));
    // coi 4 is the alpha of the RGBA texture, filled with 128 like its other channels.
    ASSERT_TRUE(tex.SelectChannel(4));
    ASSERT_EQ(Resize(mask, tex), ProcStatus::Ok);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(At(tex, x, y, c), 128);
            if (x >= 8 && x < 92) {
                // At scale 2, x 8 maps to 8.5 / 2 − 0.5 = 3.75, so the expected value is 15. Edge
                // columns outside 8..91 are not checked.
                ASSERT_NEAR(At(tex, x, y, 3), 4 * ((x + 0.5) / 2 - 0.5), 1.0);
            }
        }
}

TEST(Resize, RegionOfInterestOnBothSides)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(40, 40, false, true, 0));
    // The region stays selected, so both the Fill and the Resize see only the 20 × 20 square of
    // 200.
    ASSERT_TRUE(src.SelectRect(0, 10, 10, 20, 20));
    ASSERT_TRUE(src.Fill(200));
    ASSERT_TRUE(dst.Create(30, 30, false, true, 9));
    ASSERT_TRUE(dst.SelectRect(0, 5, 5, 10, 10));
    // The flat source region is scaled into the 10 × 10 destination region at (5, 5). Everything
    // outside that region must keep its fill of 9.
    ASSERT_EQ(Resize(src, dst), ProcStatus::Ok);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(At(dst, x, y, 0), inside ? 200 : 9) << x << "," << y;
        }
}

TEST(Resize, RefusesWhatItCannotDo)
{
    CImage rgb, rgba, empty;
    ASSERT_TRUE(rgb.Create(10, 10, false));
    ASSERT_TRUE(rgba.Create(20, 20, true));
    // Three channels against four.
    EXPECT_EQ(Resize(rgb, rgba), ProcStatus::LayoutMismatch);
    // A source with no pixels.
    EXPECT_EQ(Resize(empty, rgba), ProcStatus::EmptyImage);
    // The same image as both source and destination.
    EXPECT_EQ(Resize(rgba, rgba), ProcStatus::BadArgument);
    ASSERT_TRUE(rgb.SelectChannel(1));
    // One side has a channel of interest and the other does not.
    EXPECT_EQ(Resize(rgb, rgba), ProcStatus::LayoutMismatch);
    CImage small;
    ASSERT_TRUE(small.Create(30, 5, true));
    EXPECT_EQ(Decimate(rgba, small), ProcStatus::BadArgument); // wider: not a reduction
}

TEST(Resize, CancelStopsTheJob)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(300, 300, true));
    ASSERT_TRUE(dst.Create(100, 100, true));
    // The flag is set before the call, so the job must report Cancelled instead of Ok.
    std::atomic<bool> cancel{true};
    ProcControl ctl;
    ctl.cancel = &cancel;
    EXPECT_EQ(Resize(src, dst, Interpolation::Cubic, ctl), ProcStatus::Cancelled);
}

TEST(Resize, ProgressReachesTheEnd)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(500, 400, true));
    ASSERT_TRUE(dst.Create(250, 150, true));
    int last = 0, total = 0;
    ProcControl ctl;
    ctl.threads = 1;
    // The callback gets (done, total). done must never go back, and its last value must equal
    // total.
    ctl.progress = [&](int d, int t) {
        EXPECT_GE(d, last);
        last = d;
        total = t;
    };
    ASSERT_EQ(Resize(src, dst, Interpolation::Cubic, ctl), ProcStatus::Ok);
    EXPECT_GT(total, 0);
    EXPECT_EQ(last, total);
}

struct BlurCase {
    // factor is the reduction step; sc and dc are the source and destination channel counts.
    int factor, sc, dc;
};

class DecimateBlurCases : public testing::TestWithParam<BlurCase> {};

TEST_P(DecimateBlurCases, EveryPixelIsTheRoundedBlockMean)
{
    const BlurCase& p = GetParam();
    const int dw = 37, dh = 23;
    CImage src, dst;
    // The largest remainder of rows and columns that the reduction ignores.
    ASSERT_TRUE(src.CreateChannels(dw * p.factor + p.factor - 1, dh * p.factor + p.factor - 1, p.sc));
    FillRandom(src, 5);
    ASSERT_TRUE(dst.CreateChannels(dw, dh, p.dc, true, 77));
    ASSERT_EQ(DecimateBlur(src, dst, p.factor), ProcStatus::Ok);
    const int nc = std::min(p.sc, p.dc);
    const int f = p.factor;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            for (int c = 0; c < nc; ++c) {
                int sum = 0;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                        sum += At(src, x * f + i, y * f + j, c);
                // Rounded mean of the f × f block. For f 2 and values 1, 2, 3, 4 the sum 10 gives
                // (10 + 2) / 4 = 3.
                ASSERT_EQ(At(dst, x, y, c), (sum + f * f / 2) / (f * f)) << x << "," << y;
            }
            // Destination channels beyond the source's count keep the fill of 77.
            for (int c = nc; c < p.dc; ++c)
                ASSERT_EQ(At(dst, x, y, c), 77);
        }
}

// Factor 1 is a straight copy. Other cases mix channel counts (4 → 3, 3 → 4), and factor 16
// averages 256 values per pixel.
INSTANTIATE_TEST_SUITE_P(Factors, DecimateBlurCases,
                         testing::Values(BlurCase{1, 3, 3}, BlurCase{2, 4, 4}, BlurCase{3, 3, 3}, BlurCase{4, 4, 3},
                                         BlurCase{2, 3, 4}, BlurCase{5, 1, 1}, BlurCase{16, 4, 4}));

TEST(DecimateBlur, DestinationMustBeTheReducedSize)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(40, 40, false));
    ASSERT_TRUE(dst.Create(21, 20, false));
    // 40 / 2 gives 20 columns, so a 21-column destination is refused.
    EXPECT_EQ(DecimateBlur(src, dst, 2), ProcStatus::SizeMismatch);
    // A factor of 0 is refused as a bad argument.
    EXPECT_EQ(DecimateBlur(src, dst, 0), ProcStatus::BadArgument);
}

TEST(ColorTwist, IdentityCopiesAndAlphaIsKept)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(33, 17, true));
    FillRandom(src, 9);
    ASSERT_TRUE(dst.Create(33, 17, true));
    ASSERT_EQ(ApplyColorTwist(src, dst, ColorTwist::Identity()), ProcStatus::Ok);
    EXPECT_EQ(MaxDifference(src, dst), 0);
}

TEST(ColorTwist, MatrixOffsetsRoundingAndClipping)
{
    // out_b = 0.5 b + 0.25 g + 10; out_g = 2 r - 100; out_r = 120 - b.
    const float m[4][4] = {{0.5f, 0.25f, 0, 10}, {0, 0, 2, -100}, {-1, 0, 0, 120}, {0, 0, 0, 1}};
    CImage src, dst;
    ASSERT_TRUE(src.Create(256, 3, true));
    // Alpha 200 − x/2 changes along the row, so any change to alpha is caught.
    FillWith(src, [](int x, int y, int c) { return c == 3 ? 200 - x / 2 : (x * (c + 1) + y) % 256; });
    ASSERT_TRUE(dst.Create(256, 3, true));
    ASSERT_EQ(ApplyColorTwist(src, dst, ColorTwist::FromMatrix(m)), ProcStatus::Ok);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
            const double b = At(src, x, y, 0), g = At(src, x, y, 1), r = At(src, x, y, 2);
            // Example at x 100, y 0: b 100, g 200, r 300 mod 256 = 44. The expected outputs are
            // 110, −12 clipped to 0, and 20.
            const double want[3] = {0.5 * b + 0.25 * g + 10, 2 * r - 100, 120 - b};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(At(dst, x, y, c), std::clamp(want[c], 0.0, 255.0), 0.5 + 1e-6)
                        << x << "," << y << " c" << c;
            ASSERT_EQ(At(dst, x, y, 3), At(src, x, y, 3));
        }
}

TEST(ColorTwist, InPlaceOnTheSameRegion)
{
    CImage img, ref;
    ASSERT_TRUE(img.Create(20, 20, false));
    FillRandom(img, 2);
    ASSERT_TRUE(ref.CloneFrom(img));
    const float half[4][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}};
    // Source and destination are the same image and region, so each pixel is overwritten by its
    // own twisted value.
    ASSERT_EQ(ApplyColorTwist(img, img, ColorTwist::FromMatrix(half)), ProcStatus::Ok);
    for (int y = 0; y < 20; ++y)
        for (int i = 0; i < 60; ++i)
            ASSERT_NEAR(img.Row(y)[i], ref.Row(y)[i] / 2.0, 0.5 + 1e-6);
}

TEST(ColorTwist, RefusesMismatchedRegions)
{
    CImage a, b, grey;
    ASSERT_TRUE(a.Create(10, 10, true));
    ASSERT_TRUE(b.Create(10, 11, true));
    ASSERT_TRUE(grey.CreateChannels(10, 10, 1));
    // 10 × 10 against 10 × 11.
    EXPECT_EQ(ApplyColorTwist(a, b, ColorTwist::Identity()), ProcStatus::SizeMismatch);
    // Four channels against one.
    EXPECT_EQ(ApplyColorTwist(a, grey, ColorTwist::Identity()), ProcStatus::LayoutMismatch);
}

TEST(ContrastStretch, EachChannelThroughItsOwnTable)
{
    // zero stays all-zero from value-initialisation.
    Lut256 inv{}, half{}, zero{};
    for (int i = 0; i < 256; ++i) {
        inv[i] = static_cast<uint8_t>(255 - i);
        half[i] = static_cast<uint8_t>(i / 2);
    }
    CImage src, dst;
    ASSERT_TRUE(src.Create(64, 8, true));
    FillRandom(src, 4);
    ASSERT_TRUE(dst.Create(64, 8, true));
    // One table per channel. The null pointer leaves channel 2 as it was, and the zero table
    // clears alpha.
    ASSERT_EQ(ContrastStretch(src, dst, {&inv, &half, nullptr, &zero}), ProcStatus::Ok);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(At(dst, x, y, 0), 255 - At(src, x, y, 0));
            EXPECT_EQ(At(dst, x, y, 1), At(src, x, y, 1) / 2);
            EXPECT_EQ(At(dst, x, y, 2), At(src, x, y, 2));
            EXPECT_EQ(At(dst, x, y, 3), 0);
        }
}

TEST(TwistAndStretch, OnePassEqualsTwistThenStretch)
{
    const float m[4][4] = {{0.9f, 0.2f, -0.1f, 3}, {0.1f, 1.1f, 0.0f, -2}, {-0.2f, 0.3f, 1.2f, 0}, {0, 0, 0, 1}};
    const ColorTwist tw = ColorTwist::FromMatrix(m);
    // curve brightens the colour channels with a square root. Alpha gets a different,
    // non-monotonic table so a mix-up between the two shows.
    Lut256 curve{}, alpha{};
    for (int i = 0; i < 256; ++i) {
        // The cast truncates: i 64 gives √(64/255) × 255 ≈ 127.7, stored as 127.
        curve[i] = static_cast<uint8_t>(std::sqrt(i / 255.0) * 255.0);
        alpha[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    CImage src, twoPass, onePass;
    ASSERT_TRUE(src.Create(97, 31, true));
    FillRandom(src, 8);
    ASSERT_TRUE(twoPass.Create(97, 31, true));
    ASSERT_TRUE(onePass.Create(97, 31, true));
    ASSERT_EQ(ApplyColorTwist(src, twoPass, tw), ProcStatus::Ok);
    ASSERT_EQ(ContrastStretch(twoPass, twoPass, {&curve, &curve, &curve, &alpha}), ProcStatus::Ok);
    // The fused pass must produce the same bytes as rounding to 8 bits between twist and stretch.
    ASSERT_EQ(TwistAndStretch(src, onePass, &tw, &curve, &alpha), ProcStatus::Ok);
    EXPECT_EQ(MaxDifference(twoPass, onePass), 0);
}

TEST(Histogram, CountsEveryChannelOfTheRegion)
{
    CImage img;
    ASSERT_TRUE(img.Create(10, 10, true, true, 0));
    ASSERT_TRUE(img.SelectRect(4, 0, 0, 5, 2));
    // The 5 × 2 block in rows 0..1 gets alpha 40.
    ASSERT_TRUE(img.Fill(40)); // 10 alpha values of 40
    ASSERT_TRUE(img.SelectRect(0, 2, 2, 3, 3));
    // The 3 × 3 block at (2, 2) gets 7 in all four channels and shares no pixel with the first
    // block.
    ASSERT_TRUE(img.Fill(7));
    img.ResetRoi();
    Histogram h;
    ASSERT_EQ(ComputeHistogram(img, h), ProcStatus::Ok);
    EXPECT_EQ(h[3][40], 10u);
    EXPECT_EQ(h[3][7], 9u);
    // Of 100 alpha values, 10 are 40 and 9 are 7, leaving 81 zeros. The colour channels have only
    // the 9 sevens, so 91 zeros.
    EXPECT_EQ(h[3][0], 81u);
    EXPECT_EQ(h[0][7], 9u);
    EXPECT_EQ(h[0][0], 91u);
    // A 3 × 3 region with coi 4: the single selected channel is counted into h[0].
    ASSERT_TRUE(img.SelectRect(4, 0, 0, 3, 3));
    ASSERT_EQ(ComputeHistogram(img, h), ProcStatus::Ok);
    // That region holds 3 × 2 alpha values of 40 from the first block, pixel (2, 2) from the
    // second, and (0, 2) and (1, 2) at zero.
    EXPECT_EQ(h[0][40], 6u);
    EXPECT_EQ(h[0][7], 1u);
    EXPECT_EQ(h[0][0], 2u);
    // The other channels are cleared, not left over from the previous call.
    EXPECT_EQ(h[3][40], 0u);
}

TEST(Masks, PremultiplyShiftAndMultiplyAreExactForEveryPair)
{
    // Every (value, alpha) pair once: x = value, y = alpha.
    CImage img, b, prod, shifted;
    ASSERT_TRUE(img.Create(256, 256, true));
    // Colour channels hold x and alpha holds y, so the 256 × 256 image covers every (value, alpha)
    // pair.
    FillWith(img, [](int x, int y, int c) { return c == 3 ? y : x; });
    ASSERT_TRUE(b.Create(256, 256, true));
    // b holds y in every channel, so MultiplyScale forms the same x × y product.
    FillWith(b, [](int, int y, int) { return y; });
    ASSERT_TRUE(prod.Create(256, 256, true));
    ASSERT_TRUE(shifted.Create(256, 256, true));
    ASSERT_EQ(MultiplyScale(img, b, prod), ProcStatus::Ok);
    ASSERT_EQ(RightShift(img, shifted, 2), ProcStatus::Ok);
    ASSERT_EQ(PremultiplyAlpha(img), ProcStatus::Ok);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Rounded x × y / 255: x 1 with y 128 gives 0.502, which rounds to 1, and x 255 with y
            // 128 gives 128.
            const int want = static_cast<int>(std::floor(x * y / 255.0 + 0.5));
            ASSERT_EQ(At(img, x, y, 1), want) << x << "*" << y;
            ASSERT_EQ(At(img, x, y, 3), y);
            ASSERT_EQ(At(prod, x, y, 0), want);
            ASSERT_EQ(At(shifted, x, y, 2), x >> 2);
            // With no channel selected, the shift applies to alpha as well.
            ASSERT_EQ(At(shifted, x, y, 3), y >> 2);
        }
    CImage rgb;
    ASSERT_TRUE(rgb.Create(4, 4, false));
    // Premultiplying needs an alpha channel, so three channels are refused.
    EXPECT_EQ(PremultiplyAlpha(rgb), ProcStatus::LayoutMismatch);
    // A shift of 8 would clear every byte and is refused.
    EXPECT_EQ(RightShift(img, shifted, 8), ProcStatus::BadArgument);
}

TEST(Masks, ShiftOfOneChannel)
{
    CImage img, out;
    ASSERT_TRUE(img.Create(8, 8, true));
    FillRandom(img, 12);
    // out is filled with 1, so any channel the shift touches shows up.
    ASSERT_TRUE(out.Create(8, 8, true, true, 1));
    ASSERT_TRUE(img.SelectChannel(4));
    ASSERT_TRUE(out.SelectChannel(4));
    ASSERT_EQ(RightShift(img, out, 2), ProcStatus::Ok);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Only alpha is shifted; the colour channels of out keep their 1.
            EXPECT_EQ(At(out, x, y, 3), At(img, x, y, 3) >> 2);
            EXPECT_EQ(At(out, x, y, 0), 1);
        }
}

} // namespace
