// Commands on the selected objects of a page.
#include "EditFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace edittest;

namespace {

// GetBounds grows the rectangle it is given (the group test below builds a union by calling it
// twice), so each call here starts from a fresh SRect.
SRect BoundsOf(const CTreeNode& n)
{
    SRect r;
    n.GetBounds(r, false);
    return r;
}

// Three photographs at different places and sizes, selected p, q, r, so r is the last selected. r
// is turned 0.3, so its box comes from a turned shape.
struct ThreeObjects : AlbumFixture {
    CImgTreeNode* p;
    CImgTreeNode* q;
    CImgTreeNode* r;
    ThreeObjects()
        : AlbumFixture(1)
    {
        p = photo(current(), "p", -0.6f, 0.2f, 0.2f, 0.3f);
        q = photo(current(), "q", 0.1f, -0.3f, 0.25f, 0.1f);
        r = photo(current(), "r", 0.4f, 0.1f, 0.15f, 0.2f);
        r->SetRotation(0.3f);
        Select(current(), {p, q, r});
    }
};

TEST(ObjectCommands, AlignToTheLastSelectedMovesTheOthersOnly)
{
    using P = CPaginaTreeNode;
    // Each edge is paired with the measure it should make equal: box sides for the four edges, the
    // plain x or y position for the centres.
    struct Case {
        int edge;
        float (*value)(const CTreeNode&);
    } cases[] = {
            {P::kAlignLeft, [](const CTreeNode& n) { return BoundsOf(n).left; }},
            {P::kAlignRight, [](const CTreeNode& n) { return BoundsOf(n).right; }},
            {P::kAlignTop, [](const CTreeNode& n) { return BoundsOf(n).top; }},
            {P::kAlignBottom, [](const CTreeNode& n) { return BoundsOf(n).bottom; }},
            {P::kAlignCentreX, [](const CTreeNode& n) { return n.GetX(); }},
            {P::kAlignCentreY, [](const CTreeNode& n) { return n.GetY(); }},
    };
    for (const Case& c : cases) {
        ThreeObjects f;
        const SRect before = BoundsOf(*f.r);
        // Horizontal alignments must leave y alone and vertical ones x; p's other coordinate is
        // kept to check that.
        const float pOther = (c.edge == P::kAlignLeft || c.edge == P::kAlignRight || c.edge == P::kAlignCentreX)
                                     ? f.p->GetY()
                                     : f.p->GetX();
        // kRefLastSelected makes r, the last of the three selected, the reference, so r must stay
        // put while p and q move to its measure.
        ASSERT_TRUE(f.current().AlignSelection(c.edge, P::kRefLastSelected));
        const float target = c.value(*f.r);
        EXPECT_NEAR(c.value(*f.p), target, 1e-5f) << "edge " << c.edge;
        EXPECT_NEAR(c.value(*f.q), target, 1e-5f) << "edge " << c.edge;
        // R did not move, and the other coordinate of P did not change.
        EXPECT_FLOAT_EQ(BoundsOf(*f.r).left, before.left);
        EXPECT_FLOAT_EQ(BoundsOf(*f.r).top, before.top);
        const float pOtherAfter = (c.edge == P::kAlignLeft || c.edge == P::kAlignRight || c.edge == P::kAlignCentreX)
                                          ? f.p->GetY()
                                          : f.p->GetX();
        EXPECT_FLOAT_EQ(pOtherAfter, pOther);
        EXPECT_TRUE(f.album->CanUndo());
    }
}

TEST(ObjectCommands, AlignAgainstThePageCentreAndTheGuides)
{
    using P = CPaginaTreeNode;
    ThreeObjects f;
    // Against the page the reference is the centre at 0: aligning right edges puts every right
    // edge at 0, and aligning left edges then puts every left edge there.
    ASSERT_TRUE(f.current().AlignSelection(P::kAlignRight, P::kRefPage)); // "A sinistra del centro"
    for (CImgTreeNode* n : {f.p, f.q, f.r})
        EXPECT_NEAR(BoundsOf(*n).right, 0.0f, 1e-5f);
    ASSERT_TRUE(f.current().AlignSelection(P::kAlignLeft, P::kRefPage)); // "A destra del centro"
    for (CImgTreeNode* n : {f.p, f.q, f.r})
        EXPECT_NEAR(BoundsOf(*n).left, 0.0f, 1e-5f);
    // With kRefGuides the two extra values are the guide positions: top edges use the second
    // (-0.2), and x centres use the first (0.3).
    ASSERT_TRUE(f.current().AlignSelection(P::kAlignTop, P::kRefGuides, 0.3f, -0.2f));
    for (CImgTreeNode* n : {f.p, f.q, f.r})
        EXPECT_NEAR(BoundsOf(*n).top, -0.2f, 1e-5f);
    ASSERT_TRUE(f.current().AlignSelection(P::kAlignCentreX, P::kRefGuides, 0.3f, -0.2f));
    for (CImgTreeNode* n : {f.p, f.q, f.r})
        EXPECT_FLOAT_EQ(n->GetX(), 0.3f);
}

TEST(ObjectCommands, MatchSizeWithAndWithoutKeepingProportions)
{
    // With keep, one factor scales both axes, the smaller of ref / own over width and height: tall
    // uses 0.2 / 0.3, giving (0.2 / 3, 0.2), and wide uses 0.4 / 0.3, giving (0.4, 0.4 / 3). The
    // height-only and width-only commands apply their own factor to both scales, e.g. tall by
    // width: 0.4 / 0.1 = 4 gives (0.4, 1.2).
    struct Case {
        const char* name;
        // Pointer to the page command under test, called below with the keep flag.
        bool (CPaginaTreeNode::*command)(bool);
        bool keep;
        float tallSx, tallSy, wideSx, wideSy; // expected scales of the two others
    };
    // Reference R has scales (0.4, 0.2); tall T (0.1, 0.3); wide W (0.3, 0.1).
    const Case cases[] = {
            {"Entrambe shift", &CPaginaTreeNode::MatchSize, false, 0.4f, 0.2f, 0.4f, 0.2f},
            {"Entrambe", &CPaginaTreeNode::MatchSize, true, 0.2f / 3.0f, 0.2f, 0.4f, 0.4f / 3.0f},
            {"Altezza shift", &CPaginaTreeNode::MatchHeight, false, 0.1f, 0.2f, 0.3f, 0.2f},
            {"Altezza", &CPaginaTreeNode::MatchHeight, true, 0.2f / 3.0f, 0.2f, 0.6f, 0.2f},
            {"Larghezza shift", &CPaginaTreeNode::MatchWidth, false, 0.4f, 0.3f, 0.4f, 0.1f},
            {"Larghezza", &CPaginaTreeNode::MatchWidth, true, 0.4f, 1.2f, 0.4f, 0.4f / 3.0f},
    };
    // Each case builds its own album, so no case scales objects that an earlier case has changed.
    for (const Case& c : cases) {
        AlbumFixture f(1);
        CImgTreeNode* tall = f.photo(f.current(), "t", 0, 0, 0.1f, 0.3f);
        CImgTreeNode* wide = f.photo(f.current(), "w", 0, 0, 0.3f, 0.1f);
        CImgTreeNode* ref = f.photo(f.current(), "r", 0, 0, 0.4f, 0.2f);
        AlbumFixture::Select(f.current(), {tall, wide, ref});
        ASSERT_TRUE((f.current().*c.command)(c.keep)) << c.name;
        EXPECT_NEAR(tall->GetScaleX(), c.tallSx, 1e-5f) << c.name;
        EXPECT_NEAR(tall->GetScaleY(), c.tallSy, 1e-5f) << c.name;
        EXPECT_NEAR(wide->GetScaleX(), c.wideSx, 1e-5f) << c.name;
        EXPECT_NEAR(wide->GetScaleY(), c.wideSy, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(ref->GetScaleX(), 0.4f) << c.name;
        EXPECT_FLOAT_EQ(ref->GetScaleY(), 0.2f) << c.name;
    }
}

TEST(ObjectCommands, FitToPageStretchesOrCoversKeepingTheRatio)
{
    // Page 300 x 200 mm: natural width 1.5. Photograph natural width 1.5, scales (0.2, 0.1).
    struct Case {
        // half picks the half-page target and keep keeps the object's ratio; sx and sy are the
        // scales expected after fitting.
        bool half, keep;
        float sx, sy;
    } cases[] = {
            {false, false, 1.0f, 1.0f}, // "Pagina" with SHIFT: page width, scale 1 high
            {false, true, 2.0f, 1.0f},  // f = 1 < q = 2: (q, 1) covers the page keeping 2:1
            {true, false, 0.5f, 1.0f},
            {true, true, 2.0f, 1.0f},
    };
    // With keep, f is the target width scale (1 for the page, 0.5 for half) and q = sx / sy of the
    // object; here q = 2 > f, so both cases give (q, 1) = (2, 1). Without keep the width becomes f
    // and the height 1.
    for (const Case& c : cases) {
        AlbumFixture f(1);
        f.album->SetPageSizeMm(300, 200);
        CImgTreeNode* n = f.photo(f.current(), "a", 0.2f, 0.1f, 0.2f, 0.1f);
        AlbumFixture::Select(f.current(), {n});
        ASSERT_TRUE(f.current().FitSelectionToPage(c.half, c.keep));
        EXPECT_NEAR(n->GetScaleX(), c.sx, 1e-5f) << c.half << c.keep;
        EXPECT_NEAR(n->GetScaleY(), c.sy, 1e-5f) << c.half << c.keep;
        // Fitting leaves the object's position unchanged.
        EXPECT_FLOAT_EQ(n->GetX(), 0.2f);
    }
    // A tall object (q = 0.5 < f = 1): (f, f / q) = (1, 2).
    AlbumFixture f(1);
    f.album->SetPageSizeMm(300, 200);
    CImgTreeNode* n = f.photo(f.current(), "a", 0, 0, 0.1f, 0.2f);
    AlbumFixture::Select(f.current(), {n});
    f.current().FitSelectionToPage(false, true);
    EXPECT_NEAR(n->GetScaleX(), 1.0f, 1e-5f);
    EXPECT_NEAR(n->GetScaleY(), 2.0f, 1e-5f);
    // The object now spans the page width (natural width x scale x).
    EXPECT_NEAR(n->GetNaturalWidth() * n->GetScaleX(), f.current().GetNaturalWidth(), 1e-5f);
}

// "Ripristina aspect ratio" on a group or a frame makes the box square in
// scale and carries the members or window photographs along: each keeps its
// place in the box and is stretched by the same factors.
TEST(ObjectCommands, RestoreAspectOfAGroupOrFrameRescalesWhatItHolds)
{
    // Rotations and signed scales are mixed; the last case has a negative x scale, so mirroring
    // must survive the restore.
    struct Case {
        const char* name;
        bool frame;
        float rotation, sx, sy;
    } cases[] = {
            {"group", false, 0.0f, 0.2f, 0.4f},
            {"turned group", false, 0.5f, 0.4f, 0.1f},
            {"frame", true, 0.0f, 0.4f, 0.2f},
            {"turned mirrored frame", true, -0.3f, -0.2f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlbumFixture f(1);
        CImgTreeNode* owner = nullptr;
        if (c.frame) {
            // A frame and a group get the same place and scales, so both kinds are checked by the
            // same formulas.
            owner = f.frame(f.current(), 0.1f, -0.1f, c.sx, c.sy);
        } else {
            auto group = std::make_unique<CGruppoTreeNode>(&f.current());
            owner = group.get();
            AlbumFixture::Place(*owner, 0.1f, -0.1f, c.sx, c.sy);
            f.current().AddChild(std::move(group), true);
        }
        f.photo(*owner, "a", 0.15f, -0.05f, 0.1f, 0.2f);
        f.photo(*owner, "b", 0.0f, -0.2f, 0.05f, 0.05f);
        owner->SetRotation(c.rotation);
        struct Geometry {
            float x, y, sx, sy;
        };
        // Member geometry is recorded before the restore so the expected stretched values can be
        // computed from it.
        std::vector<Geometry> before;
        for (size_t i = 0; i < owner->ChildCount(); ++i) {
            const CTreeNode* m = owner->Child(i);
            before.push_back({m->GetX(), m->GetY(), m->GetScaleX(), m->GetScaleY()});
        }
        AlbumFixture::Select(f.current(), {owner});
        f.current().RestoreAspect();

        // The box takes the larger absolute scale on both axes and keeps each sign: (-0.2, 0.3)
        // becomes (-0.3, 0.3), so fx = 1.5 and fy = 1.
        const float m = std::max(std::fabs(c.sx), std::fabs(c.sy));
        EXPECT_FLOAT_EQ(owner->GetScaleX(), std::copysign(m, c.sx));
        EXPECT_FLOAT_EQ(owner->GetScaleY(), std::copysign(m, c.sy));
        const float fx = m / std::fabs(c.sx), fy = m / std::fabs(c.sy);
        const float r = owner->GetRotation(), cx = owner->GetX(), cy = owner->GetY();
        for (size_t i = 0; i < owner->ChildCount(); ++i) {
            const Geometry& b = before[i];
            const CTreeNode* member = owner->Child(i);
            // The member's offset from the centre, in the box's own axes, stretched.
            const float u = (std::cos(r) * (b.x - cx) + std::sin(r) * (b.y - cy)) * fx;
            const float v = (-std::sin(r) * (b.x - cx) + std::cos(r) * (b.y - cy)) * fy;
            // The stretched offset is turned back into page axes and added to the box centre.
            EXPECT_NEAR(member->GetX(), cx + std::cos(r) * u - std::sin(r) * v, 1e-5f) << "member " << i;
            EXPECT_NEAR(member->GetY(), cy + std::sin(r) * u + std::cos(r) * v, 1e-5f) << "member " << i;
            EXPECT_NEAR(member->GetScaleX(), b.sx * fx, 1e-5f) << "member " << i;
            EXPECT_NEAR(member->GetScaleY(), b.sy * fy, 1e-5f) << "member " << i;
        }
        // One undo step brings the box and its contents back.
        ASSERT_TRUE(f.album->Undo());
        // The owner is the page's only child, so index 0 finds it after the undo.
        const CTreeNode* restored = f.current().Child(0);
        EXPECT_FLOAT_EQ(restored->GetScaleX(), c.sx);
        // A member's scale comes back too, so the members' changes belong to the same step.
        EXPECT_NEAR(restored->Child(0)->GetScaleY(), before[0].sy, 1e-6f);
    }
}

TEST(ObjectCommands, PastingTwiceGivesTwoCopiesAtTheSameOffset)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a", 0.2f, 0.3f);
    AlbumFixture::Select(f.current(), {a});
    // The copies appear at (0.3, 0.2), shifted +0.1 in x and -0.1 in y from the original at (0.2,
    // 0.3); the second paste is not shifted again.
    ASSERT_TRUE(f.current().CopyObjects());
    ASSERT_TRUE(f.current().PasteObjects());
    ASSERT_TRUE(f.current().PasteObjects());
    ASSERT_EQ(f.current().ChildCount(), 3u);
    for (size_t i : {1u, 2u}) {
        EXPECT_FLOAT_EQ(f.current().Child(i)->GetX(), 0.3f);
        EXPECT_FLOAT_EQ(f.current().Child(i)->GetY(), 0.2f);
    }
    // Only the second copy is selected, and it is on top.
    EXPECT_FALSE(f.current().Child(1)->IsSelected());
    ASSERT_EQ(f.current().SelectionList().size(), 1u);
    EXPECT_EQ(f.current().SelectionList().front(), f.current().Child(2));
    // Each pasted copy adds a use of the picture, so the original plus two copies count 3.
    EXPECT_EQ(f.uses("a"), 3);
}

TEST(ObjectCommands, CutReleasesUsesAndPasteAddsThemBack)
{
    AlbumFixture f(2);
    // The frame holds photograph a, so cutting the frame must also release a's use.
    CCorniceTreeNode* fr = f.frame(f.current());
    f.photo(*fr, "a");
    f.photo(f.current(), "b");
    AlbumFixture::Select(f.current(), {fr});
    ASSERT_TRUE(f.current().CutObjects());
    EXPECT_EQ(f.uses("a"), 0);
    EXPECT_EQ(f.current().ChildCount(), 1u);
    EXPECT_TRUE(f.current().SelectionList().empty());
    // The clipboard survives the page it came from.
    f.album->CutPage();
    f.album->SetCurrentPageIndex(0);
    ASSERT_TRUE(f.current().PasteObjects());
    EXPECT_EQ(f.uses("a"), 1);
    ASSERT_EQ(f.current().ChildCount(), 1u);
    EXPECT_TRUE(f.current().Child(0)->IsNamed("cornice"));
    EXPECT_EQ(f.current().Child(0)->ChildCount(), 1u);
}

TEST(ObjectCommands, GroupTakesThePlaceOfTheTopmostSelectedObject)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a", -0.5f, 0.0f);
    CImgTreeNode* b = f.photo(f.current(), "b", 0.0f, 0.0f);
    CImgTreeNode* c = f.photo(f.current(), "c", 0.5f, 0.2f);
    CImgTreeNode* d = f.photo(f.current(), "d", 0.0f, 0.3f);
    // With c and a selected, the group takes c's slot, the higher of the two; once a and c leave
    // the page, that slot lies between b and d.
    AlbumFixture::Select(f.current(), {c, a});
    ASSERT_TRUE(f.current().GroupSelection());
    ASSERT_EQ(f.current().ChildCount(), 3u);
    EXPECT_EQ(f.current().Child(0), b);
    EXPECT_TRUE(f.current().Child(1)->IsNamed("gruppo"));
    EXPECT_EQ(f.current().Child(2), d);
    CTreeNode* g = f.current().Child(1);
    ASSERT_EQ(g->ChildCount(), 2u);
    EXPECT_EQ(g->Child(0), a); // child order, not selection order
    EXPECT_EQ(g->Child(1), c);
    EXPECT_FALSE(a->IsSelected());
    ASSERT_EQ(f.current().SelectionList().size(), 1u);
    EXPECT_EQ(f.current().SelectionList().front(), g);
    // The group's box is the union of its members.
    SRect members;
    a->GetBounds(members, false);
    c->GetBounds(members, false);
    const SRect box = BoundsOf(*g);
    EXPECT_NEAR(box.left, members.left, 1e-5f);
    EXPECT_NEAR(box.top, members.top, 1e-5f);
    EXPECT_NEAR(box.right, members.right, 1e-5f);
    EXPECT_NEAR(box.bottom, members.bottom, 1e-5f);
    EXPECT_EQ(f.uses("a"), 1);
}

TEST(ObjectCommands, UngroupAGroupOrAFrame)
{
    for (bool isFrame : {false, true}) {
        AlbumFixture f(1);
        CImgTreeNode* below = f.photo(f.current(), "x");
        CImgTreeNode* g;
        if (isFrame) {
            // The frame gets an effect to show that ungrouping leaves it on the frame.
            g = f.frame(f.current());
            AlbumFixture::AddEffect(*g);
        } else {
            auto group = std::make_unique<CGruppoTreeNode>(&f.current());
            g = group.get();
            f.current().AddChild(std::move(group), true);
        }
        CImgTreeNode* m1 = f.photo(*g, "a");
        CImgTreeNode* m2 = f.photo(*g, "b");
        // The owner gets a colour and m1 one of its own, so the fold into each member can be
        // checked.
        CImgColor gc;
        gc.red = 0.5f;
        gc.contrast = 0.8f;
        g->SetColor(gc, false);
        CImgColor own;
        own.red = 0.6f;
        own.contrast = 0.5f;
        m1->SetColor(own, false);
        AlbumFixture::Select(f.current(), {g});
        ASSERT_TRUE(f.current().CanUngroup());
        ASSERT_TRUE(f.current().UngroupSelection());
        const CPaginaTreeNode& page = f.current();
        if (isFrame) {
            // The frame stays, above its former contents, with its effect.
            ASSERT_EQ(page.ChildCount(), 4u);
            EXPECT_EQ(page.Child(3), g);
            ASSERT_EQ(g->ChildCount(), 1u);
            EXPECT_TRUE(g->Child(0)->IsNamed("effetto"));
        } else {
            ASSERT_EQ(page.ChildCount(), 3u);
        }
        EXPECT_EQ(page.Child(0), below);
        EXPECT_EQ(page.Child(1), m1);
        EXPECT_EQ(page.Child(2), m2);
        EXPECT_TRUE(m1->IsSelected());
        EXPECT_TRUE(m2->IsSelected());
        EXPECT_FALSE(below->IsSelected());
        // Colours folded: red 0.6 x 0.5; contrast 0.5 x 0.8 x 2.
        EXPECT_FLOAT_EQ(m1->GetColor()->red, 0.3f);
        EXPECT_FLOAT_EQ(m1->GetColor()->contrast, 0.8f);
        EXPECT_FLOAT_EQ(m1->GetColor()->green, 1.0f);
        // m2 has a neutral colour of its own, so it ends with the owner's red 0.5.
        EXPECT_FLOAT_EQ(m2->GetColor()->red, 0.5f);
        EXPECT_EQ(f.uses("a"), 1);
        // After ungrouping, each selected node must be a direct child of the page, not of the
        // removed box.
        for (const CTreeNode* n : page.SelectionList())
            EXPECT_EQ(n->GetParent(), &page);
    }
}

TEST(ObjectCommands, UngroupTestNeedsOneSelectedGroupOrFrame)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a");
    CCorniceTreeNode* fr = f.frame(f.current());
    AlbumFixture::Select(f.current(), {a});
    // A photograph alone, or a frame together with another object, does not qualify; only a frame
    // selected by itself does.
    EXPECT_FALSE(f.current().CanUngroup());
    EXPECT_FALSE(f.current().UngroupSelection());
    AlbumFixture::Select(f.current(), {fr, a});
    EXPECT_FALSE(f.current().CanUngroup());
    AlbumFixture::Select(f.current(), {fr});
    EXPECT_TRUE(f.current().CanUngroup());
}

