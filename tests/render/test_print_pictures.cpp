// Pictures as printing reads them: decoded at the scale the page needs, each
// pixel the mean of its block, whatever the file format, so that a picture
// far larger than its place on the page is never held whole.
#include "tests/render/RenderTestSupport.h"

#include "imaging/ImageFile.h"
#include "render/PictureFiles.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using imaging::CImage;

// Colour with detail everywhere and an alpha that varies, fully transparent
// in the top-left corner.
uint32_t Pattern(int x, int y)
{
    // Alpha is 0 in the top-left 24x24 square and 40 to 255 elsewhere, since the modulo gives 0 to
    // 215.
    const int a = x < 24 && y < 24 ? 0 : 40 + (x * 7 + y * 3) % 216;
    // Red ramps across the 211 columns (x = 210 gives 253), green alternates between 230 and 20,
    // and blue is x*y mod 256.
    const int r = (x * 255) / 211, g = ((x / 2 + y / 3) % 2) ? 230 : 20, b = (x * y) % 256;
    return rendertest::Argb(a, r, g, b);
}

// The reduction a print wants, from the whole decode: block means, colours
// weighted by alpha (the plain mean where the block is all transparent).
CImage Reference(const CImage& whole, int factor)
{
    CImage out;
    // Integer division drops the pixels that don't fill a whole block, for example 211 / 8 = 26
    // columns and 157 / 8 = 19 rows.
    const int w = whole.Width() / factor, h = whole.Height() / factor;
    EXPECT_TRUE(out.CreateChannels(w, h, 4));
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k) {
            double weighted[3] = {}, plain[3] = {}, alpha = 0;
            for (int y = j * factor; y < (j + 1) * factor; ++y) {
                // CImage rows count from the bottom, so row y from the top is Row(Height - 1 - y),
                // here and in the output.
                const uint8_t* row = whole.Row(whole.Height() - 1 - y);
                for (int x = k * factor; x < (k + 1) * factor; ++x) {
                    // Four bytes per pixel, with alpha in byte 3.
                    const uint8_t* p = row + size_t(x) * 4;
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += p[c] * p[3];
                        plain[c] += p[c];
                    }
                    alpha += p[3];
                }
            }
            const double n = double(factor) * factor;
            uint8_t* o = out.Row(h - 1 - j) + size_t(k) * 4;
            for (int c = 0; c < 3; ++c)
                o[c] = uint8_t(std::lround(alpha > 0 ? weighted[c] / alpha : plain[c] / n));
            // Alpha itself is the plain mean of the block, rounded.
            o[3] = uint8_t(std::lround(alpha / n));
        }
    return out;
}

} // namespace

TEST(PrintPictures, ReducedDecodeIsTheMeanOfEachBlockInEveryFormat)
{
    testutil::TempFolder tmp;
    constexpr int kW = 211, kH = 157; // not a multiple of any factor
    // The pattern is painted in ARGB32 and then converted, so RGB32, palette and 16-bit grey lose
    // alpha or precision; the reference is therefore built from the file's own full decode, not
    // from the pattern.
    const auto viaQt = [&](QImage::Format format, const char* type) {
        return [=](const fs::path& path) {
            QImage q(kW, kH, QImage::Format_ARGB32);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    q.setPixel(x, y, Pattern(x, y));
            return q.convertToFormat(format).save(QString::fromStdString(path.string()), type);
        };
    };
    // The pattern is written through the project's own TIFF saver with 3 or 4 channels, taking the
    // colour bytes from the low end of the value and alpha from its top byte.
    const auto viaTiff = [&](int channels) {
        return [=](const fs::path& path) {
            CImage img;
            if (!img.CreateChannels(kW, kH, channels))
                return false;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const uint32_t v = Pattern(x, y);
                    uint8_t* p = img.Row(kH - 1 - y) + size_t(x) * channels;
                    p[0] = uint8_t(v);
                    p[1] = uint8_t(v >> 8);
                    p[2] = uint8_t(v >> 16);
                    if (channels == 4)
                        p[3] = uint8_t(v >> 24);
                }
            return bool(imaging::SaveImage(img, path.string(), imaging::kImageTiff));
        };
    };
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> write;
    };
    const Case cases[] = {
            {"rgb.png", viaQt(QImage::Format_RGB32, "PNG")},
            {"rgba.png", viaQt(QImage::Format_ARGB32, "PNG")},
            {"palette.png", viaQt(QImage::Format_Indexed8, "PNG")},
            {"grey16.png", viaQt(QImage::Format_Grayscale16, "PNG")},
            {"rgb.bmp", viaQt(QImage::Format_RGB32, "BMP")},
            {"rgb.tif", viaTiff(3)},
            {"rgba.tif", viaTiff(4)},
    };
    for (const Case& c : cases) {
        const fs::path path = tmp.path() / c.name;
        ASSERT_TRUE(c.write(path)) << c.name;
        CImage whole;
        std::string error;
        // Factor 1 gives the full-size decode from which every reference reduction is built.
        ASSERT_TRUE(render::DecodePicture(path.string(), whole, false, nullptr, &error, 1)) << error;
        ASSERT_EQ(whole.Width(), kW) << c.name;
        for (int factor : {2, 4, 8}) {
            CImage reduced;
            ASSERT_TRUE(render::DecodePicture(path.string(), reduced, false, nullptr, &error, factor)) << error;
            // The reduced size is the floor of the full size over the factor, matching the
            // reference.
            ASSERT_EQ(reduced.Width(), kW / factor) << c.name << " / " << factor;
            ASSERT_EQ(reduced.Height(), kH / factor) << c.name << " / " << factor;
            ASSERT_EQ(reduced.Channels(), 4);
            const CImage expected = Reference(whole, factor);
            int worst = 0, wx = 0, wy = 0;
            for (int y = 0; y < reduced.Height(); ++y)
                for (int x = 0; x < reduced.Width() * 4; ++x) {
                    const int d = std::abs(int(reduced.Row(y)[x]) - int(expected.Row(y)[x]));
                    if (d > worst) {
                        worst = d;
                        wx = x / 4;
                        wy = reduced.Height() - 1 - y;
                    }
                }
            // A difference of 1 allows for rounding; the worst pixel is reported counted from the
            // top.
            EXPECT_LE(worst, 1) << c.name << " / " << factor << ": pixel (" << wx << ", " << wy << ") from the top";
        }
    }
}
