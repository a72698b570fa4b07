// Writers (JPEG, TIFF, JPEG for printing), TIFF and PNG reading against
// ImageMagick, Photo CD packs, the progress hook.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <map>

#include "imaging/files/Decoders.h"
#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

// Each row pairs a quality with the horizontal sampling factor read back from the file: positive
// 95 and 60 give 2, and the negative -95 and -60 give 1, so the sign of the quality, not its size,
// picks the chroma subsampling.
TEST(SaveImage, JpegQualityAndChromaSubsampling)
{
    const CImage img = MakePicture(64, 48);
    const std::string path = TempDir() + "/q.jpg";
    struct Row {
        int quality, hSamp;
    };
    for (const Row r : {Row{95, 2}, Row{-95, 1}, Row{-60, 1}, Row{60, 2}}) {
        ASSERT_TRUE(imaging::SaveImage(img, path, imaging::kImageJpeg, r.quality));
        const JpegHeader h = ReadJpegHeader(path);
        ASSERT_TRUE(h.ok);
        EXPECT_EQ(h.hSamp, r.hSamp) << r.quality;
        EXPECT_EQ(h.components, 3);
    }
    // Greyscale images are greyscale JPEGs.
    ASSERT_TRUE(imaging::SaveImage(MakePicture(64, 48, 1), path, imaging::kImageJpeg, 90));
    EXPECT_EQ(ReadJpegHeader(path).components, 1);
}

// Each refused save must also leave nothing on disk, so a failed save of a new file is checked for
// both a false return and a missing file.
TEST(SaveImage, UnknownTypesAndUnwritablePathsFail)
{
    const CImage img = MakePicture(16, 16);
    // Only these type numbers are checked as refused; the values between them are not exercised
    // here.
    for (int type : {-1, 0, 1, 3, 5, 6, 8}) {
        const std::string path = TempDir() + "/type" + std::to_string(type);
        EXPECT_FALSE(imaging::SaveImage(img, path, type, 90)) << type;
        EXPECT_FALSE(std::filesystem::exists(path)) << type;
    }
    EXPECT_FALSE(imaging::SaveImage(img, TempDir() + "/no/such/folder/x.jpg", imaging::kImageJpeg, 90));
    // An empty CImage is refused even when the path and type are valid.
    EXPECT_FALSE(imaging::SaveImage(CImage(), TempDir() + "/empty.jpg", imaging::kImageJpeg, 90));
    // A failed save leaves an existing file alone.
    const std::string kept = WriteFile("kept.jpg", {1, 2, 3});
    EXPECT_FALSE(imaging::SaveImage(CImage(), kept, imaging::kImageJpeg, 90));
    EXPECT_EQ(ReadFile(kept), (Bytes{1, 2, 3}));
}

// A 4-channel picture is written, and the file is then checked twice: through libtiff's tags and
// first scanline, and through the program's own loader for a full round trip.
TEST(SaveImage, TiffIsUncompressedRgbWithUnassociatedAlphaTopRowFirst)
{
    const CImage img = MakePicture(21, 9, 4);
    const std::string path = TempDir() + "/out.tif";
    ASSERT_TRUE(imaging::SaveImage(img, path, imaging::kImageTiff));
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t w = 0, h = 0;
    // Each field starts at zero, so a tag that TIFFGetField does not find fails the matching
    // EXPECT rather than leaving garbage.
    uint16_t comp = 0, planar = 0, photo = 0, spp = 0, bps = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    // The extra-samples tag takes two out-arguments, a count and a pointer into libtiff's own
    // storage; the call returns 0 when the tag is absent, which stops the test here.
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra));
    EXPECT_EQ(w, 21u);
    EXPECT_EQ(h, 9u);
    EXPECT_EQ(comp, COMPRESSION_NONE);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(photo, PHOTOMETRIC_RGB);
    EXPECT_EQ(spp, 4);
    EXPECT_EQ(bps, 8);
    ASSERT_EQ(extraCount, 1);
    // The colours are stored straight, as other programs then read them.
    EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
    // With contiguous 8-bit RGBA, the scanline holds 4 bytes per pixel in r, g, b, a order, so
    // pixel x starts at byte 4x.
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
    ASSERT_EQ(TIFFReadScanline(t, line.data(), 0, 0), 1);
    for (int x = 0; x < 21; ++x) {
        const Rgba p = PixelAt(img, x, 0);
        EXPECT_EQ(line[size_t(x) * 4], p.r);
        EXPECT_EQ(line[size_t(x) * 4 + 1], p.g);
        EXPECT_EQ(line[size_t(x) * 4 + 2], p.b);
        EXPECT_EQ(line[size_t(x) * 4 + 3], p.a);
    }
    // The handle is closed before the program's loader opens the same file.
    TIFFClose(t);
    CImage back;
    // Asking for channels = 1 returns the alpha too, so the round trip is expected to give 4
    // channels with every pixel identical.
    ASSERT_TRUE(imaging::LoadImage(back, path, {.channels = 1, .factor = 1}));
    ASSERT_EQ(back.Channels(), 4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 21; ++x)
            ASSERT_EQ(PixelAt(back, x, y), PixelAt(img, x, y));
}