TEST(ObjectCommands, UngroupTakesApartOnlyAGroupOrFrameOfThePage)
{
    // A group holding a photograph, a graphic and a frame, beside a photograph
    // with an effect. The frame inside the group is selected first (with Alt),
    // then the photograph: one direct selection, and a frame first.
    AlbumFixture f(1);
    auto group = std::make_unique<CGruppoTreeNode>(&f.current());
    CGruppoTreeNode* g = group.get();
    f.current().AddChild(std::move(group), true);
    f.photo(*g, "a", -0.3f, 0.0f);
    f.graphic(*g, 0.0f, 0.2f);
    CCorniceTreeNode* inner = f.frame(*g, 0.3f, 0.0f);
    g->FitToMembers();
    CImgTreeNode* d = f.photo(f.current(), "d", 0.5f, -0.2f);
    AlbumFixture::AddEffect(*d);
    AlbumFixture::Select(f.current(), {inner, d});
    // The nested frame is not a direct child of the page, so only d counts as selected here, even
    // though both are marked.
    ASSERT_EQ(f.current().CountSelected(), 1);

    // The first selected node is the nested frame, so ungroup is refused and nothing changes:
    // page, group, uses, selection and undo history stay as before.
    EXPECT_FALSE(f.current().CanUngroup());
    EXPECT_FALSE(f.current().UngroupSelection());
    ASSERT_EQ(f.current().ChildCount(), 2u);
    EXPECT_EQ(f.current().Child(0), g);
    EXPECT_EQ(f.current().Child(1), d);
    EXPECT_EQ(g->ChildCount(), 3u);
    EXPECT_EQ(inner->GetParent(), g);
    EXPECT_EQ(f.uses("d"), 1);
    EXPECT_EQ(f.uses("a"), 1);
    EXPECT_TRUE(d->IsSelected());
    EXPECT_TRUE(inner->IsSelected());
    EXPECT_FALSE(f.album->CanUndo());
}

