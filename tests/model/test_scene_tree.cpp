// Scene tree behaviour: selection bookkeeping, z-order, children, cloning.
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <numbers>

using namespace treeNode;

namespace {

// An album with one page holding photographs a, b, c (back to front).
struct SmallAlbum {
    // The root owns the page, and the page owns the photographs. The raw pointers below borrow
    // nodes inside that tree, so they are valid only while this fixture is alive.
    CVelanzaTreeNode root{nullptr};
    CPaginaTreeNode* page = nullptr;
    CImgTreeNode* a = nullptr;
    CImgTreeNode* b = nullptr;
    CImgTreeNode* c = nullptr;

    SmallAlbum()
    {
        // The page is built with the root as its parent and then moved into the root. The pointer
        // is taken before the move because the unique_ptr is empty afterwards.
        auto p = std::make_unique<CPaginaTreeNode>(&root);
        page = p.get();
        root.AddChild(std::move(p));
        root.ResetUndoRecords();
        root.SetCurrentPageIndex(0);
        // Children are appended in call order, so a is backmost and c frontmost. At scale 0.2 each
        // photograph spans 0.2 around its x, so c covers 0.4 to 0.6.
        a = Add("1.jpg", -0.5f);
        b = Add("2.jpg", 0.0f);
        c = Add("3.jpg", 0.5f);
    }
    CImgTreeNode* Add(const char* name, float x)
    {
        // Each photograph is built with the page as its parent before being moved into the page's
        // child list.
        auto n = std::make_unique<CImgTreeNode>("immagine", page, kKindPhoto, name);
        n->SetPosition(x, 0.0f);
        n->SetScale(0.2f, 0.2f);
        CImgTreeNode* raw = n.get();
        page->AddChild(std::move(n));
        return raw;
    }
    // Returns the page's children from back to front as raw pointers, so a case can compare them
    // with a list built from a, b and c.
    std::vector<CTreeNode*> Order() const
    {
        std::vector<CTreeNode*> out;
        for (const auto& ch : page->Children())
            out.push_back(ch.get());
        return out;
    }
};

} // namespace

TEST(SceneTree, StepZOrderStopsAtTheEndsAndAtSelectedNeighbours)
{
    // The expected order lists indices into a, b and c from back to front.
    struct Case {
        const char* what;
        int node; // 0 a, 1 b, 2 c
        bool forward;
        bool selectNeighbour;
        std::vector<int> expected;
    };
    // For example, "middle forward" swaps b with c, giving a, c, b. Stepping an end node outward,
    // or stepping into a selected neighbour, leaves a, b, c unchanged.
    const Case cases[] = {
            {"last forward", 2, true, false, {0, 1, 2}},      {"first backward", 0, false, false, {0, 1, 2}},
            {"middle forward", 1, true, false, {0, 2, 1}},    {"middle backward", 1, false, false, {1, 0, 2}},
            {"selected neighbour", 1, true, true, {0, 1, 2}},
    };
    for (const Case& k : cases) {
        SmallAlbum s;
        CImgTreeNode* nodes[] = {s.a, s.b, s.c};
        // The neighbour is node + 1 going forward and node - 1 going back. Only the middle node
        // uses this, so the index stays within 0 to 2.
        if (k.selectNeighbour)
            nodes[k.node + (k.forward ? 1 : -1)]->SetSelected(true);
        nodes[k.node]->StepZOrder(k.forward);
        std::vector<CTreeNode*> expected;
        for (int i : k.expected)
            expected.push_back(nodes[i]);
        EXPECT_EQ(s.Order(), expected) << k.what;
    }
}

