// The page view's pointer handling without the widget: selection, drags,
// the rubber band, the wheel, pan and zoom, double clicks, the context menu.
#include "ToolHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tooltest;
using editor::CPageInteraction;

namespace {

// Used for the turn expectations: π/2 for a quarter turn, and π/180 to turn degrees into radians.
constexpr float kPi = std::numbers::pi_v<float>;

// ui is declared after a and b, so it is constructed once both photographs are already on the
// page.
struct TwoPhotos : ToolHost {
    // a spans x -0.65..-0.35 and y 0.1..0.3; b spans x 0.25..0.55 and y -0.2..0.0.
    CImgTreeNode* a = photo(current(), "a", -0.5f, 0.2f);
    CImgTreeNode* b = photo(current(), "b", 0.4f, -0.1f);
    CPageInteraction ui{*this};
};

} // namespace

TEST(SelectTool, ClickSelectsOneObjectAndAnEmptySpotClearsTheSelection)
{
    TwoPhotos t;
    // A drag with an empty path is a plain click: the press and the release both land at a's
    // centre.
    t.Drag(t.ui, t.At(-0.5f, 0.2f), {});
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.a});
    t.Drag(t.ui, t.At(0.4f, -0.1f), {});
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.b}) << "a click on another object selects it alone";
    // The point (0, 0.4) lies outside both boxes, so it counts as an empty spot.
    t.Drag(t.ui, t.At(0.0f, 0.4f), {});
    EXPECT_TRUE(t.current().SelectionList().empty());
    // UndoRecords undoes everything it can. Zero means changing the selection made no records.
    EXPECT_EQ(t.UndoRecords(), 0) << "clicks record nothing";
}

TEST(SelectTool, CtrlClickTogglesAndKeepsTheRest)
{
    TwoPhotos t;
    t.Drag(t.ui, t.At(-0.5f, 0.2f), {});
    // CTRL adds b to the existing selection of a. The list keeps the order in which objects were
    // selected.
    t.Drag(t.ui, t.At(0.4f, -0.1f, {.ctrl = true}), {});
    EXPECT_EQ(t.current().SelectionList(), (NodeList{t.a, t.b}));
    // A second CTRL-click on a takes it out again and leaves b alone.
    t.Drag(t.ui, t.At(-0.5f, 0.2f, {.ctrl = true}), {});
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.b});
    // CTRL on an empty spot keeps the selection.
    t.Drag(t.ui, t.At(0.0f, 0.4f, {.ctrl = true}), {});
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.b});
}

TEST(SelectTool, MoveFollowsThePointerAtAnyZoomWithOneUndoRecord)
{
    // The zoom is 0.9 or 2.0, with a pan of (0.1, -0.05). At maps page points to view units, so
    // the page-unit move must come out the same at either zoom.
    for (const float zoom : {0.9f, 2.0f}) {
        SCOPED_TRACE(zoom);
        TwoPhotos t;
        t.view.SetZoom(zoom, zoom);
        t.view.SetPan(0.1f, -0.05f);
        // Press on a, then move in steps; the object follows the pointer.
        t.Drag(t.ui, t.At(-0.5f, 0.2f), {t.At(-0.45f, 0.2f), t.At(-0.4f, 0.15f), t.At(-0.3f, 0.1f)});
        // The press is at a's centre and the last point is (-0.3, 0.1). That is an offset of (0.2,
        // -0.1), which takes a from (-0.5, 0.2) to (-0.3, 0.1).
        EXPECT_NEAR(t.a->GetX(), -0.3f, 1e-5f);
        EXPECT_NEAR(t.a->GetY(), 0.1f, 1e-5f);
        EXPECT_NEAR(t.b->GetX(), 0.4f, 1e-6f) << "unselected objects stay";
        EXPECT_TRUE(t.changes & app::PageContent);
        EXPECT_TRUE(t.changes & app::UndoStacks);
        // Three Move calls still make a single undo record for the drag.
        EXPECT_EQ(t.UndoRecords(), 1);
        // Undo can replace page objects, so a's position is read through the page again rather
        // than through t.a.
        EXPECT_NEAR(t.current().Child(0)->GetX(), -0.5f, 1e-6f) << "undo puts it back";
    }
}