TEST(ObjectCommands, UngroupLeavesOtherSelectedObjectsWhereTheyAre)
{
    // The group to take apart is selected first; a member of another group
    // (selected with Alt) comes second and must stay in its group, selected.
    for (bool isFrame : {false, true}) {
        AlbumFixture f(1);
        auto other = std::make_unique<CGruppoTreeNode>(&f.current());
        CGruppoTreeNode* keep = other.get();
        f.current().AddChild(std::move(other), true);
        CImgTreeNode* kept = f.photo(*keep, "k", -0.5f, 0.0f);
        f.photo(*keep, "l", -0.2f, 0.0f);
        keep->FitToMembers();
        CImgTreeNode* g;
        if (isFrame) {
            g = f.frame(f.current(), 0.4f, 0.0f);
        } else {
            auto group = std::make_unique<CGruppoTreeNode>(&f.current());
            g = group.get();
            f.current().AddChild(std::move(group), true);
        }
        CImgTreeNode* m = f.photo(*g, "m", 0.4f, 0.0f);
        AlbumFixture::Select(f.current(), {g, kept});
        ASSERT_TRUE(f.current().CanUngroup()) << isFrame;
        ASSERT_TRUE(f.current().UngroupSelection()) << isFrame;

        const CPaginaTreeNode& page = f.current();
        // A group that is taken apart disappears, leaving keep and m; a frame stays above m, which
        // gives three children.
        ASSERT_EQ(page.ChildCount(), isFrame ? 3u : 2u) << isFrame;
        EXPECT_EQ(page.Child(0), keep);
        EXPECT_EQ(page.Child(1), m);
        if (isFrame) {
            EXPECT_EQ(page.Child(2), g); // above its former contents
        }
        EXPECT_EQ(keep->ChildCount(), 2u);
        EXPECT_EQ(kept->GetParent(), keep);
        EXPECT_TRUE(kept->IsSelected());
        EXPECT_TRUE(m->IsSelected());
        const NodeList& sel = page.SelectionList();
        EXPECT_NE(std::find(sel.begin(), sel.end(), kept), sel.end());
        EXPECT_NE(std::find(sel.begin(), sel.end(), m), sel.end());
        for (const char* thumb : {"k", "l", "m"})
            EXPECT_EQ(f.uses(thumb), 1) << thumb;
        // One undo step brings the group back with everything in it.
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(f.current().ChildCount(), 2u);
        EXPECT_EQ(f.current().Child(1)->ChildCount(), 1u);
    }
}

