// Pixels of pages drawn on the offscreen device: background, placed photos,
// colour and opacity, effect masks, frames with window maps, flap clipping,
// outline and fold lines, tiling.
#include "RenderTestSupport.h"

#include "imaging/ImageFile.h"
#include "imaging/ImgColor.h"
#include "render/D3DImage.h"

#include <fstream>
#include <numbers>

using namespace rendertest;
using namespace treeNode;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kWhite{255, 255, 255},
        kBlack{0, 0, 0}, kClear{0, 255, 0};

// 64 x 32 picture with four coloured quadrants: red top-left, green
// top-right, blue bottom-left, yellow bottom-right.
uint32_t Quadrants(int x, int y)
{
    if (y < 16)
        return x < 32 ? 0xFFFF0000 : 0xFF00FF00;
    return x < 32 ? 0xFF0000FF : 0xFFFFFF00;
}

} // namespace

TEST(PagePixels, BackgroundColourFillsThePageOnly)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 0.0f, 0.0f);
    w.rc.SetZoom(0.9f, 0.9f);
    const imaging::CImage img = w.Render(0xFF0000FF);
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.0f), kRed, 1);
    EXPECT_COLOR(PagePixel(w, img, -0.95f, 0.45f), kRed, 1);
    // The 5 % margin around the page shows the clear colour.
    EXPECT_COLOR(PixelAt(img, 2, 2), kBlue, 1);
    EXPECT_COLOR(PixelAt(img, 200, 197), kBlue, 1);
}

TEST(PagePixels, PageWithoutBackgroundIsWhite)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, 0.3f, -0.2f), kWhite, 1);
}

TEST(PagePixels, BackgroundPictureCoversThePage)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    // Left half red, right half blue.
    WritePicture(w.PhotoPath("bg.png"), 200, 100, [](int x, int) { return x < 100 ? 0xFFFF0000u : 0xFF0000FFu; });
    w.SetBackground(0.0f, 1.0f, 0.0f);
    auto picture = std::make_unique<CImgTreeNode>("immagine", w.Page().Background(), kKindPhoto, "bg.png");
    // Loaded once so that the fit uses the picture's own aspect.
    ASSERT_TRUE(render::LoadGraphics(w.rc, *picture));
    w.Page().Background()->SetImage(std::move(picture));
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, -0.9f, 0.45f), kRed, 2);
    EXPECT_COLOR(PagePixel(w, img, -0.1f, -0.45f), kRed, 2);
    EXPECT_COLOR(PagePixel(w, img, 0.1f, 0.45f), kBlue, 2);
    EXPECT_COLOR(PagePixel(w, img, 0.9f, -0.45f), kBlue, 2);
}

TEST(PagePixels, BackgroundPictureKeepsItsAspectOnASquarePageAndStaysOnThePage)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.album->SetPageSizeMm(300, 300);
    w.rc.SetZoom(0.5f, 0.5f); // room around the page to see what passes its edges
    // A square picture: white with a black square in its middle half.
    WritePicture(w.PhotoPath("sq.png"), 100, 100,
                 [](int x, int y) { return x >= 25 && x < 75 && y >= 25 && y < 75 ? 0xFF000000u : 0xFFFFFFFFu; });
    w.SetBackground(0.0f, 1.0f, 0.0f);
    auto picture = std::make_unique<CImgTreeNode>("immagine", w.Page().Background(), kKindPhoto, "sq.png");
    ASSERT_TRUE(render::LoadGraphics(w.rc, *picture));
    w.Page().Background()->SetImage(std::move(picture));
    const imaging::CImage img = w.Render();
    // The black square is as wide as it is high: stretched to 2 x 1 it
    // would reach 0.5 to either side.
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.0f), kBlack, 2);
    EXPECT_COLOR(PagePixel(w, img, 0.2f, 0.2f), kBlack, 2);
    EXPECT_COLOR(PagePixel(w, img, 0.35f, 0.0f), kWhite, 2);
    EXPECT_COLOR(PagePixel(w, img, -0.35f, 0.0f), kWhite, 2);
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.35f), kWhite, 2);

    // A wide picture on the same page covers it by its height; its sides,
    // past the page's edges, are not drawn.
    WritePicture(w.PhotoPath("wide.png"), 300, 100, [](int, int) { return 0xFF0000FFu; });
    auto wide = std::make_unique<CImgTreeNode>("immagine", w.Page().Background(), kKindPhoto, "wide.png");
    ASSERT_TRUE(render::LoadGraphics(w.rc, *wide));
    w.Page().Background()->SetImage(std::move(wide));
    const imaging::CImage img2 = w.Render();
    EXPECT_COLOR(PagePixel(w, img2, 0.45f, 0.45f), kBlue, 2);
    EXPECT_COLOR(PagePixel(w, img2, -0.45f, -0.45f), kBlue, 2);
    EXPECT_COLOR(PagePixel(w, img2, 0.8f, 0.0f), kClear, 2);
    EXPECT_COLOR(PagePixel(w, img2, -1.2f, 0.0f), kClear, 2);
}