TEST(SaveJpegWithResolution, ResolutionAndEmbeddedSrgbProfile)
{
    const std::string path = TempDir() + "/print.jpg";
    // The true flag embeds the program's sRGB profile; the input has 4 channels, yet the JPEG has
    // 3 components.
    ASSERT_TRUE(imaging::SaveJpegWithResolution(MakePicture(50, 30, 4), path, 300, true));
    JpegHeader h = ReadJpegHeader(path);
    ASSERT_TRUE(h.ok);
    // A JFIF density unit of 1 means dots per inch, so 300 is 300 dpi on both axes.
    EXPECT_EQ(h.densityUnit, 1);
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 300);
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(h.icc, imaging::ProgramProfile("ICC_sRGB"));
    // Rewriting the same path with the flag off must drop the profile, and the density follows the
    // new 254 value.
    ASSERT_TRUE(imaging::SaveJpegWithResolution(MakePicture(50, 30), path, 254, false));
    h = ReadJpegHeader(path);
    EXPECT_EQ(h.xDensity, 254);
    EXPECT_TRUE(h.icc.empty());
    int w = 0, hh = 0;
    // A second reader confirms the width, so the header the program writes is readable elsewhere
    // too.
    ReferenceSize(path, w, hh);
    EXPECT_EQ(w, 50);
}

// The tags of an ICC profile as a reader that knows only the published
// layout sees them: signature -> type of the tag's data.
struct IccTags {
    // Taken from header bytes 8 and 9; in the ICC layout the second byte holds the minor version
    // in its high nibble, so 2.1 reads as 2 and 0x10.
    uint8_t versionMajor = 0, versionMinor = 0;
    std::string deviceClass, colourSpace, pcs;
    // Keyed by the 4-byte tag signature; the value is the first 4 bytes of that tag's data, its
    // type signature.
    std::map<std::string, std::string> types;
    // The full bytes of each tag, type signature and reserved word included, so a value starts at
    // byte 8.
    std::map<std::string, Bytes> data;
    // Set only when the header and every tag entry passed the bounds checks; fields filled before
    // a failure stay in place.
    bool ok = false;
};

// Reads a big-endian 32-bit value, the byte order ICC profiles use throughout.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
std::string Sig(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

// The checks run in order: a 128-byte header plus the 4-byte tag count, the declared size equal to
// the real length, then the "acsp" signature at byte 36.
IccTags ParseIcc(const Bytes& icc)
{
    IccTags t;
    if (icc.size() < 132 || Be32(icc.data()) != icc.size() || Sig(&icc[36]) != "acsp")
        return t;
    t.versionMajor = icc[8];
    t.versionMinor = icc[9];
    t.deviceClass = Sig(&icc[12]);
    t.colourSpace = Sig(&icc[16]);
    t.pcs = Sig(&icc[20]);
    // The tag table follows the count at byte 132, 12 bytes per entry (signature, offset, size);
    // 10 tags need bytes 132 to 251.
    const uint32_t count = Be32(&icc[128]);
    if (132 + size_t(count) * 12 > icc.size())
        return t;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &icc[132 + size_t(i) * 12];
        const uint32_t offset = Be32(e + 4), size = Be32(e + 8);
        // A tag under 8 bytes cannot hold its type signature and reserved word. Checking the
        // offset first and then comparing the size with what is left after it keeps offset + size
        // from wrapping around.
        if (size < 8 || offset > icc.size() || size > icc.size() - offset)
            return t;
        // A repeated signature overwrites the earlier entry, so the maps hold one entry per
        // signature.
        t.types[Sig(e)] = Sig(&icc[offset]);
        t.data[Sig(e)] = Bytes(icc.begin() + offset, icc.begin() + offset + size);
    }
    t.ok = true;
    return t;
}

