// JPEG reading: every kind of file the reader accepts decodes like
// ImageMagick's decoding (within the difference between IDCT methods), the
// scaled decodings have the decoder's sizes, and the EXIF orientation is
// applied.

#include <gtest/gtest.h>

#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

struct JpegCase {
    const char* name;
    // Makes the file at `path`; false when it cannot be made.
    bool (*make)(const std::string& path);
    int expectedChannelsRequest1;
};

bool OurJpeg(const std::string& path, int quality, int channels)
{
    return imaging::SaveImage(MakePicture(97, 61, channels), path, imaging::kImageJpeg, quality);
}

bool Convert(const std::string& args, const std::string& path)
{
    const std::string src = TempDir() + "/jpeg_source.tif";
    if (!imaging::SaveImage(MakePicture(97, 61), src, imaging::kImageTiff))
        return false;
    return std::system(("convert '" + src + "' " + args + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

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
    ASSERT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpeg);
    ASSERT_EQ(w, 97);
    ASSERT_EQ(h, 61);

    CImage full;
    imaging::ImageLoadInfo info;
    ASSERT_TRUE(imaging::LoadImage(full, path, 1, 1, false, &info)) << imaging::LastImageFileError();
    EXPECT_EQ(full.Channels(), c.expectedChannelsRequest1);
    bool ok = false;
    const double diff = MeanDifferenceToReference(full, path, ok);
    ASSERT_TRUE(ok);
    // CMYK goes through a different conversion than ImageMagick's.
    EXPECT_LT(diff, std::string(c.name) == "cmyk_adobe" ? 4.0 : 1.0) << c.name;

    for (int n : {2, 4, 8}) {
        CImage small;
        ASSERT_TRUE(imaging::LoadImage(small, path, 0, n, false)) << n;
        EXPECT_EQ(small.Width(), (97 + n - 1) / n);
        EXPECT_EQ(small.Height(), (61 + n - 1) / n);
        EXPECT_EQ(small.Channels(), 3);
        // The scaled decoding shows the same picture: compare with the
        // full decoding sampled at the block centres.
        double sum = 0;
        for (int y = 0; y < small.Height() - 1; ++y)
            for (int x = 0; x < small.Width() - 1; ++x) {
                const Rgba p = PixelAt(small, x, y), q = PixelAt(full, x * n + n / 2, y * n + n / 2);
                sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            }
        EXPECT_LT(sum / (3.0 * (small.Width() - 1) * (small.Height() - 1)), 12.0) << c.name << " 1/" << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegDecoding, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<JpegCase>& i) { return std::string(i.param.name); });

TEST(JpegOrientation, EveryExifOrientationIsAppliedLikeImageMagickAutoOrient)
{
    const std::string plain = TempDir() + "/orient_plain.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(64, 40), plain, imaging::kImageJpeg, -95));
    const Bytes jpeg = ReadFile(plain);
    for (int o = 1; o <= 8; ++o) {
        const std::string path = WriteFile("orient" + std::to_string(o) + ".jpg", WithExifOrientation(jpeg, o));
        int w = 0, h = 0;
        ASSERT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpeg);
        EXPECT_EQ(w, o >= 5 ? 40 : 64) << o;
        EXPECT_EQ(h, o >= 5 ? 64 : 40) << o;
        CImage img;
        imaging::ImageLoadInfo info;
        ASSERT_TRUE(imaging::LoadImage(img, path, 0, 1, false, &info));
        EXPECT_EQ(info.orientation, o);
        bool ok = false;
        EXPECT_LT(MeanDifferenceToReference(img, path, ok), 1.0) << "orientation " << o;
        EXPECT_TRUE(ok) << "orientation " << o << ": size " << img.Width() << "x" << img.Height();
        // Reduced decodings are upright too.
        CImage small;
        ASSERT_TRUE(imaging::LoadImage(small, path, 0, 4, false));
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
    EXPECT_EQ(ReadJpegHeader(path).components, 4);
    CImage back;
    imaging::ImageLoadInfo info;
    ASSERT_TRUE(imaging::LoadImage(back, path, 1, 1, false, &info));
    EXPECT_TRUE(info.fileHasAlpha);
    ASSERT_EQ(back.Channels(), 4);
    double alphaDiff = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x)
            alphaDiff += std::abs(PixelAt(back, x, y).a - PixelAt(src, x, y).a);
    EXPECT_LT(alphaDiff / (80 * 48), 2.0);
    EXPECT_LT(MeanDifference(back, src), 3.0);
    CImage three;
    ASSERT_TRUE(imaging::LoadImage(three, path, 0, 1, false));
    EXPECT_EQ(three.Channels(), 3);
}

} // namespace
