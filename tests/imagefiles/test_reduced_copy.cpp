// The reduced copy kept at the end of image files: appended on the first
// LoadReduced with keep-copy, read alone afterwards, cut off and rebuilt when
// broken, old 12-byte trailers replaced, thumbnail-first files kept intact.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

uint32_t Le32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutLe32At(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

class ReducedCopy : public testing::Test {
protected:
    // One 4000 x 3000 photograph for the whole suite; every test works on
    // its own copy of the file.
    static void SetUpTestSuite()
    {
        s_photoPath = TempDir() + "/photo4000.jpg";
        ASSERT_TRUE(imaging::SaveImage(MakePicture(4000, 3000), s_photoPath, imaging::kImageJpeg, 90));
        s_photo = ReadFile(s_photoPath);
    }
    std::string Fresh(const std::string& name, const Bytes& bytes = s_photo) { return WriteFile(name, bytes); }

    static inline std::string s_photoPath;
    static inline Bytes s_photo;
};

TEST_F(ReducedCopy, FirstLoadAppendsTheCopySecondReadsOnlyTheCopy)
{
    const std::string path = Fresh("first.jpg");
    CImage thumb;
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadReduced(thumb, path, {.channels = 1, .limit = 256, .keepCopy = true})));
    EXPECT_EQ(thumb.Width(), 250);
    EXPECT_EQ(thumb.Height(), 188);
    EXPECT_TRUE(info.fromReducedCopy);

    const Bytes grown = ReadFile(path);
    ASSERT_GT(grown.size(), s_photo.size() + 72);
    // The photograph's own bytes are untouched.
    EXPECT_TRUE(std::equal(s_photo.begin(), s_photo.end(), grown.begin()));
    // Record: width, height, a JPEG, then the 64-byte trailer.
    const size_t record = s_photo.size();
    EXPECT_EQ(Le32At(grown, record), 1000u);
    EXPECT_EQ(Le32At(grown, record + 4), 750u);
    const JpegHeader copy = ReadJpegHeader(path, long(record + 8));
    ASSERT_TRUE(copy.ok);
    EXPECT_EQ(copy.width, 1000);
    EXPECT_EQ(copy.height, 750);
    const size_t t = grown.size() - 64;
    EXPECT_EQ(Le32At(grown, t), imaging::kTrailerMagic1);
    EXPECT_EQ(Le32At(grown, t + 4), imaging::kTrailerMagic2);
    EXPECT_EQ(Le32At(grown, t + 8), record);
    EXPECT_EQ(Le32At(grown, t + 12), imaging::kTrailerHasCopy);
    for (size_t i = 16; i < 64; ++i)
        EXPECT_EQ(grown[t + i], 0) << i;

    // A JPEG reader still sees the photograph.
    int w = 0, h = 0;
    EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpeg);
    EXPECT_EQ(w, 4000);
    int rw = 0, rh = 0;
    ReferenceSize(path, rw, rh);
    EXPECT_EQ(rw, 4000);

    // Second time: the copy only; the file does not change.
    CImage again;
    ASSERT_TRUE((info = imaging::LoadReduced(again, path, {.channels = 1, .limit = 256, .keepCopy = true})));
    EXPECT_TRUE(info.fromReducedCopy);
    EXPECT_EQ(again.Width(), 250);
    EXPECT_EQ(again.Height(), 188);
    EXPECT_EQ(ReadFile(path), grown);
    EXPECT_LT(MeanDifference(again, thumb), 0.5);

    // Other limits pick the smallest power-of-two reduction of the copy.
    const std::pair<int, int> limits[] = {{1024, 1000}, {1000, 1000}, {999, 500}, {300, 250}, {100, 125}};
    for (auto [limit, width] : limits) {
        ASSERT_TRUE(imaging::LoadReduced(again, path, {.channels = 2, .limit = limit, .keepCopy = true}));
        EXPECT_EQ(again.Width(), width) << limit;
        EXPECT_EQ(again.Channels(), 4);
    }
}