struct PlacementCase {
    const char* name;
    float sx, sy, rotation;
    float tlX, tlY; // page point inside the red (top-left) quadrant
    float brX, brY; // page point inside the yellow (bottom-right) quadrant
};

class PhotoPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PhotoPlacement, QuadrantsLandWherePositionScaleRotationAndMirrorPutThem)
{
    const PlacementCase& c = GetParam();
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    WritePicture(w.PhotoPath("q.png"), 64, 32, Quadrants);
    w.SetBackground(0.0f, 0.0f, 0.0f);
    w.AddPhoto(w.Page(), "q.png", 0.2f, 0.1f, c.sx, c.sy, c.rotation);
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, c.tlX, c.tlY), kRed, 2) << c.name;
    EXPECT_COLOR(PagePixel(w, img, c.brX, c.brY), kYellow, 2) << c.name;
    // Far from the photo the background shows.
    EXPECT_COLOR(PagePixel(w, img, -0.8f, -0.4f), kBlack, 1) << c.name;
}

// The photo is 2 x 1 before scaling: at scale 0.5 it is 1 x 0.5 around (0.2, 0.1).
INSTANTIATE_TEST_SUITE_P(
        PagePixels, PhotoPlacement,
        ::testing::Values(PlacementCase{"upright", 0.5f, 0.5f, 0.0f, -0.05f, 0.225f, 0.45f, -0.025f},
                          PlacementCase{"quarter turn", 0.5f, 0.5f, std::numbers::pi_v<float> / 2, 0.075f, -0.15f,
                                        0.325f, 0.35f},
                          PlacementCase{"mirrored left-right", -0.5f, 0.5f, 0.0f, 0.45f, 0.225f, -0.05f, -0.025f},
                          PlacementCase{"mirrored top-bottom", 0.5f, -0.5f, 0.0f, -0.05f, -0.025f, 0.45f, 0.225f}),
        [](const auto& info) {
            std::string n = info.param.name;
            for (char& ch : n)
                if (ch == ' ' || ch == '-')
                    ch = '_';
            return n;
        });

TEST(PagePixels, ColourIsAppliedToTheTilesAsTheImageLibraryComputesIt)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.album->SetLowResolution(false);
    WriteSolid(w.PhotoPath("grey.png"), 32, 32, 0xFF806040);
    CImgTreeNode* photo = w.AddPhoto(w.Page(), "grey.png", 0.0f, 0.0f, 0.8f, 0.8f);
    CImgColor c;
    c.red = 1.4f;
    c.blue = 0.5f;
    c.contrast = 0.7f;
    c.saturation = 0.6f;
    photo->SetColor(c, false);
    const imaging::CImage img = w.Render();

    imaging::CImage src, dst;
    ASSERT_TRUE(src.Create(1, 1, true, true, 255));
    src.Row(0)[0] = 0x40;
    src.Row(0)[1] = 0x60;
    src.Row(0)[2] = 0x80;
    ASSERT_TRUE(dst.Create(1, 1, true));
    ASSERT_EQ(imaging::ApplyColourAdjustment(src, dst, c), imaging::ProcStatus::Ok);
    const Rgb expected{dst.Row(0)[2], dst.Row(0)[1], dst.Row(0)[0]};
    EXPECT_FALSE(Near(expected, Rgb{0x80, 0x60, 0x40}, 4)) << "the adjustment should change the colour";
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.0f), expected, 2);
}

TEST(PagePixels, OpacityBlendsInLinearLight)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.album->SetLowResolution(false);
    WriteSolid(w.PhotoPath("white.png"), 16, 16, 0xFFFFFFFF);
    w.SetBackground(0.0f, 0.0f, 0.0f);
    CImgTreeNode* photo = w.AddPhoto(w.Page(), "white.png", 0.0f, 0.0f, 0.5f, 0.5f);
    photo->SetAlpha(0.5f, false);
    const imaging::CImage img = w.Render();
    // Texture factor alpha = trunc(0.5 x 255) = 127.
    const int v = int(std::lround(ToSrgbByte(127.0 / 255.0)));
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.0f), (Rgb{v, v, v}), 2);
    // A preview colour (not stored) is what is drawn.
    photo->SetAlpha(1.0f, true);
    const imaging::CImage img2 = w.Render();
    EXPECT_COLOR(PagePixel(w, img2, 0.0f, 0.0f), kWhite, 1);
}

struct EffectCase {
    const char* name;
    int maskGrey; // mask value of the opaque half (left half of the mask file)
    int degrees;
    int mirror;
    float visibleX; // page x inside the photo where the mask's grey half lands
    float hiddenX;  // page x where the mask's black half lands
};