TEST(SelectTool, ClickOnTwoOverlappingObjectsAsksWhichOne)
{
    struct Case {
        const char* name;
        int answer;
        Keys keys;
        bool aSelectedBefore;
        bool expectA, expectB;
    } cases[] = {
            {"pick the second", 1, {}, false, false, true},
            {"select all", editor::IToolHost::kSelectAll, {}, false, true, true},
            {"no choice", editor::IToolHost::kNoChoice, {}, false, false, false},
            {"ctrl toggles the pick", 0, {.ctrl = true}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolHost t;
        // a at (0, 0) and b at (0.05, 0.05) overlap. The press at (0.02, 0.02) lies inside both.
        CImgTreeNode* a = t.photo(t.current(), "a", 0.0f, 0.0f);
        CImgTreeNode* b = t.photo(t.current(), "b", 0.05f, 0.05f);
        a->SetSelected(c.aSelectedBefore);
        CPageInteraction ui(t);
        // ChooseObject pops this answer. An empty queue would give kNoChoice.
        t.answers.push_back(c.answer);
        // Press and move: no drag follows a menu.
        t.Drag(ui, t.At(0.02f, 0.02f, c.keys), {t.At(0.3f, 0.3f, c.keys)});
        ASSERT_EQ(t.menus.size(), 1u);
        // The menu lists both objects in page order, a then b.
        EXPECT_EQ(t.menus[0].objects, (NodeList{a, b}));
        EXPECT_FALSE(t.menus[0].listOnly);
        // Answer 1 picks b, kSelectAll picks both, and kNoChoice picks neither. With CTRL, answer
        // 0 toggles the already selected a off.
        EXPECT_EQ(a->IsSelected(), c.expectA);
        EXPECT_EQ(b->IsSelected(), c.expectB);
        // Neither object follows the move to (0.3, 0.3) that came after the menu.
        EXPECT_FLOAT_EQ(a->GetX(), 0.0f);
        EXPECT_FLOAT_EQ(b->GetX(), 0.05f);
    }
}

TEST(SelectTool, OverlapWithOneSelectedMovesTheSelectionWithoutAMenu)
{
    ToolHost t;
    CImgTreeNode* a = t.photo(t.current(), "a", 0.0f, 0.0f);
    CImgTreeNode* b = t.photo(t.current(), "b", 0.05f, 0.05f);
    ToolHost::Select(t.current(), {a});
    CPageInteraction ui(t);
    // With a already selected, the press inside both moves the selection by 0.12 - 0.02 = 0.1 in
    // x, and asks nothing.
    t.Drag(ui, t.At(0.02f, 0.02f), {t.At(0.12f, 0.02f)});
    EXPECT_TRUE(t.menus.empty());
    EXPECT_NEAR(a->GetX(), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(b->GetX(), 0.05f);
}

TEST(SelectTool, LockedObjectsAreReachedOnlyWithShift)
{
    TwoPhotos t;
    t.a->SetLocked(true);
    // The click lands on a's centre, but a is locked, so nothing is selected.
    t.Drag(t.ui, t.At(-0.5f, 0.2f), {});
    EXPECT_TRUE(t.current().SelectionList().empty());
    t.Drag(t.ui, t.At(-0.5f, 0.2f, {.shift = true}), {});
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.a});
    // The band too.
    t.current().ClearSelection();
    // The band from (-0.9, 0.45) to (0.9, -0.45) covers both boxes. Without SHIFT the locked a is
    // left out.
    t.Drag(t.ui, t.At(-0.9f, 0.45f), {t.At(0.9f, -0.45f)});
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.b});
    t.Drag(t.ui, t.At(-0.9f, 0.45f, {.shift = true}), {t.At(0.9f, -0.45f, {.shift = true})});
    EXPECT_EQ(t.current().SelectionList().size(), 2u);
}

