// The colour dialog's rows and its editing session on a page's selection.
#include "app/core/ColorEdit.h"
#include "model/ProjectFile.h"
#include "tests/editing/EditFixture.h"

#include <gtest/gtest.h>

using namespace edittest;
using imaging::CImgColor;

TEST(ColorRows, PositionsMapToParametersAndBack)
{
    // The cases show two scales: red, green, blue and saturation map position / 50 (50 gives 1.0,
    // 100 gives 2.0), while contrast and transparency map position / 100; brightness is checked
    // only at 0.
    struct Case {
        int row;
        int position;
        float value;
    } cases[] = {
            {app::kRowRed, 50, 1.0f},        {app::kRowGreen, 100, 2.0f},        {app::kRowBlue, 25, 0.5f},
            {app::kRowBrightness, 0, 0.0f},  {app::kRowContrast, 50, 0.5f},      {app::kRowContrast, 100, 1.0f},
            {app::kRowSaturation, 75, 1.5f}, {app::kRowTransparency, 100, 1.0f}, {app::kRowTransparency, 30, 0.3f},
    };
    // Each case is checked in both directions, so the mapping must round-trip exactly for these
    // positions.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " at " << c.position);
        EXPECT_FLOAT_EQ(app::ParameterFromPosition(c.row, c.position), c.value);
        EXPECT_EQ(app::PositionFromParameter(c.row, c.value), c.position);
    }
    // Neutral colours put every slider in the middle but transparency at the end.
    EXPECT_EQ(app::PositionsFromColor(CImgColor()), (app::ColorPositions{50, 50, 50, 50, 50, 50, 100}));
    // The inverse holds too: the default slider positions give exactly a neutral CImgColor, whose
    // contrast is 0.5 because 50 on the /100 scale gives 0.5.
    EXPECT_EQ(app::ColorFromPositions({50, 50, 50, 50, 50, 50, 100}), CImgColor());
    // Truncated, and kept on the slider.
    EXPECT_EQ(app::PositionFromParameter(app::kRowRed, 1.019f), 50);
    EXPECT_EQ(app::PositionFromParameter(app::kRowRed, 3.0f), 100);
    // Typed values: clamped to 100; not a number keeps the position.
    EXPECT_EQ(app::PositionFromText("250", 40), 100);
    // A negative number is held at 0, and the empty string below is treated like text that is not
    // a number.
    EXPECT_EQ(app::PositionFromText("-3", 40), 0);
    EXPECT_EQ(app::PositionFromText("abc", 40), 40);
    EXPECT_EQ(app::PositionFromText("", 40), 40);
}

namespace {

// A colour away from neutral in two fields, so a test can tell that the dialog started from the
// object's own colour and not from a default.
CImgColor Reddish()
{
    CImgColor c;
    c.red = 1.5f;
    c.contrast = 0.6f;
    return c;
}

// The album as saved text; comparing two of these shows whether anything reached the file.
std::string Saved(CVelanzaTreeNode& album) { return model::TreeToText(album); }

} // namespace

TEST(ColorEditSession, PreviewShowsOnlyAndCancelLeavesTheFileAsItWas)
{
    AlbumFixture f;
    CImgTreeNode* a = f.photo(f.current(), "a");
    a->SetColor(Reddish(), false);
    a->SetSelected(true);
    // Clears the undo history left by the setup so the final undo check sees only what the session
    // recorded.
    f.album->ResetUndoRecords();
    const std::string before = Saved(*f.album);
    {
        app::ColorEditSession s(f.current(), false);
        EXPECT_EQ(s.Start(), Reddish());
        CImgColor c = s.Start();
        c.saturation = 0.2f;
        s.Preview(c);
        EXPECT_EQ(a->ShownColor(), c);
        EXPECT_EQ(*a->GetColor(), Reddish());
        s.PreviewAlpha(0.4f);
        EXPECT_FLOAT_EQ(a->ShownColor().alpha, 0.4f);
        s.Cancel();
    }
    EXPECT_EQ(a->ShownColor(), Reddish());
    EXPECT_EQ(Saved(*f.album), before);
    EXPECT_TRUE(f.current().UndoRecord().undo.empty());
}

