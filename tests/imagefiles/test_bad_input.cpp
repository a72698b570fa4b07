// Truncated, lying and hostile files: a clean failure with a reason (or a
// defined result where the format allows one), never a crash or a huge
// allocation.

#include <gtest/gtest.h>

#include <random>

#include "imaging/files/Decoders.h"
#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

// Works on a copy. If the patch runs past the end, the bytes are first grown with zeros, so a
// patch can also extend a file.
Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes)
{
    if (b.size() < at + bytes.size())
        b.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
}

// Little-endian bytes of v, the order the BMP header fields use.
Bytes Le32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Patched32(Bytes b, size_t at, uint32_t v)
{
    const Bytes p = Le32Bytes(v);
    return Patched(std::move(b), at, {p[0], p[1], p[2], p[3]});
}

// Keeps the first `keep` bytes; a larger keep leaves the bytes unchanged.
Bytes Truncated(Bytes b, size_t keep)
{
    b.resize(std::min(keep, b.size()));
    return b;
}

BmpLayout Layout(int bpp, int compression = 0)
{
    BmpLayout s;
    s.bpp = bpp;
    s.compression = compression;
    return s;
}

// Two cached JPEGs, 48 x 32 and 256 x 192, each saved once by the library under test at quality
// 90. Both reuse one temp path, but each is read back right after saving.
Bytes SmallJpeg(bool bigger = false)
{
    static Bytes jpeg[2];
    if (jpeg[bigger].empty()) {
        const std::string path = TempDir() + "/bad_base.jpg";
        imaging::SaveImage(MakePicture(bigger ? 256 : 48, bigger ? 192 : 32), path, imaging::kImageJpeg, 90);
        jpeg[bigger] = ReadFile(path);
    }
    return jpeg[bigger];
}

Bytes SmallTiff()
{
    // The initialising lambda runs once, on the first call.
    static Bytes tiff = [] {
        const std::string path = TempDir() + "/bad_base.tif";
        imaging::SaveImage(MakePicture(48, 32), path, imaging::kImageTiff);
        return ReadFile(path);
    }();
    return tiff;
}

// Offset of the SOF0 marker's height field in a JPEG.
size_t SofAt(const Bytes& j)
{
    // Looks for FF C0 or FF C2; the height follows 2 marker bytes, 2 length bytes and 1 precision
    // byte. The i + 9 bound keeps the height and width bytes inside. Returns 0 when no frame
    // marker is found.
    for (size_t i = 2; i + 9 < j.size(); ++i)
        if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2))
            return i + 5;
    return 0;
}

// One hostile file. make builds its bytes; loads says whether LoadImage must succeed; message is a
// substring the error must contain, or null when any reason will do.
struct BadCase {
    const char* name;
    Bytes (*make)();
    bool loads;          // the file is still decodable (defined result)
    const char* message; // part of the reason when it is not
};