TEST(RubberBand, SelectsWhatItTouchesAndAddsToTheSelection)
{
    TwoPhotos t;
    // c at (0, -0.4) is selected first, so the press that follows can be seen to clear it.
    CImgTreeNode* c = t.photo(t.current(), "c", 0.0f, -0.4f);
    ToolHost::Select(t.current(), {c});
    // From an empty spot over b only.
    t.ui.Press(t.At(0.0f, 0.05f));
    EXPECT_TRUE(t.current().SelectionList().empty()) << "a press on an empty spot clears the selection";
    // The band spans x 0 to 0.3 and y -0.05 to 0.05. It meets b (x 0.25 to 0.55, y -0.2 to 0.0)
    // but not a (x -0.65 to -0.35).
    t.ui.Move(t.At(0.3f, -0.05f));
    EXPECT_TRUE(t.bandVisible);
    // While the band is being dragged, the cursor reports the band shape.
    EXPECT_EQ(t.ui.Cursor(false, false, false), editor::kCursorBand);
    t.ui.Release(t.At(0.3f, -0.05f));
    EXPECT_FALSE(t.bandVisible);
    EXPECT_EQ(t.current().SelectionList(), NodeList{t.b});
    // With CTRL the earlier selection stays and the band adds to it.
    t.Drag(t.ui, t.At(-0.9f, 0.45f, {.ctrl = true}), {t.At(-0.4f, 0.25f, {.ctrl = true})});
    // The CTRL band from (-0.9, 0.45) to (-0.4, 0.25) meets a at x -0.65 to -0.4 and y 0.25 to
    // 0.3. a is added after b.
    EXPECT_EQ(t.current().SelectionList(), (NodeList{t.b, t.a}));
    // A band released where it started selects nothing.
    t.Drag(t.ui, t.At(0.0f, 0.4f), {});
    EXPECT_TRUE(t.current().SelectionList().empty());
    EXPECT_EQ(t.UndoRecords(), 0);
}

TEST(RubberBand, WithAltSelectsOnlyMembersOfGroupsAndFrames)
{
    ToolHost t;
    CImgTreeNode* loose = t.photo(t.current(), "loose", -0.6f, 0.0f);
    CImgTreeNode* m1 = t.photo(t.current(), "m1", 0.0f, 0.2f);
    CImgTreeNode* m2 = t.photo(t.current(), "m2", 0.0f, -0.2f);
    // GroupSelection puts m1 and m2 into a group, which becomes the only entry in the selection.
    ToolHost::Select(t.current(), {m1, m2});
    ASSERT_TRUE(t.current().GroupSelection());
    CTreeNode* group = t.current().SelectionList().front();
    CCorniceTreeNode* frame = t.frame(t.current(), 0.6f, 0.0f);
    // The photograph lies at the frame's centre, as the frame's child, so only an ALT band can
    // reach it.
    CImgTreeNode* inFrame = t.photo(*frame, "inside", 0.6f, 0.0f);
    // loose is selected so the ALT band can be seen to drop the earlier selection.
    ToolHost::Select(t.current(), {loose});
    CPageInteraction ui(t);

    // Without ALT the band picks the page's own objects.
    t.Drag(ui, t.At(-0.95f, 0.45f), {t.At(0.95f, -0.45f)});
    EXPECT_TRUE(loose->IsSelected());
    EXPECT_TRUE(group->IsSelected());
    EXPECT_TRUE(frame->IsSelected());
    EXPECT_FALSE(m1->IsSelected());
    // With ALT: only the members, and the earlier selection is gone.
    t.Drag(ui, t.At(-0.95f, 0.45f, {.alt = true}), {t.At(0.95f, -0.45f, {.alt = true})});
    EXPECT_FALSE(loose->IsSelected());
    EXPECT_FALSE(group->IsSelected());
    EXPECT_FALSE(frame->IsSelected());
    EXPECT_TRUE(m1->IsSelected());
    EXPECT_TRUE(m2->IsSelected());
    EXPECT_TRUE(inFrame->IsSelected());
}

