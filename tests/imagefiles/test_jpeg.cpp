// JPEG reading: every kind of file the reader accepts decodes like
// ImageMagick's decoding (within the difference between IDCT methods), the
// scaled decodings have the decoder's sizes, and the EXIF orientation is
// applied.

#include <gtest/gtest.h>

#include "imaging/files/Decoders.h"
#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

// One kind of JPEG file: the name serves as both file name and test name, and the channel count is
// the one expected when loading with request 1 (grey is read as 3, CMYK as 4).
struct JpegCase {
    const char* name;
    // Makes the file at `path`; false when it cannot be made.
    bool (*make)(const std::string& path);
    int expectedChannelsRequest1;
};

// Writes the 97 x 61 picture with the program's own JPEG writer, passing the quality value through
// unchanged.
bool OurJpeg(const std::string& path, int quality, int channels)
{
    return imaging::SaveImage(MakePicture(97, 61, channels), path, imaging::kImageJpeg, quality).ok;
}

// Saves the same 97 x 61 picture as a TIFF, then has ImageMagick's convert write the JPEG with the
// given options; it succeeds only when convert exits with 0.
bool Convert(const std::string& args, const std::string& path)
{
    const std::string src = TempDir() + "/jpeg_source.tif";
    if (!imaging::SaveImage(MakePicture(97, 61), src, imaging::kImageTiff))
        return false;
    return std::system(("convert '" + src + "' " + args + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// The first three files come from the program's writer, the last three from ImageMagick, covering
// progressive scans, restart markers with 2x1 sampling, and Adobe CMYK.
const JpegCase kCases[] = {
        {"baseline420", [](const std::string& p) { return OurJpeg(p, 90, 3); }, 3},
        {"full_chroma", [](const std::string& p) { return OurJpeg(p, -95, 3); }, 3},
        {"grey", [](const std::string& p) { return OurJpeg(p, 85, 1); }, 3},
        {"progressive", [](const std::string& p) { return Convert("-interlace Plane -quality 80", p); }, 3},
        {"restart_422",
         [](const std::string& p) { return Convert("-define jpeg:restart-interval=2 -sampling-factor 2x1", p); }, 3},
        {"cmyk_adobe", [](const std::string& p) { return Convert("-colorspace CMYK -quality 92", p); }, 4},
};

class JpegDecoding : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegDecoding, MatchesImageMagickAndScales)
{
    const JpegCase& c = GetParam();
    const std::string path = TempDir() + "/" + c.name + ".jpg";
    ASSERT_TRUE(c.make(path));
    int w = 0, h = 0;
    // DetectImageFile has to report the type and the size from the header alone.
    ASSERT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpeg);
    ASSERT_EQ(w, 97);
    ASSERT_EQ(h, 61);

    CImage full;
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadImage(full, path, {.channels = 1, .factor = 1}))) << info.error;
    // Request 1 keeps the channel count in the case's last field: three for the grey and colour
    // files, four for CMYK.
    EXPECT_EQ(full.Channels(), c.expectedChannelsRequest1);
    bool ok = false;
    const double diff = MeanDifferenceToReference(full, path, ok);
    ASSERT_TRUE(ok);
    // CMYK goes through a different conversion than ImageMagick's.
    EXPECT_LT(diff, std::string(c.name) == "cmyk_adobe" ? 4.0 : 1.0) << c.name;

    for (int n : {2, 4, 8}) {
        CImage small;
        ASSERT_TRUE(imaging::LoadImage(small, path, {.channels = 0, .factor = n})) << n;
        // Scaled sizes round up: at 1/8, (97 + 7) / 8 = 13 and (61 + 7) / 8 = 8.
        EXPECT_EQ(small.Width(), (97 + n - 1) / n);
        EXPECT_EQ(small.Height(), (61 + n - 1) / n);
        EXPECT_EQ(small.Channels(), 3);
        // The scaled decoding shows the same picture: compare with the
        // full decoding sampled at the block centres.
        double sum = 0;
        // The last row and column are skipped because they cover part blocks: at 1/8, column 12
        // holds only x = 96, and its centre 12 * 8 + 4 = 100 lies outside the 97 pixel width.
        for (int y = 0; y < small.Height() - 1; ++y)
            for (int x = 0; x < small.Width() - 1; ++x) {
                const Rgba p = PixelAt(small, x, y), q = PixelAt(full, x * n + n / 2, y * n + n / 2);
                sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            }
        // Mean absolute difference per colour sample over the compared pixels.
        EXPECT_LT(sum / (3.0 * (small.Width() - 1) * (small.Height() - 1)), 12.0) << c.name << " 1/" << n;
    }
}