// Passing false inserts the new child at index 0. The first call makes the effect the only child,
// and the second puts the other photograph in front of it, pushing the effect to index 1.
TEST(SceneTree, AddChildAtFrontOnlyWhenThereAreChildren)
{
    CImgTreeNode photo("immagine", nullptr, kKindPhoto);
    auto effect = std::make_unique<CEffectTreeNode>(nullptr, "e.png");
    CTreeNode* e = effect.get();
    photo.AddChild(std::move(effect), false);
    EXPECT_EQ(photo.FirstChild(), e);
    // AddChild sets the parent to the receiver, even though the effect was built with a null
    // parent.
    EXPECT_EQ(e->GetParent(), &photo);
    auto other = std::make_unique<CImgTreeNode>("immagine", nullptr, kKindPhoto);
    CTreeNode* o = other.get();
    photo.AddChild(std::move(other), false);
    EXPECT_EQ(photo.FirstChild(), o);
    EXPECT_EQ(photo.Child(1), e);
}

TEST(SceneTree, SelectionListKeepsSelectionOrderAndNotifiesOnce)
{
    SmallAlbum s;
    s.c->SetSelected(true);
    s.a->SetSelected(true);
    s.a->SetSelected(true); // no second entry
    // The list keeps the order of selection, c then a, not the back-to-front order of the page.
    EXPECT_EQ(s.page->SelectionList(), (NodeList{s.c, s.a}));
    EXPECT_EQ(s.page->CountSelected(), 2);
    // Toggling the already selected c returns true and removes only c from the list.
    EXPECT_TRUE(s.c->ToggleSelected());
    EXPECT_EQ(s.page->SelectionList(), (NodeList{s.a}));
    s.b->SetSelected(true);
    // Clearing empties the list and also resets each node's own flag, including b, which was
    // selected after the toggle.
    s.page->ClearSelection();
    EXPECT_TRUE(s.page->SelectionList().empty());
    EXPECT_FALSE(s.a->IsSelected());
    EXPECT_FALSE(s.b->IsSelected());
}

TEST(SceneTree, ContainersDecideWhetherChildrenAreSelectable)
{
    SmallAlbum s;
    auto frame = std::make_unique<CCorniceTreeNode>(s.page, "f.png");
    auto inFrame = std::make_unique<CImgTreeNode>("immagine", frame.get(), kKindPhoto, "9.jpg");
    CTreeNode* photo = inFrame.get();
    frame->AddChild(std::move(inFrame));
    CCorniceTreeNode* f = frame.get();
    s.page->AddChild(std::move(frame));

    // A photograph inside a frame that is not masked cannot be selected by itself. Even so,
    // selecting it directly still reaches the page's list.
    EXPECT_FALSE(photo->IsSelectable());
    photo->SetSelected(true);
    EXPECT_EQ(s.page->SelectionList(), (NodeList{photo})) << "the page hears of selections at any depth";
    f->SetMasked(true);
    EXPECT_TRUE(photo->IsSelectable()) << "a masked frame is not a container";

    auto group = std::make_unique<CGruppoTreeNode>(s.page);
    auto member = std::make_unique<CImageTreeNode>(group.get(), "x.png");
    CTreeNode* m = member.get();
    group->AddChild(std::move(member));
    s.page->AddChild(std::move(group));
    // A member of a group is not selectable either.
    EXPECT_FALSE(m->IsSelectable());

    // Removing a node from the page removes its subtree from the selection.
    s.page->RemoveChild(f);
    EXPECT_TRUE(s.page->SelectionList().empty());
}

TEST(SceneTree, BoundsOfNothingStayInvertedAndOfObjectsCoverTheirCorners)
{
    // With no children the bounds are left inverted, left above right and bottom above top, which
    // marks an empty result.
    CPaginaTreeNode empty(nullptr);
    SRect r;
    empty.GetBounds(r, false);
    EXPECT_GT(r.left, r.right);
    EXPECT_GT(r.bottom, r.top);

    SmallAlbum s;
    // Only c is selected, so the selection bounds are just c's span of 0.4 to 0.6. The bounds of
    // all nodes run from a's left edge at -0.6 to c's right edge at 0.6. Turning b by 0.5 radians
    // lifts a corner above the 0.1 top of the upright photographs.
    s.b->SetRotation(0.5f);
    s.c->SetSelected(true);
    SRect sel;
    s.page->GetBounds(sel, true);
    EXPECT_FLOAT_EQ(sel.left, 0.4f);
    EXPECT_FLOAT_EQ(sel.right, 0.6f);
    SRect all;
    s.page->GetBounds(all, false);
    EXPECT_FLOAT_EQ(all.left, -0.6f);
    EXPECT_GT(all.top, 0.1f) << "the rotated photograph reaches higher than the others";
    EXPECT_FLOAT_EQ(all.right, 0.6f);
}