TEST(HandleDrag, CornerKeepsTheAspectUnlessShiftAndEdgesMoveOneSide)
{
    struct Case {
        const char* name;
        int code;
        Keys keys;
        float dx, dy;    // pointer movement, page units
        bool keepsRatio; // width / height stays
        bool widthOnly;  // only the width changes
    } cases[] = {
            {"corner keeps aspect", kHandleTopRight, {}, 0.1f, 0.02f, true, false},
            {"corner with shift is free", kHandleTopRight, {.shift = true}, 0.1f, 0.02f, false, false},
            {"right edge", kHandleRight, {}, 0.1f, 0.05f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolHost t;
        // The photograph has scale 0.4 × 0.4 and is turned 0.3 radians, so the grip and anchor
        // points are not axis-aligned.
        CImgTreeNode* p = t.photo(t.current(), "p", 0.1f, 0.0f, 0.4f, 0.4f);
        p->SetRotation(0.3f);
        ToolHost::Select(t.current(), {p});
        CPageInteraction ui(t);
        const CObjectGeometry before = p->Geometry();
        // The handle's point on the rotated box, and the opposite corner.
        const float v = c.code == kHandleRight ? 0.0f : 0.5f;
        // ToPage maps object-local points, x in ±naturalWidth/2 and y in ±0.5, onto the page. v
        // 0.5 gives the top-right corner; v 0 gives the middle of the right edge.
        const SPoint grip = before.ToPage(before.naturalWidth / 2, v);
        // The bottom-left corner, opposite both grips. The resize must keep it in place.
        const SPoint opposite = before.ToPage(-before.naturalWidth / 2, -0.5f);
        t.Drag(ui, t.At(grip.x, grip.y, c.keys),
               {t.At(grip.x + c.dx / 2, grip.y + c.dy / 2, c.keys), t.At(grip.x + c.dx, grip.y + c.dy, c.keys)});
        const CObjectGeometry after = p->Geometry();
        // Width over height is compared through scale X over scale Y.
        const float ratioBefore = before.scaleX / before.scaleY, ratioAfter = after.scaleX / after.scaleY;
        EXPECT_NE(after.scaleX, before.scaleX);
        if (c.keepsRatio) {
            EXPECT_NEAR(ratioAfter, ratioBefore, 1e-4f);
        } else {
            // An unconstrained corner moved by (0.1, 0.02) must change the ratio by more than
            // 1e-3.
            EXPECT_GT(std::fabs(ratioAfter - ratioBefore), 1e-3f);
        }
        if (c.widthOnly) {
            // An edge drag leaves scale Y exactly as it was.
            EXPECT_FLOAT_EQ(after.scaleY, before.scaleY);
        }
        // The opposite corner is recomputed from the new geometry and must land where it was
        // before.
        const SPoint stays = after.ToPage(-after.naturalWidth / 2, -0.5f);
        EXPECT_NEAR(stays.x, opposite.x, 1e-4f) << "the opposite corner stays";
        EXPECT_NEAR(stays.y, opposite.y, 1e-4f);
        EXPECT_EQ(t.UndoRecords(), 1);
    }
}

TEST(HandleDrag, TheRotateHandleTurnsTheSelectionWithThePointer)
{
    ToolHost t;
    // p's height is 0.4, so its top edge is at -0.1 + 0.2 = 0.1 and the rotate handle is at y
    // 0.13.
    CImgTreeNode* p = t.photo(t.current(), "p", 0.2f, -0.1f, 0.4f, 0.4f);
    CImgTreeNode* q = t.photo(t.current(), "q", -0.5f, 0.2f);
    ToolHost::Select(t.current(), {p, q});
    CPageInteraction ui(t);
    // The rotate handle lies 0.03 above the middle of the top edge.
    const float top = -0.1f + 0.2f + 0.03f;
    // Swing the pointer a quarter turn counter-clockwise about p's centre.
    const float r = top + 0.1f;
    // r = 0.13 + 0.1 = 0.23 above p's centre at y -0.1. The pointer goes from straight above the
    // centre, through 45°, to straight left at (0.2 - r, -0.1): a quarter turn.
    t.Drag(ui, t.At(0.2f, top),
           {t.At(0.2f, -0.1f + r), t.At(0.2f - r * std::sin(kPi / 4), -0.1f + r * std::cos(kPi / 4)),
            t.At(0.2f - r, -0.1f)});
    // A counter-clockwise quarter turn in page units comes out as +π/2.
    EXPECT_NEAR(p->GetRotation(), kPi / 2, 1e-3f);
    // q is far from the handle but selected, so it turns by the same angle.
    EXPECT_NEAR(q->GetRotation(), kPi / 2, 1e-3f) << "the whole selection turns";
    // p's centre does not move. Each object turns about its own centre, not the selection's.
    EXPECT_NEAR(p->GetX(), 0.2f, 1e-6f) << "about their own centres";
    EXPECT_EQ(t.UndoRecords(), 1);
}

TEST(Wheel, RestacksScalesOrTurnsBySteps)
{
    struct Case {
        const char* name;
        Keys keys;
        int delta;
        float scale;    // expected scale factor
        float rotation; // expected rotation (radians)
        bool forward;   // expected to be one step higher
        bool backward;
    } cases[] = {
            {"up restacks forward", {}, 120, 1.0f, 0.0f, true, false},
            {"down restacks backward", {}, -120, 1.0f, 0.0f, false, true},
            {"shift scales by 1 + delta / 2400", {.shift = true}, 240, 1.1f, 0.0f, false, false},
            {"ctrl turns 2 degrees per notch", {.ctrl = true}, 120, 1.0f, 2.0f * kPi / 180.0f, false, false},
            {"ctrl and shift turn too", {.ctrl = true, .shift = true}, -120, 1.0f, -2.0f * kPi / 180.0f, false, false},
    };
    // A delta of 120 is one notch. With SHIFT, 240 scales by 1 + 240 / 2400 = 1.1. With CTRL, ±120
    // turns by ±2°.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolHost t;
        t.photo(t.current(), "below");
        CImgTreeNode* p = t.photo(t.current(), "p", 0.0f, 0.0f, 0.2f, 0.2f);
        // Added in the order below, p, above, so p starts at index 1.
        t.photo(t.current(), "above");
        ToolHost::Select(t.current(), {p});
        CPageInteraction ui(t);
        ui.Wheel(c.delta, t.At(0.0f, 0.0f, c.keys));
        EXPECT_NEAR(p->GetScaleX(), 0.2f * c.scale, 1e-6f);
        EXPECT_NEAR(p->GetRotation(), c.rotation, 1e-6f);
        const int index = t.current().IndexOfChild(p);
        // Stepping forward takes p to index 2, stepping backward to index 0, and otherwise it
        // stays at 1.
        EXPECT_EQ(index, c.forward ? 2 : c.backward ? 0 : 1);
        // Each wheel step makes exactly one undo record.
        EXPECT_EQ(t.UndoRecords(), 1);
    }
}

