// CImage: sizes, layout, regions of interest, fill, mirror, copy, wrapping.

#include <gtest/gtest.h>

#include <vector>

#include "imaging/Image.h"

using imaging::CImage;
using imaging::ImageRoi;
using imaging::ViewFormat;

namespace {

// Pixel value that encodes its position and channel, so misplaced bytes show.
uint8_t Pattern(int x, int y, int c) { return static_cast<uint8_t>(x * 7 + y * 31 + c * 61 + 1); }

// Writes Pattern into every channel of every pixel through Row(y). Only the first Width × Channels
// bytes of each row are touched, so padding up to RowBytes keeps whatever Create left there.
void FillPattern(CImage& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            for (int c = 0; c < img.Channels(); ++c)
                img.Row(y)[x * img.Channels() + c] = Pattern(x, y, c);
}

// Reads one byte with no bounds check, so x, y and c must lie inside the image. The offset x ×
// Channels + c assumes pixels are packed without gaps within a row.
uint8_t At(const CImage& img, int x, int y, int c) { return img.Row(y)[x * img.Channels() + c]; }

// Expected outcome of one CreateChannels call. rowBytes is the expected stride and is ignored when
// ok is false.
struct SizeCase {
    int width, height, channels;
    bool ok;
    int rowBytes;
};

class ImageSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ImageSize, CreateAcceptsOnlyValidSizesWithAlignedRows)
{
    const SizeCase& p = GetParam();
    CImage img;
    // Rows are padded up to a multiple of four bytes. For example, 3 pixels × 3 channels = 9 bytes
    // becomes 12, 5 × 1 = 5 becomes 8, and 7 × 4 = 28 is kept as is.
    EXPECT_EQ(img.CreateChannels(p.width, p.height, p.channels), p.ok);
    if (p.ok) {
        EXPECT_TRUE(img.IsValid());
        EXPECT_EQ(img.RowBytes(), p.rowBytes);
        EXPECT_EQ(img.RowBytes() % 4, 0);
        // For a one-row image 1 % height is 0, so this reduces to Row(0) − Row(0) = 0. With two or
        // more rows it checks that Row(1) lies exactly one stride past Row(0).
        EXPECT_EQ(img.Row(1 % p.height) - img.Row(0), (1 % p.height) * p.rowBytes);
        EXPECT_EQ(img.Channels(), p.channels);
        EXPECT_EQ(img.HasAlpha(), p.channels == 4);
        EXPECT_FLOAT_EQ(img.Aspect(), static_cast<float>(p.width) / p.height);
    } else {
        EXPECT_FALSE(img.IsValid());
        // A refused size leaves these values behind: width and row bytes −1, and zero channels.
        EXPECT_EQ(img.Width(), -1);
        EXPECT_EQ(img.RowBytes(), -1);
        EXPECT_EQ(img.Channels(), 0);
    }
}

// Each side may reach 32768 (32768 × 3 = 98304 row bytes) but not 32769. 40000 × 100 is refused,
// and so are zero or negative sides and channel counts of 2 or 5.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageSize,
                         testing::Values(SizeCase{1, 1, 1, true, 4}, SizeCase{3, 2, 3, true, 12},
                                         SizeCase{5, 3, 1, true, 8}, SizeCase{7, 2, 4, true, 28},
                                         SizeCase{32768, 1, 3, true, 98304}, SizeCase{1, 32768, 1, true, 4},
                                         SizeCase{40000, 100, 4, false, 0}, SizeCase{100, 40000, 3, false, 0},
                                         SizeCase{32769, 1, 3, false, 0}, SizeCase{0, 10, 3, false, 0},
                                         SizeCase{10, -1, 4, false, 0}, SizeCase{10, 10, 2, false, 0},
                                         SizeCase{10, 10, 5, false, 0}));

TEST(Image, CreateFillsEveryChannelOrZeroes)
{
    CImage img;
    ASSERT_TRUE(img.Create(5, 3, true, true, 200));
    ASSERT_TRUE(img.Create(5, 3, false)); // re-create replaces the content
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(img.Row(y)[i], 0);
    ASSERT_TRUE(img.Create(5, 3, true, true, 9));
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(img.Row(y)[i], 9);
}