TEST(SceneTree, NewPhotographTakesThePlacementValuesOfItsEntry)
{
    SmallAlbum s;
    // The entry must be in the album's image list before the photograph is built. The crop and
    // ratio are picked up at construction by matching the thumbnail name with the picture name.
    auto entry = std::make_unique<velz_imagelist::CMImg>();
    entry->thumb = "7.jpg";
    entry->cropX = 0.25f;
    entry->cropY = -0.5f;
    entry->ratio = 1.5f;
    s.root.ImageList().Append(std::move(entry));
    CImgTreeNode photo("immagine", s.page, kKindPhoto, "7.jpg");
    EXPECT_FLOAT_EQ(photo.CropX(), 0.25f);
    EXPECT_FLOAT_EQ(photo.CropY(), -0.5f);
    EXPECT_FLOAT_EQ(photo.Ratio(), 1.5f);
    CImgTreeNode unknown("immagine", s.page, kKindPhoto, "8.jpg");
    // A name with no matching entry leaves the ratio at 0.
    EXPECT_FLOAT_EQ(unknown.Ratio(), 0.0f);
}

TEST(SceneTree, CloneIsDeepClearsSelectionAndKeepsEverythingElse)
{
    SmallAlbum s;
    s.b->SetLocked(true);
    s.b->SetSelected(true);
    s.b->SetEffect(std::make_unique<CEffectTreeNode>(nullptr, "ovale.png"));
    s.b->SetEffectMirror(kMirrorVertical);
    auto bg = std::make_unique<CSfondoTreeNode>(nullptr);
    bg->red = 0.3f;
    s.page->SetBackground(std::move(bg));
    s.page->SetCover(true);
    s.page->SetExtension(2);

    // The copy gets a null parent and is compared through its text form, so selection state does
    // not show up in the first check.
    auto copy = s.root.CloneAlbum(nullptr);
    EXPECT_EQ(model::TreeToText(*copy), model::TreeToText(s.root));
    CPaginaTreeNode* page = copy->Page(0);
    ASSERT_TRUE(page);
    EXPECT_NE(page, s.page);
    EXPECT_TRUE(page->SelectionList().empty());
    // Child(1) is the copy of b. It loses its selection but keeps its lock, and its parent is the
    // copied page, not the original one.
    EXPECT_FALSE(page->Child(1)->IsSelected());
    EXPECT_TRUE(page->Child(1)->IsLocked());
    EXPECT_EQ(page->Child(1)->GetParent(), page);
    EXPECT_EQ(copy->PageUndoList().size(), 1u);
    // Changing the copy leaves the original alone.
    page->Child(0)->MoveBy(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(s.a->GetX(), -0.5f);
}

TEST(SceneTree, CollectByNameIsDepthFirstParentBeforeChildren)
{
    // In document order, the frame's photographs 1 and 2 come before the page's 3, and the group
    // on the second page holds 4.
    auto root = model::TreeFromText(
            "<velanza><pagina><cornice name=\"f\"><immagine name=\"1\"/><immagine name=\"2\"/></cornice>"
            "<immagine name=\"3\"/></pagina><pagina><gruppo><immagine name=\"4\"/></gruppo></pagina></velanza>",
            nullptr);
    ASSERT_TRUE(root);
    NodeList photos;
    // Only elements named "immagine" are collected, so the frame and group containers themselves
    // are not in the list, and the numbers come out in order 1 to 4.
    root->CollectByName("immagine", photos);
    ASSERT_EQ(photos.size(), 4u);
    for (size_t i = 0; i < photos.size(); ++i)
        EXPECT_EQ(static_cast<CImgTreeNode*>(photos[i])->PictureName(), std::to_string(i + 1));
}

TEST(SceneTree, EveryElementBuildsTheNodeOfItsKindAndIsWrittenBack)
{
    const struct {
        const char* element;
        NodeKind kind;
    } cases[] = {
            {"immagine", kKindPhoto},     {"cornice", kKindFrame},      {"effetto", kKindEffect},
            {"image", kKindLibraryImage}, {"gruppo", kKindGroup},       {"velanza", kKindAlbum},
            {"pagina", kKindPage},        {"testo", kKindText},         {"sfondo", kKindBackground},
            {"dati", kKindData},          {"variabile", kKindVariable},
    };
    for (const auto& c : cases) {
        TiXmlElement element(c.element);
        // Each element name maps to exactly one node kind, and the node takes the element name as
        // its own.
        NodePtr node = MakeNodeFromElement(&element, nullptr);
        ASSERT_TRUE(node) << c.element;
        EXPECT_EQ(node->Kind(), c.kind) << c.element;
        EXPECT_EQ(node->Name(), c.element);
        NodePtr copy = node->Clone(nullptr);
        EXPECT_EQ(copy->Kind(), c.kind) << c.element;
        TiXmlElement parent("p");
        // Saving appends one child element with the same name under the given parent.
        node->SaveXml(&parent);
        ASSERT_TRUE(parent.FirstChildElement()) << c.element;
        EXPECT_STREQ(parent.FirstChildElement()->Value(), c.element);
    }
    // Matching is case sensitive, and an unknown or empty name yields a null node.
    for (const char* unknown : {"Immagine", "foto", ""}) {
        TiXmlElement element(unknown);
        EXPECT_FALSE(MakeNodeFromElement(&element, nullptr)) << unknown;
    }
}

TEST(SceneTree, PageWidthFollowsTheAlbumAndTheExtension)
{
    CVelanzaTreeNode root(nullptr);
    // A 300 by 200 mm page has aspect 1.5. The cases expect extensions 1 and 2 to give 2.25, which
    // is 1.5 times 1.5, and extension 3 to give 3.0, which is 2 times 1.5.
    root.SetPageSizeMm(300, 200);
    const struct {
        int extension;
        float width;
    } cases[] = {{0, 1.5f}, {1, 2.25f}, {2, 2.25f}, {3, 3.0f}};
    for (auto k : cases)
        EXPECT_FLOAT_EQ(root.PageAspect(k.extension), k.width) << k.extension;
    // With a zero height, aspect 0 is expected to come out as 2.0.
    root.SetPageSizeMm(300, 0);
    EXPECT_FLOAT_EQ(root.PageAspect(0), 2.0f);
}

TEST(SceneTree, FramePhotographsFollowTheFrameUnlessAMaskedFrameMovesWithAlt)
{
    struct Case {
        const char* what;
        bool masked;
        bool alt;
        bool follows;
    };
    // Only a masked frame moved with Alt held leaves its photograph behind.
    const Case cases[] = {{"plain frame", false, false, true},
                          {"plain frame with Alt", false, true, true},
                          {"masked frame", true, false, true},
                          {"masked frame with Alt", true, true, false}};
    for (const Case& k : cases) {
        CCorniceTreeNode frame(nullptr, "f.png");
        frame.SetMasked(k.masked);
        frame.SetPosition(1.0f, 1.0f);
        auto photo = std::make_unique<CImgTreeNode>("immagine", &frame, kKindPhoto, "1.jpg");
        photo->SetPosition(1.5f, 1.0f);
        CTreeNode* p = photo.get();
        frame.AddChild(std::move(photo));
        // The Alt state is static and shared, so it is cleared after every case to keep it from
        // leaking into the next case or into later tests.
        CCorniceTreeNode::SetAltHeld(k.alt);
        frame.MoveBy(0.5f, 0.0f);
        frame.RotateBy(std::numbers::pi_v<float> / 2);
        frame.ScaleBy(2.0f, 2.0f);
        CCorniceTreeNode::SetAltHeld(false);
        if (k.follows) {
            // Moved with the frame, then turned a quarter about its centre, then
            // its offset doubled: (0.5, 0) -> (0, 0.5) -> (0, 1).
            EXPECT_NEAR(p->GetX(), 1.5f, 1e-5f) << k.what;
            EXPECT_NEAR(p->GetY(), 2.0f, 1e-5f) << k.what;
            EXPECT_NEAR(p->GetRotation(), std::numbers::pi_v<float> / 2, 1e-5f) << k.what;
            EXPECT_FLOAT_EQ(p->GetScaleX(), 2.0f) << k.what;
        } else {
            // When the photograph does not follow, it keeps its starting place (1.5, 1) and its
            // unit scale.
            EXPECT_FLOAT_EQ(p->GetX(), 1.5f) << k.what;
            EXPECT_FLOAT_EQ(p->GetY(), 1.0f) << k.what;
            EXPECT_FLOAT_EQ(p->GetScaleX(), 1.0f) << k.what;
        }
    }
}

TEST(SceneTree, FrameColourShowsOverItsPhotographsWithoutChangingTheirOwn)
{
    CCorniceTreeNode frame(nullptr, "f.png");
    auto photo = std::make_unique<CImgTreeNode>("immagine", &frame, kKindPhoto, "1.jpg");
    CImgColor own;
    own.red = 0.5f;
    own.alpha = 0.8f;
    photo->SetColor(own, false);
    CImgTreeNode* p = photo.get();
    frame.AddChild(std::move(photo));

    CImgColor tint;
    tint.red = 2.0f;
    tint.contrast = 0.75f;
    tint.alpha = 0.5f;
    frame.SetColor(tint, false);
    // The frame's tint is combined with the photograph's own values: red 0.5 times 2 gives 1.0,
    // and alpha 0.8 times 0.5 gives 0.4.
    EXPECT_FLOAT_EQ(p->ShownColor().red, 1.0f);
    EXPECT_FLOAT_EQ(p->ShownColor().contrast, 0.75f); // 0.5 x 0.75 x 2
    EXPECT_FLOAT_EQ(p->ShownColor().alpha, 0.4f);
    EXPECT_FLOAT_EQ(p->GetColor()->red, 0.5f) << "the photograph keeps its own values";
    // A default colour on the frame acts as no tint, so the shown colour equals the photograph's
    // own.
    frame.SetColor(CImgColor(), false);
    EXPECT_EQ(p->ShownColor(), own);
}

TEST(SceneTree, BackgroundPictureRefitsWhenItsAspectBecomesKnown)
{
    CSfondoTreeNode background(nullptr);
    // The background scales its picture to cover a 2 by 1 area. Before the picture loads its
    // natural width is 1, so the x scale is 2.
    background.SetImage(std::make_unique<CImgTreeNode>("immagine", nullptr, kKindPhoto, "1.jpg"));
    CImgTreeNode* image = background.Image();
    EXPECT_FLOAT_EQ(image->GetScaleX(), 2.0f); // natural width 1 until loaded
    // Covering takes the larger of 2 / 1.6 = 1.25 and 1 / 1 = 1. A uniform scale of 1.25 then
    // gives a width of 2 and a height of 1.25.
    image->SetNaturalSize(1.6f, 1.0f);         // the loaded picture's aspect
    // Covering 2 x 1 with its own aspect.
    EXPECT_FLOAT_EQ(image->GetScaleX() * 1.6f, 2.0f);
    EXPECT_FLOAT_EQ(image->GetScaleY(), 1.25f);
}