TEST(Wheel, DoesNothingWithoutSelectionOrWhileMoving)
{
    TwoPhotos t;
    // With nothing selected, the SHIFT wheel has nothing to scale and makes no record.
    t.ui.Wheel(120, t.At(0.0f, 0.0f, {.shift = true}));
    EXPECT_FALSE(t.album->CanUndo());
    // The press selects a and starts a move. The wheel during that move must not scale it.
    t.ui.Press(t.At(-0.5f, 0.2f));
    t.ui.Wheel(120, t.At(-0.5f, 0.2f, {.shift = true}));
    t.ui.Release(t.At(-0.5f, 0.2f));
    EXPECT_FLOAT_EQ(t.a->GetScaleX(), 0.2f);
}

TEST(PanAndZoom, ThePressStartsWhatTheModeAndKeysAsk)
{
    // The effect each combination of mode and keys should start.
    enum Effect { Select, Pan, ZoomIn, ZoomOut, Nothing };
    struct Case {
        int mode;
        Keys keys;
        Effect effect;
    } cases[] = {
            {editor::kToolSelect, {}, Select},
            {editor::kToolSelect, {.space = true}, Pan},
            {editor::kToolSelect, {.ctrl = true, .space = true}, ZoomIn},
            {editor::kToolSelect, {.alt = true, .space = true}, ZoomOut},
            {editor::kToolPan, {}, Pan},
            {editor::kToolPan, {.alt = true}, Pan},
            {editor::kToolPan, {.ctrl = true}, ZoomIn},
            {editor::kToolPan, {.ctrl = true, .alt = true}, ZoomOut},
            {editor::kToolPan, {.alt = true, .space = true}, ZoomOut},
            {editor::kToolZoom, {}, ZoomIn},
            {editor::kToolZoom, {.alt = true}, ZoomOut},
            {editor::kToolZoom, {.ctrl = true}, ZoomIn},
            {editor::kToolZoom, {.space = true}, Pan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " ctrl " << c.keys.ctrl << " alt " << c.keys.alt
                                          << " space " << c.keys.space);
        TwoPhotos t;
        // Every case starts from the default view: zoom 0.9 and pan 0,0.
        t.view.toolMode = c.mode;
        // A press on a, a drag of (0.1, 0.05) view units, the release.
        t.Drag(t.ui, t.AtView(-0.45f, 0.18f, c.keys), {t.AtView(-0.35f, 0.23f, c.keys)});
        // Nothing else changes the zoom from 0.9. Zooming in gives 0.9 × 1.1 = 0.99; zooming out
        // gives 0.9 × 0.9 = 0.81.
        const float zoom = c.effect == ZoomIn ? 0.99f : c.effect == ZoomOut ? 0.81f : 0.9f;
        EXPECT_NEAR(t.view.zoomX, zoom, 1e-6f);
        EXPECT_NEAR(t.view.zoomY, zoom, 1e-6f);
        // A pan shifts the view by the drag in view units, (0.1, 0.05).
        EXPECT_NEAR(t.view.panX, c.effect == Pan ? 0.1f : 0.0f, 1e-6f);
        EXPECT_NEAR(t.view.panY, c.effect == Pan ? 0.05f : 0.0f, 1e-6f);
        // View point (-0.45, 0.18) at zoom 0.9 is page point (-0.5, 0.2), a's centre. Only a
        // select press drags a off x -0.5.
        const bool moved = std::fabs(t.a->GetX() + 0.5f) > 1e-6f;
        EXPECT_EQ(moved, c.effect == Select);
        // Every effect other than a select sets the View change flag.
        EXPECT_EQ(bool(t.changes & app::View), c.effect != Select);
    }
}

