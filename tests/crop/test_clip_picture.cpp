// The cut picture on disk, its image list entry, and the new photograph laid
// over its source.
#include "imaging/ImageFile.h"
#include "model/ClipPicture.h"
#include "model/FileNames.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace crop;
using namespace treeNode;
namespace fs = std::filesystem;

namespace {

// Repeats the first corner to close the outline. Right and bottom are the far edges, so Rect(10,
// 20, 50, 60) spans 40 x 40 pixels.
CPoly Rect(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}; }

// A picture whose pixel (x, y) (y from the top) has colour (x, y, x + y),
// and with alpha a falling from 255 at the left to 0 at the right.
void MakeSource(imaging::CImage& image, int w, int h, bool alpha)
{
    ASSERT_TRUE(image.Create(w, h, alpha));
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so the top row y is Row(h - 1 - y).
        uint8_t* row = image.Row(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + size_t(x) * size_t(image.Channels());
            // Only the low 8 bits are kept, so on pictures wider than 256 the colours repeat.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            if (alpha)
                p[3] = uint8_t(255 - x * 255 / (w - 1));
        }
    }
}

const uint8_t* PixelAt(const imaging::CImage& image, int x, int y)
{
    // Uses the same top-down to stored-row mapping as MakeSource.
    return image.Row(image.Height() - 1 - y) + size_t(x) * size_t(image.Channels());
}

} // namespace

TEST(ClipPicture, TwoRectanglesGiveOneTiffSpanningBothTransparentBetween)
{
    testutil::TempFolder tmp;
    imaging::CImage source;
    MakeSource(source, 200, 120, false);
    CRegion region;
    Combine(region, Rect(10, 20, 50, 60), kReplace);
    Combine(region, Rect(100, 40, 150, 100), kUnion);
    const std::string path = (tmp.path() / "cut.tif").string();
    // The bounds are the box around both rectangles: left and top come from the first, right and
    // bottom from the second.
    const SClipResult r = MakeClipPicture(source, region, 0.0f, 0.0f, path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bounds.left, 10);
    EXPECT_EQ(r.bounds.top, 20);
    EXPECT_EQ(r.bounds.right, 150);
    EXPECT_EQ(r.bounds.bottom, 100);

    imaging::CImage cut;
    const imaging::ImageLoadResult read = imaging::LoadImage(cut, path, {.channels = 1});
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(read.type, imaging::kImageTiff);
    ASSERT_TRUE(read.fileHasAlpha);
    // 140 x 80 is 150 - 10 by 100 - 20.
    ASSERT_EQ(cut.Width(), 140);
    ASSERT_EQ(cut.Height(), 80);
    ASSERT_EQ(cut.Channels(), 4);
    struct Probe {
        int x, y; // in the source
        int alpha;
    } probes[] = {{10, 20, 255}, {49, 59, 255}, {75, 50, 0}, {100, 40, 255}, {149, 99, 255}, {30, 90, 0}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        // A cut pixel sits at the source position less the bounds origin (10, 20). (75, 50) lies
        // in the gap between the rectangles, and (30, 90) lies below the first rectangle and left
        // of the second, so both must be clear.
        const uint8_t* px = PixelAt(cut, p.x - 10, p.y - 20);
        EXPECT_EQ(px[3], p.alpha);
        if (p.alpha) {
            EXPECT_EQ(px[0], uint8_t(p.x));
            EXPECT_EQ(px[1], uint8_t(p.y));
            EXPECT_EQ(px[2], uint8_t(p.x + p.y));
        }
    }
}

TEST(ClipPicture, SourceTransparencyIsKeptInsideTheCut)
{
    testutil::TempFolder tmp;
    imaging::CImage source;
    MakeSource(source, 256, 64, true);
    CRegion region;
    // The region covers the whole picture, so every alpha that is read comes from the source
    // alone.
    Combine(region, Rect(0, 0, 256, 64), kReplace);
    const std::string path = (tmp.path() / "cut.tif").string();
    ASSERT_TRUE(MakeClipPicture(source, region, 0.0f, 0.0f, path).ok);
    imaging::CImage cut;
    ASSERT_TRUE(imaging::LoadImage(cut, path, {.channels = 1}));
    ASSERT_EQ(cut.Channels(), 4);
    for (int x : {0, 64, 128, 200})
        EXPECT_NEAR(int(PixelAt(cut, x, 10)[3]), int(PixelAt(source, x, 10)[3]), 1) << x;
}