class EffectMask : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectMask, MaskGreyGivesOpacityAndTurnsWithTheEffect)
{
    const EffectCase& c = GetParam();
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    WriteSolid(w.PhotoPath("white.png"), 64, 64, 0xFFFFFFFF);
    // A grey mask without alpha: the left half carries the grey, the right half is black.
    const int g = c.maskGrey;
    w.WriteLibrary("effect", "mask.png", 64, 64,
                   [g](int x, int) { return x < 32 ? Argb(255, g, g, g) : Argb(255, 0, 0, 0); });
    w.SetBackground(0.0f, 0.0f, 0.0f);
    CImgTreeNode* photo = w.AddPhoto(w.Page(), "white.png", 0.0f, 0.0f, 0.8f, 0.8f);
    auto effect = std::make_unique<CEffectTreeNode>(photo, "mask.png");
    effect->SetRotationDegrees(c.degrees);
    effect->SetMirror(c.mirror);
    photo->SetEffect(std::move(effect));
    const imaging::CImage img = w.Render();
    // MODULATE2X: alpha = 2 x mask; 128 and above is opaque.
    const double a = std::min(1.0, 2.0 * g / 255.0);
    const int v = int(std::lround(ToSrgbByte(a)));
    EXPECT_COLOR(PagePixel(w, img, c.visibleX, 0.0f), (Rgb{v, v, v}), 3) << c.name;
    EXPECT_COLOR(PagePixel(w, img, c.hiddenX, 0.0f), kBlack, 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(PagePixels, EffectMask,
                         ::testing::Values(EffectCase{"grey128_opaque", 128, 0, 2, -0.2f, 0.2f},
                                           EffectCase{"grey64_half", 64, 0, 2, -0.2f, 0.2f},
                                           EffectCase{"turned_half", 128, 180, 2, 0.2f, -0.2f},
                                           EffectCase{"mirrored_left_right", 128, 0, 0, 0.2f, -0.2f},
                                           EffectCase{"mirrored_both", 128, 0, -1, 0.2f, -0.2f},
                                           EffectCase{"mirrored_top_bottom", 128, 0, 1, -0.2f, 0.2f}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A 64 x 64 frame: dark grey border 8 pixels wide and between the windows,
// three transparent windows side by side; its window map numbers them with
// alpha 40, 80 and 120 (window values 10, 20, 30).
int WindowOf(int x, int y)
{
    if (y < 8 || y >= 56 || x < 4 || x >= 60)
        return -1;
    if (x >= 4 && x < 20)
        return 0;
    if (x >= 24 && x < 40)
        return 1;
    if (x >= 44 && x < 60)
        return 2;
    return -1;
}

void WriteThreeWindowFrame(RenderWorld& w)
{
    w.WriteLibrary("frame", "cornice.png", 64, 64,
                   [](int x, int y) { return WindowOf(x, y) < 0 ? 0xFF404040u : 0x00000000u; });
    const int alphas[3] = {40, 80, 120};
    w.WriteLibrary("frame", "cornice.msk.png", 64, 64, [&](int x, int y) {
        const int win = WindowOf(x, y);
        return win < 0 ? 0x00000000u : Argb(alphas[win], 255, 255, 255);
    });
}

// Page x of the centre of window k of a frame of scale s at the origin (64 px = 1 unit before scaling).
float WindowCentreX(int k, float s)
{
    const float centres[3] = {12.0f, 32.0f, 52.0f};
    return (centres[k] / 64.0f - 0.5f) * s;
}

} // namespace

TEST(FramePixels, ThreeWindowMapShowsEachPhotoOnlyInItsWindow)
{
    for (bool lowRes : {true, false}) {
        RenderWorld w;
        ASSERT_TRUE(w.ok);
        w.album->SetLowResolution(lowRes);
        WriteThreeWindowFrame(w);
        WriteSolid(w.PhotoPath("r.png"), 16, 16, 0xFFFF0000);
        WriteSolid(w.PhotoPath("g.png"), 16, 16, 0xFF00FF00);
        WriteSolid(w.PhotoPath("b.png"), 16, 16, 0xFF0000FF);
        w.SetBackground(1.0f, 1.0f, 1.0f);
        auto frame = std::make_unique<CCorniceTreeNode>(&w.Page(), "cornice.png");
        frame->SetScale(0.9f, 0.9f);
        frame->SetMasked(true);
        CCorniceTreeNode* f = frame.get();
        w.Page().AddChild(std::move(frame));
        // Children in an order unlike their windows; each covers the whole frame.
        const char* names[3] = {"b.png", "r.png", "g.png"};
        const int levels[3] = {2, 0, 1};
        for (int i = 0; i < 3; ++i)
            w.AddPhoto(*f, names[i], 0.0f, 0.0f, 1.0f, 1.0f)->SetLevel(levels[i]);
        const imaging::CImage img = w.Render();
        const Rgb expected[3] = {kRed, kGreen, kBlue};
        for (int k = 0; k < 3; ++k) {
            EXPECT_COLOR(PagePixel(w, img, WindowCentreX(k, 0.9f), 0.0f), expected[k], 2)
                    << "window " << k << (lowRes ? " low" : " full");
        }
        // The frame graphic covers its photographs between the windows.
        EXPECT_COLOR(PagePixel(w, img, (22.0f / 64 - 0.5f) * 0.9f, 0.0f), (Rgb{64, 64, 64}), 2);
        // Outside the frame the photographs (larger than... equal to the frame) do not show.
        EXPECT_COLOR(PagePixel(w, img, 0.6f, 0.0f), kWhite, 1);
        if (lowRes) {
            // The window under a point, through the node.
            const SViewTransform view = w.rc.ViewTransform();
            for (int k = 0; k < 3; ++k) {
                const SPoint p = view.Apply({WindowCentreX(k, 0.9f), 0.0f});
                EXPECT_EQ(f->FrameWindowAt(p.x, p.y), k);
            }
            auto* res = dynamic_cast<render::CImageResources*>(f->RenderResources());
            ASSERT_NE(res, nullptr);
            EXPECT_EQ(res->image.WindowValues(), (std::vector<int>{10, 20, 30}));
        }
    }
}

TEST(FramePixels, UnmaskedFrameDrawsItsPhotosUnclippedUnderIt)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    WriteThreeWindowFrame(w);
    WriteSolid(w.PhotoPath("r.png"), 16, 16, 0xFFFF0000);
    WriteSolid(w.PhotoPath("b.png"), 16, 16, 0xFF0000FF);
    auto frame = std::make_unique<CCorniceTreeNode>(&w.Page(), "cornice.png");
    frame->SetScale(0.9f, 0.9f);
    CCorniceTreeNode* f = frame.get();
    w.Page().AddChild(std::move(frame));
    w.AddPhoto(*f, "r.png", 0.0f, 0.0f, 1.0f, 1.0f)->SetLevel(0);
    w.AddPhoto(*f, "b.png", 0.0f, 0.0f, 1.0f, 1.0f)->SetLevel(2);
    const imaging::CImage img = w.Render();
    // The later photo covers every window.
    for (int k = 0; k < 3; ++k)
        EXPECT_COLOR(PagePixel(w, img, WindowCentreX(k, 0.9f), 0.0f), kBlue, 2);
    EXPECT_COLOR(PagePixel(w, img, (22.0f / 64 - 0.5f) * 0.9f, 0.0f), (Rgb{64, 64, 64}), 2);
}

TEST(FramePixels, FrameWithoutWindowMapIsOneWindowAndChildlessMaskedFrameStillDraws)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    // A frame with a transparent middle and no .msk file.
    w.WriteLibrary("frame", "plain.png", 32, 32,
                   [](int x, int y) { return (x < 4 || y < 4 || x >= 28 || y >= 28) ? 0xFF404040u : 0u; });
    WriteSolid(w.PhotoPath("r.png"), 16, 16, 0xFFFF0000);
    auto frame = std::make_unique<CCorniceTreeNode>(&w.Page(), "plain.png");
    frame->SetScale(0.5f, 0.5f);
    frame->SetMasked(true);
    CCorniceTreeNode* f = frame.get();
    w.Page().AddChild(std::move(frame));
    auto empty = std::make_unique<CCorniceTreeNode>(&w.Page(), "plain.png");
    empty->SetPosition(0.7f, 0.0f);
    empty->SetScale(0.5f, 0.5f);
    empty->SetMasked(true);
    w.Page().AddChild(std::move(empty));
    // The photo is wider than the frame: it shows only inside the frame.
    w.AddPhoto(*f, "r.png", 0.0f, 0.0f, 0.8f, 0.8f)->SetLevel(0);
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.0f), kRed, 2);
    EXPECT_COLOR(PagePixel(w, img, 0.35f, 0.0f), kWhite, 1);
    EXPECT_COLOR(PagePixel(w, img, -0.245f, 0.0f), (Rgb{64, 64, 64}), 2);
    // The childless masked frame draws its graphic.
    EXPECT_COLOR(PagePixel(w, img, 0.7f - 0.245f, 0.0f), (Rgb{64, 64, 64}), 2);
    auto* res = dynamic_cast<render::CImageResources*>(f->RenderResources());
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->image.WindowValues(), std::vector<int>{render::kDefaultWindowValue});
}