TEST(ColorEditSession, ConfirmStoresInOneUndoStep)
{
    AlbumFixture f;
    CImgTreeNode* a = f.photo(f.current(), "a");
    a->SetSelected(true);
    f.album->ResetUndoRecords();
    CImgColor c;
    {
        app::ColorEditSession s(f.current(), false);
        EXPECT_EQ(s.Start(), CImgColor());
        // Twenty previews step blue from 1.05 to 2.0; none of them may leave an undo entry of its
        // own.
        for (int i = 1; i <= 20; ++i) {
            c.blue = 1.0f + i * 0.05f;
            s.Preview(c);
        }
        s.Confirm(c);
    }
    EXPECT_EQ(*a->GetColor(), c);
    EXPECT_EQ(f.current().UndoRecord().undo.size(), 1u);
    ASSERT_TRUE(f.album->Undo());
    // The photograph is fetched again from the page after the undo, not read through a.
    auto* restored = dynamic_cast<CImgTreeNode*>(f.current().Children().front().get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(*restored->GetColor(), CImgColor());
}

TEST(ColorEditSession, SeveralObjectsTakeTheColourCombinedWithTheirOwn)
{
    AlbumFixture f;
    CImgTreeNode* a = f.photo(f.current(), "a");
    CImgTreeNode* b = f.photo(f.current(), "b", 0.5f);
    a->SetColor(Reddish(), false);
    a->SetSelected(true);
    b->SetSelected(true);
    app::ColorEditSession s(f.current(), false);
    // The first selected object's colour is where the dialog starts.
    EXPECT_EQ(s.Start(), Reddish());
    CImgColor c;
    c.green = 0.5f;
    c.contrast = 0.75f;
    s.Preview(c);
    const CImgColor own = Reddish();
    EXPECT_EQ(a->ShownColor(), imaging::CombineFrameColour(c, &own));
    // Channels combine as a product with the object's own value: dialog red 1.0 × own 1.5 gives
    // 1.5 and dialog green 0.5 × own 1.0 gives 0.5; contrast is the product doubled, so two
    // neutral 0.5 values stay 0.5.
    EXPECT_FLOAT_EQ(a->ShownColor().red, 1.5f);
    EXPECT_FLOAT_EQ(a->ShownColor().green, 0.5f);
    EXPECT_FLOAT_EQ(a->ShownColor().contrast, 0.6f * 0.75f * 2.0f);
    EXPECT_EQ(b->ShownColor(), imaging::CombineFrameColour(c, &*b->GetColor()));
    s.Confirm(c);
    // What was shown is what is stored.
    EXPECT_EQ(*a->GetColor(), a->ShownColor());
    EXPECT_EQ(*b->GetColor(), b->ShownColor());
}

TEST(ColorEditSession, BackgroundPictureIsEditedThroughThePage)
{
    AlbumFixture f;
    CPaginaTreeNode& page = f.current();
    page.SetBackground(std::make_unique<CSfondoTreeNode>(&page));
    page.Background()->SetImage(std::make_unique<CImgTreeNode>("immagine", page.Background(), kKindPhoto, "bg"));
    CImgTreeNode* other = f.photo(page, "a");
    other->SetSelected(true);
    f.album->ResetUndoRecords();
    CImgColor c;
    c.brightness = 1.4f;
    {
        // Passing true puts the page in background mode while the session lives, and the session
        // then covers only the background picture, not the selected photograph.
        app::ColorEditSession s(page, true);
        EXPECT_TRUE(page.BackgroundMode());
        EXPECT_EQ(s.Count(), 1u);
        s.Preview(c);
        EXPECT_EQ(page.Background()->Image()->ShownColor(), c);
        EXPECT_EQ(other->ShownColor(), CImgColor());
        s.Confirm(c);
    }
    EXPECT_FALSE(page.BackgroundMode());
    EXPECT_EQ(*page.Background()->Image()->GetColor(), c);
    EXPECT_EQ(*other->GetColor(), CImgColor());
    EXPECT_EQ(page.UndoRecord().undo.size(), 1u);
}