TEST_F(ReducedCopy, BrokenCopyIsCutOffAndRebuilt)
{
    const std::string path = Fresh("broken.jpg");
    CImage img;
    ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 1, .limit = 256, .keepCopy = true}));
    Bytes bytes = ReadFile(path);
    const size_t record = s_photo.size();
    // Damage the copy's JPEG stream (its SOI marker and header).
    for (size_t i = record + 8; i < record + 40; ++i)
        bytes[i] = 0x55;
    WriteFile("broken.jpg", bytes);
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadReduced(img, path, {.channels = 1, .limit = 256, .keepCopy = true})));
    EXPECT_EQ(img.Width(), 250);
    const Bytes rebuilt = ReadFile(path);
    EXPECT_TRUE(std::equal(s_photo.begin(), s_photo.end(), rebuilt.begin()));
    const size_t t = rebuilt.size() - 64;
    EXPECT_EQ(Le32At(rebuilt, t), imaging::kTrailerMagic1);
    EXPECT_EQ(Le32At(rebuilt, t + 8), record);
    EXPECT_TRUE(ReadJpegHeader(path, long(record + 8)).ok);

    // Without keep-copy the broken copy is cut off and nothing is added.
    WriteFile("broken.jpg", bytes);
    ASSERT_TRUE((info = imaging::LoadReduced(img, path, {.channels = 1, .limit = 256})));
    EXPECT_FALSE(info.fromReducedCopy);
    EXPECT_EQ(ReadFile(path), s_photo);
}

TEST_F(ReducedCopy, CopyWithoutItsEndMarkerIsRebuilt)
{
    // Copies are written whole, so one that lacks its end marker was cut
    // short while being written: it is rebuilt, even though a photograph
    // missing only that marker is read.
    const std::string path = Fresh("no_end.jpg");
    CImage img;
    ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 1, .limit = 256, .keepCopy = true}));
    const Bytes whole = ReadFile(path);
    const size_t trailer = whole.size() - 64;
    ASSERT_EQ(whole[trailer - 2], 0xFF);
    ASSERT_EQ(whole[trailer - 1], 0xD9);
    Bytes cut(whole.begin(), whole.begin() + long(trailer - 2));
    cut.insert(cut.end(), whole.begin() + long(trailer), whole.end());
    WriteFile("no_end.jpg", cut);
    ASSERT_EQ(imaging::ReadImageTrailer(path).copyOffset, s_photo.size());

    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadReduced(img, path, {.channels = 1, .limit = 256, .keepCopy = true})));
    EXPECT_EQ(img.Width(), 250);
    EXPECT_EQ(ReadFile(path), whole);
}

TEST_F(ReducedCopy, OldTwelveByteTrailerIsReadAndReplacedByTheNewOne)
{
    // An old file: photo, record (w, h, JPEG), 12-byte trailer with the
    // record size.
    const std::string smallPath = TempDir() + "/old_copy.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(400, 300), smallPath, imaging::kImageJpeg, 90));
    Bytes copyJpeg = ReadFile(smallPath);
    Bytes file = s_photo;
    Bytes record(8);
    PutLe32At(record, 0, 400);
    PutLe32At(record, 4, 300);
    record.insert(record.end(), copyJpeg.begin(), copyJpeg.end());
    file.insert(file.end(), record.begin(), record.end());
    Bytes trailer(12);
    PutLe32At(trailer, 0, imaging::kOldTrailerMagic1);
    PutLe32At(trailer, 4, imaging::kOldTrailerMagic2);
    PutLe32At(trailer, 8, uint32_t(record.size() + 12));
    file.insert(file.end(), trailer.begin(), trailer.end());
    const std::string path = Fresh("old.jpg", file);

    EXPECT_EQ(imaging::ReadImageTrailer(path).kind, imaging::ImageTrailer::Old12);
    CImage img;
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadReduced(img, path, {.channels = 0, .limit = 256, .keepCopy = true})));
    EXPECT_TRUE(info.fromReducedCopy);
    EXPECT_EQ(img.Width(), 200); // 400 / 2
    EXPECT_EQ(ReadFile(path), file);

    // A copy that cannot be decoded: cut at the record, a 64-byte trailer
    // written with the new copy.
    Bytes damaged = file;
    for (size_t i = s_photo.size() + 8; i < s_photo.size() + 30; ++i)
        damaged[i] = 0;
    WriteFile("old.jpg", damaged);
    ASSERT_TRUE((info = imaging::LoadReduced(img, path, {.channels = 0, .limit = 256, .keepCopy = true})));
    EXPECT_EQ(img.Width(), 250);
    const imaging::ImageTrailer t = imaging::ReadImageTrailer(path);
    EXPECT_EQ(t.kind, imaging::ImageTrailer::New64);
    EXPECT_EQ(t.copyOffset, s_photo.size());
}