// Another program (ImageMagick) reads the cut's feathered edge in the
// photograph's own colour with the cut's alpha, not brightened towards white
// as premultiplied colours would be.
TEST(ClipPicture, FeatheredEdgeKeepsItsColourInOtherPrograms)
{
    testutil::TempFolder tmp;
    imaging::CImage source;
    // A picture made without alpha has three bytes per pixel, in blue, green, red order.
    ASSERT_TRUE(source.Create(120, 80, false));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            uint8_t* p = source.Row(y) + size_t(x) * 3;
            p[0] = 30; // blue, green, red
            p[1] = 60;
            p[2] = 200;
        }
    CRegion region;
    Combine(region, Rect(10, 10, 110, 70), kReplace);
    const std::string path = (tmp.path() / "cut.tif").string();
    // The second float is the feather: 0.6 gives a wide soft edge inside the 100 x 60 rectangle.
    ASSERT_TRUE(MakeClipPicture(source, region, 0.0f, 0.6f, path).ok);
    imaging::CImage cut;
    ASSERT_TRUE(imaging::LoadImage(cut, path, {.channels = 1}));
    ASSERT_EQ(cut.Channels(), 4);
    const int w = cut.Width(), h = cut.Height();
    std::vector<uint8_t> outside(size_t(w) * size_t(h) * 4);
    // ImageMagick writes raw 8-bit RGBA to stdout, top row first. The quotes keep the path as one
    // argument.
    std::FILE* p = popen(("convert '" + path + "' -depth 8 rgba:- 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    const size_t got = std::fread(outside.data(), 1, outside.size(), p);
    pclose(p);
    // A short read, for example when convert cannot run, stops the test here.
    ASSERT_EQ(got, outside.size());
    int halfTransparent = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* ours = PixelAt(cut, x, y);
            const uint8_t* theirs = &outside[(size_t(y) * size_t(w) + size_t(x)) * 4];
            ASSERT_EQ(theirs[3], ours[3]) << x << "," << y;
            // Only mid alphas are checked. There, a colour scaled by its alpha would be far off:
            // red 200 at alpha 128 becomes about 100, well outside the tolerance of 1.
            if (ours[3] < 64 || ours[3] > 192)
                continue;
            ++halfTransparent;
            // ImageMagick gives red, green, blue, while our own pixels are stored blue, green,
            // red.
            ASSERT_NEAR(theirs[0], 200, 1) << x << "," << y << " alpha " << int(ours[3]);
            ASSERT_NEAR(theirs[1], 60, 1) << x << "," << y << " alpha " << int(ours[3]);
            ASSERT_NEAR(theirs[2], 30, 1) << x << "," << y << " alpha " << int(ours[3]);
            // The program reads the same colour back.
            ASSERT_EQ(ours[0], 30);
            ASSERT_EQ(ours[1], 60);
            ASSERT_EQ(ours[2], 200);
        }
    // More than 100 half-transparent pixels show that the feather really happened.
    EXPECT_GT(halfTransparent, 100);
}