// The ICC signed 16.16 fixed-point number, read as a signed 32-bit value over 65536; 62292 gives
// 62292 / 65536 ≈ 0.9505.
double S15Fixed16(const uint8_t* p) { return int32_t(Be32(p)) / 65536.0; }

// What ImageMagick reports about a file.
std::string IdentifyVerbose(const std::string& path)
{
    std::string out;
    // stderr is merged into the output, so a failing identify still gives text for the failure
    // messages; if popen fails, the result is empty.
    if (std::FILE* p = popen(("identify -verbose '" + path + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

TEST(SrgbProfile, JpegsWeWriteCarryAVersion2SrgbProfile)
{
    // Lab RIPs and older viewers read only version 2 profiles: the one we
    // embed is version 2.1 with version 2 tag types, the usual tags and the
    // sRGB curve, and a second reader (ImageMagick) takes it as sRGB.
    const std::string print = TempDir() + "/srgb_print.jpg";
    const std::string preview = TempDir() + "/srgb_preview.jpg";
    ASSERT_TRUE(imaging::SaveJpegWithResolution(MakePicture(40, 30, 4), print, 300, true));
    // The preview path goes through SaveJpeg with its profile flag set, and both files must end up
    // with byte-identical profiles.
    ASSERT_TRUE(imaging::SaveJpeg(MakePicture(40, 30), preview, {90, 0, true}));
    for (const std::string& path : {print, preview}) {
        const JpegHeader h = ReadJpegHeader(path);
        ASSERT_TRUE(h.ok);
        EXPECT_EQ(h.icc, imaging::ProgramProfile("ICC_sRGB")) << path;
        const IccTags icc = ParseIcc(h.icc);
        ASSERT_TRUE(icc.ok) << path;
        EXPECT_EQ(icc.versionMajor, 2);
        // 0x10 in the minor byte is version 2.1.
        EXPECT_EQ(icc.versionMinor, 0x10);
        EXPECT_EQ(icc.deviceClass, "mntr");
        EXPECT_EQ(icc.colourSpace, "RGB ");
        EXPECT_EQ(icc.pcs, "XYZ ");
        const std::map<std::string, std::string> expected = {
                {"desc", "desc"}, {"cprt", "text"}, {"wtpt", "XYZ "}, {"rXYZ", "XYZ "}, {"gXYZ", "XYZ "},
                {"bXYZ", "XYZ "}, {"rTRC", "curv"}, {"gTRC", "curv"}, {"bTRC", "curv"}, {"chrm", "chrm"},
        };
        // Comparing whole maps means any extra tag, such as one of a version 4 type, fails as well
        // as a missing one.
        EXPECT_EQ(icc.types, expected);
        // The media white is D65.
        const Bytes& wtpt = icc.data.at("wtpt");
        // Each XYZ number is 4 bytes, starting after the type signature and the reserved word.
        EXPECT_NEAR(S15Fixed16(&wtpt[8]), 0.9505, 0.001);
        EXPECT_NEAR(S15Fixed16(&wtpt[12]), 1.0, 0.001);
        EXPECT_NEAR(S15Fixed16(&wtpt[16]), 1.089, 0.001);
        // The tone curve is sRGB's: a table, 0.5 encoded is 0.214 linear.
        const Bytes& trc = icc.data.at("rTRC");
        // The curv count sits at byte 8 and the 16-bit entries follow from byte 12. A count of 1
        // would be a plain gamma, so at least 256 entries are required for a sampled table.
        const uint32_t n = Be32(&trc[8]);
        ASSERT_GE(n, 256u);
        ASSERT_EQ(trc.size(), 12 + 2 * size_t(n));
        // For n = 256, mid = 127 and encoded = 127/255 ≈ 0.498; the sRGB formula then gives
        // ((0.498 + 0.055) / 1.055)^2.4 ≈ 0.212 as the expected linear value.
        const size_t mid = (n - 1) / 2;
        const double encoded = double(mid) / (n - 1);
        const double linear = std::pow((encoded + 0.055) / 1.055, 2.4);
        // Each entry is big-endian 16-bit, scaled so that 65535 is 1.0.
        EXPECT_NEAR(((trc[12 + 2 * mid] << 8) | trc[13 + 2 * mid]) / 65535.0, linear, 0.001);

        const std::string im = IdentifyVerbose(path);
        // The size ImageMagick reports must equal the profile length in our header, so it read the
        // whole profile.
        EXPECT_NE(im.find("Profile-icc: " + std::to_string(h.icc.size()) + " bytes"), std::string::npos) << im;
        EXPECT_NE(im.find("icc:description: sRGB IEC61966-2.1"), std::string::npos) << im;
    }
    // Without the flag no profile is written.
    ASSERT_TRUE(imaging::SaveJpeg(MakePicture(40, 30), preview, {90, 0, false}));
    EXPECT_TRUE(ReadJpegHeader(preview).icc.empty());
}

// ---- TIFF and PNG against ImageMagick ---------------------------------------

struct ConvertCase {
    // Also used as the test name suffix and file stem, so it may hold only letters, digits and
    // underscores; a "png" prefix selects PNG output.
    const char* name;
    // ImageMagick convert options, inserted after -alpha off.
    const char* args;
    int tolerance; // 16-bit and palette entries round differently
    // Expected alpha flag from the loader; only the case that adds an alpha channel after -alpha
    // off sets it.
    bool withAlpha;
};

const ConvertCase kTiffCases[] = {
        {"tiff_plain", "-compress none", 0, false},
        {"tiff_lzw", "-compress lzw", 0, false},
        {"tiff_zip_tiled", "-compress zip -define tiff:tile-geometry=16x16", 0, false},
        {"tiff_16bit", "-depth 16", 1, false},
        {"tiff_palette", "-type palette", 1, false},
        {"tiff_grey", "-colorspace Gray", 0, false},
        {"tiff_bilevel", "-monochrome", 0, false},
        {"tiff_packbits_jpegycc", "-compress jpeg -quality 95", 0, false},
        {"tiff_orient6", "-orient RightTop", 0, false},
        {"tiff_orient3", "-orient BottomRight", 0, false},
        {"png_rgb", "", 0, false},
        {"png_alpha", "-alpha set -channel A -fx 'i/w' +channel", 1, true},
        {"png_palette", "-type palette", 0, false},
        {"png_grey", "-colorspace Gray", 0, false},
};

class ConvertedFiles : public testing::TestWithParam<ConvertCase> {};

// The source TIFF is written by the program itself, converted by ImageMagick, and then decoded by
// both sides, each pixel compared within the case's tolerance.
TEST_P(ConvertedFiles, DecodeLikeImageMagick)
{
    const ConvertCase& c = GetParam();
    const std::string src = TempDir() + "/convert_src.tif";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(37, 23), src, imaging::kImageTiff));
    // rfind with position 0 is a prefix test on the name.
    const bool png = std::string(c.name).rfind("png", 0) == 0;
    const std::string path = TempDir() + "/" + c.name + (png ? ".png" : ".tif");
    // -alpha off comes before the case's arguments, so only png_alpha, which adds alpha again,
    // yields a file with alpha.
    ASSERT_EQ(std::system(("convert '" + src + "' -alpha off " + c.args + " '" + path + "' 2>/dev/null").c_str()), 0);
    int w = 0, h = 0;
    const std::vector<Rgba> ref = ReferenceRgba(path, w, h);
    ASSERT_FALSE(ref.empty());
    int dw = 0, dh = 0;
    // Detection must find the type and the same size as the reference reader before a full load.
    EXPECT_EQ(imaging::DetectImageFile(path, &dw, &dh), png ? imaging::kImagePng : imaging::kImageTiff);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    CImage img;
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadImage(img, path, {.channels = 1, .factor = 1}))) << info.error;
    EXPECT_EQ(info.fileHasAlpha, c.withAlpha);
    ASSERT_EQ(img.Width(), w);
    ASSERT_EQ(img.Height(), h);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba o = PixelAt(img, x, y), r = ref[size_t(y) * w + x];
            const int d =
                    std::max({std::abs(o.r - r.r), std::abs(o.g - r.g), std::abs(o.b - r.b), std::abs(o.a - r.a)});
            // Only the first three differing pixels are reported; bad still counts past them, so
            // the test fails at least once but the log stays short.
            if (d > c.tolerance && bad++ < 3)
                ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << int(o.r) << " " << int(o.g) << " "
                              << int(o.b) << " " << int(o.a) << " vs " << int(r.r) << " " << int(r.g) << " " << int(r.b)
                              << " " << int(r.a);
        }
}