TEST_F(ReducedCopy, TrailerPointingIntoThePhotographIsNotTrustedWithWrites)
{
    // A damaged trailer announcing a copy at offset 10: decoding it fails,
    // but cutting there would destroy the photograph.
    Bytes file = s_photo;
    Bytes trailer(64, 0);
    PutLe32At(trailer, 0, imaging::kTrailerMagic1);
    PutLe32At(trailer, 4, imaging::kTrailerMagic2);
    PutLe32At(trailer, 8, 10);
    PutLe32At(trailer, 12, imaging::kTrailerHasCopy);
    file.insert(file.end(), trailer.begin(), trailer.end());
    const std::string path = Fresh("forged.jpg", file);
    CImage img;
    ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 0, .limit = 256, .keepCopy = true}));
    EXPECT_EQ(img.Width(), 250);
    const Bytes after = ReadFile(path);
    ASSERT_GE(after.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), after.begin()));
    CImage full;
    ASSERT_TRUE(imaging::LoadImage(full, path, {.channels = 0, .factor = 8}));
    EXPECT_EQ(full.Width(), 500);
}

TEST_F(ReducedCopy, FitAndPowerOfTwoReductionsWithoutCopy)
{
    const std::string path = Fresh("fit.jpg");
    struct Row {
        int limit;
        bool fit;
        int width, height;
    };
    // Without fit: halve while the long side exceeds the limit (at most 8).
    // With fit: halve to at most twice the limit, then resample exactly.
    const Row rows[] = {
            {300, false, 500, 375},  {2000, false, 2000, 1500}, {100, false, 500, 375},
            {1024, true, 1024, 768}, {300, true, 300, 225},     {5000, true, 4000, 3000},
    };
    for (const Row& r : rows) {
        CImage img;
        ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 0, .limit = r.limit, .fit = r.fit})) << r.limit;
        EXPECT_EQ(img.Width(), r.width) << r.limit << " fit " << r.fit;
        EXPECT_EQ(img.Height(), r.height) << r.limit << " fit " << r.fit;
    }
    EXPECT_EQ(ReadFile(path), s_photo);
    CImage fitted;
    ASSERT_TRUE(imaging::LoadReduced(fitted, path, {.channels = 0, .limit = 1024, .fit = true}));
    // The top-left quadrant is red, the rest blue.
    EXPECT_GT(PixelAt(fitted, 100, 100).r, 180);
    EXPECT_GT(PixelAt(fitted, 900, 600).b, 180);
}

