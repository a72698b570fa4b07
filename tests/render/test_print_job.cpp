// Printing pages at photographic resolution: page sizes, tiles that join
// without seams, multisampling, covers, proof marks, the JPEG headers of
// every file, cancelling and pages that fail; the prt folder that holds the
// pages of one print, opened without following a link.
#include "tests/render/RenderTestSupport.h"

#include "imaging/ImageFile.h"
#include "imaging/TiledImage.h"
#include "model/Preflight.h"
#include "model/PrintFolder.h"
#include "render/PrintJob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace rendertest;

// What the header of a JPEG file says: JFIF density and an ICC profile.
struct JpegHeader {
    // Becomes true only when an APP0 segment with the JFIF identifier is found; until then units
    // stays at -1, so a test can tell a missing JFIF segment from a unit code of 0.
    bool jfif = false;
    int units = -1;
    int xDensity = 0;
    int yDensity = 0;
    bool icc = false;
};

// Walks the JPEG marker segments from the start of the file up to the start of scan. It keeps what
// the JFIF APP0 and ICC APP2 segments say and skips every other segment by its length.
JpegHeader ReadJpegHeader(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JpegHeader h;
    // Offset 2 steps past the two-byte start-of-image marker. From there each segment is 0xFF, a
    // marker byte and a big-endian length.
    size_t at = 2;
    // Stops when fewer than four bytes remain for a marker and its length, or when the byte at the
    // cursor is not 0xFF. A short or odd file therefore gives a header with fewer fields set
    // instead of an error.
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const int marker = b[at + 1];
        // Start of scan: compressed image data follows, so no further header segments are looked
        // for.
        if (marker == 0xDA)
            break;
        // The length counts its own two bytes but not the marker, so the next segment starts at at
        // + 2 + len. For example, an APP0 of length 16 at offset 2 puts the next marker at offset
        // 20.
        const size_t len = size_t(b[at + 2]) << 8 | b[at + 3];
        const uint8_t* seg = b.data() + at + 4;
        // Comparing five bytes takes in the identifier's terminating NUL. In the JFIF layout the
        // version takes seg[5] and seg[6], then come a unit byte (1 meaning dots per inch) and two
        // big-endian densities; a length of at least 16 covers them all.
        if (marker == 0xE0 && len >= 16 && std::memcmp(seg, "JFIF", 5) == 0) {
            h.jfif = true;
            h.units = seg[7];
            h.xDensity = seg[8] << 8 | seg[9];
            h.yDensity = seg[10] << 8 | seg[11];
        }
        // The ICC identifier is compared with its NUL, twelve bytes. Finding the segment is
        // enough; the profile itself is not read.
        if (marker == 0xE2 && len >= 14 && std::memcmp(seg, "ICC_PROFILE", 12) == 0)
            h.icc = true;
        at += 2 + len;
    }
    return h;
}

// A failed load is an expectation failure carrying the loader's message, not an assertion. The
// caller still gets an image back, and the test goes on to report whatever else differs.
imaging::CImage LoadJpeg(const fs::path& path)
{
    imaging::CImage img;
    imaging::LoadRequest req;
    req.channels = 0;
    const imaging::ImageLoadResult r = imaging::LoadImage(img, path.string(), req);
    EXPECT_TRUE(r.ok) << r.error;
    return img;
}

// Colour of a pixel of a 3- or 4-channel image, row counted from the top.
Rgb At(const imaging::CImage& img, int x, int yFromTop)
{
    // Rows are stored bottom-up, so row yFromTop is Row(Height() - 1 - yFromTop): with a height of
    // 196 the top row is Row(195). The bytes of a pixel are read as blue, green, red.
    const uint8_t* p = img.Row(img.Height() - 1 - yFromTop) + ptrdiff_t(x) * img.Channels();
    return {p[2], p[1], p[0]};
}

// The error_code overload makes a missing folder give an empty set instead of throwing, as prt is
// missing before the first job or after remove_all. Sub-folders are listed by name along with
// files.
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

// An album of 200 x 100 mm pages with pictures made in the test.
class PrintWorld : public RenderWorld {
public:
    PrintWorld()
    {
        // Photographs are read at full resolution from the reference folder.
        fs::create_directories(dir / "proj" / "rif");
    }
    // Writes identical pixels into both rif and img, so whichever of the two a render reads, the
    // picture is the same.
    void WritePhoto(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& argb)
    {
        WritePicture(dir / "proj" / "rif" / name, w, h, argb);
        WritePicture(dir / "proj" / "img" / name, w, h, argb);
    }
    // The album takes ownership of the new page, which goes after the existing ones. The returned
    // reference stays usable as long as the album keeps the child.
    treeNode::CPaginaTreeNode& AddPage()
    {
        auto page = std::make_unique<treeNode::CPaginaTreeNode>(album.get());
        auto* raw = page.get();
        album->AddChild(std::move(page));
        return *raw;
    }
    // The range is fixed from the page count at the time of the call, so pages must be added
    // before asking for options. projectFolder is proj, so the printed pages land in Prt().
    render::SPrintOptions Options(int dpi = 50, int multisampling = 1) const
    {
        render::SPrintOptions o;
        o.firstPage = 1;
        o.lastPage = album->PageCount();
        o.dpi = dpi;
        o.multisampling = multisampling;
        o.projectFolder = dir / "proj";
        return o;
    }
    fs::path Prt() const { return dir / "proj" / "prt"; }
};