TEST(ObjectCommands, FrontAndBackKeepTheOrderOfTheMovedObjects)
{
    struct Case {
        bool front;
        const char* expected;
    } cases[] = {{true, "acebd"}, {false, "bdace"}};
    for (const Case& c : cases) {
        AlbumFixture f(1);
        std::vector<CImgTreeNode*> n;
        for (const char* name : {"a", "b", "c", "d", "e"})
            n.push_back(f.photo(f.current(), name));
        // With d and then b selected, bringing to front moves b and d to the top in their page
        // order, giving a c e b d; sending to back gives b d a c e. The selection order does not
        // change their order.
        AlbumFixture::Select(f.current(), {n[3], n[1]});
        ASSERT_TRUE(c.front ? f.current().BringToFront() : f.current().SendToBack());
        std::string order;
        for (const auto& child : f.current().Children())
            order += static_cast<CImgTreeNode*>(child.get())->PictureName();
        EXPECT_EQ(order, c.expected);
        EXPECT_EQ(f.current().SelectionList().size(), 2u);
    }
}

TEST(ObjectCommands, EffectRotationTogglesBackToNone)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a");
    AlbumFixture::AddEffect(*a);
    AlbumFixture::Select(f.current(), {a});
    // Each pair is the angle asked and the angle expected after it: asking for the current angle
    // clears it to 0, asking for a different one sets it, and 0 leaves it at 0 while still
    // reporting success.
    const int steps[][2] = {{90, 90}, {90, 0}, {180, 180}, {-90, -90}, {0, 0}, {0, 0}};
    for (const auto& s : steps) {
        ASSERT_TRUE(f.current().ToggleEffectRotation(s[0]));
        EXPECT_EQ(a->GetEffectRotation(), s[1]) << "after " << s[0];
    }
}

