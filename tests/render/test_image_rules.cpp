// Sizing rules of picture textures, tile layout, window map names and values,
// and the render context's transforms.
#include "RenderTestSupport.h"

#include "render/D3DImage.h"

#include <fstream>
#include <numbers>

using render::ComputeTargetSize;
using render::ComputeTileLayout;
using render::STargetSizeRequest;

// The name labels the failure message and the test's suffix; width and height are the sizes
// ComputeTargetSize must produce.
struct TargetCase {
    const char* name;
    STargetSizeRequest request;
    int width, height;
};

class TargetSize : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetSize, FollowsTheLimitsAndThePrintedSize)
{
    const TargetCase& c = GetParam();
    int w = 0, h = 0;
    ComputeTargetSize(c.request, w, h);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
}

namespace {
// The same limit is used for width and height. The defaults describe an upright, unscaled picture
// at 1 pixel per unit.
STargetSizeRequest Req(int fw, int fh, bool bicubic, int maxTex, float ppu = 1.0f, float sx = 1.0f, float sy = 1.0f,
                       float rot = 0.0f)
{
    STargetSizeRequest r;
    r.fileWidth = fw;
    r.fileHeight = fh;
    r.bicubic = bicubic;
    r.maxTextureWidth = r.maxTextureHeight = maxTex;
    r.pixelsPerUnit = ppu;
    r.scaleX = sx;
    r.scaleY = sy;
    r.rotation = rot;
    return r;
}
} // namespace

// Worked numbers: off_tall gives 2048/5000 x 1000 = 409.6, cut to 409; screen_upright gives 2000 x
// 2048/3000 = 1365.3, cut to 1365; print_enlarged expects 1500 rows, which is 3000 x 0.5, with the
// width following 4:3 to 2000; print_upright_capped would need 3000 rows but stops at 2048 x 1536.
// A negative scale gives the same size as a positive one.
INSTANTIATE_TEST_SUITE_P(
        Rules, TargetSize,
        ::testing::Values(
                // Bicubic off: 4096 only on a device whose maximum is exactly 4096.
                TargetCase{"off_max4096", Req(8192, 4096, false, 4096), 4096, 2048},
                TargetCase{"off_max8192", Req(8192, 4096, false, 8192), 2048, 1024},
                TargetCase{"off_tall", Req(1000, 5000, false, 16384), 409, 2048},
                // Screen (1 pixel per unit): the file size within 2048 when upright...
                TargetCase{"screen_upright", Req(3000, 2000, true, 16384), 2048, 1365},
                TargetCase{"screen_small", Req(800, 600, true, 16384), 800, 600},
                // ...and within the device's maximum when turned.
                TargetCase{"screen_turned", Req(3000, 2000, true, 16384, 1.0f, 1, 1, 0.3f), 3000, 2000},
                TargetCase{"screen_quarter_turn",
                           Req(3000, 2000, true, 16384, 1.0f, 1, 1, std::numbers::pi_v<float> / 2), 2048, 1365},
                TargetCase{"screen_minus_pi", Req(3000, 2000, true, 16384, 1.0f, 1, 1, -std::numbers::pi_v<float>),
                           2048, 1365},
                // Printing: a small photo is enlarged to its printed size.
                TargetCase{"print_enlarged", Req(400, 300, true, 16384, 3000.0f, 0.5f, 0.5f, 0.3f), 2000, 1500},
                TargetCase{"print_mirrored_enlarged", Req(400, 300, true, 16384, 3000.0f, -0.5f, 0.5f, 0.3f), 2000,
                           1500},
                TargetCase{"print_enough_pixels", Req(4000, 3000, true, 16384, 3000.0f, 0.5f, 0.5f, 0.3f), 4000, 3000},
                TargetCase{"print_upright_capped", Req(400, 300, true, 16384, 6000.0f, 0.5f, 0.5f), 2048, 1536}),
        [](const auto& info) { return std::string(info.param.name); });

TEST(Rules, TileLayoutSplitsAtTheMaximumAndInsetsASingleTile)
{
    // A width of 3000 needs two 2048-wide columns, so uExtent is the used part of their total
    // 4096. The height of 1000 fits one row, padded to 1024.
    const render::STileLayout two = ComputeTileLayout(3000, 1000, 2048, 2048);
    EXPECT_EQ(two.tileWidth, 2048);
    EXPECT_EQ(two.columns, 2);
    EXPECT_EQ(two.tileHeight, 1024);
    EXPECT_EQ(two.rows, 1);
    EXPECT_FLOAT_EQ(two.uExtent, 3000.0f / 4096.0f);
    EXPECT_FLOAT_EQ(two.vExtent, 1000.0f / 1024.0f);
    EXPECT_EQ(two.du, 0.0f);
    EXPECT_EQ(two.dv, 0.0f);

    // A picture that fits in one tile gets the next powers of two above its size, 512 x 256, and a
    // half-texel inset (du, dv) that the split layout does not get.
    const render::STileLayout one = ComputeTileLayout(300, 200, 2048, 2048);
    EXPECT_EQ(one.tileWidth, 512);
    EXPECT_EQ(one.tileHeight, 256);
    EXPECT_EQ(one.columns * one.rows, 1);
    EXPECT_FLOAT_EQ(one.du, 0.5f / 512);
    EXPECT_FLOAT_EQ(one.dv, 0.5f / 256);
}