// The name generator makes each case's name the suffix of its test name, so these names may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, JpegDecoding, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<JpegCase>& i) { return std::string(i.param.name); });

TEST(JpegOrientation, EveryExifOrientationIsAppliedLikeImageMagickAutoOrient)
{
    const std::string plain = TempDir() + "/orient_plain.jpg";
    // The file is 64 x 40 and has no EXIF data; the loop adds an orientation tag to copies of it.
    ASSERT_TRUE(imaging::SaveImage(MakePicture(64, 40), plain, imaging::kImageJpeg, -95));
    const Bytes jpeg = ReadFile(plain);
    for (int o = 1; o <= 8; ++o) {
        const std::string path = WriteFile("orient" + std::to_string(o) + ".jpg", WithExifOrientation(jpeg, o));
        int w = 0, h = 0;
        ASSERT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpeg);
        // Orientations 5 to 8 turn the picture a quarter, so both the detected size and the
        // decoded size swap to 40 x 64.
        EXPECT_EQ(w, o >= 5 ? 40 : 64) << o;
        EXPECT_EQ(h, o >= 5 ? 64 : 40) << o;
        CImage img;
        imaging::ImageLoadResult info;
        ASSERT_TRUE((info = imaging::LoadImage(img, path, {.channels = 0, .factor = 1})));
        // The orientation reported by the loader is the tag's value as written.
        EXPECT_EQ(info.orientation, o);
        bool ok = false;
        EXPECT_LT(MeanDifferenceToReference(img, path, ok), 1.0) << "orientation " << o;
        EXPECT_TRUE(ok) << "orientation " << o << ": size " << img.Width() << "x" << img.Height();
        // Reduced decodings are upright too.
        CImage small;
        ASSERT_TRUE(imaging::LoadImage(small, path, {.channels = 0, .factor = 4}));
        // At 1/4 the upright width is 40 / 4 = 10 when turned and 64 / 4 = 16 otherwise, so the
        // reduced decoding is turned as well.
        EXPECT_EQ(small.Width(), o >= 5 ? 10 : 16);
    }
}

TEST(JpegChannels, FourChannelImagesKeepTheirAlphaThroughAJpeg)
{
    // Four channels are written as a four-component JPEG and read back as
    // blue, green, red, alpha (the reduced copy of a picture with alpha).
    const std::string path = TempDir() + "/four.jpg";
    const CImage src = MakePicture(80, 48, 4);
    ASSERT_TRUE(imaging::SaveImage(src, path, imaging::kImageJpeg, -95));
    // The header shows four components, so the fourth channel is stored in the JPEG data rather
    // than dropped.
    EXPECT_EQ(ReadJpegHeader(path).components, 4);
    CImage back;
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadImage(back, path, {.channels = 1, .factor = 1})));
    EXPECT_TRUE(info.fileHasAlpha);
    ASSERT_EQ(back.Channels(), 4);
    double alphaDiff = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x)
            alphaDiff += std::abs(PixelAt(back, x, y).a - PixelAt(src, x, y).a);
    // The mean alpha error per pixel has to stay under 2, a test of alpha apart from the colour
    // error measured next.
    EXPECT_LT(alphaDiff / (80 * 48), 2.0);
    EXPECT_LT(MeanDifference(back, src), 3.0);
    CImage three;
    ASSERT_TRUE(imaging::LoadImage(three, path, {.channels = 0, .factor = 1}));
    // Request 0 leaves alpha out even though the file has it.
    EXPECT_EQ(three.Channels(), 3);
}

// ---- streams that end early ---------------------------------------------

enum class Layout { Baseline, Restarts, Progressive, ScanPerComponent };