TEST(ObjectCommands, EffectMirrorTable)
{
    const int H = kMirrorHorizontal, V = kMirrorVertical;
    // The mirror state toggles per axis: horizontal and vertical combine into both, and toggling
    // an axis already set removes it; 7 is left as it was.
    struct Case {
        int from, axis, to;
    } cases[] = {
            {kMirrorNone, H, H}, {kMirrorNone, V, V}, {H, H, kMirrorNone}, {H, V, kMirrorBoth}, {V, H, kMirrorBoth},
            {V, V, kMirrorNone}, {kMirrorBoth, H, V}, {kMirrorBoth, V, H}, {7, H, 7},
    };
    for (const Case& c : cases) {
        AlbumFixture f(1);
        CCorniceTreeNode* fr = f.frame(f.current());
        AlbumFixture::AddEffect(*fr);
        fr->SetEffectMirror(c.from);
        AlbumFixture::Select(f.current(), {fr});
        ASSERT_TRUE(f.current().ToggleEffectMirror(c.axis));
        EXPECT_EQ(fr->GetEffectMirror(), c.to) << c.from << " " << c.axis;
    }
}

TEST(ObjectCommands, EffectCommandsNeedAPhotographOrFrameFirst)
{
    AlbumFixture f(1);
    CImageTreeNode* g = f.graphic(f.current());
    CImgTreeNode* a = f.photo(f.current(), "a");
    AlbumFixture::AddEffect(*g);
    AlbumFixture::Select(f.current(), {g, a});
    // With a graphic selected first there is no effect target, even though a photograph follows
    // it.
    EXPECT_EQ(f.current().EffectTarget(), nullptr);
    EXPECT_FALSE(f.current().ToggleEffectRotation(90));
    AlbumFixture::Select(f.current(), {a});
    EXPECT_FALSE(f.current().ToggleEffectRotation(90)) << "no effect to rotate";
    AlbumFixture::AddEffect(*a);
    // The flag is cleared first so the check below sees only what RemoveEffect set; removing an
    // effect leaves no undo step.
    f.album->SetStructureChanged(false);
    ASSERT_TRUE(f.current().RemoveEffect());
    EXPECT_EQ(a->GetEffect(), nullptr);
    EXPECT_FALSE(f.album->CanUndo());
    EXPECT_TRUE(f.album->StructureChanged()) << "the removal must reach the next save";
}