// The lambda names each instance after its case name.
INSTANTIATE_TEST_SUITE_P(TiffPng, ConvertedFiles, testing::ValuesIn(kTiffCases),
                         [](const testing::TestParamInfo<ConvertCase>& i) { return std::string(i.param.name); });

TEST(Tiff, SeparatePlanesAreNotRecognised)
{
    const std::string src = TempDir() + "/planar_src.tif";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(20, 10), src, imaging::kImageTiff));
    const std::string path = TempDir() + "/planar2.tif";
    // -interlace Plane stores each colour in its own plane, a layout the detector rejects with -1
    // and the loader refuses, leaving the image empty.
    ASSERT_EQ(std::system(("convert '" + src + "' -interlace Plane '" + path + "'").c_str()), 0);
    int w = 0, h = 0;
    EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), -1);
    CImage img;
    EXPECT_FALSE(imaging::LoadImage(img, path, {.channels = 0, .factor = 1}));
    EXPECT_TRUE(img.IsEmpty());
}

// ---- TIFF alpha ----------------------------------------------------------------

// Straight colour of pixel (x, y) of the alpha fixtures: alpha rises along
// x from 0 to 255, colours change along y; the first row is (250, 200, 40),
// brighter than most of its alphas.
Rgba StraightPixel(int x, int y, int w)
{
    // Channels stay in range only for y up to 10; the alpha fixtures use h = 6, so red runs from
    // 250 down to 150. With w = 52, x = 26 gives alpha 255 × 26 / 51 = 130.
    return {uint8_t(250 - 20 * y), uint8_t(200 - 15 * y), uint8_t(40 + 25 * y), uint8_t(255 * x / (w - 1))};
}