struct FlapCase {
    const char* name;
    int extension;
    int mode;      // modo_disegno_esteso
    float hiddenX; // a page x (fraction of W) that must show the clear colour
    float shownX;  // a page x (fraction of W) that must show the photo
};

class FlapClipping : public ::testing::TestWithParam<FlapCase> {};

TEST_P(FlapClipping, FlapsHideBackgroundAndContent)
{
    const FlapCase& c = GetParam();
    // Extended pages are wider: give the target the page's proportions.
    const int width = c.extension == 3 ? 800 : 600;
    RenderWorld w(width, 200);
    ASSERT_TRUE(w.ok);
    w.Page().SetExtension(c.extension);
    w.Page().SetDrawingMode(c.mode);
    const float W = w.Page().GetNaturalWidth();
    WriteSolid(w.PhotoPath("b.png"), 16, 16, 0xFF0000FF);
    w.SetBackground(1.0f, 0.0f, 0.0f);
    // A photo covering the whole page.
    w.AddPhoto(w.Page(), "b.png", 0.0f, 0.0f, W, 1.0f);
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, c.hiddenX * W, 0.2f), kClear, 1) << c.name;
    EXPECT_COLOR(PagePixel(w, img, c.shownX * W, 0.2f), kBlue, 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(PagePixels, FlapClipping,
                         ::testing::Values(FlapCase{"left_flap_of_one_sided_page", 1, 1 | 4, -0.4f, -0.1f},
                                           FlapCase{"right_flap_of_one_sided_page", 2, 2 | 8, 0.4f, 0.1f},
                                           FlapCase{"both_flaps_left", 3, 1 | 2 | 4 | 8, -0.3f, -0.2f},
                                           FlapCase{"both_flaps_right", 3, 1 | 2 | 4 | 8, 0.3f, 0.2f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PagePixels, BackgroundBitsClipOnlyTheBackground)
{
    RenderWorld w(600, 200);
    ASSERT_TRUE(w.ok);
    w.Page().SetExtension(1);
    w.Page().SetDrawingMode(1); // left flap hides the background, not the content
    const float W = w.Page().GetNaturalWidth();
    WriteSolid(w.PhotoPath("b.png"), 16, 16, 0xFF0000FF);
    w.SetBackground(1.0f, 0.0f, 0.0f);
    w.AddPhoto(w.Page(), "b.png", -0.4f * W, 0.0f, 0.1f, 0.1f);
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, -0.4f * W, 0.0f), kBlue, 1);
    EXPECT_COLOR(PagePixel(w, img, -0.4f * W, 0.3f), kClear, 1);
    EXPECT_COLOR(PagePixel(w, img, 0.0f, 0.3f), kRed, 1);
}

namespace {

// Whether a dark pixel lies within 2 pixels of the page point's column.
bool DarkColumnNear(const RenderWorld& w, const imaging::CImage& img, float x, float y)
{
    int c = 0, r = 0;
    w.PixelOfPagePoint(x, y, c, r);
    for (int dc = -2; dc <= 2; ++dc) {
        const int cc = std::clamp(c + dc, 0, img.Width() - 1);
        const Rgb p = PixelAt(img, cc, r);
        if (p.r < 80 && p.g < 80 && p.b < 80)
            return true;
    }
    return false;
}

} // namespace

struct FoldCase {
    int extension;
    std::vector<float> folds;   // fractions of W with a fold line
    std::vector<float> noFolds; // fractions of W without
};

class FoldLines : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldLines, OutlineAndFoldLinesForEachExtension)
{
    const FoldCase& c = GetParam();
    RenderWorld w(c.extension == 3 ? 800 : c.extension == 0 ? 400 : 600, 200);
    ASSERT_TRUE(w.ok);
    w.rc.SetZoom(0.9f, 0.9f);
    w.Page().SetExtension(c.extension);
    w.Page().SetShowOutline(true);
    w.Page().SetShowFoldLines(true);
    const float W = w.Page().GetNaturalWidth();
    const imaging::CImage img = w.Render();
    for (float f : c.folds)
        EXPECT_TRUE(DarkColumnNear(w, img, f * W, 0.1f)) << "fold at " << f;
    for (float f : c.noFolds)
        EXPECT_FALSE(DarkColumnNear(w, img, f * W, 0.1f)) << "no fold at " << f;
    // The outline: left and right page edges.
    EXPECT_TRUE(DarkColumnNear(w, img, -0.5f * W, 0.1f));
    EXPECT_TRUE(DarkColumnNear(w, img, 0.5f * W, 0.1f));

