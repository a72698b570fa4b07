// The text dialog's settings against a text node: stored values shown in
// dialog units, every dialog value surviving a trip through the node (an
// edit closed with OK and no change leaves the text alone), the font of the
// style list, and which selection the edit command works on.
#include "app/core/TextSettings.h"

#include "model/Nodes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using app::TextSettings;
using treeNode::CTestoTreeNode;
using treeNode::STextParams;

// A float pi, so that the radians stored in the text's float fields are exactly the values the
// cases put there; it is used for the -pi/2 and 2 pi light positions.
constexpr float kPi = std::numbers::pi_v<float>;

// Writes the node's attributes into a throwaway element and prints it. Comparing two of these
// strings compares every stored field at once, so equal strings mean the node would write the same
// file content.
std::string Attributes(CTestoTreeNode& node)
{
    TiXmlElement e("testo");
    node.WriteAttributes(&e);
    TiXmlPrinter printer;
    e.Accept(&printer);
    return printer.CStr();
}

// Each case stores one raw field and reads one dialog field through SettingsOf. Fractions are cut
// toward zero, not rounded. Power 70.6 shows as 100 - 70.6 = 29.4, so 29. Depth 0.257 becomes
// 25.7, so 25. 0.5 rad is 28.6 degrees, so 28, and -0.5 rad shows -28, not -29.
TEST(TextSettings, StoredValuesAreShownInDialogUnitsWithoutTheirFraction)
{
    // `store` writes the stored value into the node's params, `shown` picks the dialog field under
    // test, and `expected` is compared with a 1e-4 tolerance.
    struct Case {
        const char* what;
        std::function<void(STextParams&)> store;
        std::function<double(const TextSettings&)> shown;
        double expected;
    };
    // clang-format off
    const Case cases[] = {
        {"power 100 is no highlight",   [](STextParams& p) { p.specularHighlights = 100; },   [](const TextSettings& s) { return s.highlights; }, 0},
        {"power 0 is full highlight",   [](STextParams& p) { p.specularHighlights = 0; },     [](const TextSettings& s) { return s.highlights; }, 100},
        {"power 70.6",                  [](STextParams& p) { p.specularHighlights = 70.6f; }, [](const TextSettings& s) { return s.highlights; }, 29},
        {"depth 0.257",                 [](STextParams& p) { p.scaleZ = 0.257f; },            [](const TextSettings& s) { return s.depth; }, 25},
        {"depth 1.5 beyond the arrows", [](STextParams& p) { p.scaleZ = 1.5f; },              [](const TextSettings& s) { return s.depth; }, 150},
        {"rotation 0.5 rad",            [](STextParams& p) { p.rotationX = 0.5f; },           [](const TextSettings& s) { return s.rotation; }, 28},
        {"rotation -0.5 rad",           [](STextParams& p) { p.rotationX = -0.5f; },          [](const TextSettings& s) { return s.rotation; }, -28},
        {"light distance 0.55",         [](STextParams& p) { p.lightDistance = 0.55f; },      [](const TextSettings& s) { return s.lightDistance; }, 5},
        {"file's default angle",        [](STextParams& p) { p.lightPosition = 0.785375f; },  [](const TextSettings& s) { return s.lightAngle; }, 45.0},
        {"angle below zero",            [](STextParams& p) { p.lightPosition = -kPi / 2; },   [](const TextSettings& s) { return s.lightAngle; }, 270.0},
        {"full turn",                   [](STextParams& p) { p.lightPosition = 2 * kPi; },    [](const TextSettings& s) { return s.lightAngle; }, 0.0},
        {"shadow on",                   [](STextParams& p) { p.shadow = true; },              [](const TextSettings& s) { return s.shadow; }, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh node for each case, so every field except the one the case stores keeps its
        // default.
        CTestoTreeNode node(nullptr);
        c.store(node.Params());
        // 0.785375 rad is 44.9989 degrees, so meeting 45.0 within 1e-4 needs the angle kept to
        // tenths. The -pi/2 and 2 pi cases show the angle brought into the range 0 to 360.
        EXPECT_NEAR(c.shown(app::SettingsOf(node)), c.expected, 1e-4) << c.what;
    }
}

TEST(TextSettings, EveryDialogValueSurvivesTheTripThroughTheText)
{
    // The node stores floats scaled from the dialog's numbers; reading them
    // back must give the same numbers, or each OK without a change would
    // lower depth, rotation or the light direction by one.
    CTestoTreeNode node(nullptr);
    TextSettings s;
    // `s` is captured by reference, so each loop below changes the input of the next trip. One
    // trip writes the dialog values into the node and reads them back.
    auto trip = [&] {
        app::ApplySettings(s, node);
        return app::SettingsOf(node);
    };
    // The range reaches 200, past the 150 that the depth case above stores. ASSERT stops at the
    // first value that fails to come back, instead of reporting every value after it.
    for (s.depth = 0; s.depth <= 200; ++s.depth)
        ASSERT_EQ(trip().depth, s.depth);
    for (s.rotation = -90; s.rotation <= 90; ++s.rotation)
        ASSERT_EQ(trip().rotation, s.rotation);
    for (s.highlights = 0; s.highlights <= 100; ++s.highlights)
        ASSERT_EQ(trip().highlights, s.highlights);
    for (s.lightDistance = 0; s.lightDistance <= 1000; ++s.lightDistance)
        ASSERT_EQ(trip().lightDistance, s.lightDistance);
    // The angle is built from an integer count of tenths, 0 to 3599, rather than by adding 0.1
    // each time, so float error does not build up across 3600 steps.
    for (int tenths = 0; tenths < 3600; ++tenths) {
        s.lightAngle = float(tenths) / 10.0f;
        ASSERT_FLOAT_EQ(trip().lightAngle, s.lightAngle) << tenths;
    }
}

// The first ApplySettings writes the dialog's values; applying what SettingsOf reads back must
// give byte-identical attributes.
TEST(TextSettings, ATextWrittenByTheDialogIsLeftAloneByAnotherOk)
{
    CTestoTreeNode node(nullptr);
    // Placement, scale, the z rotation and rotationY are set outside TextSettings, so the test can
    // check that applying the settings keeps them.
    node.SetPosition(0.2f, -0.1f);
    node.SetScale(0.07f, 0.05f);
    node.SetRotation(0.3f);
    node.Params().rotationY = 0.4f;
    TextSettings s;
    // A two-line text with a CRLF break, so the line ending must also survive the write and the
    // read.
    s.text = "Anna\r\nMarco";
    s.face = "Liberation Serif";
    // Style index 3 is bold and italic.
    s.SetStyleIndex(3);
    s.diffuse = 0x123456;
    s.specular = 0xFFFFFF;
    s.depth = 29;
    s.rotation = -43;
    s.highlights = 35;
    s.lightDistance = 37;
    s.lightAngle = 123.4f;
    s.shadow = true;
    s.shadowColor = 0x404040;
    app::ApplySettings(s, node);
    const std::string once = Attributes(node);
    app::ApplySettings(app::SettingsOf(node), node);
    EXPECT_EQ(Attributes(node), once);
    // Rotations about y and z and the placement are the text's own.
    EXPECT_FLOAT_EQ(node.Params().rotationY, 0.4f);
    EXPECT_FLOAT_EQ(node.GetRotation(), 0.3f);
    EXPECT_FLOAT_EQ(node.GetX(), 0.2f);
}

// The four cases cover every style index. Setting the built font on a node and reading it back
// must give the same index, so FontOf and SettingsOf agree.
TEST(TextSettings, StyleListAndFont)
{
    // Index = italic + 2 x bold; the font is 72 high, 700 bold or 400.
    struct Case {
        int index;
        bool bold, italic;
    };
    // Each tuple gives an index and the bold and italic flags it must produce.
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
        TextSettings s;
        s.face = "Liberation Sans";
        s.SetStyleIndex(c.index);
        const treeNode::SLogFont f = app::FontOf(s);
        EXPECT_EQ(f.height, 72) << c.index;
        EXPECT_EQ(f.weight, c.bold ? 700 : 400) << c.index;
        EXPECT_EQ(f.italic != 0, c.italic) << c.index;
        EXPECT_EQ(f.faceName, "Liberation Sans");
        CTestoTreeNode node(nullptr);
        node.SetFont(f);
        // The font goes to a new node through SetFont, and the index comes back through
        // SettingsOf.
        EXPECT_EQ(app::SettingsOf(node).StyleIndex(), c.index);
    }
}