// A w x h RGBA TIFF of StraightPixel written with libtiff: `bits` per sample,
// the alpha marked `extra`, the colours multiplied by their alpha when
// `premultiplied`.
void WriteAlphaTiff(const std::string& path, int w, int h, int bits, uint16_t extra, bool premultiplied)
{
    // The gtest assertions in this void helper end only the helper, so callers carry on after a
    // failed open.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    // EXTRASAMPLES takes a count and a pointer to that many markings; one extra sample makes the
    // fourth sample alpha.
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    std::vector<uint16_t> wide(size_t(w) * 4);
    std::vector<uint8_t> narrow(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba p = StraightPixel(x, y, w);
            // 16-bit files scale by 65535 instead of 255.
            const int max = bits == 16 ? 65535 : 255;
            const double a = p.a / 255.0;
            const uint8_t c[4] = {p.r, p.g, p.b, p.a};
            for (int k = 0; k < 4; ++k) {
                double v = c[k] / 255.0;
                // Only the three colours are multiplied, never the alpha; at x = 26, red 250
                // becomes 250 × 130 / 255 ≈ 127.
                if (premultiplied && k < 3)
                    v *= a;
                // Both row buffers are filled on each pass, and the row written below picks the
                // one matching the bit depth.
                wide[size_t(x) * 4 + k] = uint16_t(std::lround(v * max));
                narrow[size_t(x) * 4 + k] = uint8_t(std::lround(v * max));
            }
        }
        void* row = bits == 16 ? static_cast<void*>(wide.data()) : static_cast<void*>(narrow.data());
        ASSERT_EQ(TIFFWriteScanline(t, row, uint32_t(y), 0), 1);
    }
    TIFFClose(t);
}