    // Without the flags (printing, neighbours) there are no lines.
    w.Page().SetShowOutline(false);
    w.Page().SetShowFoldLines(false);
    const imaging::CImage plain = w.Render();
    for (float f : c.folds)
        EXPECT_FALSE(DarkColumnNear(w, plain, f * W, 0.1f));
    EXPECT_FALSE(DarkColumnNear(w, plain, -0.5f * W, 0.1f));
}

INSTANTIATE_TEST_SUITE_P(PagePixels, FoldLines,
                         ::testing::Values(FoldCase{0, {0.0f}, {-0.25f, 0.25f}},
                                           FoldCase{1, {-1.0f / 6, 1.0f / 6}, {0.0f}},
                                           FoldCase{2, {-1.0f / 6, 1.0f / 6}, {0.0f}},
                                           FoldCase{3, {0.0f, -0.25f, 0.25f}, {-1.0f / 6, 1.0f / 6}}));

TEST(PagePixels, PictureSplitIntoTilesDrawsTheSamePixelsAsOneTile)
{
    imaging::CImage reference, tiled;
    for (int limit : {0, 128}) {
        render::CGLDevice::SetTextureSizeLimit(limit);
        RenderWorld w;
        ASSERT_TRUE(w.ok);
        // A smooth picture: every pixel differs, no two tiles look alike.
        WritePicture(w.PhotoPath("grad.png"), 300, 200,
                     [](int x, int y) { return Argb(255, x * 255 / 299, y * 255 / 199, (x + y) * 255 / 498); });
        w.album->SetLowResolution(false);
        w.AddPhoto(w.Page(), "grad.png", 0.0f, 0.0f, 0.9f, 0.9f);
        CImgTreeNode* photo = static_cast<CImgTreeNode*>(w.Page().Child(0));
        ASSERT_TRUE(render::LoadGraphics(w.rc, *photo));
        auto* res = dynamic_cast<render::CImageResources*>(photo->RenderResources());
        ASSERT_NE(res, nullptr);
        if (limit == 128) {
            EXPECT_EQ(res->image.Layout().columns, 3);
            EXPECT_EQ(res->image.Layout().rows, 2);
        } else {
            EXPECT_EQ(res->image.Layout().columns * res->image.Layout().rows, 1);
        }
        (limit == 0 ? reference : tiled) = w.Render();
    }
    render::CGLDevice::SetTextureSizeLimit(0);
    ASSERT_EQ(reference.Width(), tiled.Width());
    int worst = 0;
    for (int y = 0; y < reference.Height(); ++y)
        for (int x = 0; x < reference.Width(); ++x) {
            const Rgb a = PixelAt(reference, x, y), b = PixelAt(tiled, x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 4);
}

TEST(PagePixels, EmptyTemplateSlotShowsThePlaceholder)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(0.0f, 0.0f, 0.0f);
    auto slot = std::make_unique<CImgTreeNode>("immagine", &w.Page(), kKindPhoto);
    slot->SetBookmark(3);
    slot->SetScale(0.5f, 0.5f);
    CImgTreeNode* s = slot.get();
    w.Page().AddChild(std::move(slot));
    const imaging::CImage img = w.Render();
    // Left of the centre: the slot's number is written right of it.
    const Rgb centre = PagePixel(w, img, -0.05f, 0.05f);
    EXPECT_GT(centre.b, 150) << Show(centre);
    EXPECT_FLOAT_EQ(s->GetNaturalWidth(), 1.0f);
    EXPECT_COLOR(PagePixel(w, img, 0.4f, 0.0f), kBlack, 1);
}