TEST(PanAndZoom, APanInSelectModeStopsFollowingWhenSpaceIsLetGo)
{
    TwoPhotos t;
    t.ui.Press(t.AtView(0.0f, 0.0f, {.space = true}));
    t.ui.Move(t.AtView(0.1f, 0.0f, {.space = true}));
    // SPACE is no longer held for this move, so the pan stays at the first move's 0.1.
    t.ui.Move(t.AtView(0.3f, 0.0f));
    t.ui.Release(t.AtView(0.3f, 0.0f));
    EXPECT_NEAR(t.view.panX, 0.1f, 1e-6f);
}

TEST(Cursor, FollowsTheModeAndKeys)
{
    using namespace editor;
    struct Case {
        int mode;
        bool ctrl, alt, space, band;
        // Expected cursor. In select mode, a band in progress wins over the keys.
        int cursor;
    } cases[] = {
            {kToolSelect, false, false, false, true, kCursorBand},
            {kToolSelect, true, false, true, true, kCursorBand},
            {kToolSelect, true, false, true, false, kCursorZoomIn},
            {kToolSelect, false, true, true, false, kCursorZoomOut},
            {kToolSelect, true, false, false, false, kCursorSelectAdd},
            {kToolSelect, false, false, true, false, kCursorPan},
            {kToolSelect, false, true, false, false, kCursorArrow},
            {kToolSelect, false, false, false, false, kCursorArrow},
            {kToolPan, true, false, true, false, kCursorZoomIn},
            {kToolPan, false, true, true, false, kCursorZoomOut},
            {kToolPan, false, false, false, false, kCursorPan},
            {kToolPan, false, true, false, false, kCursorPan},
            {kToolPan, true, true, false, false, kCursorZoomOut},
            {kToolPan, true, false, false, false, kCursorZoomIn},
            {kToolZoom, true, false, true, false, kCursorZoomIn},
            {kToolZoom, false, true, false, false, kCursorZoomOut},
            {kToolZoom, false, true, true, false, kCursorZoomOut},
            {kToolZoom, false, false, true, false, kCursorPan},
            {kToolZoom, false, false, false, false, kCursorZoomIn},
            {kToolZoom, true, false, false, false, kCursorZoomIn},
            {7, true, true, true, false, kCursorArrow},
    };
    // Mode 7 matches no tool, so the arrow is expected even with every key held.
    for (const Case& c : cases)
        EXPECT_EQ(CursorFor(c.mode, c.ctrl, c.alt, c.space, c.band), c.cursor)
                << "mode " << c.mode << " ctrl " << c.ctrl << " alt " << c.alt << " space " << c.space;
}