// The program reads straight colours from every kind of TIFF alpha: its own
// unassociated files as stored, premultiplied files of other programs
// divided by their alpha, and its earlier cuts (marked associated, colours
// straight) as they were always read. Only where alpha is small does the
// division lose precision (at most half a step of the stored colour).
TEST(TiffAlpha, EveryMarkingReadsAsStraightColours)
{
    struct Case {
        const char* name;
        int bits;
        uint16_t extra;
        bool premultiplied;
    } cases[] = {
            {"unassociated", 8, EXTRASAMPLE_UNASSALPHA, false},
            {"unassociated 16 bits", 16, EXTRASAMPLE_UNASSALPHA, false},
            {"associated, premultiplied", 8, EXTRASAMPLE_ASSOCALPHA, true},
            {"associated, premultiplied, 16 bits", 16, EXTRASAMPLE_ASSOCALPHA, true},
            {"associated, straight (an earlier cut)", 8, EXTRASAMPLE_ASSOCALPHA, false},
    };
    const int w = 52, h = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempDir() + "/alpha.tif";
        WriteAlphaTiff(path, w, h, c.bits, c.extra, c.premultiplied);
        // channels 1 keeps the alpha (4 channels) and 0 drops it (3 channels); the colours must
        // come out straight either way.
        for (const int channels : {1, 0}) {
            CImage img;
            imaging::ImageLoadResult info;
            ASSERT_TRUE((info = imaging::LoadImage(img, path, {.channels = channels, .factor = 1}))) << info.error;
            EXPECT_TRUE(info.fileHasAlpha);
            ASSERT_EQ(img.Channels(), channels == 1 ? 4 : 3);
            int bad = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 1; x < w; ++x) {
                    const Rgba want = StraightPixel(x, y, w), got = PixelAt(img, x, y);
                    // Dividing by a small alpha magnifies rounding: at x = 1 alpha is 5, allowing
                    // 1 + 128 / 5 = 26, while at alpha 255 it allows 1. Straight files must match
                    // exactly.
                    const int tolerance = c.premultiplied ? 1 + 128 / want.a : 0;
                    const int d =
                            std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
                    // Alpha is compared only when it was kept.
                    if ((d > tolerance || (channels == 1 && got.a != want.a)) && bad++ < 3)
                        ADD_FAILURE() << "channels " << img.Channels() << " at " << x << "," << y << ": " << int(got.r)
                                      << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << " want "
                                      << int(want.r) << " " << int(want.g) << " " << int(want.b) << " " << int(want.a);
                }
        }
    }
}

// Files with alpha written by ImageMagick, both markings, decode to the
// straight colours ImageMagick itself reads from them.
TEST(TiffAlpha, ImageMagickFilesDecodeLikeImageMagick)
{
    const std::string src = TempDir() + "/alpha_src.png";
    // The gradient runs top to bottom in colour, while the -fx expression sets alpha to i/w,
    // rising along x from 0.
    ASSERT_EQ(std::system(("convert -size 40x12 gradient:'rgb(240,180,30)-rgb(20,90,200)' -alpha set -channel A "
                           "-fx 'i/w' +channel '"
                           + src + "' 2>/dev/null")
                                  .c_str()),
              0);
    for (const char* marking : {"associated", "unassociated"}) {
        SCOPED_TRACE(marking);
        const std::string path = TempDir() + "/alpha_" + marking + ".tif";
        // The same source is saved twice, with alpha marked associated and unassociated, so each
        // marking is decoded against ImageMagick's own reading of it.
        ASSERT_EQ(std::system(("convert '" + src + "' -depth 8 -define tiff:alpha=" + marking + " -compress none '"
                               + path + "' 2>/dev/null")
                                      .c_str()),
                  0);
        int w = 0, h = 0;
        const std::vector<Rgba> ref = ReferenceRgba(path, w, h);
        ASSERT_FALSE(ref.empty());
        CImage img;
        ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 1, .factor = 1}));
        ASSERT_EQ(img.Width(), w);
        ASSERT_EQ(img.Height(), h);
        ASSERT_EQ(img.Channels(), 4);
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba o = PixelAt(img, x, y), r = ref[size_t(y) * w + x];
                // Fully transparent pixels carry no recoverable colour, so they are skipped.
                if (r.a == 0)
                    continue;
                // Both readers divide the same stored colours; they may round differently.
                const int tolerance = std::string(marking) == "associated" ? 1 + 255 / r.a : 1;
                const int d = std::max({std::abs(o.r - r.r), std::abs(o.g - r.g), std::abs(o.b - r.b)});
                if ((d > tolerance || o.a != r.a) && bad++ < 3)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << int(o.r) << " " << int(o.g) << " " << int(o.b)
                                  << " " << int(o.a) << " vs " << int(r.r) << " " << int(r.g) << " " << int(r.b) << " "
                                  << int(r.a);
            }
    }
}

