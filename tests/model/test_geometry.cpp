// Handle arithmetic, fittings and hit tests of placed objects.
#include "model/Nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace treeNode;

namespace {

// Rotations are in radians and stored as float, so pi is taken as a float constant to compare
// against them without mixing in double precision.
constexpr float kPi = std::numbers::pi_v<float>;

// The natural height is fixed at 1, so naturalWidth is the picture's aspect ratio. The keep-aspect
// test relies on this when it multiplies GetScaleX by GetNaturalWidth to get the displayed
// width-to-height ratio.
void Shape(CImgTreeNode& photo, float x, float y, float sx, float sy, float rotation, float naturalWidth)
{
    photo.SetNaturalSize(naturalWidth, 1.0f);
    photo.SetPosition(x, y);
    photo.SetScale(sx, sy);
    photo.SetRotation(rotation);
}

// Index in Corners() (TL, TR, BR, BL) of the corner opposite a corner handle.
int OppositeCorner(int code)
{
    // Top-left maps to bottom-right (2), top-right to bottom-left (3) and bottom-right to top-left
    // (0). The default branch answers 1 (top-right), which is right for bottom-left and is also
    // what any other code would get.
    switch (code) {
    case kHandleTopLeft: return 2;
    case kHandleTopRight: return 3;
    case kHandleBottomRight: return 0;
    default: return 1;
    }
}

// A render context whose view transform and zoom the test sets directly. The same zoom is used on
// both axes, and it can be changed between calls to show that handle sizes follow the screen, not
// the page.
struct FixedView : IRenderContext {
    SViewTransform view;
    float zoom = 1.0f;
    SViewTransform ViewTransform() const override { return view; }
    float ZoomX() const override { return zoom; }
    float ZoomY() const override { return zoom; }
};

} // namespace