TEST_F(ReducedCopy, ThumbnailFirstFilesKeepTheirLayout)
{
    struct Row {
        int w, h, tw, th;
    };
    const Row rows[] = {{200, 100, 200, 100}, {600, 300, 256, 128}, {300, 700, 109, 256}};
    for (const Row& r : rows) {
        const std::string path = TempDir() + "/thumbfirst.jpg";
        const CImage src = MakePicture(r.w, r.h);
        ASSERT_TRUE(imaging::SaveImage(src, path, imaging::kImageJpegThumbFirst, 95));
        const JpegHeader first = ReadJpegHeader(path);
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(first.width, r.tw);
        EXPECT_EQ(first.height, r.th);
        const imaging::ImageTrailer t = imaging::ReadImageTrailer(path);
        ASSERT_EQ(t.kind, imaging::ImageTrailer::New64);
        EXPECT_EQ(t.flags, imaging::kTrailerThumbFirst);
        EXPECT_EQ(t.copyOffset, t.trailerOffset);
        const JpegHeader full = ReadJpegHeader(path, long(t.fullOffset));
        EXPECT_EQ(full.width, r.w);
        int w = 0, h = 0;
        EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpegThumbFirst);
        EXPECT_EQ(w, r.w);
        CImage img;
        ASSERT_TRUE(imaging::LoadImage(img, path, {.channels = 0, .factor = 1}));
        EXPECT_LT(MeanDifference(img, src), 2.0);
    }

    // A copy appended to a thumbnail-first file keeps the full image
    // reachable; a broken copy is cut without losing it.
    const std::string path = TempDir() + "/thumbfirst_big.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(2400, 1600), path, imaging::kImageJpegThumbFirst, 90));
    const Bytes original = ReadFile(path);
    CImage img;
    ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 0, .limit = 256, .keepCopy = true}));
    EXPECT_EQ(img.Width(), 150); // copy 600 x 400 read at 1/4
    imaging::ImageTrailer t = imaging::ReadImageTrailer(path);
    EXPECT_EQ(t.flags, imaging::kTrailerHasCopy | imaging::kTrailerThumbFirst);
    EXPECT_EQ(t.copyOffset, original.size() - 64);
    int w = 0, h = 0;
    EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpegThumbFirst);
    EXPECT_EQ(w, 2400);

    Bytes damaged = ReadFile(path);
    for (size_t i = t.copyOffset + 8; i < t.copyOffset + 30; ++i)
        damaged[i] = 0;
    WriteFile("thumbfirst_big.jpg", damaged);
    ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 0, .limit = 256}));
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(imaging::DetectImageFile(path, &w, &h), imaging::kImageJpegThumbFirst);
}

TEST_F(ReducedCopy, CopiesOfOtherFormatsAndOfPicturesWithAlpha)
{
    // A BMP with alpha: the copy is a four-component JPEG keeping the alpha.
    BmpLayout layout;
    layout.bpp = 32;
    layout.alpha = true;
    const std::string path = Fresh("alpha.bmp", MakeBmp(layout));
    CImage img;
    ASSERT_TRUE(imaging::LoadReduced(img, path, {.channels = 1, .limit = 256, .keepCopy = true}));
    EXPECT_EQ(img.Channels(), 4);
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadReduced(img, path, {.channels = 1, .limit = 256, .keepCopy = true})));
    EXPECT_TRUE(info.fromReducedCopy);
    ASSERT_EQ(img.Channels(), 4);
    EXPECT_NEAR(PixelAt(img, 6, 3).a, PaletteColour(IndexAt(6, 3, 256)).a, 40);
    // The bitmap itself still reads as before.
    CImage full;
    ASSERT_TRUE(imaging::LoadImage(full, path, {.channels = 2, .factor = 1}));
    EXPECT_EQ(PixelAt(full, 6, 3), PaletteColour(IndexAt(6, 3, 256)));
}

// ---- links and other files -------------------------------------------------