// ---- Photo CD ----------------------------------------------------------------

struct Ycc {
    uint8_t y, c1, c2;
};

// Builds an uncompressed Photo CD pack: the 7-byte marker at sector 1, Base/16 (192x128) at sector
// 4, Base/4 (384x256) at sector 23 and Base (768x512) at sector 96, each level's area lying before
// the next one starts.
Bytes MakePhotoCd(Ycc base16, Ycc base4, size_t length)
{
    // Exactly big enough to end with the Base level, 768 × 512 × 3 / 2 bytes after sector 96.
    Bytes pack(96 * 2048 + 768 * 512 * 3 / 2, 0);
    std::memcpy(&pack[2048], "PCD_IPI", 7);
    // Each pair of rows takes 3w bytes: two full luma rows, then w/2 c1 and w/2 c2 samples taken
    // from even columns of the upper row, so a level needs 3wh/2 bytes.
    auto fill = [&](size_t offset, int w, int h, auto ycc) {
        for (int pair = 0; pair < h / 2; ++pair) {
            uint8_t* p = &pack[offset + size_t(pair) * w * 3];
            for (int x = 0; x < w; ++x) {
                p[x] = ycc(x, pair * 2).y;
                p[w + x] = ycc(x, pair * 2 + 1).y;
            }
            for (int x = 0; x < w / 2; ++x) {
                p[2 * w + x] = ycc(x * 2, pair * 2).c1;
                p[2 * w + w / 2 + x] = ycc(x * 2, pair * 2).c2;
            }
        }
    };
    // The two small levels are flat colours, so one pixel stands for the whole level.
    fill(4 * 2048, 192, 128, [&](int, int) { return base16; });
    fill(23 * 2048, 384, 256, [&](int, int) { return base4; });
    // Base: luma rising from left to right, neutral chroma.
    fill(96 * 2048, 768, 512, [&](int x, int) { return Ycc{uint8_t(x / 4), 156, 137}; });
    // Cutting to length makes truncated packs; SIZE_MAX keeps the whole pack.
    pack.resize(std::min(length, pack.size()));
    return pack;
}

TEST(PhotoCd, LevelsByReductionFactor)
{
    const std::string path = WriteFile("pack.pcd", MakePhotoCd({100, 156, 137}, {120, 170, 130}, SIZE_MAX));
    int w = 0, h = 0;
    EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImagePhotoCd);
    // The reported size is 1536x1024, twice Base, since factor 1 builds 4Base from Base.
    EXPECT_EQ(w, 1536);
    EXPECT_EQ(h, 1024);
    struct Row {
        int factor, w, h;
    };
    // Each doubling of the factor moves one level down: 2 gives Base, 4 gives Base/4, 8 gives
    // Base/16.
    for (const Row r : {Row{1, 1536, 1024}, Row{2, 768, 512}, Row{4, 384, 256}, Row{8, 192, 128}}) {
        CImage img;
        ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 0, .factor = r.factor})) << r.factor;
        EXPECT_EQ(img.Width(), r.w);
        EXPECT_EQ(img.Height(), r.h);
    }
    CImage img;
    ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 2, .factor = 8}));
    // Neutral chroma: grey at 1.3584 x luma.
    EXPECT_EQ(PixelAt(img, 50, 60), (Rgba{136, 136, 136, 255}));
    ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 0, .factor = 4}));
    const Rgba p = PixelAt(img, 10, 10);
    // Base/4 holds (120, 170, 130), whose chroma is off neutral, so the pixel comes out as a
    // colour rather than grey.
    EXPECT_NEAR(p.r, 150, 1);
    EXPECT_NEAR(p.g, 163, 1);
    EXPECT_NEAR(p.b, 194, 1);
    // 4Base from Base: twice the size, same gradient.
    CImage base, big;
    ASSERT_TRUE(imaging::LoadImage(base, path, {.channels = 0, .factor = 2}));
    ASSERT_TRUE(imaging::LoadImage(big, path, {.channels = 0, .factor = 1}));
    for (int x : {10, 200, 500, 760})
        EXPECT_NEAR(PixelAt(big, 2 * x, 300).g, PixelAt(base, x, 150).g, 2) << x;
}