// BMP offsets follow MakeBmp's layout: 10 data offset, 14 header size, 18 width, 22 height, 28 bit
// count, 30 compression, 46 colours used. PCX offsets 4 and 8 are window min and max, 66 is bytes
// per line. TGA offsets 3 and 5 are the colour-map fields, 12 and 14 are width and height.
const BadCase kCases[] = {
        // BMP
        {"bmp_lying_size", [] { return Patched32(Patched32(MakeBmp(Layout(24)), 18, 30000), 22, 30000); }, false,
         "Error reading BMP file"},
        {"bmp_offset_past_end", [] { return Patched32(MakeBmp(Layout(24)), 10, 1u << 30); }, false,
         "Error reading BMP file"},
        {"bmp_short_palette", [] { return Truncated(MakeBmp(Layout(8)), 14 + 40 + 100); }, false,
         "Error reading RGBQUAD"},
        {"bmp_short_core_palette",
         [] {
             BmpLayout s = Layout(8);
             s.headerSize = 12;
             // Cuts 100 bytes into the core palette, leaving 33 of 256 three-byte entries.
             return Truncated(MakeBmp(s), 14 + 12 + 100);
         },
         false, "Error reading RGBTRIPLE"},
        {"bmp_short_masks",
         [] {
             BmpLayout s = Layout(16, 3);
             s.masks[0] = 0xF800;
             s.masks[1] = 0x7E0;
             s.masks[2] = 0x1F;
             // 5-6-5 masks; truncation keeps 6 of the 12 mask bytes after the 40-byte header.
             return Truncated(MakeBmp(s), 14 + 40 + 6);
         },
         false, "Error reading DWORD"},
        {"bmp_short_header", [] { return Truncated(MakeBmp(Layout(24)), 30); }, false,
         "Error reading BITMAPINFOHEADER"},
        {"bmp_header_size_64", [] { return Patched32(MakeBmp(Layout(24)), 14, 64); }, false, "Format error"},
        {"bmp_depth_7",
         [] {
             // Sets the bit count to 7.
             return Patched(MakeBmp(Layout(24)), 28, {7, 0});
         },
         false, "Format error"},
        {"bmp_jpeg_compression", [] { return Patched32(MakeBmp(Layout(24)), 30, 4); }, false, "Format error"},
        {"bmp_rle_top_down", [] { return Patched32(MakeBmp(Layout(8, 1)), 22, uint32_t(-kH)); }, false, "Format error"},
        {"bmp_height_int_min", [] { return Patched32(MakeBmp(Layout(24)), 22, 0x80000000u); }, false, "Format error"},
        {"bmp_rle_huge_image", [] { return Patched32(Patched32(MakeBmp(Layout(8, 1)), 18, 30000), 22, 30000); }, false,
         "Error reading BMP file"},
        {"bmp_rle_absolute_past_end",
         [] {
             Bytes b = MakeBmp(Layout(8, 1));
             // The low 16 bits of the data offset are enough for a file this small.
             const uint32_t off = b[10] | b[11] << 8;
             b.resize(off);
             // Absolute mode announces 200 indices, but only 3 follow.
             b.insert(b.end(), {0, 200, 1, 2, 3});
             return b;
         },
         false, "Error reading BMP file"},
        {"bmp_rle_without_end",
         [] {
             // Dropping 30 bytes removes the end-of-bitmap escape along with the tail of the last
             // rows.
             Bytes b = MakeBmp(Layout(8, 1));
             b.resize(b.size() - 30);
             return b;
         },
         false, "Error reading BMP file"},
        {"bmp_rle_run_past_row_end",
         [] {
             Bytes b = MakeBmp(Layout(8, 1));
             const uint32_t off = b[10] | b[11] << 8;
             b.resize(off);
             // A run of 255 across a 13-pixel row, a delta escape (0, 2) moving 200 right and 200
             // down, a run of 250, then end of bitmap. This must be clipped and still load.
             b.insert(b.end(), {255, 3, 0, 2, 200, 200, 250, 4, 0, 1});
             return b;
         },
         true, nullptr},
        {"bmp_index_beyond_palette", [] { return Patched32(MakeBmp(Layout(8)), 46, 2); }, true, nullptr},
        // PCX
        {"pcx_truncated",
         [] {
             // Leaves 72 bytes of encoded lines after the 128-byte header.
             Bytes b = MakePcx({8, 3});
             b.resize(200);
             return b;
         },
         false, "Problems reading PCX file"},
        {"pcx_window_reversed",
         [] {
             // Puts xmin at 20, above xmax 12.
             return Patched(MakePcx({8, 1}), 4, {20, 0});
         },
         false, "File is not a PCX file"},
        {"pcx_short_lines",
         [] {
             // 2 bytes per line, fewer than 13 pixels at 8 bpp need.
             return Patched(MakePcx({8, 1}), 66, {2, 0});
         },
         false, "File is not a PCX file"},
        {"pcx_no_palette",
         [] {
             Bytes b = MakePcx({8, 1});
             // The marker byte sits just before the 768-byte palette.
             b[b.size() - 769] = 0;
             return b;
         },
         false, "Error allocating PCX palette"},
        {"pcx_huge_window",
         [] {
             // Window max becomes 0x7FFF in both directions, and bytes per line becomes 0x8000.
             return Patched(Patched(MakePcx({8, 3}), 8, {0xFF, 0x7F, 0xFF, 0x7F}), 66, {0, 0x80});
         },
         false, "Problems reading PCX file"},
        {"pcx_short_header",
         [] {
             // Shorter than the 128-byte header.
             return Truncated(MakePcx({8, 1}), 60);
         },
         false, "Error reading PCX header"},
        // TGA
        {"tga_negative_width",
         [] {
             // Width becomes 0xFFF0, which is negative when read as a signed 16-bit value.
             return Patched(MakeTga({2, 24}), 12, {0xF0, 0xFF});
         },
         false, nullptr},
        {"tga_truncated_rle",
         [] {
             // After the 18-byte header and 3 ID bytes, 39 bytes of packets remain.
             return Truncated(MakeTga({10, 24}), 60);
         },
         false, "Error reading TGA pixel data"},
        {"tga_truncated_raw",
         [] {
             // Leaves 79 of the 364 pixel bytes (13 x 7 x 4).
             return Truncated(MakeTga({2, 32}), 100);
         },
         false, "Error reading TGA pixel data"},
        {"tga_rle_packet_past_end",
         [] {
             Bytes b = MakeTga({10, 24});
             // Splices a 128-pixel run packet in before the last four bytes, so the packets cover
             // more pixels than the image has; loading must still succeed.
             b.insert(b.end() - 4, {0xFF, 1, 2, 3});
             return b;
         },
         true, nullptr},
        {"tga_map_index_out_of_range",
         [] {
             // Sets the first-index field to 40, so the stored indices no longer line up with the
             // map's 64 entries.
             return Patched(MakeTga({1, 8, false, 24}), 3, {40, 0});
         },
         true, nullptr},
        {"tga_map_past_end",
         [] {
             // Claims 65535 map entries, far more than the file holds.
             return Patched(MakeTga({1, 8, false, 24}), 5, {0xFF, 0xFF});
         },
         false, nullptr},
        {"tga_huge_rle",
         [] {
             // An RLE image of 32767 x 32767 pixels, well past the data present.
             return Patched(Patched(MakeTga({10, 24}), 12, {0xFF, 0x7F}), 14, {0xFF, 0x7F});
         },
         false, "Error reading TGA pixel data"},
        // JPEG
        {"jpeg_truncated",
         [] {
             Bytes b = SmallJpeg(true);
             // The larger picture is used so that the cut lands inside the scan data.
             b.resize(b.size() * 2 / 3);
             return b;
         },
         false, "Premature end"},
        {"jpeg_lying_size",
         [] {
             Bytes b = SmallJpeg();
             const size_t at = SofAt(b);
             // Height and width both become 0x7530, i.e. 30000.
             return Patched(b, at, {0x75, 0x30, 0x75, 0x30});
         },
         false, "refused"},
        {"jpeg_garbage_after_soi",
         [] {
             Bytes b = SmallJpeg();
             // Overwrites 38 bytes right after the SOI marker.
             for (size_t i = 2; i < 40; ++i)
                 b[i] = 0x11;
             return b;
         },
         false, "JPEG"},
        // TIFF
        {"tiff_truncated",
         [] {
             Bytes b = SmallTiff();
             b.resize(b.size() / 2);
             return b;
         },
         false, nullptr},
        {"tiff_short_strips",
         [] {
             Bytes b = SmallTiff();
             // Keeps the header but cuts the strip data short.
             b.resize(2000);
             return b;
         },
         false, nullptr},
};