// Across the four sign combinations, codes 0 and 1 never change. Both scales negative moves codes
// 2–9 four places round, so 2 becomes 6 and 6 becomes 2. A negative x alone swaps 2↔4, 5↔9 and
// 6↔8, keeping 3 and 7. A negative y alone swaps 2↔8, 3↔7 and 4↔6, keeping 5 and 9.
TEST(Geometry, MirrorHandleForEverySignCombination)
{
    const struct {
        float sx, sy;
        int expected[10];
    } cases[] = {
            {1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
            {-1, -1, {0, 1, 6, 7, 8, 9, 2, 3, 4, 5}},
            {-1, 1, {0, 1, 4, 3, 2, 9, 8, 7, 6, 5}},
            {1, -1, {0, 1, 8, 7, 6, 5, 4, 3, 2, 9}},
    };
    // A fresh photo is built for each sign pair, so only the scale signs differ between rows;
    // position, rotation and size stay the same.
    for (const auto& k : cases) {
        CImgTreeNode photo("immagine", nullptr, kKindPhoto);
        Shape(photo, 0, 0, k.sx, k.sy, 0, 1);
        for (int code = 0; code <= 9; ++code)
            EXPECT_EQ(photo.MirrorHandle(code), k.expected[code]) << k.sx << "," << k.sy << " code " << code;
    }
}

// Covers 5 rotations × 4 corners × 3 drags = 60 cases, each on a fresh photo so the drags do not
// add up. With keep-aspect on, the displayed ratio and the opposite corner must both stay put to
// within 1e-5.
TEST(Geometry, CornerDragWithKeepAspectKeepsRatioAndOppositeCorner)
{
    const float rotations[] = {0.0f, 0.3f, 1.2f, -2.0f, kPi};
    const float drags[][2] = {{0.05f, 0.02f}, {-0.1f, 0.07f}, {0.2f, -0.3f}};
    for (float r : rotations)
        for (int code : {kHandleTopLeft, kHandleTopRight, kHandleBottomRight, kHandleBottomLeft})
            for (const auto& d : drags) {
                CImgTreeNode photo("immagine", nullptr, kKindPhoto);
                Shape(photo, 0.1f, -0.2f, 0.4f, 0.3f, r, 1.5f);
                // The ratio is displayed width over height: 0.4 × 1.5 / 0.3 = 2.0 before any drag.
                const float ratio = photo.GetScaleX() * photo.GetNaturalWidth() / photo.GetScaleY();
                // The fixed corner is read before the drag, because afterwards Corners() gives the
                // new shape.
                const SPoint fixed = photo.Geometry().Corners()[size_t(OppositeCorner(code))];
                photo.DragHandle(code, d[0], d[1], true);
                const float after = photo.GetScaleX() * photo.GetNaturalWidth() / photo.GetScaleY();
                EXPECT_NEAR(after, ratio, 1e-5f) << "r=" << r << " code " << code;
                const SPoint now = photo.Geometry().Corners()[size_t(OppositeCorner(code))];
                EXPECT_NEAR(now.x, fixed.x, 1e-5f) << "r=" << r << " code " << code;
                EXPECT_NEAR(now.y, fixed.y, 1e-5f) << "r=" << r << " code " << code;
            }
}

// Each edge leaves the two corners on the far side fixed. Top keeps BR and BL (2, 3), bottom keeps
// TL and TR, right keeps TL and BL, and left keeps TR and BR. The 0.7 rotation makes the drag
// vector lie off the edge's axis.
TEST(Geometry, EdgeDragMovesOnlyThatEdge)
{
    // For each edge: the two corners that must not move, and the dragged edge's
    // offset.
    const struct {
        int code;
        int still[2];
    } cases[] = {{kHandleTop, {2, 3}}, {kHandleBottom, {0, 1}}, {kHandleRight, {0, 3}}, {kHandleLeft, {1, 2}}};
    for (const auto& k : cases) {
        CImgTreeNode photo("immagine", nullptr, kKindPhoto);
        Shape(photo, 0.0f, 0.0f, 0.5f, 0.5f, 0.7f, 1.25f);
        const auto before = photo.Geometry().Corners();
        // Keep-aspect is passed as true on purpose. An edge handle must still move only its own
        // side and leave the far corners fixed.
        photo.DragHandle(k.code, 0.03f, 0.04f,
                         true); // keep aspect does not apply to edges
        const auto after = photo.Geometry().Corners();
        for (int i : k.still) {
            EXPECT_NEAR(after[size_t(i)].x, before[size_t(i)].x, 1e-5f) << k.code;
            EXPECT_NEAR(after[size_t(i)].y, before[size_t(i)].y, 1e-5f) << k.code;
        }
    }
}

// Expected sizes follow a cover rule on a page one unit high and Wmm/Hmm wide, with extension 3
// doubling the width. The scale is the smaller one at which the picture reaches or exceeds the
// page on both axes. For example, 1.5 on a 2 × 1 page gives width 2 and height 1.333. After a
// quarter turn the height lies across the page, so it must reach 2, which gives 3 × 2. Adding 2π
// changes nothing.
TEST(Geometry, BackgroundPictureKeepsItsAspectAndCoversThePage)
{
    const struct {
        int pageWmm, pageHmm, extension;
        float pictureAspect, rotation;
        float width, height; // the picture's size before its turn, in page units
    } cases[] = {
            {200, 100, 0, 1.5f, 0.0f, 2.0f, 2.0f / 1.5f}, // wider page: the width decides
            {300, 300, 0, 1.0f, 0.0f, 1.0f, 1.0f},        // a square on a square stays a square
            {300, 300, 0, 1.5f, 0.0f, 1.5f, 1.0f},        // a landscape photo: the height decides
            {300, 300, 0, 2.0f / 3.0f, 0.0f, 1.0f, 1.5f}, // a portrait photo: the width decides
            {300, 300, 3, 1.5f, 0.0f, 2.0f, 2.0f / 1.5f}, // a spread of two square pages is 2 x 1
            {200, 100, 0, 1.5f, kPi / 2, 3.0f, 2.0f},     // a quarter turn: 2 wide after turning
            {200, 100, 0, 1.5f, -kPi / 2, 3.0f, 2.0f},
            {200, 100, 0, 1.5f, kPi, 2.0f, 2.0f / 1.5f},
            {200, 100, 0, 1.5f, kPi / 2 + 2 * kPi, 3.0f, 2.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.pageWmm) + "x" + std::to_string(k.pageHmm) + " e" + std::to_string(k.extension)
                     + " aspect " + std::to_string(k.pictureAspect) + " turn " + std::to_string(k.rotation));
        // The page size is set before NewPage, and the rows whose expectations change with the
        // page proportions rely on that order.
        CVelanzaTreeNode album(nullptr);
        album.SetPageSizeMm(k.pageWmm, k.pageHmm);
        album.NewPage();
        CPaginaTreeNode& page = *album.CurrentPage();
        page.SetExtension(k.extension);
        // The background is attached to the page first, so the picture put into it can be fitted
        // to that page's size and extension.
        page.SetBackground(std::make_unique<CSfondoTreeNode>(&page));
        CSfondoTreeNode& background = *page.Background();
        auto picture = std::make_unique<CImgTreeNode>("immagine", nullptr, kKindPhoto, "1.jpg");
        picture->SetNaturalSize(k.pictureAspect, 1.0f);
        // The picture starts off-centre, so the X check shows that fitting recentres it at 0.
        picture->SetPosition(0.3f, 0.3f);
        background.SetImage(std::move(picture));
        // Rotation is set after the image. The quarter-turn rows show that turning the background
        // refits its picture.
        background.SetRotation(k.rotation);
        CImgTreeNode* image = background.Image();
        EXPECT_FLOAT_EQ(image->GetX(), 0.0f);
        EXPECT_FLOAT_EQ(image->GetScaleX() * k.pictureAspect, k.width);
        EXPECT_FLOAT_EQ(image->GetScaleY(), k.height);
    }
}