TEST(PhotoCd, TruncatedPackGivesTheLevelsItHolds)
{
    // Cutting at sector 96 keeps both small levels and drops Base, so only factors 8 and 4 load,
    // and the failures carry an error message.
    const std::string path = WriteFile("short.pcd", MakePhotoCd({100, 156, 137}, {120, 170, 130}, 96 * 2048));
    CImage img;
    EXPECT_TRUE(imaging::LoadImage(img, path, {.channels = 0, .factor = 8}));
    EXPECT_TRUE(imaging::LoadImage(img, path, {.channels = 0, .factor = 4}));
    const imaging::ImageLoadResult half = imaging::LoadImage(img, path, {.channels = 0, .factor = 2});
    EXPECT_FALSE(half);
    EXPECT_FALSE(half.error.empty());
    EXPECT_FALSE(imaging::LoadImage(img, path, {.channels = 0, .factor = 1}));
}

// ---- progress --------------------------------------------------------------

struct ProgressLog {
    // These members are static so that the plain function pointer Hook can reach them; each test
    // calls Reset before use.
    static inline std::vector<std::string> labels;
    static inline std::vector<std::pair<int, int>> calls;
    static inline int stopAfter = -1;
    static bool Hook(int row, int total, const char* label)
    {
        labels.emplace_back(label ? label : "");
        calls.emplace_back(row, total);
        // Returning false asks the caller to stop. stopAfter -1 never stops; stopAfter 0 stops at
        // the first call, since the size is already 1.
        return stopAfter < 0 || int(calls.size()) <= stopAfter;
    }
    static void Reset(int stop = -1)
    {
        labels.clear();
        calls.clear();
        stopAfter = stop;
    }
};

TEST(Progress, ReadersAndWritersReportAndCanBeStopped)
{
    // The hook is process-wide, so it is cleared at the end to keep it from being called by later
    // tests.
    imaging::SetImageProgressHook(&ProgressLog::Hook);
    struct Row {
        std::string path;
        const char* label;
    };
    const std::string jpg = TempDir() + "/progress.jpg";
    ProgressLog::Reset();
    ASSERT_TRUE(imaging::SaveImage(MakePicture(300, 600), jpg, imaging::kImageJpeg, 90));
    ASSERT_FALSE(ProgressLog::labels.empty());
    EXPECT_EQ(ProgressLog::labels.front(), "Writing JPEG");
    // A 600-row picture reports from (0, 600) up to (600, 600), with the row count as the total.
    EXPECT_EQ(ProgressLog::calls.front(), std::make_pair(0, 600));
    EXPECT_EQ(ProgressLog::calls.back(), std::make_pair(600, 600));
    const Row rows[] = {
            {WriteFile("progress.bmp", MakeBmp(BmpLayout{})), "Loading BMP"},
            {WriteFile("progress.pcx", MakePcx({8, 1})), "Loading PCX"},
            {jpg, "Loading JPEG"},
    };
    for (const Row& r : rows) {
        ProgressLog::Reset();
        CImage img;
        ASSERT_TRUE(imaging::LoadImage(img, r.path, {.channels = 0, .factor = 1}));
        ASSERT_FALSE(ProgressLog::labels.empty());
        EXPECT_EQ(ProgressLog::labels.front(), r.label);
        EXPECT_EQ(ProgressLog::calls.front().first, 0);
        // Loaders report the image height as the total, checked against the decoded image.
        EXPECT_EQ(ProgressLog::calls.front().second, img.Height());
        // Stopped at the start: the read fails and leaves no image.
        ProgressLog::Reset(0);
        EXPECT_FALSE(imaging::LoadImage(img, r.path, {.channels = 0, .factor = 1})) << r.label;
        EXPECT_TRUE(img.IsEmpty());
    }
    imaging::SetImageProgressHook(nullptr);
}

} // namespace
