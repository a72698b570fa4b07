// Placing library graphics, frames and effects on a page (drops from the
// browser bars).
#include "EditFixture.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/PlaceObjects.h"
#include "model/TreeNodeHelper.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edittest;

namespace {

// A loader that gives every picture the natural size of a 3:2 photograph.
bool LoadThreeByTwo(CImgTreeNode& node)
{
    // Width 1.5 against height 1.0. The frame tests multiply GetNaturalWidth by GetScaleX, so a
    // frame with scale X 0.4 shows 1.5 × 0.4 = 0.6 page units wide.
    node.SetNaturalSize(1.5f, 1.0f);
    return true;
}

// A loader that reports failure. With it, PlaceGraphic and PlaceFrame return nullptr instead of a
// node.
bool LoadFails(CImgTreeNode&) { return false; }

// Undoing once brings back a page with `count` objects and nothing more to undo:
// the placing made exactly one undo record.
void ExpectOneUndoRecord(AlbumFixture& f, size_t count)
{
    // A failed ASSERT inside this void helper ends only the helper. The calling test keeps running
    // after it.
    ASSERT_TRUE(f.album->CanUndo());
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(f.current().ChildCount(), count);
    // If the placing had made two records, CanUndo would still be true after one Undo.
    EXPECT_FALSE(f.album->CanUndo());
}

// dynamic_cast yields nullptr for any node that is not a CImgTreeNode, so callers dereference the
// result only where the node is known to be one.
CImgTreeNode* Img(CTreeNode* n) { return dynamic_cast<CImgTreeNode*>(n); }

} // namespace

// A failing loader leaves the selected photograph named "old", one child on the page, its use
// count at 1 and no undo record, for both the graphic and the frame path.
TEST(PlaceObjects, APictureThatCannotBeReadChangesNothing)
{
    AlbumFixture f;
    CImgTreeNode* p = f.photo(f.current(), "old");
    AlbumFixture::Select(f.current(), {p});
    // Both calls run with a photograph selected, which is the case that would otherwise replace
    // it, as the next test shows.
    EXPECT_EQ(PlaceGraphic(f.current(), "g.png", false, {}, {}, LoadFails), nullptr);
    EXPECT_EQ(PlaceFrame(f.current(), "f.png", false, {}, {}, LoadFails), nullptr);
    EXPECT_EQ(p->PictureName(), "old");
    EXPECT_EQ(f.current().ChildCount(), 1u);
    EXPECT_EQ(f.uses("old"), 1);
    // Because the loader failed before anything changed, the undo stack must also stay empty.
    EXPECT_FALSE(f.album->CanUndo());
}