TEST(PagePixels, SelectedPhotoShowsRedOutlineAndHandles)
{
    // Handles are 0.02 view heights: 8 pixels on a 400-pixel target.
    RenderWorld w(800, 400);
    ASSERT_TRUE(w.ok);
    WriteSolid(w.PhotoPath("white.png"), 32, 32, 0xFFFFFFFF);
    w.SetBackground(0.0f, 0.0f, 0.0f);
    w.rc.SetZoom(0.9f, 0.9f);
    CImgTreeNode* photo = w.AddPhoto(w.Page(), "white.png", 0.0f, 0.0f, 0.5f, 0.5f);
    photo->SetSelected(true);
    const imaging::CImage img = w.Render();
    // On the top edge, half-way between the top-centre handle and a corner: red.
    int c = 0, r = 0;
    w.PixelOfPagePoint(-0.125f, 0.25f, c, r);
    bool red = false;
    for (int dr = -2; dr <= 2; ++dr) {
        const Rgb p = PixelAt(img, c, r + dr);
        red = red || (p.r > 200 && p.g < 60 && p.b < 60);
    }
    EXPECT_TRUE(red);
    // The bottom-right resize handle (white inside) reaches outside the photo's corner.
    w.PixelOfPagePoint(0.25f + 0.006f, -0.25f - 0.006f, c, r);
    const Rgb corner = PixelAt(img, c, r);
    EXPECT_GT(corner.r, 200) << Show(corner);
    // Further out, the black background.
    w.PixelOfPagePoint(0.25f + 0.03f, -0.25f - 0.03f, c, r);
    EXPECT_COLOR(PixelAt(img, c, r), kBlack, 1);
    // The overlay answers which handle lies under a view point.
    const SViewTransform view = w.rc.ViewTransform();
    const SPoint br = view.Apply({0.25f, -0.25f});
    EXPECT_EQ(photo->HandleAt(br.x, br.y), kHandleBottomRight);
}

TEST(PagePixels, SelectedMembersOfFramesAndGroupsShowTheirOverlay)
{
    for (const char* container : {"cornice", "gruppo"}) {
        SCOPED_TRACE(container);
        RenderWorld w;
        ASSERT_TRUE(w.ok);
        WriteSolid(w.PhotoPath("white.png"), 32, 32, 0xFFFFFFFF);
        w.SetBackground(0.0f, 0.0f, 0.0f);
        w.rc.SetZoom(0.9f, 0.9f);
        std::unique_ptr<CImgTreeNode> holder;
        if (std::string(container) == "cornice")
            holder = std::make_unique<CCorniceTreeNode>(&w.Page());
        else
            holder = std::make_unique<CGruppoTreeNode>(&w.Page());
        CImgTreeNode* box = holder.get();
        box->SetNaturalSize(1.0f, 1.0f);
        box->SetScale(1.5f, 0.9f);
        w.Page().AddChild(std::move(holder));
        CImgTreeNode* member = w.AddPhoto(*box, "white.png", 0.2f, 0.0f, 0.4f, 0.4f);
        member->SetSelected(true);
        const imaging::CImage img = w.Render();
        // The member's top edge, between its top-centre handle and a corner, is red.
        int c = 0, r = 0;
        w.PixelOfPagePoint(0.1f, 0.2f, c, r);
        bool red = false;
        for (int dr = -2; dr <= 2; ++dr) {
            const Rgb p = PixelAt(img, c, r + dr);
            red = red || (p.r > 200 && p.g < 60 && p.b < 60);
        }
        EXPECT_TRUE(red);
    }
}