// A picture with detail everywhere: fine stripes and a diagonal gradient.
uint32_t Detail(int x, int y)
{
    // Red rises across 300 columns (x = 299 gives 254) and blue rises down 200 rows. Green
    // alternates between 40 and 230 in 3 x 3-pixel cells: (0, 0) gives 40 and (3, 0) gives 230.
    // Every pixel is opaque.
    const int r = (x * 255) / 300, g = ((x / 3 + y / 3) % 2) ? 230 : 40, b = (y * 255) / 200;
    return Argb(255, r, g, b);
}

} // namespace

// Pixel sides are millimetres times dpi / 25.4, truncated, and only then multiplied by the
// multisampling. For example, 300 mm at 100 dpi is 1181.1, cut to 1181, times 3 gives 3543; 100 mm
// gives 393.7, cut to 393, times 3 gives 1179. The cases show extensions 1 and 2 widening the page
// to 300 mm and extension 3 to 400 mm, with the height unchanged.
TEST(PrintSizes, PixelsFollowMillimetresResolutionExtensionAndMultisampling)
{
    treeNode::CVelanzaTreeNode album(nullptr);
    album.SetPageSizeMm(200, 100);
    struct Case {
        int extension, dpi, m;
        int width, height;
        double widthMm;
    };
    // clang-format off
    const Case cases[] = {
        {0, 300, 2, 4724, 2362, 200},  // int(200 mm x 300 / 25.4) x 2
        {0, 300, 1, 2362, 1181, 200},
        {1, 300, 1, 3543, 1181, 300},  // one side extended: x1.5
        {2, 100, 3, 3543, 1179, 300},  // int(1181.1) x 3, int(393.7) x 3
        {3, 72, 1, 1133, 283, 400},    // both sides: x2
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh page for each case, so one case's extension does not carry into the next.
        treeNode::CPaginaTreeNode page(&album);
        page.SetExtension(c.extension);
        const render::SPrintPageSize s = render::PrintPageSize(&album, page, c.dpi, c.m);
        EXPECT_EQ(s.width, c.width) << "extension " << c.extension << " dpi " << c.dpi;
        EXPECT_EQ(s.height, c.height) << "extension " << c.extension << " dpi " << c.dpi;
        EXPECT_EQ(s.widthMm, c.widthMm);
    }
    treeNode::CPaginaTreeNode loose(nullptr);
    // With no album a size still comes out: 1000 pixels a side at 254 dpi, which is 10 pixels a
    // millimetre.
    const render::SPrintPageSize none = render::PrintPageSize(nullptr, loose, 254, 1);
    EXPECT_EQ(none.width, 1000);
    EXPECT_EQ(none.height, 1000);
    // The page number is padded to two digits and followed by the page width and height in
    // millimetres. An extended page is therefore named with its wider size, as pag03 (300,100) in
    // the range test below.
    EXPECT_EQ(render::PrintFileName(3, 300, 100), "pag03 (300,100).jpg");
    EXPECT_EQ(render::PrintFileName(12, 200, 100), "pag12 (200,100).jpg");
}

TEST(PrintSizes, TileGridCoversThePageWithTheFewestTiles)
{
    struct Case {
        int w, h, max;
        int cols, rows, tw, th;
    };
    // clang-format off
    const Case cases[] = {
        {7086, 3543, 3584, 2, 1, 3543, 3543},
        {4724, 2362, 4096, 2, 1, 2362, 2362},
        {100, 50, 4096, 1, 1, 100, 50},
        {101, 50, 25, 5, 2, 21, 25},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cases fit columns = ceil(w / max) with tileWidth = ceil(w / columns), and likewise
        // for rows. For example, 101 x 50 under a side of 25 gives 5 columns of 21 (105 covers
        // 101) and 2 rows of 25.
        const render::STileGrid g = render::ComputeTileGrid(c.w, c.h, c.max);
        EXPECT_EQ(g.columns, c.cols);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.tileWidth, c.tw);
        EXPECT_EQ(g.tileHeight, c.th);
        // Covering and the bound on tile side are checked only across the width.
        EXPECT_GE(g.columns * g.tileWidth, c.w);
        EXPECT_LE(g.tileWidth, c.max);
    }
}