TEST(Keys, EscapeClearsTheSelectionAndEndsADrag)
{
    TwoPhotos t;
    t.ui.Press(t.At(-0.5f, 0.2f));
    t.ui.Move(t.At(-0.4f, 0.2f));
    // Escape is sent partway through the drag that moved a by 0.1.
    t.ui.Escape();
    EXPECT_TRUE(t.current().SelectionList().empty());
    EXPECT_FALSE(t.ui.Tracking());
    // Whatever position Escape left, the later move and release must not change it.
    const float x = t.a->GetX();
    t.ui.Move(t.At(0.0f, 0.0f));
    t.ui.Release(t.At(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(t.a->GetX(), x);
}

TEST(DoubleClick, OpensWhatTheObjectKindAndKeysAsk)
{
    struct Case {
        const char* kind;
        Keys keys;
        int command;
    } cases[] = {
            {"immagine", {}, app::ID_COLOR},
            {"immagine", {.alt = true}, app::ID_EDIT_IMAGE},
            {"immagine", {.shift = true}, app::ID_CREATE_CLIP},
            {"image", {}, app::ID_COLOR},
            {"cornice", {}, app::ID_COLOR},
            {"gruppo", {}, app::ID_COLOR},
            {"testo", {}, app::ID_TEXT_EDIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ToolHost t;
        CTreeNode* object = nullptr;
        const std::string kind = c.kind;
        // Builds one object of the case's kind. Anything not named above gets a group.
        if (kind == "immagine")
            object = t.photo(t.current(), "p");
        else if (kind == "image")
            object = t.graphic(t.current());
        else if (kind == "cornice")
            object = t.frame(t.current());
        else if (kind == "testo") {
            // A text object is built by hand and given to the page, which then owns it.
            auto text = std::make_unique<CTestoTreeNode>(&t.current());
            object = text.get();
            t.current().AddChild(std::move(text));
        } else {
            // Grouping two photographs makes an undo record. ResetUndoRecords clears it, so the
            // final count sees only the double click.
            ToolHost::Select(t.current(), {t.photo(t.current(), "m1"), t.photo(t.current(), "m2")});
            ASSERT_TRUE(t.current().GroupSelection());
            object = t.current().SelectionList().front();
            t.album->ResetUndoRecords();
        }
        ToolHost::Select(t.current(), {object});
        CPageInteraction ui(t);
        // Every object here sits at the default 0,0, so the double click lands on it.
        ui.DoubleClick(t.At(0.0f, 0.0f, c.keys));
        // Exactly one command, chosen by the kind and the keys.
        EXPECT_EQ(t.commands, std::vector<int>{c.command});
        // Without its dialog the clip records no undo step.
        EXPECT_EQ(t.UndoRecords(), 0);
    }
}

TEST(DoubleClick, OnlyInSelectModeWithOneSelectedObject)
{
    TwoPhotos t;
    // Nothing is selected at first, so no command runs.
    t.ui.DoubleClick(t.At(-0.5f, 0.2f));
    ToolHost::Select(t.current(), {t.a, t.b});
    t.ui.DoubleClick(t.At(-0.5f, 0.2f));
    ToolHost::Select(t.current(), {t.a});
    t.view.toolMode = editor::kToolPan;
    // Two objects are selected first, then pan mode is set. All three double clicks run nothing.
    t.ui.DoubleClick(t.At(-0.5f, 0.2f));
    EXPECT_TRUE(t.commands.empty());
    // A clip that can be made is undone in one step with what it adds.
    t.view.toolMode = editor::kToolSelect;
    // RunCommand reports success only for ids in available.
    t.available.insert(app::ID_CREATE_CLIP);
    t.ui.DoubleClick(t.At(-0.5f, 0.2f, {.shift = true}));
    EXPECT_EQ(t.commands, std::vector<int>{app::ID_CREATE_CLIP});
    // The clip that can be made is undone in one step.
    EXPECT_EQ(t.UndoRecords(), 1);
}

TEST(RightButton, SelectsTheTopmostObjectWhenNothingIsSelectedAndAsksForTheMenu)
{
    ToolHost t;
    CImgTreeNode* below = t.photo(t.current(), "below", 0.0f, 0.0f);
    CImgTreeNode* above = t.photo(t.current(), "above", 0.05f, 0.0f);
    CImgTreeNode* other = t.photo(t.current(), "other", -0.6f, 0.0f);
    CPageInteraction ui(t);
    // (0.02, 0) lies inside both below and above. above was added later and is the one selected.
    ui.RightPress(t.At(0.02f, 0.0f));
    EXPECT_EQ(t.current().SelectionList(), NodeList{above});
    // The host is asked for the context menu once.
    EXPECT_EQ(t.contextMenus, 1);
    // A selection stays as it is.
    ToolHost::Select(t.current(), {other});
    // other is already selected, so the right press leaves it as the only selection and still asks
    // for the menu.
    ui.RightPress(t.At(0.02f, 0.0f));
    EXPECT_EQ(t.current().SelectionList(), NodeList{other});
    EXPECT_FALSE(below->IsSelected());
    EXPECT_EQ(t.contextMenus, 2);
}

TEST(FrameDrop, CtrlReleaseOverAMaskedFramePutsTheSelectionIntoIt)
{
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "masked" : "not masked");
        ToolHost t;
        // A frame over the whole page, locked as a page frame is.
        CCorniceTreeNode* frame = t.frame(t.current(), 0.0f, 0.0f, 1.0f, 1.0f);
        frame->SetMasked(masked);
        frame->SetLocked(true);
        CImgTreeNode* p = t.photo(t.current(), "p", 0.3f, 0.1f);
        CPageInteraction ui(t);
        // CTRL-click on the photograph and release without moving.
        t.Drag(ui, t.At(0.3f, 0.1f, {.ctrl = true}), {});
        // An unmasked frame takes nothing, and the click records nothing.
        if (!masked) {
            EXPECT_EQ(p->GetParent(), &t.current());
            EXPECT_EQ(t.UndoRecords(), 0);
            continue;
        }
        EXPECT_EQ(p->GetParent(), frame);
        EXPECT_EQ(t.current().ChildCount(), 1u);
        EXPECT_FALSE(p->IsSelected());
        // The photograph leaves the page's selection, and the frame becomes the selection.
        EXPECT_EQ(t.current().SelectionList(), NodeList{frame});
        EXPECT_EQ(t.UndoRecords(), 1);
        // After undo the photograph is back on the page beside the frame.
        EXPECT_EQ(t.current().ChildCount(), 2u) << "undo takes it out again";
    }
}

TEST(FrameDrop, TwoMaskedFramesUnderThePointerAreChosenFromAList)
{
    ToolHost t;
    CCorniceTreeNode* f1 = t.frame(t.current(), 0.0f, 0.0f, 1.0f, 1.0f);
    // f2 at x 0.1 with scale 0.6 lies inside f1. The release point (0.25, 0.1) is in both.
    CCorniceTreeNode* f2 = t.frame(t.current(), 0.1f, 0.0f, 0.6f, 0.6f);
    for (CCorniceTreeNode* f : {f1, f2}) {
        f->SetMasked(true);
        f->SetLocked(true);
    }
    CImgTreeNode* p = t.photo(t.current(), "p", 0.2f, 0.1f);
    CPageInteraction ui(t);
    // Answer 1 picks the second listed frame, f2.
    t.answers.push_back(1);
    t.Drag(ui, t.At(0.2f, 0.1f, {.ctrl = true}), {t.At(0.25f, 0.1f, {.ctrl = true})});
    ASSERT_EQ(t.menus.size(), 1u);
    // Here the menu only lists the frames, unlike the object menu.
    EXPECT_TRUE(t.menus[0].listOnly);
    EXPECT_EQ(t.menus[0].objects, (NodeList{f1, f2}));
    EXPECT_EQ(p->GetParent(), f2);
    // The pointer moved 0.05 in x, so the drag itself made a record before the drop.
    EXPECT_EQ(t.UndoRecords(), 2) << "the move, then the drop into the frame";
}

TEST(SelectTool, ADragWhosePageIsReplacedStops)
{
    TwoPhotos t;
    t.ui.Press(t.At(-0.5f, 0.2f));
    t.ui.Move(t.At(-0.4f, 0.2f));
    // The Undo replaces the page object, so later events must not act on the old one.
    ASSERT_TRUE(t.album->Undo()); // the page object is replaced by its snapshot
    t.ui.Move(t.At(-0.3f, 0.2f));
    t.ui.Release(t.At(-0.3f, 0.2f));
    EXPECT_FALSE(t.ui.Tracking());
    // The drag stopped, so the page's first child is still at -0.5.
    EXPECT_FLOAT_EQ(t.current().Child(0)->GetX(), -0.5f);
}
