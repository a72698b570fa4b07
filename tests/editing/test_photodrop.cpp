// A photograph of the image list dropped on the current page: what it does
// with the selection, the use counts and undo.
#include "model/PhotoDrop.h"
#include "tests/editing/EditFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace edittest;
using treeNode::PhotoDropKind;
using treeNode::SPhotoDrop;

// Tests AddPhotoAt, which drops a picture from the album's image list on the current page and
// reports through PhotoDropKind what it did, judged by the single selected object. Each case
// checks the result, the picture's use counts and that one undo restores the page. At builds the
// SPhotoDrop, and its loadPicture callback sets a natural size of 0.75 by 1.0, so a test can see
// that the new picture was loaded.
SPhotoDrop At(float x, float y, float scale = 0.3f)
{
    SPhotoDrop drop;
    drop.x = x;
    drop.y = y;
    drop.scale = scale;
    drop.loadPicture = [](CImgTreeNode& n) { n.SetNaturalSize(0.75f, 1.0f); };
    return drop;
}

// Each case builds its page and returns the object the drop should act on, or null when the drop
// should add a new child. Its state is recorded before the drop so the kind-specific checks can
// compare against it.
TEST(PhotoDrop, WhatTheDropDoesDependsOnTheOneSelectedObject)
{
    struct Case {
        const char* what;
        // Builds the page and selects; returns the object the drop acts on.
        std::function<CTreeNode*(AlbumFixture&)> prepare;
        PhotoDropKind kind;
    } cases[] = {
            {"nothing selected",
             [](AlbumFixture& f) {
                 // The a.jpg photo gives a.jpg a use that an Added drop must leave unchanged.
                 f.photo(f.current(), "a.jpg");
                 return nullptr;
             },
             PhotoDropKind::Added},
            {"two photographs selected",
             [](AlbumFixture& f) {
                 auto* a = f.photo(f.current(), "a.jpg");
                 // Two selected objects are not one selection target, so the drop still adds.
                 auto* b = f.photo(f.current(), "a.jpg", 0.3f);
                 AlbumFixture::Select(f.current(), {a, b});
                 return nullptr;
             },
             PhotoDropKind::Added},
            {"a frame that is not masked",
             [](AlbumFixture& f) {
                 // Only a masked frame takes the picture, so an unmasked frame leads to Added.
                 AlbumFixture::Select(f.current(), {f.frame(f.current())});
                 return nullptr;
             },
             PhotoDropKind::Added},
            {"one photograph",
             [](AlbumFixture& f) {
                 f.graphic(f.current());
                 // The graphic comes first, so the selected photograph is not the only child on
                 // the page.
                 auto* a = f.photo(f.current(), "a.jpg", 0.1f, -0.1f, 0.5f, 0.4f);
                 AlbumFixture::Select(f.current(), {a});
                 return a;
             },
             PhotoDropKind::Replaced},
            {"one graphic",
             [](AlbumFixture& f) {
                 f.photo(f.current(), "a.jpg");
                 // The graphic sits between two photographs, so the check at its recorded index
                 // shows the picture takes exactly that slot. The rotation of 0.5 and red of 0.25
                 // are set so the test can see them carried over.
                 auto* g = f.graphic(f.current(), -0.2f, 0.1f, 0.6f, 0.5f);
                 g->SetRotation(0.5f);
                 CImgColor c;
                 c.red = 0.25f;
                 g->SetColor(c, false);
                 f.photo(f.current(), "a.jpg");
                 AlbumFixture::Select(f.current(), {g});
                 return g;
             },
             PhotoDropKind::TookGraphic},
            {"one masked frame",
             [](AlbumFixture& f) {
                 auto* fr = f.frame(f.current(), 0.3f, -0.2f);
                 fr->SetMasked(true);
                 AlbumFixture::Select(f.current(), {fr});
                 return fr;
             },
             PhotoDropKind::IntoFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case keeps child counts, use counts and undo history from leaking
        // between cases.
        AlbumFixture f;
        // b.jpg must be in the image list: the last test shows an unknown name returns null.
        f.entry("b.jpg");
        CTreeNode* target = c.prepare(f);
        CPaginaTreeNode& page = f.current();
        const size_t children = page.ChildCount();
        const int usesOfA = f.uses("a.jpg");
        const int targetIndex = target ? page.IndexOfChild(target) : -1;
        // The zeros used when there is no target are never compared, because the Added case reads
        // none of them.
        const float tx = target ? target->GetX() : 0, ty = target ? target->GetY() : 0;
        const float tsx = target ? target->GetScaleX() : 0, tsy = target ? target->GetScaleY() : 0;
        const float trot = target ? target->GetRotation() : 0;
        const float tred = target && target->GetColor() ? target->GetColor()->red : 0;

        PhotoDropKind kind = PhotoDropKind::None;
        CImgTreeNode* shown = AddPhotoAt(*f.album, "b.jpg", At(0.25f, -0.125f), &kind);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(shown->PictureName(), "b.jpg");
        EXPECT_TRUE(shown->IsNamed("immagine"));
        // The value 0.75 can only come from At's loadPicture, so the drop called it.
        EXPECT_FLOAT_EQ(shown->GetNaturalWidth(), 0.75f) << "the new picture was loaded";
        EXPECT_EQ(f.uses("b.jpg"), 1);
        EXPECT_TRUE(f.album->CanUndo());
        EXPECT_TRUE(page.IsModified());

        switch (c.kind) {
        case PhotoDropKind::Added:
            EXPECT_EQ(page.ChildCount(), children + 1);
            // The new child is appended: its index equals the count before the drop.
            EXPECT_EQ(page.Child(children), shown);
            EXPECT_FLOAT_EQ(shown->GetX(), 0.25f);
            EXPECT_FLOAT_EQ(shown->GetY(), -0.125f);
            EXPECT_FLOAT_EQ(shown->GetScaleX(), 0.3f);
            EXPECT_FLOAT_EQ(shown->GetScaleY(), 0.3f);
            // After an Added drop nothing is selected, even in the two-photographs case.
            EXPECT_EQ(page.CountSelected(), 0);
            EXPECT_EQ(f.uses("a.jpg"), usesOfA);
            break;
        case PhotoDropKind::Replaced:
            EXPECT_EQ(shown, target);
            EXPECT_EQ(page.ChildCount(), children);
            EXPECT_FLOAT_EQ(shown->GetX(), tx);
            EXPECT_FLOAT_EQ(shown->GetScaleY(), tsy);
            // The replaced photograph gives up its a.jpg use, so the count falls by one.
            EXPECT_EQ(f.uses("a.jpg"), usesOfA - 1);
            break;
        case PhotoDropKind::TookGraphic:
            EXPECT_EQ(page.ChildCount(), children);
            EXPECT_EQ(page.Child(size_t(targetIndex)), shown);
            EXPECT_FLOAT_EQ(shown->GetX(), tx);
            EXPECT_FLOAT_EQ(shown->GetY(), ty);
            EXPECT_FLOAT_EQ(shown->GetScaleX(), tsx);
            EXPECT_FLOAT_EQ(shown->GetScaleY(), tsy);
            EXPECT_FLOAT_EQ(shown->GetRotation(), trot);
            EXPECT_FLOAT_EQ(shown->GetColor()->red, tred);
            EXPECT_TRUE(shown->IsSelected());
            EXPECT_EQ(page.SelectionList().size(), 1u);
            // The graphic held no a.jpg, so that count stays the same.
            EXPECT_EQ(f.uses("a.jpg"), usesOfA);
            break;
        case PhotoDropKind::IntoFrame:
            EXPECT_EQ(page.ChildCount(), children);
            // The picture becomes the frame's child, so the page's child count is unchanged. Its
            // scale is the drop's 0.3.
            EXPECT_EQ(shown->GetParent(), target);
            EXPECT_FLOAT_EQ(shown->GetX(), tx);
            EXPECT_FLOAT_EQ(shown->GetY(), ty);
            EXPECT_FLOAT_EQ(shown->GetScaleX(), 0.3f);
            break;
        // Flags a case whose expected kind has no branch here.
        default: ADD_FAILURE();
        }
        // One snapshot: undo gives back the page as it was.
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(f.current().ChildCount(), children);
        // After one undo nothing is left to undo, so the drop was recorded as a single snapshot.
        EXPECT_FALSE(f.album->CanUndo());
    }
}

TEST(PhotoDrop, BackgroundDropReplacesTheBackgroundPhotograph)
{
    AlbumFixture f;
    f.entry("a.jpg");
    f.entry("b.jpg");
    SPhotoDrop drop = At(0.4f, 0.4f);
    drop.background = true;
    // The first background drop puts a.jpg in place, and the second drop must replace it.
    ASSERT_NE(AddPhotoAt(*f.album, "a.jpg", drop), nullptr);
    EXPECT_EQ(f.uses("a.jpg"), 1);
    PhotoDropKind kind = PhotoDropKind::None;
    CImgTreeNode* shown = AddPhotoAt(*f.album, "b.jpg", drop, &kind);
    EXPECT_EQ(kind, PhotoDropKind::Background);
    ASSERT_NE(f.current().Background(), nullptr);
    EXPECT_EQ(f.current().Background()->Image(), shown);
    EXPECT_EQ(shown->PictureName(), "b.jpg");
    EXPECT_EQ(f.uses("a.jpg"), 0);
    EXPECT_EQ(f.uses("b.jpg"), 1);
    // The background is held apart from the page's children.
    EXPECT_EQ(f.current().ChildCount(), 0u);
}

TEST(PhotoDrop, UnknownPhotographOrNoPageChangesNothing)
{
    AlbumFixture f;
    f.entry("a.jpg");
    // The kind is preset to something other than None, so the test sees that a failed drop resets
    // it.
    PhotoDropKind kind = PhotoDropKind::Added;
    EXPECT_EQ(AddPhotoAt(*f.album, "missing.jpg", At(0, 0), &kind), nullptr);
    EXPECT_EQ(kind, PhotoDropKind::None);
    EXPECT_EQ(f.current().ChildCount(), 0u);
    EXPECT_FALSE(f.album->CanUndo());
    EXPECT_FALSE(f.current().IsModified());

    // A fixture built with 0 has an a.jpg entry, yet the drop returns null and records no use.
    AlbumFixture empty(0);
    empty.entry("a.jpg");
    EXPECT_EQ(AddPhotoAt(*empty.album, "a.jpg", At(0, 0)), nullptr);
    EXPECT_EQ(empty.uses("a.jpg"), 0);
}

} // namespace