// The page rendered in many small tiles, into a plain or a tiled image,
// matches the page rendered in one tile.
TEST(PrintTiles, SmallTilesJoinWithoutSeams)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(0.2f, 0.6f, 0.9f);
    w.WritePhoto("detail.png", 300, 200, Detail);
    // Both pictures are full of fine detail, and the first carries the trailing argument that the
    // rotated picture further down uses. A seam anywhere across them would therefore show.
    w.AddPhoto(w.Page(), "detail.png", -0.3f, 0.05f, 0.8f, 0.8f, 0.3f);
    w.AddPhoto(w.Page(), "detail.png", 0.6f, -0.1f, 0.5f, 0.5f);
    // Set before any rendering, so the tiled output below cannot stay wholly in memory and must
    // have tiles written out, as the tilesWritten check confirms.
    ASSERT_TRUE(imaging::ReconfigureTileEngine({4, 16, 32, ""})); // a few small tiles in memory: swapping

    // Each render works on a clone of the album with the renderer's context attached and low
    // resolution off. The shared album is never changed, so all three renders start from the same
    // state. Page 0 is drawn at 100 dpi, giving the 787 x 393 pixels noted below.
    auto renderWith = [&](int maxSide, bool tiled, std::unique_ptr<imaging::CImage>& image, render::STileGrid& grid) {
        auto copy = w.album->CloneAlbum(nullptr);
        render::CTiledPageRenderer renderer;
        // An ASSERT inside the lambda returns only from the lambda and leaves the image null. The
        // later check that all three images exist catches that.
        ASSERT_TRUE(renderer.Create(maxSide));
        copy->SetRenderContext(&renderer.RenderContext());
        copy->SetLowResolution(false);
        std::string error;
        ASSERT_EQ(renderer.RenderPage(*copy, 0, 100, 1, tiled, image, nullptr, {}, &error),
                  render::CTiledPageRenderer::Result::Done)
                << error;
        grid = renderer.LastGrid();
        // The clone is released while the renderer, whose context it points to, is still alive.
        // Without this step the renderer, declared later, would be destroyed first.
        copy.reset();
    };
    std::unique_ptr<imaging::CImage> single, small, swapped;
    render::STileGrid g1, g2, g3;
    renderWith(4096, false, single, g1);
    renderWith(100, false, small, g2);
    renderWith(70, true, swapped, g3);
    ASSERT_TRUE(single && small && swapped);
    EXPECT_EQ(g1.Count(), 1);
    // 787 / 100 rounds up to 8 columns and 393 / 100 rounds up to 4 rows.
    EXPECT_EQ(g2.columns, 8); // 787 x 393 pixels
    EXPECT_EQ(g2.rows, 4);
    // With tiles of at most 70 pixels a side the grid is 12 x 6, which is 72 tiles.
    EXPECT_GT(g3.Count(), 40);
    ASSERT_TRUE(swapped->IsTiled());
    imaging::CImage plainSwapped;
    // The tiled image is copied into a plain one so that its rows can be read with Row(), like the
    // other two images.
    ASSERT_TRUE(plainSwapped.Create(swapped->Width(), swapped->Height(), false));
    ASSERT_EQ(imaging::CopyRegion(*swapped, plainSwapped), imaging::ProcStatus::Ok);
    EXPECT_GT(imaging::GetTileCacheStats().tilesWritten, 0u);
    // The tiled image is released before the tile engine gets its default settings back, so no
    // image still uses the small configuration afterwards.
    swapped.reset();
    imaging::ResetTileEngineConfig();

    for (const imaging::CImage* other : {small.get(), &plainSwapped}) {
        ASSERT_EQ(other->Width(), single->Width());
        ASSERT_EQ(other->Height(), single->Height());
        // Rounding may move a sample across an edge of a picture here and
        // there; a seam would differ along a whole tile border.
        long long sum = 0;
        int differing = 0;
        for (int y = 0; y < single->Height(); ++y) {
            const uint8_t* a = single->Row(y);
            const uint8_t* b = other->Row(y);
            // Three bytes per pixel are compared, so the rows are taken as 3-channel.
            for (int x = 0; x < single->Width() * 3; ++x) {
                const int d = std::abs(int(a[x]) - int(b[x]));
                sum += d;
                differing += d > 8;
            }
        }
        // For 787 x 393 pixels there are 927,873 bytes, so a mean under 0.02 allows a total
        // difference of about 18,557. In addition, fewer than 40 bytes may be off by more than 8.
        const double mean = double(sum) / (double(single->Width()) * single->Height() * 3);
        EXPECT_LT(mean, 0.02);
        EXPECT_LT(differing, 40) << "mean " << mean;
    }
    // The page is drawn everywhere: the background reaches the corners.
    EXPECT_FALSE(Near(At(*small, 0, 0), Rgb{255, 255, 255}, 20));
    EXPECT_FALSE(Near(At(*small, small->Width() - 1, small->Height() - 1), Rgb{255, 255, 255}, 20));
}