TEST(TextSettings, TheEditCommandWorksOnOneSelectedTextOfThePage)
{
    struct Case {
        const char* what;
        std::vector<int> selected; // 0, 1: texts; 2: photo
        int expected;              // index of the text, -1 for none
    };
    const Case cases[] = {
            {"nothing selected", {}, -1},
            {"one text", {1}, 1},
            {"two texts", {0, 1}, -1},
            {"a photo", {2}, -1},
    };
    for (const Case& c : cases) {
        // The tree is rebuilt for each case, so a selection from one case never carries into the
        // next. The page holds texts at 0 and 1 and a photo at 2.
        treeNode::CVelanzaTreeNode album(nullptr);
        album.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&album));
        treeNode::CPaginaTreeNode& page = *album.Page(0);
        page.AddChild(std::make_unique<CTestoTreeNode>(&page));
        page.AddChild(std::make_unique<CTestoTreeNode>(&page));
        page.AddChild(std::make_unique<treeNode::CImgTreeNode>(&page, treeNode::kKindPhoto));
        // The case starts from no selection, so only the listed indices are selected.
        page.ClearSelection();
        for (int i : c.selected)
            page.Children()[size_t(i)]->SetSelected(true);
        // The expected node is taken from the page's own children, so EditableText must return
        // that exact object, or null.
        treeNode::CTreeNode* want = c.expected < 0 ? nullptr : page.Children()[size_t(c.expected)].get();
        EXPECT_EQ(app::EditableText(page), want) << c.what;
    }
}

TEST(TextSettings, AnEmptyTextIsNeitherAddedNorWritten)
{
    treeNode::CVelanzaTreeNode album(nullptr);
    album.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&album));
    treeNode::CPaginaTreeNode& page = *album.Page(0);
    TextSettings s;
    s.text.clear();
    // An empty text adds nothing: AddText returns null, the page stays empty and the album records
    // no undo step.
    EXPECT_EQ(app::AddText(page, s), nullptr);
    EXPECT_TRUE(page.Children().empty());
    EXPECT_FALSE(album.CanUndo());

    s.text = "Prova di testo";
    CTestoTreeNode* t = app::AddText(page, s);
    ASSERT_NE(t, nullptr);
    const std::string before = Attributes(*t);
    s.text.clear();
    s.depth = 120;
    // ChangeText with an emptied text returns false. The depth change in the same settings is not
    // applied either, so the attributes stay as they were.
    EXPECT_FALSE(app::ChangeText(page, *t, s));
    EXPECT_EQ(Attributes(*t), before);
}

} // namespace
