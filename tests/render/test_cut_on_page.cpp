// A cut photograph drawn on the page: its mask makes the page show through
// outside the outline and fades it at a feathered edge; beside it a
// photograph drawn with its colour parameters. With ORLIMBA_SHOT_DIR set the
// frame is also written there as crop-page.png.
#include "RenderTestSupport.h"

#include "imaging/ImageFile.h"
#include "imaging/ImageQt.h"
#include "model/ClipPicture.h"
#include "model/ImageList.h"
#include "model/PlaceObjects.h"

#include <cstdlib>

using namespace rendertest;

namespace {

// The source's colour at a pixel (x, y from the top) of 600 x 400.
Rgb SourceColour(int x, int y) { return {40 + x / 4, 60 + y / 3, 200 - x / 5}; }

} // namespace

TEST(CutOnPage, FeatheredOvalShowsThePageAroundItAndColoursApply)
{
    RenderWorld w(800, 400);
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 1.0f, 1.0f);
    const fs::path original = w.dir / "photo.tif";
    imaging::CImage picture;
    ASSERT_TRUE(picture.Create(600, 400, false));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            const Rgb c = SourceColour(x, y);
            uint8_t* p = picture.Row(399 - y) + 3 * x;
            p[0] = uint8_t(c.b);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.r);
        }
    ASSERT_TRUE(imaging::SaveImage(picture, original.string(), imaging::kImageTiff));
    fs::create_directories(w.dir / "proj" / "rif");
    std::string error;
    const velz_imagelist::CMImg* e =
            w.album->ImageList().AddImageFile(original.string(), (w.dir / "proj").string(), &error);
    ASSERT_NE(e, nullptr) << error;
    const std::string sourceThumb = e->thumb;

    treeNode::CImgTreeNode* source = w.AddPhoto(w.Page(), sourceThumb, -0.5f, 0.0f, 0.6f, 0.6f);
    ASSERT_TRUE(treeNode::LoadPictureSize(*source));

    // A diamond through the middles of a 300 x 300 square, rounded into an
    // oval ("Arrotonda" 100) and feathered ("Sfuma" 60).
    crop::CRegion region;
    crop::Combine(region, {{300, 50}, {450, 200}, {300, 350}, {150, 200}, {300, 50}}, crop::kReplace);
    crop::CClipPictureSource cut(picture, region, 1.0f, 0.6f);
    const velz_imagelist::CMImg* c = w.album->ImageList().AddCroppedImage((w.dir / "proj").string(), cut, &error);
    ASSERT_NE(c, nullptr) << error;
    treeNode::CImgTreeNode* clip = treeNode::PlaceClip(*source, c->thumb, treeNode::LoadPictureSize);
    ASSERT_NE(clip, nullptr);
    clip->MoveBy(1.0f, 0.0f);
    clip->SetSelected(false);

    // The source shown without colour.
    imaging::CImgColor grey;
    grey.saturation = 0.0f;
    source->SetColor(grey, false);

    const imaging::CImage frame = w.Render(0xFFFFFFFF);
    if (const char* dir = std::getenv("ORLIMBA_SHOT_DIR"))
        imaging::ToQImageCopy(frame).save(QString::fromUtf8(dir) + "/crop-page.png");

    const crop::SBounds b = cut.Result().bounds;
    const treeNode::CObjectGeometry& g = clip->Geometry();
    auto cutPoint = [&](double px, double py) {
        const double h = b.Height(), wd = b.Width();
        return g.ToPage(float((px - b.left - wd / 2) / h), float((h / 2 - (py - b.top)) / h));
    };
    auto at = [&](double px, double py) {
        const treeNode::SPoint p = cutPoint(px, py);
        return PagePixel(w, frame, p.x, p.y);
    };
    // The middle of the oval is the picture.
    EXPECT_COLOR(at(300, 200), SourceColour(300, 200), 12);
    // Outside the oval but inside the cut's rectangle the page shows.
    EXPECT_COLOR(at(b.left + 8, b.top + 8), (Rgb{255, 255, 255}), 6);
    EXPECT_COLOR(at(b.right - 8, b.bottom - 8), (Rgb{255, 255, 255}), 6);
    // 70% of the way out the feather leaves half the picture over white.
    const Rgb src = SourceColour(405, 200);
    const Rgb half{(src.r + 255) / 2, (src.g + 255) / 2, (src.b + 255) / 2};
    EXPECT_COLOR(at(405, 200), half, 20);

    // The colour-adjusted photograph is grey.
    const Rgb shown = PagePixel(w, frame, -0.5f, 0.0f);
    EXPECT_NEAR(shown.r, shown.g, 4);
    EXPECT_NEAR(shown.g, shown.b, 4);
}
