// Reduced PNG reads go row by row: the same pixels as a whole decode at the
// kept places, for every kind of PNG; a huge picture imports in little
// memory; the pixel limit names the file and its size.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstring>

#include "imaging/ImageFile.h"
#include "imaging/files/Decoders.h"
#include "tests/common/CliProcess.h"
#include "tests/common/LargePictures.h"
#include "tests/imagefiles/Fixtures.h"

using namespace fixtures;
using imaging::CImage;

namespace {

// ---- writing test PNGs with libpng -------------------------------------------

struct PngKind {
    // Used only in failure messages.
    const char* name;
    // One of libpng's PNG_COLOR_TYPE constants.
    int colourType;
    // Bits per sample, as written in the header.
    int depth;
    // Written with Adam7 interlacing when true.
    bool interlaced;
    int width, height;
    bool transparentColour; // a tRNS chunk (palette alphas or one transparent colour)
    double gamma;           // > 0: a gAMA chunk with this file gamma
};

// Sample value s of pixel (x, y) for a depth, varied over the picture.
unsigned SampleAt(int x, int y, int s, int depth)
{
    // The result is taken modulo 2^depth, so it always fits the depth; at depth 1, pixel (3, 1)
    // sample 0 is (21 + 13 + 3 + 0) % 2 = 1.
    const unsigned max = (1u << depth) - 1;
    return unsigned(x * (7 + s) + y * (13 - s) + x * y * (s + 1) + s * 101) % (max + 1);
}

// Returns the PNG bytes, or an empty vector when libpng reports an error.
Bytes WritePng(const PngKind& k)
{
    Bytes out;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error; the bytes written so far are dropped and the
    // result is empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The write callback appends each block to out; no flush function is needed for memory.
    png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n) {
                auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + n);
            },
            nullptr);
    png_set_IHDR(png, info, png_uint_32(k.width), png_uint_32(k.height), k.depth, k.colourType,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette size for palette kinds: 2, 4, 16 or 256 entries for depths 1, 2, 4 and 8.
    const int colours = 1 << std::min(k.depth, 8);
    if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < colours; ++i) {
            const Rgba c = PaletteColour(i);
            palette.push_back({c.r, c.g, c.b});
            alphas.push_back(c.a);
        }
        png_set_PLTE(png, info, palette.data(), colours);
        if (k.transparentColour)
            png_set_tRNS(png, info, alphas.data(), colours, nullptr);
    } else if (k.transparentColour) {
        // The single transparent colour is the value of pixel (3, 1); a grey file uses sample 0 of
        // it.
        png_color_16 colour{};
        colour.gray = png_uint_16(SampleAt(3, 1, 0, k.depth));
        colour.red = png_uint_16(SampleAt(3, 1, 0, k.depth));
        colour.green = png_uint_16(SampleAt(3, 1, 1, k.depth));
        colour.blue = png_uint_16(SampleAt(3, 1, 2, k.depth));
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (k.gamma > 0)
        png_set_gAMA(png, info, k.gamma);
    png_write_info(png, info);
    // The rows below hold one sample per byte; libpng packs them into 1, 2 or 4 bits.
    if (k.depth < 8)
        png_set_packing(png);
    if (k.depth == 16)
        png_set_swap(png); // rows below are little-endian 16-bit samples
    // Samples per pixel for each colour type, with RGBA as the last case.
    const int samples = k.colourType == PNG_COLOR_TYPE_PALETTE ? 1
                        : k.colourType == PNG_COLOR_TYPE_GRAY  ? 1
                        : k.colourType == PNG_COLOR_TYPE_GA    ? 2
                        : k.colourType == PNG_COLOR_TYPE_RGB   ? 3
                                                               : 4;
    const size_t sampleBytes = k.depth == 16 ? 2 : 1;
    rows.assign(size_t(k.height), Bytes(size_t(k.width) * samples * sampleBytes));
    for (int y = 0; y < k.height; ++y) {
        for (int x = 0; x < k.width; ++x)
            for (int s = 0; s < samples; ++s) {
                // A transparent colour must actually occur: pixel (3, 1) and a few more.
                const bool key = k.transparentColour && (x % 5 == 3) && (y % 3 == 1);
                // Palette files store an index, key pixels repeat the colour of (3, 1), and every
                // other pixel uses its own samples.
                const unsigned v = k.colourType == PNG_COLOR_TYPE_PALETTE ? unsigned(IndexAt(x, y, colours))
                                   : key                                  ? SampleAt(3, 1, s, k.depth)
                                                                          : SampleAt(x, y, s, k.depth);
                uint8_t* p = rows[size_t(y)].data() + (size_t(x) * samples + s) * sampleBytes;
                // The low byte comes first; for 16-bit samples png_set_swap above turns this into
                // PNG's big-endian order.
                p[0] = uint8_t(v);
                if (sampleBytes == 2)
                    p[1] = uint8_t(v >> 8);
            }
        pointers.push_back(rows[size_t(y)].data());
    }
    // png_write_image writes every Adam7 pass itself when the file is interlaced.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The whole picture through libpng's simplified reader (BGR or BGRA rows,
// composed on black without alpha), then every n-th pixel of every n-th
// row: how reduced PNGs were read before they were read in bands.
bool WholeThenEveryNth(const Bytes& file, int factor, int request, CImage& out, bool& fileHasAlpha)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size()))
        return false;
    fileHasAlpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Request 2 always gives four channels, request 1 gives four only when the file has alpha, and
    // request 0 always gives three.
    const int channels = request == 2 || (request == 1 && fileHasAlpha) ? 4 : 3;
    img.format = channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const int w = int(img.width), h = int(img.height);
    std::vector<uint8_t> whole(size_t(w) * h * channels, 0);
    // Each row of the whole picture is w * channels bytes, top row first.
    if (!png_image_finish_read(&img, nullptr, whole.data(), w * channels, nullptr))
        return false;
    // Reduced sizes round down with a floor of 1: 45 / 8 = 5 and 29 / 8 = 3, while one column at
    // 1/8 stays 1 wide.
    const int wo = std::max(1, w / factor), ho = std::max(1, h / factor);
    if (!out.CreateChannels(wo, ho, channels))
        return false;
    // Keeps the top-left pixel of each factor x factor block and writes row j to CImage row ho - 1
    // - j, because CImage rows run from the bottom up.
    for (int j = 0; j < ho; ++j)
        for (int k = 0; k < wo; ++k)
            std::memcpy(out.Row(ho - 1 - j) + size_t(k) * channels,
                        whole.data() + (size_t(j) * factor * w + size_t(k) * factor) * channels, size_t(channels));
    return true;
}

