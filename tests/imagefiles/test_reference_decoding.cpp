// BMP, PCX and TGA files of every depth, compression and layout, written in
// the test, decode to what ImageMagick decodes (exactly, except for the
// 16-bit channels which the program widens by shifting), and reduce by
// keeping every n-th pixel of every n-th row.

#include <gtest/gtest.h>

#include "imaging/ImageFile.h"
#include "tests/imagefiles/Fixtures.h"

using namespace fixtures;

namespace {

// How Matches compares one decoded channel with ImageMagick's value for a case.
enum class Compare { Exact, TopBits5, TopBits6, Within1 };

// One fixture: name serves as file name and test name, make builds the file bytes, and type is the
// value DetectImageFile must return (3 for every BMP case here, 1 for PCX, 0 for TGA).
struct RefCase {
    const char* name;
    Bytes (*make)();
    int type;
    Compare compare = Compare::Exact;
    bool alphaMatters = false; // alpha compared with ImageMagick too
    // Used only by the reduction test, to know which row of the full picture each reduced row
    // comes from.
    bool topDown = false;      // rows stored from the top
};

// header is the BMP header size; the cases use 12, 40, 108 and 124, and compression 1, 2 and 3
// select RLE8, RLE4 and bit fields.
BmpLayout Bmp(int bpp, int compression = 0, int header = 40, bool topDown = false)
{
    BmpLayout s;
    s.bpp = bpp;
    s.compression = compression;
    s.headerSize = header;
    s.topDown = topDown;
    return s;
}

const RefCase kCases[] = {
        {"bmp1", [] { return MakeBmp(Bmp(1)); }, 3},
        {"bmp4", [] { return MakeBmp(Bmp(4)); }, 3},
        {"bmp8", [] { return MakeBmp(Bmp(8)); }, 3},
        {"bmp24", [] { return MakeBmp(Bmp(24)); }, 3},
        {"bmp24_topdown", [] { return MakeBmp(Bmp(24, 0, 40, true)); }, 3, Compare::Exact, false, true},
        {"bmp8_core", [] { return MakeBmp(Bmp(8, 0, 12)); }, 3},
        {"bmp24_core", [] { return MakeBmp(Bmp(24, 0, 12)); }, 3},
        {"bmp_rle8", [] { return MakeBmp(Bmp(8, 1)); }, 3},
        {"bmp_rle4", [] { return MakeBmp(Bmp(4, 2)); }, 3},
        {"bmp16_555", [] { return MakeBmp(Bmp(16)); }, 3, Compare::TopBits5},
        {"bmp16_565",
         [] {
             // 5-6-5 layout: red in the top five bits, green in the middle six, blue in the low
             // five.
             BmpLayout s = Bmp(16, 3);
             s.masks[0] = 0xF800;
             s.masks[1] = 0x07E0;
             s.masks[2] = 0x001F;
             return MakeBmp(s);
         },
         3, Compare::TopBits6},
        {"bmp32", [] { return MakeBmp(Bmp(32)); }, 3},
        {"bmp32_bitfields",
         [] {
             BmpLayout s = Bmp(32, 3);
             s.masks[0] = 0xFF0000;
             s.masks[1] = 0xFF00;
             s.masks[2] = 0xFF;
             return MakeBmp(s);
         },
         3},
        {"bmp32_v5_alpha",
         [] {
             BmpLayout s = Bmp(32, 3, 124);
             s.masks[0] = 0xFF0000;
             s.masks[1] = 0xFF00;
             s.masks[2] = 0xFF;
             // Alpha in the top byte; this case sets alphaMatters, so alpha is compared with
             // ImageMagick too.
             s.masks[3] = 0xFF000000u;
             return MakeBmp(s);
         },
         3, Compare::Exact, true},
        {"bmp24_v4", [] { return MakeBmp(Bmp(24, 0, 108)); }, 3},
        {"pcx8",
         [] {
             return MakePcx({8, 1});
         },
         1, Compare::Exact, false, true},
        {"pcx24",
         [] {
             return MakePcx({8, 3});
         },
         1, Compare::Exact, false, true},
        {"pcx16colours",
         [] {
             return MakePcx({1, 4});
         },
         1, Compare::Exact, false, true},
        {"tga24",
         [] {
             // The first field is the TGA image type (2 true-colour, 10 its RLE form, 1 and 9
             // colour-mapped, 3 and 11 grey); the third field is true exactly in the cases flagged
             // topDown.
             return MakeTga({2, 24, false});
         },
         0},
        {"tga32_top",
         [] {
             return MakeTga({2, 32, true});
         },
         0, Compare::Exact, true, true},
        {"tga16",
         [] {
             // Widened 16-bit channels may differ from ImageMagick's by one.
             return MakeTga({2, 16, false});
         },
         0, Compare::Within1},
        {"tga_rle24",
         [] {
             return MakeTga({10, 24, true});
         },
         0, Compare::Exact, false, true},
        {"tga_rle32",
         [] {
             return MakeTga({10, 32, false});
         },
         0, Compare::Exact, true},
        {"tga_mapped",
         [] {
             return MakeTga({1, 8, false, 24});
         },
         0},
        {"tga_rle_mapped",
         [] {
             return MakeTga({9, 8, true, 24});
         },
         0, Compare::Exact, false, true},
        {"tga_grey",
         [] {
             return MakeTga({3, 8, false});
         },
         0},
        {"tga_rle_grey",
         [] {
             return MakeTga({11, 8, true});
         },
         0, Compare::Exact, false, true},
};

// Each kCases entry runs both parameterised tests below.
class ReferenceDecoding : public testing::TestWithParam<RefCase> {};

// TopBits5 needs equal top five bits and our low three bits zero, as from shifting a 5-bit value
// left by three: ours 0xA8 and ImageMagick's 0xAD match, ours 0xA9 does not. TopBits6 compares the
// same top five bits without the low-bit condition.
bool Matches(uint8_t ours, uint8_t ref, Compare c)
{
    switch (c) {
    case Compare::Exact: return ours == ref;
    case Compare::TopBits5: return (ours & 0xF8) == (ref & 0xF8) && (ours & 7) == 0;
    case Compare::TopBits6: return (ours & 0xF8) == (ref & 0xF8);
    case Compare::Within1: return std::abs(int(ours) - int(ref)) <= 1;
    }
    // Reached only if c holds a value outside the four enumerators.
    return false;
}

TEST_P(ReferenceDecoding, MatchesImageMagick)
{
    const RefCase& c = GetParam();
    const std::string path = WriteFile(std::string(c.name) + ".img", c.make());
    int rw = 0, rh = 0;
    // TGA has no signature: ImageMagick is told the format.
    const bool tga = std::string(c.name).rfind("tga", 0) == 0;
    // ImageMagick's pixels come back row-major from the top, indexed y * kW + x below.
    const std::vector<Rgba> ref = ReferenceRgba(tga ? "tga:" + path : path, rw, rh);
    ASSERT_FALSE(ref.empty()) << "ImageMagick cannot read the fixture";
    ASSERT_EQ(rw, kW);
    ASSERT_EQ(rh, kH);

    int w = 0, h = 0;
    EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), c.type);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);

    CImage img;
    imaging::ImageLoadResult info;
    // Requesting two channels always yields four, so alpha can be read even when the file has
    // none.
    ASSERT_TRUE((info = imaging::LoadImage(img, path, {.channels = 2, .factor = 1}))) << info.error;
    ASSERT_EQ(img.Width(), kW);
    ASSERT_EQ(img.Height(), kH);
    ASSERT_EQ(img.Channels(), 4);
    int bad = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba o = PixelAt(img, x, y);
            const Rgba r = ref[size_t(y) * kW + x];
            const bool ok = Matches(o.r, r.r, c.compare) && Matches(o.g, r.g, c.compare) && Matches(o.b, r.b, c.compare)
                            && (!c.alphaMatters || o.a == r.a);
            // Post-increment: only the first three mismatches are reported in detail, while bad
            // keeps counting all of them for the final check.
            if (!ok && bad++ < 3)
                ADD_FAILURE() << c.name << " pixel " << x << "," << y << " ours " << int(o.r) << " " << int(o.g) << " "
                              << int(o.b) << " " << int(o.a) << " ImageMagick " << int(r.r) << " " << int(r.g) << " "
                              << int(r.b) << " " << int(r.a);
        }
    EXPECT_EQ(bad, 0);
}