TEST(Image, FailedCreateLeavesImageEmpty)
{
    CImage img;
    ASSERT_TRUE(img.Create(10, 10, true));
    // A failed Create on an image that already held pixels drops them instead of keeping the old
    // 10 × 10 content.
    EXPECT_FALSE(img.Create(40000, 100, true));
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.Bits(), nullptr);
    EXPECT_EQ(img.Row(0), nullptr);
}

TEST(Image, EveryImageGetsItsOwnNumber)
{
    CImage a, b, c;
    // Each default-constructed image gets a distinct ImageNumber, checked pairwise over three
    // instances.
    EXPECT_NE(a.ImageNumber(), b.ImageNumber());
    EXPECT_NE(b.ImageNumber(), c.ImageNumber());
    EXPECT_NE(a.ImageNumber(), c.ImageNumber());
}

TEST(Image, WrapUsesExternalMemoryWithItsPitch)
{
    // A texture lock with a pitch wider than the row.
    const int w = 3, h = 2, pitch = 20;
    std::vector<uint8_t> mem(pitch * h, 0);
    {
        CImage img;
        // Wraps external memory with four channels and a stride of 20, wider than the 3 × 4 = 12
        // bytes a row needs. The image does not own these pixels.
        ASSERT_TRUE(img.Wrap(mem.data(), w, h, 4, pitch));
        EXPECT_FALSE(img.OwnsPixels());
        EXPECT_EQ(img.RowBytes(), pitch);
        // Channel of interest 2 (channel index 1, since 0 means all channels) over the 2 × 1
        // rectangle at (1, 1).
        ASSERT_TRUE(img.SelectRect(2, 1, 1, 2, 1));
        ASSERT_TRUE(img.Fill(77));
    } // destruction must not free the external memory
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < pitch; ++i) {
            // Fill must reach row 1, pixels 1 and 2, channel index 1, which are byte offsets 1 × 4
            // + 1 = 5 and 2 × 4 + 1 = 9. Row 0 and the padding bytes 12..19 must stay zero.
            const bool selected = y == 1 && (i == 4 + 1 || i == 8 + 1);
            EXPECT_EQ(mem[y * pitch + i], selected ? 77 : 0) << y << "," << i;
        }
    CImage bad;
    EXPECT_FALSE(bad.Wrap(mem.data(), w, h, 4, 11)); // pitch shorter than a row
    EXPECT_FALSE(bad.Wrap(nullptr, w, h, 4, pitch));
}

// One SelectRect request on an 8 × 6 image. expect holds coi, x, y, width and height after
// clipping.
struct RectCase {
    int x, y, w, h;
    bool ok;
    ImageRoi expect;
};

class ImageSelectRect : public testing::TestWithParam<RectCase> {};

TEST_P(ImageSelectRect, CutsTheRectangleToTheImage)
{
    const RectCase& p = GetParam();
    CImage img;
    ASSERT_TRUE(img.Create(8, 6, true));
    // Channel of interest 3 with the requested rectangle. A rectangle that only partly overlaps
    // the image is cut to the image bounds, not refused.
    EXPECT_EQ(img.SelectRect(3, p.x, p.y, p.w, p.h), p.ok);
    const ImageRoi r = img.Roi();
    // After a refused selection the fresh image reports the whole 8 × 6 frame with coi 0.
    const ImageRoi e = p.ok ? p.expect : ImageRoi{0, 0, 0, 8, 6};
    EXPECT_EQ(r.coi, p.ok ? 3 : 0);
    EXPECT_EQ(r.x, e.x);
    EXPECT_EQ(r.y, e.y);
    EXPECT_EQ(r.width, e.width);
    EXPECT_EQ(r.height, e.height);
}

// {-2, -1, 5, 4} covers columns −2..2 and rows −1..2, so clipping leaves x 0, y 0, width 3, height
// 3. {6, 4, 10, 10} keeps only the 2 × 2 corner.
INSTANTIATE_TEST_SUITE_P(Rects, ImageSelectRect,
                         testing::Values(RectCase{1, 2, 3, 2, true, {3, 1, 2, 3, 2}},
                                         RectCase{-2, -1, 5, 4, true, {3, 0, 0, 3, 3}},
                                         RectCase{6, 4, 10, 10, true, {3, 6, 4, 2, 2}},
                                         RectCase{0, 0, 8, 6, true, {3, 0, 0, 8, 6}},
                                         RectCase{8, 0, 2, 2, false, {}},    // wholly right of the image
                                         RectCase{-5, 0, 5, 2, false, {}},   // wholly left
                                         RectCase{0, 20, 2, 2, false, {}},   // wholly above
                                         RectCase{1, 1, 0, 3, false, {}},    // empty
                                         RectCase{1, 1, 3, -2, false, {}})); // negative