TEST(PngBands, ReducedReadsHaveTheWholePicturesPixels)
{
    // clang-format off
    const PngKind kinds[] = {
            {"rgb8",                 PNG_COLOR_TYPE_RGB,        8, false, 45, 29, false, 0},
            {"rgb8 interlaced",      PNG_COLOR_TYPE_RGB,        8, true,  45, 29, false, 0},
            {"rgba8",                PNG_COLOR_TYPE_RGBA,       8, false, 45, 29, false, 0},
            {"rgba8 interlaced",     PNG_COLOR_TYPE_RGBA,       8, true,  37, 41, false, 0},
            {"rgb16",                PNG_COLOR_TYPE_RGB,       16, false, 45, 29, false, 0},
            {"rgba16 interlaced",    PNG_COLOR_TYPE_RGBA,      16, true,  45, 29, false, 0},
            {"grey1",                PNG_COLOR_TYPE_GRAY,       1, false, 45, 29, false, 0},
            {"grey2 interlaced",     PNG_COLOR_TYPE_GRAY,       2, true,  45, 29, false, 0},
            {"grey4",                PNG_COLOR_TYPE_GRAY,       4, false, 45, 29, false, 0},
            {"grey8 key colour",     PNG_COLOR_TYPE_GRAY,       8, false, 45, 29, true,  0},
            {"grey16",               PNG_COLOR_TYPE_GRAY,      16, false, 45, 29, false, 0},
            {"grey+alpha8",          PNG_COLOR_TYPE_GA,         8, false, 45, 29, false, 0},
            {"grey+alpha16",         PNG_COLOR_TYPE_GA,        16, true,  45, 29, false, 0},
            {"palette1",             PNG_COLOR_TYPE_PALETTE,    1, false, 45, 29, false, 0},
            {"palette2 alphas",      PNG_COLOR_TYPE_PALETTE,    2, false, 45, 29, true,  0},
            {"palette4 interlaced",  PNG_COLOR_TYPE_PALETTE,    4, true,  45, 29, true,  0},
            {"palette8 alphas",      PNG_COLOR_TYPE_PALETTE,    8, false, 45, 29, true,  0},
            {"rgb8 key colour",      PNG_COLOR_TYPE_RGB,        8, false, 45, 29, true,  0},
            {"rgb16 key colour",     PNG_COLOR_TYPE_RGB,       16, true,  45, 29, true,  0},
            {"rgb8 gamma 1.0",       PNG_COLOR_TYPE_RGB,        8, false, 45, 29, false, 1.0},
            {"rgba8 gamma 0.8",      PNG_COLOR_TYPE_RGBA,       8, false, 45, 29, false, 0.8},
            {"tiny interlaced",      PNG_COLOR_TYPE_RGB,        8, true,   3,  2, false, 0},
            {"one column",           PNG_COLOR_TYPE_PALETTE,    4, true,   1, 19, false, 0},
            {"one row",              PNG_COLOR_TYPE_GRAY,       1, false, 70,  1, false, 0},
    };
    // clang-format on
    for (const PngKind& k : kinds) {
        // Each kind is tried at four factors and three requests, with the same picture written
        // again without interlacing as the reference.
        const Bytes file = WritePng(k);
        ASSERT_FALSE(file.empty()) << k.name;
        // Interlacing only orders the stored rows: the reference is the same
        // picture stored row after row.
        PngKind plain = k;
        plain.interlaced = false;
        const Bytes reference = WritePng(plain);
        for (int factor : {1, 2, 4, 8})
            for (int request : {0, 1, 2}) {
                const std::string what =
                        std::string(k.name) + " 1/" + std::to_string(factor) + " request " + std::to_string(request);
                CImage expected;
                bool expectedAlpha = false;
                // The expected image comes from the reference file, so interlaced files are
                // checked against row-by-row storage.
                ASSERT_TRUE(WholeThenEveryNth(reference, factor, request, expected, expectedAlpha)) << what;
                imaging::files::MemorySource src({file.data(), file.size()});
                imaging::files::DecodeOptions opt;
                opt.factor = factor;
                opt.request = request;
                imaging::files::DecodeResult res;
                CImage got;
                ASSERT_TRUE(imaging::files::DecodePng(src, opt, got, res)) << what << ": " << res.problem.text;
                // Whether the file has alpha must agree with libpng's simplified reader, even for
                // requests that drop alpha.
                EXPECT_EQ(res.fileHasAlpha, expectedAlpha) << what;
                ASSERT_EQ(got.Width(), expected.Width()) << what;
                ASSERT_EQ(got.Height(), expected.Height()) << what;
                ASSERT_EQ(got.Channels(), expected.Channels()) << what;
                int differing = 0;
                for (int y = 0; y < got.Height(); ++y)
                    differing += std::memcmp(got.Row(y), expected.Row(y), size_t(got.Width()) * got.Channels()) != 0;
                EXPECT_EQ(differing, 0) << what << ": rows differ";
            }
    }
}