TEST(PrintJob, MultisamplingRendersLargerAndSavesReducedWithDensityAndProfile)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 1.0f, 1.0f);
    w.WritePhoto("detail.png", 300, 200, Detail);
    w.AddPhoto(w.Page(), "detail.png", 0.0f, 0.0f, 0.9f, 0.9f, 0.2f);
    render::CPrintJob job(*w.album, w.Options(300, 2));
    ASSERT_TRUE(job.Run()) << job.JobError();
    ASSERT_EQ(job.Pages().size(), 1u);
    const render::SPrintedPage& page = job.Pages()[0];
    // The page is rendered at 300 dpi times 2 and reported at that size. The file is saved reduced
    // by the multisampling factor to 2362 x 1181, the single-sample size.
    EXPECT_EQ(page.pixelWidth, 4724);
    EXPECT_EQ(page.pixelHeight, 2362);
    ASSERT_EQ(page.files.size(), 1u);
    EXPECT_EQ(page.files[0], w.Prt() / "pag01 (200,100).jpg");
    const imaging::CImage saved = LoadJpeg(page.files[0]);
    EXPECT_EQ(saved.Width(), 2362);
    EXPECT_EQ(saved.Height(), 1181);
    const JpegHeader h = ReadJpegHeader(page.files[0]);
    EXPECT_TRUE(h.jfif);
    EXPECT_EQ(h.units, 1);
    // The density written is the requested 300 dots per inch, not the rendered 600.
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 300);
    EXPECT_TRUE(h.icc);
    // Once the job succeeds, every tile counted in the total has been reported done.
    EXPECT_EQ(job.Progress().tilesDone, job.Progress().tilesTotal);
}

// The multisampled edge of a rotated picture is softened: its pixels take
// values between the two sides that a single sample cannot give as often.
TEST(PrintJob, MultisamplingSmoothsEdges)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 1.0f, 1.0f);
    w.WritePhoto("black.png", 64, 64, [](int, int) { return Argb(255, 0, 0, 0); });
    w.AddPhoto(w.Page(), "black.png", 0.0f, 0.0f, 0.6f, 0.6f, 0.35f);
    // Counts pixels whose green is strictly between 60 and 195, that is, neither near black nor
    // near white. With a black picture over white, these are the mixed pixels along its edges.
    auto between = [&](int m) {
        render::CPrintJob job(*w.album, w.Options(100, m));
        EXPECT_TRUE(job.Run()) << job.JobError();
        const imaging::CImage img = LoadJpeg(job.Pages().at(0).files.at(0));
        int count = 0;
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x) {
                const int v = At(img, x, y).g;
                count += v > 60 && v < 195;
            }
        return count;
    };
    const int one = between(1), four = between(4);
    // Integer arithmetic: if one sample gives 1000 such pixels, four samples must give more than
    // 1500.
    EXPECT_GT(four, one * 3 / 2) << one << " " << four;
}

TEST(PrintJob, RangeIsPutInOrderAndEveryFileHasDensityAndProfile)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    for (int i = 0; i < 3; ++i)
        w.AddPage();
    // Clamping below shows the album has four pages. Page(2) is printed as pag03, and extension 2
    // widens it to 300 mm, which its file name carries.
    w.Page(2).SetExtension(2);
    // The options are taken after the pages are added, so lastPage is 4 before it is overwritten.
    render::SPrintOptions o = w.Options(60);
    o.firstPage = 3;
    o.lastPage = 2;
    render::CPrintJob job(*w.album, o);
    // The constructor swaps a reversed range, so only pages 2 and 3 are printed; pages 1 and 4
    // leave no file.
    EXPECT_EQ(job.Options().firstPage, 2);
    EXPECT_EQ(job.Options().lastPage, 3);
    ASSERT_TRUE(job.Run()) << job.JobError();
    EXPECT_EQ(FilesIn(w.Prt()), (std::set<std::string>{"pag02 (200,100).jpg", "pag03 (300,100).jpg"}));
    for (const std::string& name : FilesIn(w.Prt())) {
        const JpegHeader h = ReadJpegHeader(w.Prt() / name);
        // Each file carries the requested 60 dots per inch.
        EXPECT_TRUE(h.jfif && h.units == 1 && h.xDensity == 60 && h.yDensity == 60) << name;
        EXPECT_TRUE(h.icc) << name;
    }
    // Ends outside the album are clamped to it.
    o.firstPage = -5;
    o.lastPage = 99;
    render::CPrintJob all(*w.album, o);
    EXPECT_EQ(all.Options().firstPage, 1);
    EXPECT_EQ(all.Options().lastPage, 4);
}