TEST(PlaceGraphic, NeverCountsUsesAndReplacesBySelection)
{
    // CTRL: background, without a use; a photograph shown there before gives its use back.
    {
        AlbumFixture f;
        f.entry("shown");
        // The photograph is built by hand and set as the background image, so nothing has counted
        // its use until RecountReferences runs.
        auto shown = std::make_unique<CImgTreeNode>("immagine", &f.current(), kKindPhoto, "shown");
        f.current().SetBackground(std::make_unique<CSfondoTreeNode>(&f.current()));
        f.current().Background()->SetImage(std::move(shown));
        f.album->RecountReferences();
        ASSERT_EQ(f.uses("shown"), 1);
        // The third argument true is what IsPersonal reports afterwards. CTRL sends the graphic to
        // the background instead of the selection or the page.
        CTreeNode* g = PlaceGraphic(f.current(), "g.png", true, {}, {.ctrl = true}, LoadThreeByTwo);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(f.current().Background()->Image(), g);
        EXPECT_TRUE(Img(g)->IsPersonal());
        EXPECT_EQ(f.uses("shown"), 0);
        // The page has no children of its own, so undoing the single record leaves 0 and nothing
        // more to undo.
        ExpectOneUndoRecord(f, 0);
    }
    // One selected graphic takes the new picture and flag.
    {
        AlbumFixture f;
        CImageTreeNode* g = f.graphic(f.current());
        AlbumFixture::Select(f.current(), {g});
        // The returned node is the selected graphic itself, changed in place, so the page still
        // has one child.
        EXPECT_EQ(PlaceGraphic(f.current(), "other.png", true, {}, {}, LoadThreeByTwo), g);
        EXPECT_EQ(g->PictureName(), "other.png");
        EXPECT_TRUE(g->IsPersonal());
        EXPECT_EQ(f.current().ChildCount(), 1u);
    }
    // One selected photograph is replaced, and its use given back.
    {
        AlbumFixture f;
        // The photograph sits at x 0.1, y 0.2. The graphic that replaces it must take over that
        // position.
        CImgTreeNode* p = f.photo(f.current(), "old", 0.1f, 0.2f, 0.3f, 0.3f);
        AlbumFixture::Select(f.current(), {p});
        CTreeNode* g = PlaceGraphic(f.current(), "g.png", false, {}, {}, LoadThreeByTwo);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(f.current().ChildCount(), 1u);
        EXPECT_EQ(f.current().Child(0), g);
        // The replacement carries the graphic name "image", is the page's only child, and takes x
        // 0.1 from the photograph.
        EXPECT_TRUE(g->IsNamed("image"));
        EXPECT_FLOAT_EQ(g->GetX(), 0.1f);
        EXPECT_EQ(f.uses("old"), 0);
    }
    // One selected masked frame receives it at its centre; an unmasked one does not.
    for (const bool masked : {true, false}) {
        AlbumFixture f;
        // The frame sits at x -0.3. That is where a masked frame puts the graphic, instead of at
        // the drop point x 0.4.
        CCorniceTreeNode* frame = f.frame(f.current(), -0.3f, 0.2f);
        frame->SetMasked(masked);
        AlbumFixture::Select(f.current(), {frame});
        CTreeNode* g = PlaceGraphic(f.current(), "g.png", false, {0.4f, -0.1f}, {}, LoadThreeByTwo);
        ASSERT_NE(g, nullptr);
        // Masked: the parent is the frame and x is the frame's -0.3. Unmasked: the parent is the
        // page and x is the drop point's 0.4.
        EXPECT_EQ(g->GetParent(), masked ? static_cast<CTreeNode*>(frame) : &f.current());
        EXPECT_FLOAT_EQ(g->GetX(), masked ? -0.3f : 0.4f);
        // The height scale is 0.2 in both cases, whether or not the frame takes the graphic.
        EXPECT_FLOAT_EQ(g->GetScaleY(), 0.2f);
        // With a masked frame something stays selected afterwards. With an unmasked one the
        // selection ends empty.
        EXPECT_EQ(f.current().SelectionList().empty(), !masked);
    }
}

TEST(PlaceFrame, WithoutSelectionAtThePointAndWithCtrlSpaceAsBackground)
{
    AlbumFixture f;
    // With no selection and no CTRL, the frame goes to the drop point (0.3, -0.2). ALT makes it
    // masked, and it is left unlocked.
    CTreeNode* fr = PlaceFrame(f.current(), "f.png", false, {0.3f, -0.2f}, {.alt = true}, LoadThreeByTwo);
    ASSERT_NE(fr, nullptr);
    EXPECT_TRUE(static_cast<CCorniceTreeNode*>(fr)->IsMasked());
    EXPECT_FLOAT_EQ(fr->GetX(), 0.3f);
    EXPECT_FLOAT_EQ(fr->GetScaleY(), 0.2f);
    EXPECT_FALSE(fr->IsLocked());

    // CTRL with SPACE makes the frame the background image, so the page keeps just the first frame
    // as its child.
    CTreeNode* bg = PlaceFrame(f.current(), "f.png", false, {}, {.ctrl = true, .space = true}, LoadThreeByTwo);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(f.current().Background()->Image(), bg);
    EXPECT_EQ(f.current().ChildCount(), 1u);
}