TEST(ObjectCommands, BackgroundRemoveRotateAndColour)
{
    AlbumFixture f(1);
    CPaginaTreeNode& page = f.current();
    // With no background, removing and rotating both fail.
    EXPECT_FALSE(page.RemoveBackground());
    EXPECT_FALSE(page.RotateBackground(1.5707964f));
    // Applying a colour creates the background; each channel is divided by 255, so 128 gives 128 /
    // 255.
    ASSERT_TRUE(page.ApplyBackgroundColor(255, 128, 0));
    ASSERT_NE(page.Background(), nullptr);
    EXPECT_FLOAT_EQ(page.Background()->red, 1.0f);
    EXPECT_NEAR(page.Background()->green, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(page.Background()->blue, 0.0f);
    EXPECT_FALSE(page.RotateBackground(1.5707964f)) << "no picture";

    // The fixture's entry for bg is set up before the background picture refers to it, and
    // RecountReferences then counts that use.
    f.entry("bg");
    auto picture = std::make_unique<CImgTreeNode>("immagine", page.Background(), kKindPhoto, "bg");
    picture->SetNaturalSize(2.0f, 1.0f);
    page.Background()->SetImage(std::move(picture));
    f.album->RecountReferences();
    EXPECT_EQ(f.uses("bg"), 1);
    ASSERT_TRUE(page.RotateBackground(1.5707964f));
    const CImgTreeNode* shown = page.Background()->Image();
    // Turned a quarter, the 2 x 1 picture covers the 2 x 1 page with its own
    // aspect: 4 x 2 before the turn.
    EXPECT_FLOAT_EQ(shown->GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(shown->GetScaleY(), 2.0f);
    // Removing the background releases its picture's use, and undo brings both back.
    ASSERT_TRUE(page.RemoveBackground());
    EXPECT_EQ(page.Background(), nullptr);
    EXPECT_EQ(f.uses("bg"), 0);
    ASSERT_TRUE(f.album->Undo());
    ASSERT_NE(f.current().Background(), nullptr);
    EXPECT_EQ(f.uses("bg"), 1);
}

TEST(ObjectCommands, CropAlignPlacesTheCropOverTheSecondObject)
{
    AlbumFixture f(1);
    // The crop entry gives an offset of (0.5, -0.25) and a ratio of 0.5, taken relative to the
    // object the crop is aligned over.
    f.entry("crop").cropX = 0.5f;
    f.entry("crop").cropY = -0.25f;
    f.entry("crop").ratio = 0.5f;
    CImgTreeNode* crop = f.photo(f.current(), "crop", 0.7f, 0.7f);
    CImgTreeNode* base = f.graphic(f.current(), 0.1f, 0.2f, 0.4f, 0.2f);
    AlbumFixture::Select(f.current(), {base, crop});
    EXPECT_FALSE(f.current().AlignCropToImage()) << "the photograph must be selected first";
    AlbumFixture::Select(f.current(), {crop, base});
    ASSERT_TRUE(f.current().AlignCropToImage());
    // x = base x + base sx × cropX = 0.1 + 0.4 × 0.5 = 0.3, and y = 0.2 + 0.2 × (-0.25) = 0.15;
    // the scales are the base scales times the ratio, 0.4 × 0.5 and 0.2 × 0.5.
    EXPECT_FLOAT_EQ(crop->GetX(), 0.1f + 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(crop->GetY(), 0.2f - 0.2f * 0.25f);
    EXPECT_FLOAT_EQ(crop->GetScaleX(), 0.2f);
    EXPECT_FLOAT_EQ(crop->GetScaleY(), 0.1f);
}

TEST(ObjectCommands, LockAppliesToAGroupMemberSelectedAlone)
{
    AlbumFixture f(1);
    auto group = std::make_unique<CGruppoTreeNode>(&f.current());
    CGruppoTreeNode* g = group.get();
    f.current().AddChild(std::move(group), true);
    CImgTreeNode* m = f.photo(*g, "a");
    CImgTreeNode* other = f.photo(*g, "b");
    AlbumFixture::Select(f.current(), {m});
    // Locking applies to the selected member itself, not to its group or the other member.
    f.current().SetLocked(true);
    EXPECT_TRUE(m->IsLocked());
    EXPECT_FALSE(other->IsLocked());
    EXPECT_FALSE(g->IsLocked());
}

TEST(ObjectCommands, DeleteLeavesSelectedMembersOfUnselectedGroups)
{
    AlbumFixture f(1);
    auto group = std::make_unique<CGruppoTreeNode>(&f.current());
    CGruppoTreeNode* g = group.get();
    f.current().AddChild(std::move(group), true);
    CImgTreeNode* m = f.photo(*g, "a");
    CImgTreeNode* loose = f.photo(f.current(), "b");
    AlbumFixture::Select(f.current(), {m, loose});
    // Only the loose photograph goes: the page keeps the group, the group keeps its selected
    // member, and a's use stays.
    ASSERT_TRUE(f.current().DeleteSelection());
    ASSERT_EQ(f.current().ChildCount(), 1u);
    EXPECT_EQ(g->ChildCount(), 1u);
    EXPECT_EQ(f.uses("a"), 1);
    EXPECT_EQ(f.uses("b"), 0);
}

} // namespace