TEST(PrintJob, CoverIsWrittenAsItsTwoHalves)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 1.0f, 1.0f);
    w.WritePhoto("red.png", 32, 32, [](int, int) { return Argb(255, 255, 0, 0); });
    w.WritePhoto("blue.png", 32, 32, [](int, int) { return Argb(255, 0, 0, 255); });
    // Each photograph fills most of one half of the 2 x 1 page.
    w.AddPhoto(w.Page(), "red.png", -0.5f, 0.0f, 0.9f, 0.9f);
    w.AddPhoto(w.Page(), "blue.png", 0.5f, 0.0f, 0.9f, 0.9f);
    // The first page becomes a cover and is split at its middle: the left half, with the red
    // picture, goes to retro.jpg and the right half, with the blue one, to fronte.jpg. The page
    // after it is still named pag02.
    w.Page().SetCover(true);
    w.AddPage();
    for (bool tileEngine : {false, true}) {
        // Cleared on each round, so the file set seen is only what this run wrote.
        fs::remove_all(w.Prt());
        render::SPrintOptions o = w.Options(50, 2);
        o.tileEngine = tileEngine;
        render::CPrintJob job(*w.album, o);
        ASSERT_TRUE(job.Run()) << job.JobError();
        EXPECT_EQ(FilesIn(w.Prt()), (std::set<std::string>{"retro.jpg", "fronte.jpg", "pag02 (200,100).jpg"}));
        const imaging::CImage back = LoadJpeg(w.Prt() / "retro.jpg"), front = LoadJpeg(w.Prt() / "fronte.jpg");
        // At 50 dpi the page is 393 x 196 pixels (393.7 and 196.85, truncated). The odd column
        // goes to the front half: 196 + 197.
        EXPECT_EQ(back.Width(), 196); // 393 / 2
        EXPECT_EQ(front.Width(), 197);
        EXPECT_EQ(back.Height(), 196);
        EXPECT_EQ(front.Height(), 196);
        // (98, 98) lies near the middle of each half, inside the picture that fills it.
        EXPECT_COLOR(At(back, 98, 98), (Rgb{255, 0, 0}), 12);
        EXPECT_COLOR(At(front, 98, 98), (Rgb{0, 0, 255}), 12);
        for (const char* name : {"retro.jpg", "fronte.jpg"})
            EXPECT_TRUE(ReadJpegHeader(w.Prt() / name).icc) << name;
    }
}

TEST(PrintJob, ProofMarkIsRedTextInTheMiddleOnly)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 1.0f, 1.0f);
    render::SPrintOptions o = w.Options(100);
    // A run without the proof mark gives the reference image. It is loaded before the proof runs
    // write the same file name again.
    render::CPrintJob plain(*w.album, o);
    ASSERT_TRUE(plain.Run());
    const imaging::CImage a = LoadJpeg(plain.Pages()[0].files[0]);
    o.proof = true;
    for (bool tileEngine : {false, true}) {
        o.tileEngine = tileEngine;
        render::CPrintJob proof(*w.album, o);
        ASSERT_TRUE(proof.Run());
        const imaging::CImage b = LoadJpeg(proof.Pages()[0].files[0]);
        ASSERT_EQ(a.Width(), b.Width());
        int red = 0, changedOutside = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const Rgb p = At(b, x, y), q = At(a, x, y);
                // The middle box reaches less than a third of the width and a quarter of the
                // height on either side of the centre. At 100 dpi the page is 787 x 393, so the
                // box is |x - 393| < 262 and |y - 196| < 98.
                const bool middle =
                        std::abs(x - b.Width() / 2) < b.Width() / 3 && std::abs(y - b.Height() / 2) < b.Height() / 4;
                // Strong red counts only inside the box. Any pixel outside it that moved more than
                // 16 from the reference counts against the mark.
                if (p.r > 220 && p.g < 60 && p.b < 60)
                    red += middle;
                if (!middle && !Near(p, q, 16))
                    ++changedOutside;
            }
        EXPECT_GT(red, 500) << "tile engine " << tileEngine;
        EXPECT_EQ(changedOutside, 0) << "tile engine " << tileEngine;
    }
}

TEST(PrintJob, TileEngineWritesTheSameFiles)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.WritePhoto("detail.png", 300, 200, Detail);
    w.AddPhoto(w.Page(), "detail.png", 0.1f, 0.0f, 0.7f, 0.7f, 0.1f);
    // Small tile settings, so the tile-engine path stores the page in many tiles.
    ASSERT_TRUE(imaging::ReconfigureTileEngine({8, 32, 64, ""}));
    std::string bytes[2];
    for (int m : {1, 3}) {
        for (bool tileEngine : {false, true}) {
            render::SPrintOptions o = w.Options(80, m);
            o.tileEngine = tileEngine;
            // Back buffers of at most 200 pixels a side make both paths draw the page in several
            // tiles. At 80 dpi the page is 629 pixels wide before multisampling.
            o.maxBackBuffer = 200;
            render::CPrintJob job(*w.album, o);
            ASSERT_TRUE(job.Run()) << job.JobError();
            std::ifstream in(job.Pages()[0].files[0], std::ios::binary);
            // Both runs write the same file name, so each file is read right after its own run and
            // stored by whether the tile engine was on.
            bytes[tileEngine] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        // Keeps two failed reads from passing as equal empty strings.
        EXPECT_FALSE(bytes[0].empty());
        EXPECT_EQ(bytes[0], bytes[1]) << "multisampling " << m;
    }
    imaging::ResetTileEngineConfig();
}