TEST(PlaceFrame, WithCtrlCoversThePageLockedAndWithAltTakesTheSelection)
{
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "ctrl alt" : "ctrl");
        AlbumFixture f;
        CImgTreeNode* p = f.photo(f.current(), "p", 0.3f, 0.1f);
        AlbumFixture::Select(f.current(), {p});
        // CTRL fits the frame to the page: centred at 0,0, as wide as the page's natural width,
        // with scale Y 1. The drop point (0.5, 0.5) plays no part. ALT also masks it and moves the
        // selected photograph inside.
        auto* fr = dynamic_cast<CCorniceTreeNode*>(
                PlaceFrame(f.current(), "f.png", false, {0.5f, 0.5f}, {.ctrl = true, .alt = alt}, LoadThreeByTwo));
        ASSERT_NE(fr, nullptr);
        EXPECT_TRUE(fr->IsLocked());
        EXPECT_EQ(fr->IsMasked(), alt);
        EXPECT_FLOAT_EQ(fr->GetX(), 0.0f);
        EXPECT_FLOAT_EQ(fr->GetY(), 0.0f);
        // Widths are compared as natural width times scale X, because the frame's natural width
        // (1.5 from the loader) need not equal the page's.
        EXPECT_FLOAT_EQ(fr->GetNaturalWidth() * fr->GetScaleX(), f.current().GetNaturalWidth());
        EXPECT_FLOAT_EQ(fr->GetScaleY(), 1.0f);
        EXPECT_EQ(p->GetParent(), alt ? static_cast<CTreeNode*>(fr) : &f.current());
        EXPECT_FLOAT_EQ(p->GetX(), 0.3f) << "the photograph stays where it was";
        // After one Undo the page again holds only the photograph, whether or not it had been
        // moved into the frame.
        ExpectOneUndoRecord(f, 1);
    }
}

TEST(PlaceFrame, AroundTheSelectionTakesItsSizeAndTurn)
{
    // One turned photograph: the frame takes its size and turn.
    {
        AlbumFixture f;
        CImgTreeNode* p = f.photo(f.current(), "p", 0.2f, -0.1f, 0.4f, 0.3f);
        p->SetRotation(0.3f);
        AlbumFixture::Select(f.current(), {p});
        // A selection overrides the drop point (0.9, 0.9). The frame is fitted to the photograph's
        // centre (0.2, -0.1) instead.
        CTreeNode* fr = PlaceFrame(f.current(), "f.png", false, {0.9f, 0.9f}, {}, LoadThreeByTwo);
        ASSERT_NE(fr, nullptr);
        EXPECT_NEAR(fr->GetX(), 0.2f, 1e-5f);
        EXPECT_NEAR(fr->GetY(), -0.1f, 1e-5f);
        // 1.5 × 0.4 = 0.6 is the photograph's shown width. The frame's natural 1.5 times its own
        // scale X must match it.
        EXPECT_NEAR(fr->GetNaturalWidth() * fr->GetScaleX(), 1.5f * 0.4f, 1e-5f);
        EXPECT_NEAR(fr->GetScaleY(), 0.3f, 1e-5f);
        EXPECT_FLOAT_EQ(fr->GetRotation(), 0.3f);
        EXPECT_FLOAT_EQ(p->GetRotation(), 0.3f) << "the photograph keeps its own turn";
        EXPECT_EQ(p->GetParent(), fr);
        EXPECT_FALSE(p->IsSelected());
        // The photograph now lives inside the frame, so the frame is the page's single child.
        ASSERT_EQ(f.current().ChildCount(), 1u);
        ExpectOneUndoRecord(f, 1);
    }
    // Two photographs: the frame spans their bounding box, unturned.
    {
        AlbumFixture f;
        CImgTreeNode* a = f.photo(f.current(), "a", -0.5f, 0.2f, 0.2f, 0.2f);
        CImgTreeNode* b = f.photo(f.current(), "b", 0.5f, -0.2f, 0.2f, 0.2f);
        CImgTreeNode* c = f.photo(f.current(), "c", 0.0f, 0.0f, 0.2f, 0.2f);
        // The selection is given in the order b, a. The frame's members still come out a then b,
        // following the page's order.
        AlbumFixture::Select(f.current(), {b, a});
        CTreeNode* fr = PlaceFrame(f.current(), "f.png", false, {}, {}, LoadThreeByTwo);
        ASSERT_NE(fr, nullptr);
        // Boxes: a spans x -0.65..-0.35, y 0.1..0.3; b spans x 0.35..0.65, y -0.3..-0.1.
        EXPECT_NEAR(fr->GetX(), 0.0f, 1e-5f);
        EXPECT_NEAR(fr->GetY(), 0.0f, 1e-5f);
        // The bounding box runs from -0.65 to 0.65, which is 1.3 wide, and from -0.3 to 0.3, which
        // is 0.6 high. Its centre is 0,0.
        EXPECT_NEAR(fr->GetNaturalWidth() * fr->GetScaleX(), 1.3f, 1e-5f);
        EXPECT_NEAR(fr->GetScaleY(), 0.6f, 1e-5f);
        ASSERT_EQ(fr->ChildCount(), 2u);
        EXPECT_EQ(fr->Child(0), a) << "members keep their stacking order";
        EXPECT_EQ(fr->Child(1), b);
        ASSERT_EQ(f.current().ChildCount(), 2u);
        // The unselected c keeps its place, and the frame ends last on the page, above it.
        EXPECT_EQ(f.current().Child(0), c);
        EXPECT_EQ(f.current().Child(1), fr);
    }
}