TEST(PagePixels, NothingIsUploadedAgainWhenNothingChanged)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    WriteSolid(w.PhotoPath("a.png"), 64, 64, 0xFF336699);
    WriteSolid(w.PhotoPath("b.png"), 64, 64, 0xFF996633);
    CImgTreeNode* a = w.AddPhoto(w.Page(), "a.png", -0.4f, 0.0f, 0.4f, 0.4f);
    w.AddPhoto(w.Page(), "b.png", 0.4f, 0.0f, 0.4f, 0.4f);
    w.Render();
    const uint64_t uploads = w.rc.Device()->Stats().textureUploads;
    const uint64_t created = w.rc.Device()->Stats().texturesCreated;
    EXPECT_GT(uploads, 0u);
    w.Render();
    w.Render();
    EXPECT_EQ(w.rc.Device()->Stats().textureUploads, uploads);
    EXPECT_EQ(w.rc.Device()->Stats().texturesCreated, created);
    // A moved photo is not uploaded again either; a recoloured one is.
    a->MoveBy(0.1f, 0.0f);
    w.Render();
    EXPECT_EQ(w.rc.Device()->Stats().textureUploads, uploads);
    CImgColor c;
    c.brightness = 1.3f;
    a->SetColor(c, true);
    w.Render();
    EXPECT_GT(w.rc.Device()->Stats().textureUploads, uploads);
}

TEST(PagePixels, TextureMemoryFollowsLoadsAndReleases)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    WriteSolid(w.PhotoPath("a.png"), 300, 100, 0xFF336699);
    const int64_t before = render::TextureMemory();
    w.AddPhoto(w.Page(), "a.png", 0.0f, 0.0f, 0.4f, 0.4f);
    w.Render();
    // One 512 x 128 tile of 4 bytes per pixel.
    EXPECT_EQ(render::TextureMemory() - before, 512 * 128 * 4);
    w.Page().ReleaseGraphics();
    EXPECT_EQ(render::TextureMemory(), before);
    // Full-resolution pictures live for one draw only.
    w.album->SetLowResolution(false);
    w.Render();
    EXPECT_EQ(render::TextureMemory(), before);
}

TEST(PagePixels, PageThumbnailIs256By128OnLightGrey)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1.0f, 0.0f, 0.0f);
    imaging::CImage thumb;
    std::string error;
    ASSERT_TRUE(render::RenderPageThumbnail(w.rc, w.Page(), nullptr, nullptr, thumb, &error)) << error;
    EXPECT_EQ(thumb.Width(), 256);
    EXPECT_EQ(thumb.Height(), 128);
    EXPECT_COLOR(PixelAt(thumb, 1, 1), (Rgb{0xDC, 0xDC, 0xDC}), 1);
    EXPECT_COLOR(PixelAt(thumb, 64, 64), kRed, 1);
    // The page view's own target and projection are back.
    EXPECT_EQ(w.rc.ZoomX(), 1.0f);
    const imaging::CImage img = w.Render();
    EXPECT_EQ(img.Width(), 400);
    EXPECT_COLOR(PagePixel(w, img, -0.95f, 0.45f), kRed, 1);
}

TEST(PagePixels, ExtendedPageShowsItsPreviousNeighbourBesideIt)
{
    RenderWorld w(600, 200);
    ASSERT_TRUE(w.ok);
    w.rc.SetZoom(0.9f, 0.9f);
    // Page 0: red; page 1: extended towards page 0, blue, showing its previous page.
    w.SetBackground(1.0f, 0.0f, 0.0f);
    auto second = std::make_unique<CPaginaTreeNode>(w.album.get());
    second->SetExtension(1);
    second->SetDrawingMode(1);
    second->SetShowOutline(false);
    second->SetShowFoldLines(false);
    auto bg = std::make_unique<CSfondoTreeNode>(second.get());
    bg->red = 0.0f;
    bg->green = 0.0f;
    bg->blue = 1.0f;
    second->SetBackground(std::move(bg));
    w.album->AddChild(std::move(second));
    w.Page(0).SetShowOutline(true);

    render::SPageFrame frame;
    frame.clearColor = 0xFF00FF00;
    imaging::CImage with, without;
    ASSERT_TRUE(render::RenderPageFrame(w.rc, *w.album, 1, frame));
    ASSERT_TRUE(w.rc.ReadBack(with));
    frame.neighbours = false;
    ASSERT_TRUE(render::RenderPageFrame(w.rc, *w.album, 1, frame));
    ASSERT_TRUE(w.rc.ReadBack(without));
    // The extended page is 3 units wide: 2.7 of the 3 view units at zoom 0.9.
    // Left of it, the previous page (shifted by a third of W x zoom) shows.
    EXPECT_COLOR(PixelAt(with, 5, 100), kRed, 1);
    EXPECT_COLOR(PixelAt(without, 5, 100), kClear, 1);
    // The current page covers its neighbour; its left flap hides its background there.
    EXPECT_COLOR(PixelAt(with, 300, 100), kBlue, 1);
    EXPECT_COLOR(PixelAt(with, 60, 100), kRed, 1);
    // The neighbour is drawn without its outline, and gets its flag back.
    EXPECT_TRUE(w.Page(0).ShowOutline());
}