class BadInput : public testing::TestWithParam<BadCase> {};

// Each case is loaded four ways, requesting 0 or 2 channels with a reduction factor of 1 or 4;
// every way must give the same outcome.
TEST_P(BadInput, FailsCleanlyWithAReason)
{
    const BadCase& c = GetParam();
    const std::string path = WriteFile(std::string(c.name) + ".bad", c.make());
    for (int request : {0, 2})
        for (int factor : {1, 4}) {
            CImage img;
            // The reason travels in the result; the library prints nothing.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const imaging::ImageLoadResult loaded =
                    imaging::LoadImage(img, path, {.channels = request, .factor = factor});
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
            // ok must match the case; the error is streamed to help diagnose a mismatch.
            EXPECT_EQ(loaded.ok, c.loads) << c.name << ": " << loaded.error;
            if (loaded) {
                EXPECT_TRUE(img.IsValid());
                continue;
            }
            // On failure the image must be left empty, and the reason must name the file path.
            EXPECT_TRUE(img.IsEmpty()) << c.name;
            const std::string why = loaded.error;
            EXPECT_FALSE(why.empty()) << c.name;
            EXPECT_NE(why.find(path), std::string::npos) << c.name << ": " << why;
            if (c.message) {
                EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
            }
        }
}

// Each instance is named after its case, so a failure names the bad file directly.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(BadInput, OutOfRangePaletteIndicesReadBlack)
{
    // Two palette entries, indices up to 12.
    const std::string path = WriteFile("two_colours.bmp", Patched32(MakeBmp(Layout(8)), 46, 2));
    // The patched colours-used field leaves two palette entries, but indices still run through the
    // 256-colour pattern.
    CImage img;
    ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 0, .factor = 1}));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int i = IndexAt(x, y, 256);
            const Rgba expected = i < 2 ? PaletteColour(i) : Rgba{0, 0, 0, 255};
            const Rgba got = PixelAt(img, x, y);
            // Alpha is forced to 255 on both sides, so only colour is compared.
            EXPECT_EQ((Rgba{got.r, got.g, got.b, 255}), (Rgba{expected.r, expected.g, expected.b, 255}))
                    << x << "," << y;
        }
}