// The picture as a JPEG written with libjpeg in the given scan layout.
Bytes EncodeJpeg(Layout layout)
{
    const CImage img = MakePicture(120, 88);
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The standard error manager handles libjpeg errors itself and does not return to this
    // function.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets mem and size at finish; it is released with
    // free below once copied.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 120;
    c.image_height = 88;
    c.input_components = 3;
    // The BGR input colour space lets CImage rows be handed to libjpeg without reordering.
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    // c.scan_info only points at this table, so the table has to last until compression finishes.
    static jpeg_scan_info perComponent[3];
    switch (layout) {
    case Layout::Baseline: break;
    // A restart marker after every MCU row.
    case Layout::Restarts: c.restart_in_rows = 1; break;
    case Layout::Progressive: jpeg_simple_progression(&c); break;
    case Layout::ScanPerComponent:
        for (int i = 0; i < 3; ++i)
            perComponent[i] = {1, {i}, 0, 63, 0, 0};
        c.scan_info = perComponent;
        c.num_scans = 3;
        break;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // CImage row 0 is the bottom of the picture, so JPEG scanline s comes from row 87 - s.
        JSAMPROW row = const_cast<JSAMPROW>(img.Row(int(87 - c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

// Offset of the last start-of-scan marker.
size_t LastScanAt(const Bytes& j)
{
    // Returns 0 when no start-of-scan marker occurs; the search starts at 2 to pass the
    // start-of-image marker.
    size_t at = 0;
    for (size_t i = 2; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xDA)
            at = i;
    return at;
}

TEST(JpegEnd, MissingEndMarkerIsAcceptedDataCutShortIsRefused)
{
    struct Row {
        const char* name;
        Layout layout;
    };
    const Row rows[] = {
            {"baseline", Layout::Baseline},
            {"restarts", Layout::Restarts},
            {"progressive", Layout::Progressive},
            {"scan per component", Layout::ScanPerComponent},
    };
    for (const Row& r : rows) {
        const Bytes whole = EncodeJpeg(r.layout);
        ASSERT_GT(whole.size(), 200u) << r.name;
        // The untouched file ends with the end-of-image marker, which the next loop takes away in
        // part or in full.
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9);
        CImage reference;
        ASSERT_TRUE(imaging::LoadImage(reference, WriteFile("end_whole.jpg", whole), {.channels = 0, .factor = 1}))
                << r.name;

        // Without the end marker (or with half of it) the picture is all there.
        for (size_t drop : {1, 2}) {
            const std::string path =
                    WriteFile("end_marker_missing.jpg", Bytes(whole.begin(), whole.end() - long(drop)));
            for (int factor : {1, 4}) {
                CImage img;
                const imaging::ImageLoadResult loaded =
                        imaging::LoadImage(img, path, {.channels = 0, .factor = factor});
                ASSERT_TRUE(loaded) << r.name << " without " << drop << " bytes: " << loaded.error;
                // At full size the pixels have to equal the whole file's exactly; at 1/4 the width
                // is 120 / 4 = 30.
                if (factor == 1)
                    EXPECT_EQ(MeanDifference(img, reference), 0.0) << r.name;
                else
                    EXPECT_EQ(img.Width(), 30) << r.name;
            }
        }

        // Cut anywhere from the first scan on: inside the scan data, inside
        // a marker segment, or just before a scan the picture needs.
        size_t firstScan = whole.size();
        // Stops at the first start-of-scan marker found.
        for (size_t i = 2; i + 1 < whole.size() && firstScan == whole.size(); ++i)
            if (whole[i] == 0xFF && whole[i + 1] == 0xDA)
                firstScan = i;
        // Leaves at least 100 cut positions to try after the first scan.
        ASSERT_LT(firstScan + 100, whole.size()) << r.name;
        // Goes up to size - 3 because a cut at size - 2 is the file missing only its end marker,
        // which was accepted above.
        for (size_t keep = firstScan; keep <= whole.size() - 3; ++keep) {
            // The cut length is read straight from memory by DecodeJpeg, without any file.
            imaging::files::MemorySource cut({whole.data(), keep});
            imaging::files::DecodeOptions opt;
            imaging::files::DecodeResult res;
            CImage img;
            const bool loaded = imaging::files::DecodeJpeg(cut, opt, img, res);
            EXPECT_FALSE(loaded) << r.name << " cut at " << keep << " of " << whole.size();
            // After the first unexpected success the loop stops, rather than reporting every later
            // cut position as well.
            if (loaded)
                break;
            // A failed decoding must leave the image empty.
            EXPECT_TRUE(img.IsEmpty());
        }
        if (r.layout == Layout::Progressive || r.layout == Layout::ScanPerComponent) {
            // In these layouts some cuts drop whole later scans, not just bytes inside the last
            // one.
            EXPECT_GT(LastScanAt(whole), firstScan) << r.name; // whole scans were cut off too
        }
        // The reason names the file and says what is wrong with it.
        for (size_t keep : {firstScan + 3, whole.size() / 2, LastScanAt(whole), whole.size() - 3}) {
            const std::string path = WriteFile("end_cut.jpg", Bytes(whole.begin(), whole.begin() + long(keep)));
            CImage img;
            const imaging::ImageLoadResult loaded = imaging::LoadImage(img, path, {.channels = 0, .factor = 1});
            ASSERT_FALSE(loaded) << r.name << " cut at " << keep;
            const std::string why = loaded.error;
            EXPECT_NE(why.find(path), std::string::npos) << why;
            EXPECT_NE(why.find("Damaged JPEG file"), std::string::npos) << why;
        }
    }
}

} // namespace