TEST(FramePixels, PhotosOfMissingWindowsOrUnreadableMapsStayHidden)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    WriteThreeWindowFrame(w);
    // A second frame whose window map is not a picture.
    w.WriteLibrary("frame", "broken.png", 64, 64,
                   [](int x, int y) { return WindowOf(x, y) < 0 ? 0xFF404040u : 0x00000000u; });
    for (const char* res : {"lowres", "highres"})
        std::ofstream(w.dir / "lib" / "frame" / res / "broken.msk.png") << "no picture here";
    WriteSolid(w.PhotoPath("r.png"), 16, 16, 0xFFFF0000);
    w.SetBackground(1.0f, 1.0f, 1.0f);
    auto good = std::make_unique<CCorniceTreeNode>(&w.Page(), "cornice.png");
    good->SetPosition(-0.5f, 0.0f);
    good->SetScale(0.8f, 0.8f);
    good->SetMasked(true);
    // Window 5 does not exist in a three-window map.
    w.AddPhoto(*good, "r.png", -0.5f, 0.0f, 1.0f, 1.0f)->SetLevel(5);
    w.Page().AddChild(std::move(good));
    auto broken = std::make_unique<CCorniceTreeNode>(&w.Page(), "broken.png");
    broken->SetPosition(0.5f, 0.0f);
    broken->SetScale(0.8f, 0.8f);
    broken->SetMasked(true);
    CCorniceTreeNode* b = broken.get();
    w.AddPhoto(*broken, "r.png", 0.5f, 0.0f, 1.0f, 1.0f)->SetLevel(0);
    w.Page().AddChild(std::move(broken));
    const imaging::CImage img = w.Render();
    for (int k = 0; k < 3; ++k) {
        EXPECT_COLOR(PagePixel(w, img, -0.5f + WindowCentreX(k, 0.8f), 0.0f), kWhite, 1) << "window " << k;
        EXPECT_COLOR(PagePixel(w, img, 0.5f + WindowCentreX(k, 0.8f), 0.0f), kWhite, 1) << "broken map " << k;
    }
    // Both frame graphics still draw.
    EXPECT_COLOR(PagePixel(w, img, 0.5f + (22.0f / 64 - 0.5f) * 0.8f, 0.0f), (Rgb{64, 64, 64}), 2);
    auto* res = dynamic_cast<render::CImageResources*>(b->RenderResources());
    ASSERT_NE(res, nullptr);
    EXPECT_TRUE(res->image.WindowValues().empty());
}

TEST(PagePixels, ColouredMaskWithoutAlphaGivesOpacityFromItsGreen)
{
    // A mask file without alpha: its green channel is the opacity; red and
    // blue play no part, whatever they hold.
    const struct {
        int r, g, b;
    } masks[] = {{255, 32, 0}, {0, 200, 255}, {255, 0, 255}, {10, 96, 230}};
    for (const auto& m : masks) {
        RenderWorld w;
        ASSERT_TRUE(w.ok);
        WriteSolid(w.PhotoPath("white.png"), 64, 64, 0xFFFFFFFF);
        // Left half the colour, right half black; stored as RGB, no alpha.
        QImage mask(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                mask.setPixel(x, y, x < 32 ? Argb(255, m.r, m.g, m.b) : Argb(255, 0, 0, 0));
        for (const char* res : {"lowres", "highres"}) {
            const fs::path path = w.dir / "lib" / "effect" / res / "mask.png";
            fs::create_directories(path.parent_path());
            ASSERT_TRUE(mask.save(QString::fromStdString(path.string()), "PNG"));
        }
        imaging::CImage stored;
        const imaging::ImageLoadResult read =
                imaging::LoadImage(stored, (w.dir / "lib" / "effect" / "lowres" / "mask.png").string(), {});
        ASSERT_TRUE(read);
        ASSERT_FALSE(read.fileHasAlpha);
        w.SetBackground(0.0f, 0.0f, 0.0f);
        CImgTreeNode* photo = w.AddPhoto(w.Page(), "white.png", 0.0f, 0.0f, 0.8f, 0.8f);
        auto effect = std::make_unique<CEffectTreeNode>(photo, "mask.png");
        effect->SetMirror(2);
        photo->SetEffect(std::move(effect));
        const imaging::CImage img = w.Render();
        const int v = int(std::lround(ToSrgbByte(std::min(1.0, 2.0 * m.g / 255.0))));
        EXPECT_COLOR(PagePixel(w, img, -0.2f, 0.0f), (Rgb{v, v, v}), 3) << m.r << " " << m.g << " " << m.b;
        EXPECT_COLOR(PagePixel(w, img, 0.2f, 0.0f), kBlack, 1);
    }
}