TEST(ClipPicture, NothingToCutWritesNothing)
{
    testutil::TempFolder tmp;
    imaging::CImage source;
    MakeSource(source, 100, 100, false);
    const std::string path = (tmp.path() / "cut.tif").string();
    CRegion outside;
    Combine(outside, Rect(300, 300, 400, 400), kReplace);
    struct Case {
        const char* what;
        const imaging::CImage* picture;
        CRegion region;
    } cases[] = {{"no region", &source, {}}, {"region off the picture", &source, outside}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SClipResult r = MakeClipPicture(*c.picture, c.region, 0.0f, 0.0f, path);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_FALSE(fs::exists(path));
    }
    // A folder that cannot take the file: the failure is reported.
    CRegion region;
    Combine(region, Rect(0, 0, 50, 50), kReplace);
    // The subfolder "no" is never made, so the write must fail.
    const SClipResult r = MakeClipPicture(source, region, 0.0f, 0.0f, (tmp.path() / "no" / "cut.tif").string());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

// A project with one photograph of 600 x 400 on the current page, and the
// host that resolves its pictures.
class ClipOnPage : public testing::Test {
protected:
    void SetUp() override
    {
        project = tmp.path() / "album";
        // The tests read references from rif and thumbnails from img.
        fs::create_directories(project / "img");
        fs::create_directories(project / "rif");
        imaging::CImage picture;
        MakeSource(picture, 600, 400, false);
        const std::string original = (tmp.path() / "photo.tif").string();
        // The original is saved outside the project; AddImageFile brings it into the project
        // folders.
        ASSERT_TRUE(imaging::SaveImage(picture, original, imaging::kImageTiff));
        album->SetPageSizeMm(300, 300);
        album->NewPage();
        album->GoToPage(0);
        std::string error;
        const velz_imagelist::CMImg* e = album->ImageList().AddImageFile(original, project.string(), &error);
        ASSERT_NE(e, nullptr) << error;
        // The thumb name is the key used later with Find, AddReference and GetPicturePath.
        thumb = e->thumb;
        host.SetProjectFolder(project);
        host.SetRoot(album.get());
        // Installs the host for the tree nodes; TearDown clears it again so no later test reaches
        // a host that is gone.
        SetTreeNodeHelper(&host);

        auto node = std::make_unique<CImgTreeNode>("immagine", page(), kKindPhoto, thumb);
        photo = node.get();
        // The picture's size must be loaded before position, scale and rotation are set.
        ASSERT_TRUE(LoadPictureSize(*photo));
        photo->SetPosition(0.1f, -0.05f);
        photo->SetScale(0.5f, 0.4f);
        photo->SetRotation(0.3f);
        page()->AddChild(std::move(node), true);
        // Counts the photograph's use of its entry once it is on the page.
        album->ImageList().AddReference(thumb);
        photo->SetSelected(true);

        // The cuts are taken from the project's reference copy, not from the original.
        ASSERT_TRUE(imaging::LoadImage(source, (project / "rif" / e->reference).string(), {.channels = 1}));
    }
    void TearDown() override { SetTreeNodeHelper(nullptr); }

    CPaginaTreeNode* page() const { return album->CurrentPage(); }

    // The corners of source pixels [l, r) x [t, b) on the page.
    std::array<SPoint, 4> SourceCorners(int l, int t, int r, int b) const
    {
        const CObjectGeometry& g = photo->Geometry();
        // Maps a pixel to the photograph's own units, with the origin at the centre (300, 200),
        // one unit equal to the 400-pixel height, and y pointing up. For example, pixel (600, 0)
        // becomes (0.75, 0.5) before ToPage.
        auto at = [&](int px, int py) { return g.ToPage((px - 300.0f) / 400.0f, (200.0f - py) / 400.0f); };
        return {at(l, t), at(r, t), at(r, b), at(l, b)};
    }

    // Largest distance between matching corners, in pixels of a print at 300 dpi.
    double PrintPixelsApart(const std::array<SPoint, 4>& a, const std::array<SPoint, 4>& b) const
    {
        // Scales by the page height in print pixels: 300 mm / 25.4 * 300 dpi is about 3543. A
        // result under 1.0 therefore means less than one printed pixel apart.
        const double pixelsPerUnit = album->PageHeightMm() / 25.4 * 300.0;
        double worst = 0.0;
        for (size_t i = 0; i < 4; ++i)
            worst = std::max(worst, std::hypot(double(a[i].x - b[i].x), double(a[i].y - b[i].y)) * pixelsPerUnit);
        return worst;
    }

    // Members are destroyed in reverse order, so album and host go before this folder is removed.
    testutil::TempFolder tmp;
    fs::path project;
    std::unique_ptr<CVelanzaTreeNode> album = std::make_unique<CVelanzaTreeNode>(nullptr);
    CHeadlessHost host;
    std::string thumb;
    CImgTreeNode* photo = nullptr;
    imaging::CImage source;
};

TEST_F(ClipOnPage, CutBecomesAnEntryWithItsGeometryThatSurvivesTheListFile)
{
    CRegion region;
    Combine(region, Rect(150, 100, 450, 300), kReplace);
    CClipPictureSource cut(source, region, 0.0f, 0.0f);
    std::string error;
    const velz_imagelist::CMImg* e = album->ImageList().AddCroppedImage(project.string(), cut, &error);
    ASSERT_NE(e, nullptr) << error;
    EXPECT_TRUE(velz_imagelist::IsCutEntry(*e));
    EXPECT_FLOAT_EQ(e->cropX, 0.0f);
    EXPECT_FLOAT_EQ(e->cropY, 0.0f);
    // The cut is centred on the source, since 150..450 and 100..300 centre on (300, 200), so both
    // offsets are 0. Its height of 200 over 400 gives the ratio 0.5.
    EXPECT_FLOAT_EQ(e->ratio, 0.5f);
    int w = 0, h = 0;
    ASSERT_TRUE(imaging::GetImageFileSize((project / "rif" / e->reference).string(), w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(fs::exists(project / "img" / e->thumb));

    // An off-centre cut, written and read back.
    CRegion corner;
    Combine(corner, Rect(0, 0, 200, 100), kReplace);
    // The top-left corner, 200 x 100, cut with a feather of 0.5.
    CClipPictureSource second(source, corner, 0.0f, 0.5f);
    const velz_imagelist::CMImg* e2 = album->ImageList().AddCroppedImage(project.string(), second, &error);
    ASSERT_NE(e2, nullptr) << error;
    ASSERT_TRUE(album->ImageList().SaveImageList(project.string(), &error)) << error;
    auto back = velz_imagelist::CMImageList::LoadImageList(project.string(), &error);
    ASSERT_NE(back, nullptr) << error;
    const velz_imagelist::CMImg* read = back->Find(e2->thumb);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->reference, e2->reference);
    // The centre (100, 50) gives x (100 - 300) / 400 = -0.5 and y (200 - 50) / 400 = 0.375. The
    // 100-pixel height over 400 gives the ratio 0.25, and the feather changes none of these.
    EXPECT_NEAR(read->cropX, 100.0f / 400.0f - 0.75f, 1e-6);
    EXPECT_NEAR(read->cropY, 0.5f - 50.0f / 400.0f, 1e-6);
    EXPECT_NEAR(read->ratio, 0.25f, 1e-6);
    EXPECT_TRUE(velz_imagelist::IsCutEntry(*read));
    // The page shows a cut from its reference (the preview has no mask).
    EXPECT_EQ(fs::path(host.GetPicturePath(kKindPhoto, true, read->thumb, false)), project / "rif" / read->reference);
    EXPECT_EQ(fs::path(host.GetPicturePath(kKindPhoto, true, thumb, false)), project / "img" / thumb);
}

TEST_F(ClipOnPage, NewPhotographLiesOverItsSourceAndRitaglioPutsItBack)
{
    CRegion region;
    Combine(region, Rect(60, 40, 270, 350), kReplace);
    // An L shape whose bounds run from (60, 40) to (520, 390).
    Combine(region, Rect(200, 300, 520, 390), kUnion);
    CClipPictureSource cut(source, region, 0.0f, 0.0f);
    std::string error;
    const velz_imagelist::CMImg* e = album->ImageList().AddCroppedImage(project.string(), cut, &error);
    ASSERT_NE(e, nullptr) << error;
    const SBounds b = cut.Result().bounds;

    CImgTreeNode* clip = PlaceClip(*photo, e->thumb, LoadPictureSize);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetParent(), page());
    // Placing the clip leaves it as the only selected node.
    EXPECT_EQ(page()->SelectionList(), NodeList{clip});
    // The new entry is counted once, for the placed clip.
    EXPECT_EQ(album->ImageList().Find(e->thumb)->useCount, 1);
    const auto expected = SourceCorners(b.left, b.top, b.right, b.bottom);
    // The clip's corners must lie within one printed pixel of where its source area lies on the
    // page.
    EXPECT_LT(PrintPixelsApart(clip->Geometry().Corners(), expected), 1.0);

    // Moved and turned away, "Ritaglio" lays it over its source again.
    clip->SetPosition(-0.4f, 0.3f);
    clip->SetRotation(-1.0f);
    clip->SetScale(0.1f, 0.1f);
    page()->ClearSelection();
    clip->SetSelected(true);
    photo->SetSelected(true);
    // With the clip and its source photograph selected, AlignCropToImage puts the clip back over
    // its source area after the move, turn and rescale.
    ASSERT_TRUE(page()->AlignCropToImage());
    EXPECT_LT(PrintPixelsApart(clip->Geometry().Corners(), expected), 1.0);
}

TEST_F(ClipOnPage, PlacingTheCutIsOneUndoStep)
{
    CRegion region;
    Combine(region, Rect(10, 10, 100, 100), kReplace);
    CClipPictureSource cut(source, region, 0.5f, 0.2f);
    std::string error;
    const velz_imagelist::CMImg* e = album->ImageList().AddCroppedImage(project.string(), cut, &error);
    ASSERT_NE(e, nullptr) << error;
    // Clears the records so the count below starts from nothing.
    album->ResetUndoRecords();
    const size_t before = page()->Children().size();

    ASSERT_NE(PlaceClip(*photo, e->thumb), nullptr);
    EXPECT_EQ(page()->UndoRecord().undo.size(), 1u);
    // Undoing the single record removes the clip and restores the child count.
    ASSERT_TRUE(album->Undo());
    EXPECT_EQ(album->CurrentPage()->Children().size(), before);

    // A caller that recorded the step already (the page view's SHIFT double
    // click) gets no second one.
    album->ResetUndoRecords();
    // A record made by the caller means PlaceClip adds none, so the count stays 1.
    album->RecordUndo();
    ASSERT_NE(PlaceClip(*dynamic_cast<CImgTreeNode*>(album->CurrentPage()->Children().back().get()), e->thumb),
              nullptr);
    EXPECT_EQ(album->CurrentPage()->UndoRecord().undo.size(), 1u);

    // No such entry: nothing happens.
    EXPECT_EQ(PlaceClip(*photo, "missing.jpg"), nullptr);
}