TEST_P(ReferenceDecoding, ReductionKeepsEveryNthPixelOfEveryNthRow)
{
    const RefCase& c = GetParam();
    const std::string path = WriteFile(std::string(c.name) + ".red", c.make());
    CImage full;
    ASSERT_TRUE(imaging::LoadImage(full, path, {.channels = 0, .factor = 1}));
    for (int n : {2, 4, 8}) {
        CImage small;
        ASSERT_TRUE(imaging::LoadImage(small, path, {.channels = 0, .factor = n})) << n;
        // At least one pixel remains even when n exceeds a side.
        ASSERT_EQ(small.Width(), std::max(1, kW / n));
        ASSERT_EQ(small.Height(), std::max(1, kH / n));
        ASSERT_EQ(small.Channels(), 3);
        // Rows are sampled in the file's row order; columns from the left.
        const bool fileTopDown = c.topDown;
        for (int j = 0; j < small.Height(); ++j)
            for (int k = 0; k < small.Width(); ++k) {
                // For a file stored bottom-up, reduced row j comes from full row kH - 1 - j * n
                // and lands at small.Height() - 1 - j: with n = 2, j = 0 pairs the bottom rows and
                // j = 1 uses full row kH - 3.
                const int fy = fileTopDown ? j * n : kH - 1 - j * n;
                const int sy = fileTopDown ? j : small.Height() - 1 - j;
                EXPECT_EQ(PixelAt(small, k, sy), PixelAt(full, k * n, fy)) << c.name << " n=" << n;
            }
    }
}