// Arguments are the current point, then the previous one, both measured about the photo's centre
// at the origin.
TEST(Geometry, DragAngleIsCounterClockwisePositive)
{
    CImgTreeNode photo("immagine", nullptr, kKindPhoto);
    Shape(photo, 0.0f, 0.0f, 1, 1, 0, 1);
    // Current point first, previous second: moving from (1,0) to (0,1) turns a
    // quarter left.
    EXPECT_NEAR(photo.DragAngle(0, 1, 1, 0), kPi / 2, 1e-5f);
    EXPECT_NEAR(photo.DragAngle(1, 0, 0, 1), -kPi / 2, 1e-5f);
    // A point at the centre has no direction, and the call gives exactly 0 rather than a division
    // result.
    EXPECT_EQ(photo.DragAngle(0, 0, 1, 0), 0.0f) << "a point on the centre gives no angle";
}

// The photo is 1 wide (0.5 × 2) and 0.5 high, centred at the origin. Both factors of 1.1 match a
// move of one tenth of the size on each axis: 0.1 in x and 0.05 in y.
TEST(Geometry, DragScaleFactorsGrowAwayFromTheCentre)
{
    CImgTreeNode photo("immagine", nullptr, kKindPhoto);
    Shape(photo, 0.0f, 0.0f, 0.5f, 0.5f, 0, 2.0f);
    float fx = 0, fy = 0;
    photo.DragScaleFactors(0.6f, 0.3f, 0.5f, 0.25f, fx, fy); // moved outwards
    EXPECT_FLOAT_EQ(fx, 1.1f);
    EXPECT_FLOAT_EQ(fy, 1.1f);
    photo.DragScaleFactors(0.5f, 0.25f, 0.6f, 0.3f, fx, fy); // inwards
    EXPECT_FLOAT_EQ(fx, 0.9f);
    EXPECT_FLOAT_EQ(fy, 0.9f);
}