TEST(PrintJob, CancelStopsAfterTheCurrentRowAndStartsNoFurtherPage)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    for (int i = 0; i < 2; ++i)
        w.AddPage();
    struct Case {
        int cancelAtTile; // over the job
        int tilesDone;    // where it stops
        std::set<std::string> files;
        bool pageCut; // the last page started was left unwritten
    };
    // 100 dpi: 787 x 393 pixels, 4 x 2 tiles of at most 200 pixels.
    const Case cases[] = {
            {1, 4, {}, true},
            {4, 4, {}, true},
            {5, 8, {"pag01 (200,100).jpg"}, false}, // the second row ends the page
            {9, 12, {"pag01 (200,100).jpg"}, true},
    };
    // The job stops at the end of the tile row holding the cancelling tile, four tiles to a row.
    // Tile 5 is in the second row of page 1, so 8 tiles are done and the page is complete and
    // written. Tile 9 opens page 2, so the job stops at 12 with page 2 unwritten.
    for (const Case& c : cases) {
        fs::remove_all(w.Prt());
        render::SPrintOptions o = w.Options(100);
        o.maxBackBuffer = 200;
        render::CPrintJob job(*w.album, o);
        int pagesStarted = 0, lastPage = 0;
        // A page counts as started whenever the reported page number changes. lastPage starts at
        // 0, so the first report counts. Cancel is called from inside the callback.
        job.SetProgressCallback([&](const render::SPrintProgress& p) {
            if (p.page != lastPage) {
                lastPage = p.page;
                ++pagesStarted;
            }
            if (p.tilesDone == c.cancelAtTile)
                job.Cancel();
        });
        job.Start();
        // Progress, files and pages are read only after Wait returns.
        job.Wait();
        EXPECT_FALSE(job.Succeeded());
        // The total counts all three pages, 3 x 8 tiles, even when the job stops early.
        EXPECT_EQ(job.Progress().tilesTotal, 24);
        EXPECT_EQ(job.Progress().tilesDone, c.tilesDone) << "cancelled at " << c.cancelAtTile;
        EXPECT_EQ(FilesIn(w.Prt()), c.files) << "cancelled at " << c.cancelAtTile;
        // (cancelAtTile - 1) / 8 + 1 is the page holding that tile: tile 9 gives page 2.
        EXPECT_EQ(pagesStarted, (c.cancelAtTile - 1) / 8 + 1);
        // The last page entry carries "cancelled" unless the stop fell on the page's final row,
        // where the page finished.
        EXPECT_EQ(job.Pages().back().error, c.pageCut ? "cancelled" : "");
    }
}

TEST(PrintJob, MissingPictureIsNamedAndTheOtherPagesAreWritten)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.AddPhoto(w.Page(), "gone.jpg", 0.0f, 0.0f, 0.5f, 0.5f);
    w.AddPage();
    render::CPrintJob job(*w.album, w.Options(40));
    // The job reports failure, yet both pages are written. Only the page that uses the missing
    // file lists it.
    EXPECT_FALSE(job.Run());
    ASSERT_EQ(job.Pages().size(), 2u);
    ASSERT_FALSE(job.Pages()[0].missingPictures.empty());
    EXPECT_NE(job.Pages()[0].missingPictures[0].find("gone.jpg"), std::string::npos)
            << job.Pages()[0].missingPictures[0];
    EXPECT_TRUE(job.Pages()[1].missingPictures.empty());
    EXPECT_EQ(FilesIn(w.Prt()), (std::set<std::string>{"pag01 (200,100).jpg", "pag02 (200,100).jpg"}));
}

TEST(PrintJob, PageTooLargeEndsTheJobWithAReason)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.AddPage();
    // At 1000 dpi the 200 mm side is 7874 pixels, times 8 gives 62992. The job stops on its first
    // page with a reason, keeps one page entry and writes no file, so the second page is never
    // tried.
    render::CPrintJob job(*w.album, w.Options(1000, 8)); // 62992 pixels wide
    EXPECT_FALSE(job.Run());
    EXPECT_NE(job.JobError().find("too large"), std::string::npos) << job.JobError();
    EXPECT_EQ(job.Pages().size(), 1u);
    EXPECT_TRUE(FilesIn(w.Prt()).empty());
}

// ---------------------------------------------------------------- the prt folder