// The case name becomes the parameter name, giving tests such as
// Formats/ReferenceDecoding.MatchesImageMagick/bmp1.
INSTANTIATE_TEST_SUITE_P(Formats, ReferenceDecoding, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RefCase>& i) { return std::string(i.param.name); });

TEST(ChannelRequest, FourChannelsOnlyWhenTheFileHasAlpha)
{
    struct Row {
        const char* name;
        Bytes bytes;
        bool fileHasAlpha;
    };
    BmpLayout v5 = Bmp(32, 3, 124);
    v5.masks[0] = 0xFF0000;
    v5.masks[1] = 0xFF00;
    v5.masks[2] = 0xFF;
    v5.masks[3] = 0xFF000000u;
    const Row rows[] = {
            {"a.bmp", MakeBmp(Bmp(24)), false},
            {"b.bmp", MakeBmp(v5), true},
            {"c.tga", MakeTga({2, 32, false}), true},
            {"d.pcx", MakePcx({8, 3}), false},
    };
    for (const Row& r : rows) {
        const std::string path = WriteFile(r.name, r.bytes);
        for (int request : {0, 1, 2}) {
            CImage img;
            ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = request, .factor = 1})) << r.name;
            // Request 0 gives three channels and 2 gives four; 1 gives four only when the file has
            // alpha, so d.pcx with request 1 gets three.
            const int expected = request == 2 || (request == 1 && r.fileHasAlpha) ? 4 : 3;
            EXPECT_EQ(img.Channels(), expected) << r.name << " request " << request;
            // An alpha channel added to a file without one must be opaque.
            if (expected == 4 && !r.fileHasAlpha) {
                EXPECT_EQ(PixelAt(img, 3, 3).a, 255);
            }
        }
    }
}

TEST(Bmp32, ZeroFourthByteEverywhereIsOpaque)
{
    // Writers that leave the fourth byte as padding: the picture must not
    // come out invisible.
    const std::string path = WriteFile("zeroalpha.bmp", MakeBmp(Bmp(32)));
    CImage img;
    ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 2, .factor = 1}));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(PixelAt(img, x, y).a, 255);
    // With real alpha in the fourth byte, the palette's alpha must survive.
    BmpLayout withAlpha = Bmp(32);
    withAlpha.alpha = true;
    const std::string path2 = WriteFile("realalpha.bmp", MakeBmp(withAlpha));
    ASSERT_TRUE(imaging::LoadImage(img, path2, {.channels = 2, .factor = 1}));
    EXPECT_EQ(PixelAt(img, 5, 2).a, PaletteColour(IndexAt(5, 2, 256)).a);
}

TEST(Tga32, FourthByteIsAlphaUnlessZeroEverywhere)
{
    // Writers that leave the header's alpha-bit count at 0 still store alpha
    // in the fourth byte; frames and window maps kept that way must keep
    // their transparent parts. A fourth byte of 0 everywhere is padding.
    struct Row {
        const char* name;
        TgaSpec spec;
        bool alphaKept;
    };
    // The fifth spec field is the header's alpha-bit count and the sixth, when true, writes 0 in
    // every fourth byte, as the row names state.
    const Row rows[] = {
            {"raw, alpha bits 0", {2, 32, false, 24, 0}, true},
            {"rle, alpha bits 0", {10, 32, true, 24, 0}, true},
            {"raw, alpha bits 8", {2, 32, false, 24, 8}, true},
            {"raw, alpha bits 0, alpha all 0", {2, 32, false, 24, 0, true}, false},
            {"rle, alpha bits 0, alpha all 0", {10, 32, false, 24, 0, true}, false},
    };
    for (const Row& r : rows) {
        const std::string path = WriteFile("alpha.tga", MakeTga(r.spec));
        for (int request : {1, 2}) {
            CImage img;
            imaging::ImageLoadResult info;
            ASSERT_TRUE((info = imaging::LoadImage(img, path, {.channels = request, .factor = 1}))) << r.name;
            ASSERT_EQ(img.Channels(), 4) << r.name;
            // The file counts as having alpha even when the all-zero fourth byte is treated as
            // padding.
            EXPECT_TRUE(info.fileHasAlpha) << r.name;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The top row of the fixture repeats its first pixel.
                    const Rgba c = PaletteColour(IndexAt(y == 0 ? 0 : x, y, 256));
                    const Rgba got = PixelAt(img, x, y);
                    // Colour and alpha are checked separately, so a failure shows which of them is
                    // wrong.
                    ASSERT_EQ((Rgba{got.r, got.g, got.b, 0}), (Rgba{c.r, c.g, c.b, 0})) << r.name;
                    // Where alpha is not kept, every pixel must be fully opaque.
                    ASSERT_EQ(got.a, r.alphaKept ? c.a : 255) << r.name << " at " << x << "," << y;
                }
        }
    }
}

} // namespace