TEST(PngBands, DamagedDataFailsWithAReason)
{
    // An interlaced file, so the cut and the flipped byte land in Adam7 pass data.
    const Bytes file = WritePng({"rgb8", PNG_COLOR_TYPE_RGB, 8, true, 45, 29, false, 0});
    // Cut inside the image data, and a flipped byte in it (the chunk's CRC no longer matches).
    Bytes flipped = file;
    // XOR with 0x5A changes several bits of one byte in the middle of the file.
    flipped[file.size() / 2] ^= 0x5A;
    // Two damaged files, one cut at half length and one with the flipped byte, each read at 1/2
    // and 1/8.
    for (const Bytes& bad : {Bytes(file.begin(), file.begin() + long(file.size() / 2)), flipped})
        for (int factor : {2, 8}) {
            imaging::files::MemorySource src({bad.data(), bad.size()});
            imaging::files::DecodeOptions opt;
            opt.factor = factor;
            imaging::files::DecodeResult res;
            CImage got;
            EXPECT_FALSE(imaging::files::DecodePng(src, opt, got, res)) << factor;
            EXPECT_TRUE(got.IsEmpty());
            // rfind from position 0 tests that the text begins with "PNG: ".
            EXPECT_EQ(res.problem.text.rfind("PNG: ", 0), 0u) << res.problem.text;
        }
}

// ---- the pixel limit -----------------------------------------------------------