namespace {

std::string ReadWhole(const fs::path& path)
{
    // A stream that failed to open reads nothing, so a missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folders of the project that a print left behind besides prt.
std::set<std::string> PendingFolders(const fs::path& project)
{
    std::set<std::string> names;
    // rfind starting at 0 is a prefix test, matching names that begin with TempPrt. Unlike
    // FilesIn, this iterator throws if the project folder is missing.
    for (const auto& e : fs::directory_iterator(project))
        if (e.path().filename().string().rfind("TempPrt", 0) == 0)
            names.insert(e.path().filename().string());
    return names;
}

bool CheckSaysIncomplete(const PrintWorld& w)
{
    model::PreflightOptions options;
    options.projectFolder = (w.dir / "proj").string();
    options.host = w.host.get();
    // The first IncompletePrint finding decides, and it counts only at Error severity. No such
    // finding means false.
    for (const model::PreflightFinding& f : model::RunPreflight(*w.album, options).findings)
        if (f.issue == model::PreflightIssue::IncompletePrint)
            return f.severity == model::PreflightSeverity::Error;
    return false;
}

} // namespace

TEST(PrintFolder, PrtThatIsALinkOrAFileEndsTheJobAndNothingOutsideChanges)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    const fs::path outside = w.dir / "outside";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* says;
    };
    // The first case points prt at a real folder outside the project, the second at a path that
    // does not exist, and the third makes prt a plain file. Each error must name prt and give the
    // reason.
    const Case cases[] = {
            {"a link to a folder outside", [&] { fs::create_directory_symlink(outside, w.Prt()); }, "symbolic link"},
            {"a link to nothing", [&] { fs::create_directory_symlink(w.dir / "nothing", w.Prt()); }, "symbolic link"},
            {"a file", [&] { std::ofstream(w.Prt()) << "x"; }, "not a folder"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh outside folder holding files with print names. A job
        // writing through the link would replace them.
        fs::remove_all(outside);
        fs::create_directories(outside);
        std::ofstream(outside / "pag01 (200,100).jpg") << "outside";
        std::ofstream(outside / "retro.jpg") << "outside";
        // fs::remove deletes a link or file itself, never a link's target, and does nothing when
        // prt is absent.
        fs::remove(w.Prt());
        c.plant();
        render::CPrintJob job(*w.album, w.Options(40));
        EXPECT_FALSE(job.Run()) << c.what;
        EXPECT_NE(job.JobError().find(w.Prt().string()), std::string::npos) << c.what << ": " << job.JobError();
        EXPECT_NE(job.JobError().find(c.says), std::string::npos) << c.what << ": " << job.JobError();
        // The job ends before any page starts, so no page entry is kept.
        EXPECT_TRUE(job.Pages().empty()) << c.what;
        EXPECT_EQ(FilesIn(outside), (std::set<std::string>{"pag01 (200,100).jpg", "retro.jpg"})) << c.what;
        EXPECT_EQ(ReadWhole(outside / "pag01 (200,100).jpg"), "outside") << c.what;
        EXPECT_EQ(ReadWhole(outside / "retro.jpg"), "outside") << c.what;
        // exists follows links, so this shows the dangling link's target was not created.
        EXPECT_FALSE(fs::exists(w.dir / "nothing")) << c.what;
        // A job that fails here writes no incomplete marker and leaves no TempPrt folder.
        EXPECT_FALSE(fs::exists(w.dir / "proj" / model::kPrintIncompleteMarker)) << c.what;
        EXPECT_TRUE(PendingFolders(w.dir / "proj").empty()) << c.what;
    }
}

TEST(PrintFolder, PagesGoIntoThePrtThatWasOpenedWhateverTakesItsPlace)
{
    // prt is swapped for a link to a folder outside while the job draws: the
    // pages still reach the folder that was opened, and are read back from it.
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.AddPage();
    // moved is the name prt takes when it is swapped out.
    const fs::path outside = w.dir / "outside", moved = w.dir / "proj" / "prt-moved";
    fs::create_directories(outside);
    fs::create_directories(w.Prt());
    // This earlier page 2 in the opened folder must be replaced by the new one.
    std::ofstream(w.Prt() / "pag02 (200,100).jpg") << "earlier";
    render::SPrintOptions o = w.Options(100);
    o.maxBackBuffer = 200;
    render::CPrintJob job(*w.album, o);
    bool swapped = false;
    job.SetProgressCallback([&](const render::SPrintProgress& p) {
        // On the first tile the real prt is renamed to prt-moved and a link to outside takes its
        // name. The flag limits this to one swap.
        if (p.tilesDone == 1 && !swapped) {
            swapped = true;
            fs::rename(w.Prt(), moved);
            fs::create_directory_symlink(outside, w.Prt());
        }
    });
    ASSERT_TRUE(job.Run()) << job.JobError();
    ASSERT_TRUE(swapped);
    // Nothing went through the link.
    EXPECT_TRUE(FilesIn(outside).empty());
    EXPECT_EQ(FilesIn(moved), (std::set<std::string>{"pag01 (200,100).jpg", "pag02 (200,100).jpg"}));
    // The earlier file in the renamed folder was replaced.
    EXPECT_NE(ReadWhole(moved / "pag02 (200,100).jpg"), "earlier");
    ASSERT_EQ(job.Pages().size(), 2u);
    // What the PDF export reads: the files in the folder that was opened.
    for (int i = 0; i < 2; ++i) {
        // A page's files name paths under prt, which is now the link. ReadableFiles must give
        // files whose bytes match those in the renamed folder, matched by file name.
        const std::vector<fs::path> readable = job.ReadableFiles(job.Pages()[size_t(i)]);
        ASSERT_EQ(readable.size(), 1u);
        EXPECT_EQ(ReadWhole(readable[0]), ReadWhole(moved / job.Pages()[size_t(i)].files[0].filename()));
    }
    EXPECT_TRUE(PendingFolders(w.dir / "proj").empty());
}