TEST(ApplyEffect, OnlyOnOneSelectedPhotographOrFrame)
{
    AlbumFixture f;
    CImgTreeNode* p = f.photo(f.current(), "p");
    CCorniceTreeNode* fr = f.frame(f.current());
    CImageTreeNode* g = f.graphic(f.current());
    // Each case lists a selection and the node expected back. nullptr means the effect is refused:
    // a graphic, two objects, or nothing selected.
    struct Case {
        std::vector<CTreeNode*> selection;
        CTreeNode* target;
    } cases[] = {
            {{p}, p}, {{fr}, fr}, {{g}, nullptr}, {{p, fr}, nullptr}, {{}, nullptr},
    };
    for (const Case& c : cases) {
        f.current().ClearSelection();
        for (CTreeNode* n : c.selection)
            n->SetSelected(true);
        // CanUndo is read before each call because earlier cases have already left records. A
        // refused case must leave it as it was, not false.
        const bool couldUndo = f.album->CanUndo();
        EXPECT_EQ(ApplyEffectToSelection(f.current(), "glow.png", true), c.target);
        if (!c.target) {
            EXPECT_EQ(f.album->CanUndo(), couldUndo) << "no undo record without an effect";
            continue;
        }
        auto* img = Img(c.target);
        ASSERT_NE(img->GetEffect(), nullptr);
        EXPECT_EQ(img->GetEffect()->PictureName(), "glow.png");
        // The third argument true sets the effect's IsPersonal flag.
        EXPECT_TRUE(img->GetEffect()->IsPersonal());
    }
    // A second effect replaces the first.
    AlbumFixture::Select(f.current(), {p});
    // A second effect on p. Since p still has one child afterwards, the first effect is not kept
    // beside the new one.
    ApplyEffectToSelection(f.current(), "other.png", false);
    EXPECT_EQ(p->GetEffect()->PictureName(), "other.png");
    EXPECT_EQ(p->ChildCount(), 1u);
    // The graphic was only ever refused, so it has no effect.
    EXPECT_EQ(g->GetEffect(), nullptr);
}