TEST(PixelLimit, RefusalNamesTheFileAndItsSize)
{
    // One picture of each kind, read whole and reduced with the limit one
    // pixel below its size, then at its size.
    CImage picture;
    ASSERT_TRUE(picture.CreateChannels(300, 200, 3));
    for (int y = 0; y < 200; ++y)
        std::memset(picture.Row(y), y, size_t(picture.RowBytes()));
    const std::string jpeg = TempDir() + "/limit.jpg", tiff = TempDir() + "/limit.tif";
    ASSERT_TRUE(imaging::SaveImage(picture, jpeg, imaging::kImageJpeg));
    ASSERT_TRUE(imaging::SaveImage(picture, tiff, imaging::kImageTiff));
    // Each file with its true size; kW and kH are the size of the BMP, PCX and TGA fixtures.
    const struct {
        std::string path;
        int width, height;
    } files[] = {
            {WriteFile("limit.png", WritePng({"rgb8", PNG_COLOR_TYPE_RGB, 8, false, 300, 200, false, 0})), 300, 200},
            {WriteFile("limit.bmp", MakeBmp(BmpLayout{})), kW, kH},
            {WriteFile("limit.pcx", MakePcx({8, 3})), kW, kH},
            {WriteFile("limit.tga", MakeTga({10, 32, true})), kW, kH},
            {jpeg, 300, 200},
            {tiff, 300, 200},
    };
    // Sets the limit to kMaxSide squared when the test leaves its scope, including after a failed
    // assertion, so later tests are not refused.
    struct LimitBack {
        ~LimitBack() { imaging::SetImageDecodePixelLimit(uint64_t(CImage::kMaxSide) * CImage::kMaxSide); }
    } back;
    for (const auto& f : files) {
        const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height);
        // One pixel under the size: 300 x 200 gives a limit of 59999.
        imaging::SetImageDecodePixelLimit(pixels - 1);
        CImage img;
        const imaging::ImageLoadResult whole = imaging::LoadImage(img, f.path, {.channels = 0, .factor = 1});
        const imaging::ImageLoadResult reduced = imaging::LoadReduced(img, f.path, {.channels = 0, .limit = 4});
        for (const imaging::ImageLoadResult& r : {whole, reduced}) {
            EXPECT_FALSE(r) << f.path;
            const std::string size = std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels";
            EXPECT_NE(r.error.find(size), std::string::npos) << r.error;
            // The message names the size as "W x H pixels", the limit as "limit of N pixels", and
            // the file's path.
            EXPECT_NE(r.error.find("limit of " + std::to_string(pixels - 1) + " pixels"), std::string::npos) << r.error;
            EXPECT_NE(r.error.find(f.path), std::string::npos) << r.error;
        }
        // A limit equal to the pixel count is accepted, so the limit itself is allowed.
        imaging::SetImageDecodePixelLimit(pixels);
        EXPECT_TRUE(imaging::LoadImage(img, f.path, {.channels = 0, .factor = 1})) << f.path;
        EXPECT_TRUE(imaging::LoadReduced(img, f.path, {.channels = 0, .limit = 4})) << f.path;
    }
}

// ---- a huge picture ---------------------------------------------------------------

TEST(PngBands, HugePictureImportsInLittleMemory)
{
    namespace fs = std::filesystem;
    const std::string cli = std::string(ORLIMBA_BINARY_DIR) + "/orlimba-cli";
    ASSERT_TRUE(fs::exists(cli)) << "orlimba-cli is not built";
    const fs::path root = fs::path(TempDir()) / "huge";
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const uint8_t colour[3] = {200, 30, 60};
    const fs::path picture = root / "huge.png";
    ASSERT_TRUE(testutil::WriteOneColourPng(picture.string(), 20000, colour));
    // The 20000 pixel picture of one colour compresses to under 4 MiB (4 << 20 bytes).
    ASSERT_LT(fs::file_size(picture), 4u << 20);

    const std::string home = (root / "home").string();
    // A project P of size 300 x 200 is made under the temporary home before the import.
    ASSERT_EQ(testcli::RunCliArgs({"new", root.string(), "P", "--size", "300x200"}, home, home).code, 0);
    // The import runs in a forked child so that wait4 reports the peak memory of that process
    // alone.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Inside the child, output is silenced, and HOME and XDG_CONFIG_HOME point at the test's
        // home so the command uses settings there.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        testcli::ExecChild(cli, {"import", (root / "P").string(), picture.string()});
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    const long peakMegabytes = usage.ru_maxrss / 1024;
    EXPECT_LT(peakMegabytes, 300) << "peak memory of the import, MB";

    // The preview is the picture, 1024 pixels square.
    CImage preview;
    // The import is expected to leave its preview at P/img/1.jpg, 1024 pixels square.
    ASSERT_TRUE(imaging::LoadImage(preview, (root / "P" / "img" / "1.jpg").string(), {.channels = 0, .factor = 1}));
    EXPECT_EQ(preview.Width(), 1024);
    EXPECT_EQ(preview.Height(), 1024);
    const Rgba centre = PixelAt(preview, 512, 512);
    // JPEG coding may move the colour a little, so the centre only has to be within 3 of each
    // value.
    EXPECT_NEAR(centre.r, colour[0], 3);
    EXPECT_NEAR(centre.g, colour[1], 3);
    EXPECT_NEAR(centre.b, colour[2], 3);
    // Removes the whole tree, including the picture of several megabytes.
    fs::remove_all(root);
}

} // namespace