TEST(BadInput, UnknownFilesAndArguments)
{
    CImage img;
    EXPECT_FALSE(imaging::LoadImage(img, TempDir() + "/missing.jpg", {.channels = 0, .factor = 1}));
    const std::string text = WriteFile("text.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(imaging::DetectImageFile(text), -1);
    EXPECT_FALSE(imaging::LoadImage(img, text, {.channels = 0, .factor = 1}));
    EXPECT_FALSE(imaging::LoadReduced(img, text, {.channels = 0, .limit = 256, .keepCopy = true}));
    // A failed reduced load with keepCopy must leave the source file unchanged.
    EXPECT_EQ(ReadFile(text), (Bytes{'h', 'e', 'l', 'l', 'o', '\n'}));
    const std::string empty = WriteFile("empty.jpg", {});
    EXPECT_EQ(imaging::DetectImageFile(empty), -1);
    const std::string bmp = WriteFile("args.bmp", MakeBmp(Layout(24)));
    // For a valid BMP, a request for 3 channels, factor 3 or limit 0 are each expected to be
    // refused.
    EXPECT_FALSE(imaging::LoadImage(img, bmp, {.channels = 3, .factor = 1}));
    EXPECT_FALSE(imaging::LoadImage(img, bmp, {.channels = 0, .factor = 3}));
    EXPECT_FALSE(imaging::LoadReduced(img, bmp, {.channels = 0, .limit = 0}));
}

// Every prefix and many single-byte changes of valid files of every format:
// the decoders either fail or give an image of a valid size.
TEST(BadInput, PrefixesAndMutationsOfValidFiles)
{
    using namespace imaging::files;
    using Decoder = bool (*)(const ByteSource&, const DecodeOptions&, CImage&, DecodeResult&);
    // A valid file paired with the decoder to call directly, bypassing LoadImage.
    struct Source {
        const char* name;
        Bytes bytes;
        Decoder decode;
    };
    // V5 header with 8-bit bit fields, including an alpha mask.
    BmpLayout v5 = Layout(32, 3);
    v5.headerSize = 124;
    v5.masks[0] = 0xFF0000;
    v5.masks[1] = 0xFF00;
    v5.masks[2] = 0xFF;
    v5.masks[3] = 0xFF000000u;
    const Source sources[] = {
            {"bmp_rle8", MakeBmp(Layout(8, 1)), DecodeBmp},
            {"bmp_rle4", MakeBmp(Layout(4, 2)), DecodeBmp},
            {"bmp_v5", MakeBmp(v5), DecodeBmp},
            {"bmp16", MakeBmp(Layout(16)), DecodeBmp},
            {"pcx8", MakePcx({8, 1}), DecodePcx},
            {"pcx24", MakePcx({8, 3}), DecodePcx},
            {"pcx_planes", MakePcx({1, 4}), DecodePcx},
            {"tga_rle", MakeTga({10, 32, true}), DecodeTga},
            {"tga_map", MakeTga({9, 8, false, 16}), DecodeTga},
            {"jpeg", SmallJpeg(), DecodeJpeg},
            {"tiff", SmallTiff(), DecodeTiff},
    };
    // A low pixel limit during fuzzing keeps mutated sizes from allocating much; it is reset to
    // kMaxSide squared afterwards.
    imaging::SetImageDecodePixelLimit(1u << 20);
    // A fixed seed makes the mutations repeatable.
    std::mt19937 rng(7);
    int decoded = 0, failed = 0;
    for (const Source& s : sources) {
        auto check = [&](const Bytes& b) {
            MemorySource src({b.data(), b.size()});
            CImage img;
            DecodeResult res;
            DecodeOptions opt;
            // The options vary with the input length, e.g. a size of 10 gives request 1 and factor
            // 4, so neighbouring prefixes exercise different options.
            opt.request = int(b.size() % 3);
            opt.factor = 1 << int(b.size() % 4);
            if (s.decode(src, opt, img, res)) {
                ++decoded;
                ASSERT_TRUE(img.IsValid()) << s.name;
                ASSERT_GE(img.Width(), 1);
            } else {
                ++failed;
                ASSERT_TRUE(img.IsEmpty()) << s.name;
                ASSERT_FALSE(res.problem.text.empty()) << s.name << " failed without a reason";
            }
        };
        // Every prefix, including the empty one, for files up to 2000 bytes; every seventh prefix
        // for larger files.
        for (size_t n = 0; n < s.bytes.size(); n += (s.bytes.size() > 2000 ? 7 : 1))
            check(Bytes(s.bytes.begin(), s.bytes.begin() + long(n)));
        for (int i = 0; i < 300; ++i) {
            Bytes b = s.bytes;
            // Mutations stay within the first 200 bytes, where the headers and early tables are.
            const size_t at = rng() % std::min<size_t>(b.size(), 200);
            b[at] = uint8_t(rng());
            check(b);
        }
    }
    imaging::SetImageDecodePixelLimit(uint64_t(CImage::kMaxSide) * CImage::kMaxSide);
    // Both outcomes must occur, so the loop exercised success and failure paths alike.
    EXPECT_GT(failed, 0);
    EXPECT_GT(decoded, 0);
}

} // namespace