bool Contains(const std::vector<std::string>& notes, const std::string& part)
{
    for (const std::string& n : notes)
        if (n.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(ReducedCopy, NothingIsWrittenThroughALinkOrToAnotherName)
{
    // A project's img/ folder with a planted link and a hard link to a
    // photograph outside it, and one photograph of its own.
    namespace fs = std::filesystem;
    const fs::path root = fs::path(TempDir()) / "links";
    fs::remove_all(root);
    fs::create_directories(root / "project" / "img");
    const fs::path outside = root / "outside.jpg";
    const fs::path own = root / "project" / "img" / "own.jpg";
    const fs::path link = root / "project" / "img" / "link.jpg";
    const fs::path hard = root / "project" / "img" / "hard.jpg";
    WriteFile("links/outside.jpg", s_photo);
    WriteFile("links/project/img/own.jpg", s_photo);
    fs::create_symlink(outside, link);
    fs::create_hard_link(outside, hard);

    // The project's own photograph gets its copy.
    CImage img;
    ASSERT_TRUE(imaging::LoadReduced(img, own.string(),
                                     {.channels = 0, .limit = 256, .keepCopy = true, .followLinks = false}));
    EXPECT_GT(fs::file_size(own), s_photo.size());

    struct Row {
        const char* name;
        fs::path path;
        bool followLinks;
        bool reads;         // the picture is still read
        const char* reason; // part of the error or of a note
    };
    const Row rows[] = {
            {"link, pictures of a project", link, false, false, "Symbolic link refused"},
            {"link, a file the user named", link, true, true, "Symbolic link refused"},
            {"hard link", hard, false, true, "other names"},
    };
    // Where no copy may be kept, the picture is read as if none were asked for.
    CImage plain;
    ASSERT_TRUE(imaging::LoadReduced(plain, s_photoPath, {.channels = 0, .limit = 256}));
    for (const Row& r : rows) {
        imaging::ImageLoadResult got = imaging::LoadReduced(
                img, r.path.string(), {.channels = 0, .limit = 256, .keepCopy = true, .followLinks = r.followLinks});
        EXPECT_EQ(got.ok, r.reads) << r.name << ": " << got.error;
        if (got) {
            EXPECT_EQ(img.Width(), plain.Width()) << r.name;
            EXPECT_EQ(img.Height(), plain.Height()) << r.name;
            EXPECT_FALSE(got.fromReducedCopy) << r.name;
            EXPECT_TRUE(Contains(got.notes, r.reason)) << r.name;
            EXPECT_TRUE(Contains(got.notes, r.path.string())) << r.name;
        } else {
            EXPECT_NE(got.error.find(r.reason), std::string::npos) << r.name << ": " << got.error;
            EXPECT_NE(got.error.find(r.path.string()), std::string::npos) << r.name << ": " << got.error;
        }
        EXPECT_EQ(ReadFile(outside.string()), s_photo) << r.name << ": the file outside changed";
    }

    // A broken copy is not cut through a link either.
    Bytes broken = ReadFile(own.string());
    for (size_t i = s_photo.size() + 8; i < s_photo.size() + 40; ++i)
        broken[i] = 0x55;
    WriteFile("links/outside.jpg", broken);
    imaging::ImageLoadResult got =
            imaging::LoadReduced(img, link.string(), {.channels = 0, .limit = 256, .keepCopy = true});
    EXPECT_TRUE(got) << got.error;
    EXPECT_EQ(ReadFile(outside.string()), broken);

    // Reading a single picture and probing refuse the link the same way.
    got = imaging::LoadImage(img, link.string(), {.channels = 0, .factor = 8, .followLinks = false});
    EXPECT_FALSE(got);
    EXPECT_NE(got.error.find("Symbolic link refused: " + link.string()), std::string::npos) << got.error;
    EXPECT_TRUE(imaging::LoadImage(img, link.string(), {.channels = 0, .factor = 8}));
    const imaging::ImageFileProbe probe = imaging::ProbeImageFile(link.string(), false);
    EXPECT_FALSE(probe);
    EXPECT_NE(probe.error.find(link.string()), std::string::npos) << probe.error;
    EXPECT_TRUE(imaging::ProbeImageFile(link.string()));
}

TEST(PictureFiles, OnlyRegularFilesAreOpened)
{
    // A pipe would block a reader for ever and a device never ends: neither
    // is a picture, whatever the request.
    namespace fs = std::filesystem;
    const fs::path root = fs::path(TempDir()) / "special";
    fs::remove_all(root);
    fs::create_directories(root / "folder.jpg");
    const fs::path fifo = root / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, root / "folder.jpg", fs::path("/dev/zero")}) {
        CImage img;
        for (bool follow : {false, true}) {
            const imaging::ImageLoadResult read = imaging::LoadImage(img, p.string(), {.followLinks = follow});
            EXPECT_FALSE(read) << p;
            EXPECT_EQ(read.error, "Not a regular file: " + p.string());
            const imaging::ImageLoadResult reduced =
                    imaging::LoadReduced(img, p.string(), {.limit = 64, .keepCopy = true, .followLinks = follow});
            EXPECT_EQ(reduced.error, "Not a regular file: " + p.string());
            EXPECT_EQ(imaging::ProbeImageFile(p.string(), follow).error, "Not a regular file: " + p.string());
        }
    }
}

} // namespace