TEST(PlaceObjects, TheSizeLoaderReadsThePictureFileTheHostNames)
{
    testutil::TempFolder dir;
    const std::filesystem::path library = std::filesystem::path(dir.path()) / "image";
    // Picture files are read from a "lowres" folder inside the images library folder.
    std::filesystem::create_directories(library / "lowres");
    imaging::CImage img;
    // The picture is 30 × 20 pixels. With height 1, the natural width read back is 30 / 20 = 1.5.
    ASSERT_TRUE(img.Create(30, 20, false, true, 128));
    ASSERT_TRUE(imaging::SaveImage(img, (library / "lowres" / "wide.jpg").string(), imaging::kImageJpeg));
    SLibraryFolders folders;
    folders.images = library;
    CHeadlessHost host(folders);
    // The host carries the library folders. It is set as tree node helper and given the album as
    // root before LoadPictureSize is used, and it is cleared at the end.
    SetTreeNodeHelper(&host);
    AlbumFixture f;
    host.SetRoot(f.album.get());

    CTreeNode* g = PlaceGraphic(f.current(), "wide.jpg", false, {}, {}, LoadPictureSize);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->GetNaturalWidth(), 1.5f);
    // A file that does not exist makes the loader fail, so nothing is placed and the page keeps
    // the one graphic.
    EXPECT_EQ(PlaceGraphic(f.current(), "missing.jpg", false, {}, {}, LoadPictureSize), nullptr);
    EXPECT_EQ(f.current().ChildCount(), 1u);
    SetTreeNodeHelper(nullptr);
}

TEST(PlaceObjects, AStyleFolderInFrontOfALibraryNameIsOneLevelDeepOnly)
{
    testutil::TempFolder dir;
    namespace fs = std::filesystem;
    SLibraryFolders folders;
    folders.frames = dir.path() / "frame";
    folders.images = dir.path() / "image";
    const fs::path project = dir.path() / "Sposi";
    // A bare name resolves to the kind's "lowres" folder. A single style folder before it,
    // separated by a backslash, is accepted. Deeper paths, "..", a leading or trailing backslash,
    // a forward slash, an absolute path, and a photograph with a style folder are all refused.
    const struct {
        int kind;
        const char* name;
        fs::path expected; // empty: refused
    } cases[] = {
            {kKindFrame, "f1.png", folders.frames / "lowres" / "f1.png"},
            {kKindFrame, "fiori\\f1.png", folders.frames / "lowres" / "fiori" / "f1.png"},
            {kKindLibraryImage, "fiori\\rosa.png", folders.images / "lowres" / "fiori" / "rosa.png"},
            {kKindFrame, "fiori\\sub\\f1.png", {}},
            {kKindFrame, "..\\f1.png", {}},
            {kKindFrame, "fiori\\..", {}},
            {kKindFrame, "\\f1.png", {}},
            {kKindFrame, "fiori\\", {}},
            {kKindFrame, "fiori/f1.png", {}},
            {kKindFrame, "/etc/passwd", {}},
            {kKindPhoto, "fiori\\a.jpg", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused name gives an empty string, which compares equal to the empty expected path.
        const std::string path = ResolvePicturePath(folders, project, nullptr, c.kind, true, c.name, false);
        EXPECT_EQ(fs::path(path), c.expected);
    }

    // A styled frame is placed from the style's folder.
    fs::create_directories(folders.images / "lowres" / "fiori");
    imaging::CImage img;
    ASSERT_TRUE(img.Create(20, 40, false, true, 128));
    ASSERT_TRUE(
            imaging::SaveImage(img, (folders.images / "lowres" / "fiori" / "tall.jpg").string(), imaging::kImageJpeg));
    CHeadlessHost host(folders);
    SetTreeNodeHelper(&host);
    AlbumFixture f;
    host.SetRoot(f.album.get());
    // "fiori\\tall.jpg" resolves to images/lowres/fiori/tall.jpg. A 20 × 40 picture with height 1
    // gives a natural width of 20 / 40 = 0.5.
    CTreeNode* g = PlaceGraphic(f.current(), "fiori\\tall.jpg", false, {}, {}, LoadPictureSize);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->GetNaturalWidth(), 0.5f);
    SetTreeNodeHelper(nullptr);
}