TEST(Image, SelectChannelChecksTheChannelCount)
{
    CImage img;
    ASSERT_TRUE(img.Create(4, 4, false));
    // Channel numbers are 1-based with 0 for all channels, so 3 is the last valid one for an RGB
    // image and 4 is refused.
    EXPECT_TRUE(img.SelectChannel(3));
    EXPECT_FALSE(img.SelectChannel(4));
    EXPECT_FALSE(img.SelectChannel(-1));
    CImage empty;
    // Even channel 0 is refused on an image with no pixels.
    EXPECT_FALSE(empty.SelectChannel(0));
}

TEST(Image, FillChangesOnlyTheSelectedChannelOfTheRegion)
{
    CImage img;
    ASSERT_TRUE(img.Create(6, 5, true));
    FillPattern(img);
    // Columns 1..3, rows 1..2, channel index 1 (coi 2).
    ASSERT_TRUE(img.SelectRect(2, 1, 1, 3, 2));
    ASSERT_TRUE(img.Fill(0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3 && c == 1;
                EXPECT_EQ(At(img, x, y, c), inside ? 0 : Pattern(x, y, c));
            }
}

struct MirrorCase {
    int axis;
    bool flipX, flipY;
};

class ImageMirror : public testing::TestWithParam<MirrorCase> {};

TEST_P(ImageMirror, MirrorsTheRegionInPlace)
{
    const MirrorCase& p = GetParam();
    // Mirror runs on 1, 3 and 4 channels, so whole pixels must be swapped, not single bytes.
    for (int channels : {1, 3, 4}) {
        CImage img;
        ASSERT_TRUE(img.CreateChannels(7, 5, channels));
        FillPattern(img);
        // Region columns 1..5, rows 1..3 (odd sizes: the middle stays put).
        ASSERT_TRUE(img.SelectRect(0, 1, 1, 5, 3));
        ASSERT_TRUE(img.Mirror(p.axis));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < channels; ++c) {
                    int sx = x, sy = y;
                    const bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 3;
                    if (inside && p.flipX)
                        sx = 6 - x;
                    if (inside && p.flipY)
                        sy = 4 - y;
                    ASSERT_EQ(At(img, x, y, c), Pattern(sx, sy, c))
                            << "channels " << channels << " at " << x << "," << y;
                }
    }
}

// Axis 0 flips rows, axis 1 flips columns and axis −1 flips both.
INSTANTIATE_TEST_SUITE_P(Axes, ImageMirror,
                         testing::Values(MirrorCase{0, false, true}, MirrorCase{1, true, false},
                                         MirrorCase{-1, true, true}));

TEST(Image, MirrorOfRowsOnEvenHeightSwapsEveryRow)
{
    CImage img;
    ASSERT_TRUE(img.Create(3, 4, false));
    FillPattern(img);
    // With no region selected the whole 3 × 4 image is flipped. Row y swaps with row 3 − y, so
    // with an even height no row stays in place.
    ASSERT_TRUE(img.Mirror(0));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(At(img, 2, y, 1), Pattern(2, 3 - y, 1));
    // An axis value of 2 is refused.
    EXPECT_FALSE(img.Mirror(2));
}

TEST(Image, CopyConvertsBetweenThreeAndFourChannels)
{
    CImage rgba, rgb, back;
    ASSERT_TRUE(rgba.Create(4, 3, true));
    FillPattern(rgba);
    ASSERT_TRUE(rgb.Create(4, 3, false));
    ASSERT_TRUE(rgb.CopyFrom(rgba)); // drops alpha
    ASSERT_TRUE(back.Create(4, 3, true, true, 99));
    ASSERT_TRUE(back.CopyFrom(rgb)); // keeps the destination's alpha
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(At(rgb, x, y, c), Pattern(x, y, c));
                EXPECT_EQ(At(back, x, y, c), Pattern(x, y, c));
            }
            // Channels 0..2 come through both copies unchanged, while back's alpha keeps its fill
            // of 99.
            EXPECT_EQ(At(back, x, y, 3), 99);
        }
}