TEST(Rules, WindowMapSitsBesideTheFrameWithMskBeforeTheExtension)
{
    // Only a dot in the file name counts: the map name is inserted before the last extension, and
    // a name without an extension just gets .msk appended, even when a folder name has a dot.
    EXPECT_EQ(render::WindowMapPath("/lib/frame/lowres/cornice.tga"), "/lib/frame/lowres/cornice.msk.tga");
    EXPECT_EQ(render::WindowMapPath("/a.b/frame"), "/a.b/frame.msk");
    EXPECT_EQ(render::WindowMapPath("/x/two.dots.png"), "/x/two.dots.msk.png");
}

TEST(Rules, WindowValuesAreTheAlphaValuesAboveOnePercent)
{
    // The histogram covers 10000 pixels, so a value needs more than 100 pixels to count as a
    // window; a total of 0 gives no windows at all.
    std::array<uint32_t, 256> counts{};
    counts[0] = 5000; // the frame itself: never a window
    counts[10] = 1000;
    counts[20] = 3000;
    counts[30] = 1000;
    counts[21] = 100; // exactly 1 %: not a window
    counts[19] = 50;  // cubic fringe
    EXPECT_EQ(render::WindowValuesFromHistogram(counts, 10000), (std::vector<int>{10, 20, 30}));
    EXPECT_TRUE(render::WindowValuesFromHistogram(counts, 0).empty());
}

TEST(RenderContext, ZoomAndPanMapPageUnitsToTheView)
{
    render::CD3DObj rc;
    std::string error;
    ASSERT_TRUE(rc.CreateOffscreen(64, 32, &error)) << error;
    // A fresh offscreen context starts at zoom 0.9, before SetZoom changes it.
    EXPECT_FLOAT_EQ(rc.ZoomX(), 0.9f);
    rc.SetZoom(2.0f, 3.0f);
    rc.PanBy(0.25f, -0.5f);
    // Worked example: x is 1 x 2 + 0.25 = 2.25 and y is 1 x 3 - 0.5 = 2.5, so the zoom is applied
    // before the pan.
    const treeNode::SPoint p = rc.ViewTransform().Apply({1.0f, 1.0f});
    EXPECT_FLOAT_EQ(p.x, 2.25f);
    EXPECT_FLOAT_EQ(p.y, 2.5f);
    // The projection shows width/height by 1 view unit.
    float x = 0, y = 0;
    // On the 64 x 32 target the view point (1, 0.5) lands on the top-right clip corner (1, 1).
    rc.Projection().TransformPoint(1.0f, 0.5f, x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // Pop returns the last pushed level, and 0 when the stack is empty, as the third pop shows.
    rc.ResetStencilLevels();
    rc.PushStencilLevel(1);
    EXPECT_EQ(rc.PopStencilLevel(), 1);
    EXPECT_EQ(rc.PopStencilLevel(), 0);
    EXPECT_EQ(rc.PopStencilLevel(), 0); // empty stack: 0
}

TEST(RenderContext, TexturesReleasedAfterTheirDeviceAreHarmless)
{
    render::CGLTexture survivor;
    {
        render::CD3DObj rc;
        ASSERT_TRUE(rc.CreateOffscreen(16, 16));
        survivor = rc.Device()->CreateTexture(8, 8, false);
        ASSERT_TRUE(survivor.IsValid());
        // A texture reset while its device is alive is put on the device's deletion queue; Take
        // returns and empties that queue.
        render::CGLTexture early = rc.Device()->CreateTexture(8, 8, true);
        early.Reset();
        EXPECT_EQ(rc.Device()->DeletionQueue()->Take().size(), 1u);
    }
    survivor.Reset(); // the device and its context are gone: nothing to do
    SUCCEED();
}

TEST(RenderContext, UnreadablePictureFailsAndIsTriedAgain)
{
    rendertest::RenderWorld w;
    ASSERT_TRUE(w.ok);
    // The picture file holds text, so loading fails with an error message and leaves the node
    // unloaded.
    std::ofstream(w.PhotoPath("bad.png")) << "not a picture";
    treeNode::CImgTreeNode* photo = w.AddPhoto(w.Page(), "bad.png", 0, 0, 0.5f, 0.5f);
    std::string error;
    EXPECT_FALSE(render::LoadGraphics(w.rc, *photo, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(photo->IsLoaded());
    w.Render(); // draws nothing for it, no crash
    // Writing a real picture under the same name makes the next Render load it, so an earlier
    // failure does not stop the node from being tried again.
    rendertest::WriteSolid(w.PhotoPath("bad.png"), 8, 8, 0xFFFF0000);
    const imaging::CImage img = w.Render();
    EXPECT_TRUE(photo->IsLoaded());
    EXPECT_COLOR(rendertest::PagePixel(w, img, 0.0f, 0.0f), (rendertest::Rgb{255, 0, 0}), 2);
}