// The numbers match scale = frame scale × crop ratio (0.5 × 2 = 1, 0.25 × 2 = 0.5) and an offset
// of crop × frame scale: 0.2 × 0.5 and 0.4 × 0.25, both 0.1. That offset is turned with the
// frame's quarter turn and added to its centre (1, 2).
TEST(Geometry, FitToObjectUsesCropRatioAndRotation)
{
    CImgTreeNode frame("immagine", nullptr, kKindPhoto);
    Shape(frame, 1.0f, 2.0f, 0.5f, 0.25f, kPi / 2, 1);
    CImgTreeNode photo("immagine", nullptr, kKindPhoto);
    photo.SetCrop(0.2f, 0.4f, 2.0f);
    photo.FitToObject(frame);
    EXPECT_FLOAT_EQ(photo.GetScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(photo.GetScaleY(), 0.5f);
    EXPECT_NEAR(photo.GetRotation(), kPi / 2, 1e-6f);
    // The offset (0.1, 0.1) turned by a quarter becomes (-0.1, 0.1).
    EXPECT_NEAR(photo.GetX(), 0.9f, 1e-5f);
    EXPECT_NEAR(photo.GetY(), 2.1f, 1e-5f);
}

TEST(Geometry, HitTestsFollowRotationAndTheView)
{
    CImgTreeNode photo("immagine", nullptr, kKindPhoto);
    // A 1 × 0.2 bar turned 45°, so its long axis runs along y = x. (0.3, 0.3) lies on it, and
    // (0.3, −0.3) is off it unless the hit scale enlarges the shape.
    Shape(photo, 0.0f, 0.0f, 1.0f, 0.2f, kPi / 4, 1);
    const SViewTransform identity;
    EXPECT_TRUE(photo.Geometry().HitPoint(0.3f, 0.3f, identity));
    EXPECT_FALSE(photo.Geometry().HitPoint(0.3f, -0.3f, identity));
    EXPECT_TRUE(photo.Geometry().HitPoint(0.3f, -0.3f, identity, 5.0f)) << "hit scale enlarges the quad";
    // The rectangle is given as left, top, right, bottom, with top above bottom.
    EXPECT_TRUE(photo.Geometry().HitRect(0.2f, 0.5f, 0.5f, 0.2f, identity));
    EXPECT_FALSE(photo.Geometry().HitRect(0.3f, -0.2f, 0.6f, -0.5f, identity));
    // A crossing rectangle with no corner inside either shape still hits.
    CImgTreeNode bar("immagine", nullptr, kKindPhoto);
    Shape(bar, 0.0f, 0.0f, 2.0f, 0.1f, 0, 1);
    // The thin vertical rectangle crosses the horizontal bar, but none of the four corners of
    // either shape lies inside the other. The test therefore needs an edge-crossing check, not a
    // corner-containment check.
    EXPECT_TRUE(bar.Geometry().HitRect(-0.1f, 1.0f, 0.1f, -1.0f, identity));

    SViewTransform zoomed;
    zoomed.a = zoomed.d = 2.0f;
    zoomed.tx = 1.0f;
    // Points are given in view coordinates and mapped back through the transform. Page point (0.3,
    // 0.3) becomes (2 × 0.3 + 1, 2 × 0.3) = (1.6, 0.6).
    EXPECT_TRUE(photo.Geometry().HitPoint(1.6f, 0.6f, zoomed));
    EXPECT_FALSE(photo.Geometry().HitPoint(0.3f, 0.3f, zoomed));
}

TEST(Geometry, HandleAtPrefersTheRotateHandleThenTheListedOrder)
{
    FixedView view;
    // The root holds the view, and the photo finds it through its parent chain. The page and photo
    // are given their parent at construction, and the raw pointer is kept before the unique_ptr is
    // moved away.
    CVelanzaTreeNode root(&view);
    auto page = std::make_unique<CPaginaTreeNode>(&root);
    auto photo = std::make_unique<CImgTreeNode>("immagine", page.get(), kKindPhoto);
    photo->SetScale(0.5f, 0.5f);
    CImgTreeNode* p = photo.get();
    page->AddChild(std::move(photo));
    root.AddChild(std::move(page));

    // Corners sit at ±0.25 and y grows upwards, so (−0.25, 0.25) is the top-left corner.
    EXPECT_EQ(p->HandleAt(-0.25f, 0.25f), kHandleTopLeft);
    EXPECT_EQ(p->HandleAt(0.25f, 0.0f), kHandleRight);
    EXPECT_EQ(p->HandleAt(0.0f, -0.25f), kHandleBottom);
    EXPECT_EQ(p->HandleAt(0.0f, 0.28f), kHandleRotate);
    EXPECT_EQ(p->HandleAt(0.0f, 0.0f), kHandleNone);
    // Resize handles keep their size on screen: at zoom 2 the same page
    // distance from the corner is outside the handle.
    EXPECT_EQ(p->HandleAt(-0.25f + 0.015f, 0.25f), kHandleTopLeft);
    view.zoom = 2.0f;
    EXPECT_EQ(p->HandleAt(-0.25f + 0.015f, 0.25f), kHandleNone);

    // On a tiny object every handle overlaps; the rotate handle wins.
    p->SetScale(0.001f, 0.001f);
    view.zoom = 1.0f;
    // On a 0.001 object every handle covers the centre. The rotate handle, just above, is checked
    // first. At the centre, top-left wins because it comes first in the order of the resize
    // handles.
    EXPECT_EQ(p->HandleAt(0.0f, 0.02f), kHandleRotate);
    EXPECT_EQ(p->HandleAt(0.0f, 0.0f), kHandleTopLeft);
}