TEST(Image, CopyBetweenRegionsAndChannels)
{
    CImage src, dst;
    ASSERT_TRUE(src.Create(5, 5, true));
    FillPattern(src);
    ASSERT_TRUE(dst.Create(6, 6, true, true, 0));
    // Source red (3) of a 2x2 block into the destination's alpha (4).
    ASSERT_TRUE(src.SelectRect(3, 1, 2, 2, 2));
    ASSERT_TRUE(dst.SelectRect(4, 4, 0, 2, 2));
    // Both regions are 2 × 2 and each names one channel, so the single source channel is written
    // into the single destination channel.
    ASSERT_TRUE(dst.CopyFrom(src));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool inside = x >= 4 && y < 2 && c == 3;
                // Destination (x, y) takes source (x − 3, y + 2), so dst (4, 0) reads src (1, 2),
                // the top-left of the selected block. Channel index 2 is coi 3.
                EXPECT_EQ(At(dst, x, y, c), inside ? Pattern(x - 3, y + 2, 2) : 0);
            }
    // Sizes must agree; one side with a channel of interest is refused.
    ASSERT_TRUE(dst.SelectRect(4, 0, 0, 3, 2));
    // A 3 × 2 destination against the source's 2 × 2.
    EXPECT_FALSE(dst.CopyFrom(src));
    ASSERT_TRUE(dst.SelectRect(0, 0, 0, 2, 2));
    // Destination coi 0 against source coi 3.
    EXPECT_FALSE(dst.CopyFrom(src));
}

TEST(Image, CopyWithinOneImageHandlesOverlap)
{
    CImage img;
    ASSERT_TRUE(img.Create(4, 6, false));
    FillPattern(img);
    // Rows 0..3 moved up by two rows, onto rows 2..5, through a second view
    // of the same memory.
    ASSERT_TRUE(img.SelectRect(0, 0, 2, 4, 4));
    CImage srcView;
    // A second, non-owning image over img's own pixels with the same stride, so source and
    // destination rows overlap in memory.
    ASSERT_TRUE(srcView.Wrap(img.Bits(), 4, 6, 3, img.RowBytes()));
    ASSERT_TRUE(srcView.SelectRect(0, 0, 0, 4, 4));
    // Source rows 0..3 land on rows 2..5. The expected values are those from before the copy,
    // which a plain top-down row copy would not give, since it overwrites rows 2 and 3 before
    // reading them.
    ASSERT_TRUE(img.CopyFrom(srcView));
    for (int y = 2; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(img, x, y, 0), Pattern(x, y - 2, 0)) << x << "," << y;
}

TEST(Image, ViewDescribesTheBottomUpRows)
{
    struct Case {
        int channels;
        ViewFormat format;
    };
    // The format follows the channel count: 1 gives Gray8, 3 gives Bgr888 and 4 gives Argb32.
    for (const Case& k : {Case{1, ViewFormat::Gray8}, Case{3, ViewFormat::Bgr888}, Case{4, ViewFormat::Argb32}}) {
        CImage img;
        ASSERT_TRUE(img.CreateChannels(5, 3, k.channels));
        const auto v = img.View();
        EXPECT_EQ(v.format, k.format);
        // The view starts at Row(0), uses the padded stride, and is flagged bottom-up.
        EXPECT_EQ(v.bits, img.Row(0));
        EXPECT_EQ(v.bytesPerLine, img.RowBytes());
        EXPECT_TRUE(v.bottomUp);
    }
    CImage empty;
    // An empty image gives a null view with format None.
    EXPECT_EQ(empty.View().bits, nullptr);
    EXPECT_EQ(empty.View().format, ViewFormat::None);
}

TEST(Image, MoveTransfersThePixels)
{
    CImage a;
    ASSERT_TRUE(a.Create(3, 3, true, true, 5));
    const uint8_t* bits = a.Bits();
    // Move construction hands over the buffer itself: b points at a's old pixels and a becomes
    // invalid.
    CImage b(std::move(a));
    EXPECT_EQ(b.Bits(), bits);
    EXPECT_FALSE(a.IsValid());
    // Byte 11 of row 2 is the alpha of pixel 2 (2 × 4 + 3), still holding the fill of 5.
    EXPECT_EQ(b.Row(2)[11], 5);
}

} // namespace
