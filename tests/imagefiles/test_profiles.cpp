// Colour profiles: the program's three profiles describe the named colour
// spaces, and embedded profiles are converted like ImageMagick (Little CMS)
// converts them; failures leave the pixels alone.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include "imaging/files/Decoders.h"
#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

// A uniform-ish picture of saturated and neutral patches.
CImage Patches()
{
    // Builds a 64 x 32 three-channel picture of four vertical bands, each 16 columns wide; x / 16
    // picks the band, so x = 40 gives 40 / 16 = 2, the grey 128, 128, 128.
    CImage img;
    img.CreateChannels(64, 32, 3);
    const Rgba colours[4] = {{200, 60, 60, 255}, {40, 180, 70, 255}, {128, 128, 128, 255}, {30, 60, 220, 255}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgba c = colours[x / 16];
            // Each column holds one colour from top to bottom, so the order in which rows are
            // filled does not change the picture.
            uint8_t* p = img.Row(31 - y) + x * 3;
            // Channels are stored blue first, then green, then red.
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    return img;
}

// Writes Patches() as a JPEG named name.jpg in TempDir() with icc embedded, and returns the path,
// or an empty string when WriteJpeg reports failure.
std::string JpegWithProfile(const std::string& name, const std::vector<uint8_t>& icc)
{
    const std::string path = TempDir() + "/" + name + ".jpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    imaging::files::JpegWriteOptions opt;
    opt.quality = -100;
    // opt keeps only a pointer to icc, so the caller's vector must stay alive until WriteJpeg
    // returns.
    opt.icc = &icc;
    imaging::files::Problem problem;
    const bool ok = imaging::files::WriteJpeg(Patches(), f, opt, problem);
    std::fclose(f);
    // The conversion test asserts on a non-empty path; the other callers pass the path straight to
    // LoadImage.
    return ok ? path : std::string();
}

// For sRGB and Adobe 1998, the program's profile bytes must parse as an RGB profile whose red,
// green and blue colorant tags match the listed XYZ values to within 0.003 per component.
TEST(ProgramProfiles, DescribeTheNamedColourSpaces)
{
    struct Row {
        const char* name;
        cmsCIEXYZ red, green, blue; // D50-adapted colorants, published values
    };
    const Row rows[] = {
            {"ICC_sRGB", {0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}},
            {"ICC_ADOBE_1998", {0.6097, 0.3111, 0.0195}, {0.2053, 0.6257, 0.0609}, {0.1492, 0.0632, 0.7446}},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t>& bytes = imaging::ProgramProfile(r.name);
        // An ICC profile begins with a 128-byte header, so anything not larger cannot carry the
        // colorant tags read below.
        ASSERT_GT(bytes.size(), 128u) << r.name;
        // Little CMS returns null when the bytes do not parse as a profile.
        cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
        // cmsReadTag returns pointers owned by the profile, which stay valid only until
        // cmsCloseProfile; each is null when the tag is absent.
        const cmsCIEXYZ* colorants[3] = {static_cast<cmsCIEXYZ*>(cmsReadTag(p, cmsSigRedColorantTag)),
                                         static_cast<cmsCIEXYZ*>(cmsReadTag(p, cmsSigGreenColorantTag)),
                                         static_cast<cmsCIEXYZ*>(cmsReadTag(p, cmsSigBlueColorantTag))};
        const cmsCIEXYZ expected[3] = {r.red, r.green, r.blue};
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(colorants[i], nullptr);
            EXPECT_NEAR(colorants[i]->X, expected[i].X, 0.003) << r.name << " " << i;
            EXPECT_NEAR(colorants[i]->Y, expected[i].Y, 0.003) << r.name << " " << i;
            EXPECT_NEAR(colorants[i]->Z, expected[i].Z, 0.003) << r.name << " " << i;
        }
        cmsCloseProfile(p);
    }
    // CIE RGB: a valid RGB profile of its own.
    const std::vector<uint8_t>& cie = imaging::ProgramProfile("ICC_CIE_RGB");
    cmsHPROFILE p = cmsOpenProfileFromMem(cie.data(), cmsUInt32Number(cie.size()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
    const auto* red = static_cast<cmsCIEXYZ*>(cmsReadTag(p, cmsSigRedColorantTag));
    ASSERT_NE(red, nullptr);
    EXPECT_GT(red->X, 0.45); // a redder red than sRGB's
    cmsCloseProfile(p);
    // A name other than the three profile names gives an empty vector.
    EXPECT_TRUE(imaging::ProgramProfile("other").empty());
}

TEST(ProfileConversion, EmbeddedProfilesConvertLikeImageMagick)
{
    // ImageMagick converts with the same target profile as reference.
    const std::string srgbPath = TempDir() + "/srgb.icc";
    // The profiles are written to files so that ImageMagick's -profile option converts to exactly
    // the same target as the program.
    const std::string ciePath = TempDir() + "/cie.icc";
    {
        const auto& s = imaging::ProgramProfile("ICC_sRGB");
        const auto& c = imaging::ProgramProfile("ICC_CIE_RGB");
        std::ofstream(srgbPath, std::ios::binary)
                .write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
        std::ofstream(ciePath, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
    }
    struct Row {
        const char* embedded;
        const char* target; // "" = sRGB
        const char* targetFile;
        bool changes; // the conversion visibly changes the colours
    };
    // Adobe to sRGB must visibly change the colours; sRGB to sRGB is nearly an identity; Adobe to
    // CIE RGB changes them; the last row names the sRGB target by file path instead of by name.
    const Row rows[] = {
            {"ICC_ADOBE_1998", "", nullptr, true},
            {"ICC_sRGB", "", nullptr, false},
            {"ICC_ADOBE_1998", "ICC_CIE_RGB", nullptr, true},
            {"ICC_sRGB", "", "file", false},
    };
    for (const Row& r : rows) {
        const std::string path = JpegWithProfile(std::string("icc_") + r.embedded, imaging::ProgramProfile(r.embedded));
        ASSERT_FALSE(path.empty());
        CImage plain, converted;
        // The load without .convert gives the unconverted baseline used to measure the change.
        ASSERT_TRUE(imaging::LoadImage(plain, path, {.channels = 0, .factor = 1}));
        // A non-null targetFile makes the target the written sRGB file; otherwise it is the
        // profile name, and "" stands for sRGB.
        converted.SetTargetProfile(r.targetFile ? srgbPath : r.target);
        imaging::ImageLoadResult info;
        // The extra parentheses let the result be assigned to info and tested as a bool in one
        // step.
        ASSERT_TRUE((info = imaging::LoadImage(converted, path, {.channels = 0, .factor = 1, .convert = true})));
        EXPECT_TRUE(info.profileConverted) << r.embedded << " -> " << r.target;
        const double change = MeanDifference(plain, converted);
        if (r.changes)
            EXPECT_GT(change, 3.0) << r.embedded << " -> " << r.target;
        else
            EXPECT_LT(change, 1.5) << r.embedded << " -> " << r.target;

        const std::string refPath = TempDir() + "/icc_ref.png";
        // Only the CIE RGB row converts to ciePath; both sRGB forms, "" and the file, convert to
        // srgbPath.
        const std::string target = std::string(r.target) == "ICC_CIE_RGB" ? ciePath : srgbPath;
        // ImageMagick converts with perceptual intent and black-point compensation; stderr is
        // discarded, and a non-zero status fails the test.
        ASSERT_EQ(std::system(("convert '" + path + "' -intent Perceptual -black-point-compensation -profile '" + target
                               + "' '" + refPath + "' 2>/dev/null")
                                      .c_str()),
                  0);
        CImage ref;
        ASSERT_TRUE(imaging::LoadImage(ref, refPath, {.channels = 0, .factor = 1}));
        EXPECT_LT(MeanDifference(converted, ref), 1.5) << r.embedded << " -> " << r.target;
    }
    // Adobe RGB red in sRGB is more saturated: more red, less green.
    const std::string path = JpegWithProfile("icc_adobe_check", imaging::ProgramProfile("ICC_ADOBE_1998"));
    CImage c;
    ASSERT_TRUE(imaging::LoadImage(c, path, {.channels = 0, .factor = 1, .convert = true}));
    // Column 8 lies in the first band (8 / 16 = 0), the 200, 60, 60 red.
    const Rgba red = PixelAt(c, 8, 16);
    EXPECT_GT(red.r, 205);
    EXPECT_LT(red.g, 60);
}

// Three failing cases: an embedded profile that does not parse, an empty embedded profile, and a
// valid profile with a target file that does not exist; each must load, report no conversion and
// match the plain load exactly.
TEST(ProfileConversion, FailuresLeaveThePixelsAsDecoded)
{
    // 300 bytes of one repeated value, which do not parse as a profile.
    std::vector<uint8_t> garbage(300, 0x5A);
    const std::string bad = JpegWithProfile("icc_garbage", garbage);
    const std::string none = JpegWithProfile("icc_none", {});
    const std::string good = JpegWithProfile("icc_good", imaging::ProgramProfile("ICC_ADOBE_1998"));
    struct Row {
        std::string path;
        std::string target;
    };
    const Row rows[] = {{bad, ""}, {none, ""}, {good, TempDir() + "/no-such-profile.icc"}};
    for (const Row& r : rows) {
        CImage plain, converted;
        ASSERT_TRUE(imaging::LoadImage(plain, r.path, {.channels = 0, .factor = 1}));
        converted.SetTargetProfile(r.target);
        imaging::ImageLoadResult info;
        ASSERT_TRUE((info = imaging::LoadImage(converted, r.path, {.channels = 0, .factor = 1, .convert = true})))
                << r.path;
        EXPECT_FALSE(info.profileConverted);
        // Exactly 0.0, not a tolerance: a failed conversion leaves every byte as decoded.
        EXPECT_EQ(MeanDifference(plain, converted), 0.0) << r.path;
    }
}

TEST(ProfileConversion, TiffProfileTagAndAlphaAreKept)
{
    // A TIFF with an Adobe RGB profile in tag 34675 and an alpha channel.
    const std::string path = TempDir() + "/icc.tif";
    const auto& icc = imaging::ProgramProfile("ICC_ADOBE_1998");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The fourth sample is marked as associated alpha; with alpha 255 everywhere,
    // premultiplication changes no colour.
    const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    uint8_t row[16 * 4];
    // Every pixel is 200, 60, 60 and opaque, the same red as the JPEG check, so the same
    // saturation bounds apply.
    for (int x = 0; x < 16; ++x) {
        row[x * 4] = 200;
        row[x * 4 + 1] = 60;
        row[x * 4 + 2] = 60;
        row[x * 4 + 3] = 255;
    }
    for (uint32_t y = 0; y < 4; ++y)
        TIFFWriteScanline(t, row, y, 0);
    TIFFClose(t);
    CImage img;
    imaging::ImageLoadResult info;
    // Requesting one channel gives four here only because the file has alpha, as the
    // channel-request test in test_reference_decoding.cpp checks.
    ASSERT_TRUE((info = imaging::LoadImage(img, path, {.channels = 1, .factor = 1, .convert = true})));
    EXPECT_TRUE(info.profileConverted);
    ASSERT_EQ(img.Channels(), 4);
    const Rgba p = PixelAt(img, 3, 2);
    EXPECT_GT(p.r, 205);
    EXPECT_LT(p.g, 60);
    // Alpha must pass through the conversion unchanged.
    EXPECT_EQ(p.a, 255);
}

} // namespace