TEST(PrintFolder, EachPrintReplacesTheSetAndAnUnfinishedOneIsMarked)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    for (int i = 0; i < 2; ++i)
        w.AddPage();
    // Files of the user's in prt: never touched, whatever they are called.
    const std::set<std::string> others{"notes.txt", "pag1.jpg", "copia di pag01 (200,100).jpg", "pag01 (200,100).png"};
    // Each user file holds its own name, so the end of the test can tell that none was rewritten.
    fs::create_directories(w.Prt());
    for (const std::string& name : others)
        std::ofstream(w.Prt() / name) << name;
    // The print names for the given page numbers at the plain 200 x 100 size.
    const auto pages = [](std::initializer_list<int> numbers) {
        std::set<std::string> names;
        for (int n : numbers)
            names.insert(render::PrintFileName(n, 200, 100));
        return names;
    };
    struct Step {
        const char* what;
        int first, last;
        int cancelAtTile; // 0: runs to the end
        std::set<std::string> pages;
        bool incomplete;
    };
    // 100 dpi with tiles of at most 200 pixels: 8 tiles a page.
    const Step steps[] = {
            {"all three pages", 1, 3, 0, pages({1, 2, 3}), false},
            {"the first two only (the third is gone)", 1, 2, 0, pages({1, 2}), false},
            {"stopped in the second page", 1, 3, 12, pages({1}), true},
            {"stopped before a page was done: the set stays", 2, 3, 3, pages({1}), true},
            {"all three again", 1, 3, 0, pages({1, 2, 3}), false},
    };
    // The steps share one prt and one marker, so each starts from the set the step before left.
    // The second step drops page 3 because a print replaces the whole set. The third stops at tile
    // 12, inside page 2 (tiles 9 to 16), leaving only page 1 and the mark. The fourth stops in its
    // first page, so the set and the mark stay. The last clears the mark.
    for (const Step& s : steps) {
        render::SPrintOptions o = w.Options(100);
        o.maxBackBuffer = 200;
        o.firstPage = s.first;
        o.lastPage = s.last;
        render::CPrintJob job(*w.album, o);
        job.SetProgressCallback([&](const render::SPrintProgress& p) {
            // A cancelAtTile of 0 never matches, so the step runs to the end.
            if (s.cancelAtTile && p.tilesDone == s.cancelAtTile)
                job.Cancel();
        });
        // Run succeeds exactly when the step is expected to leave a complete set.
        EXPECT_EQ(job.Run(), !s.incomplete) << s.what << ": " << job.JobError();
        std::set<std::string> expected = s.pages;
        expected.insert(others.begin(), others.end());
        EXPECT_EQ(FilesIn(w.Prt()), expected) << s.what;
        // The marker file, PrintSetIncomplete and the preflight finding must all agree.
        EXPECT_EQ(fs::exists(w.dir / "proj" / model::kPrintIncompleteMarker), s.incomplete) << s.what;
        EXPECT_EQ(model::PrintSetIncomplete(w.dir / "proj"), s.incomplete) << s.what;
        EXPECT_EQ(CheckSaysIncomplete(w), s.incomplete) << s.what;
        EXPECT_TRUE(PendingFolders(w.dir / "proj").empty()) << s.what;
    }
    // After every step, each user file still holds its original content.
    for (const std::string& name : others)
        EXPECT_EQ(ReadWhole(w.Prt() / name), name);
}

TEST(PrintFolder, APageThatCannotTakeItsPlaceLeavesTheSetMarked)
{
    PrintWorld w;
    ASSERT_TRUE(w.ok);
    w.AddPage();
    render::CPrintJob first(*w.album, w.Options(40));
    // The first run writes pag01 and pag02 at 40 dpi.
    ASSERT_TRUE(first.Run()) << first.JobError();
    // A folder where the second page goes: the first page is moved in, the
    // second cannot be.
    fs::remove(w.Prt() / "pag02 (200,100).jpg");
    // A folder now holds the second page's name, so the second page cannot take its place.
    fs::create_directory(w.Prt() / "pag02 (200,100).jpg");
    render::CPrintJob job(*w.album, w.Options(40));
    EXPECT_FALSE(job.Run());
    // The error names the page that could not be placed.
    EXPECT_NE(job.JobError().find("pag02 (200,100).jpg"), std::string::npos) << job.JobError();
    EXPECT_TRUE(model::PrintSetIncomplete(w.dir / "proj"));
    // The folder is left where it was.
    EXPECT_TRUE(fs::is_directory(w.Prt() / "pag02 (200,100).jpg"));
    EXPECT_TRUE(PendingFolders(w.dir / "proj").empty());
}

TEST(PrintFolder, OurNamesAreThePrintsOnly)
{
    // Accepted names are pag, a page number of two or three digits as shown, a space, the
    // millimetres in parentheses separated by a comma, and .jpg. The exact names retro.jpg and
    // fronte.jpg are accepted too.
    for (const char* name :
         {"pag01 (200,100).jpg", "pag12 (300,200).jpg", "pag123 (1,2).jpg", "retro.jpg", "fronte.jpg"})
        EXPECT_TRUE(model::IsPrintFileName(name)) << name;
    // Each rejected name breaks one part: a single digit, another extension, trailing text or
    // space, no size, letters where digits go, an empty number, a capital letter, or an empty
    // name.
    for (const char* name : {"pag1 (200,100).jpg", "pag01 (200,100).jpeg", "pag01 (200,100).jpg.~123", "pag01.jpg",
                             "pag01 (200,100)x.jpg", "pag01 (a,100).jpg", "pag01 (200,).jpg", "Retro.jpg",
                             "pagxx (200,100).jpg", "pag01 (200,100).jpg ", "notes.txt", ""})
        EXPECT_FALSE(model::IsPrintFileName(name)) << name;
}
