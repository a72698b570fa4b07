// Three-dimensional texts: the mesh builder (lines, stacking, normalising,
// fonts) and the text as drawn on the offscreen device.
#include "RenderTestSupport.h"

#include "model/FontList.h"
#include "render/D3DText.h"
#include "render/TextMesh.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <numbers>

using namespace rendertest;
using namespace treeNode;

namespace {

const Rgb kWhite{255, 255, 255};
const Rgb kRed{255, 0, 0};

// A plain sans face that is installed with the program's packages.
const char* kFace = "DejaVu Sans";

render::STextFaceRequest Sans() { return {kFace, 400, false}; }

} // namespace

TEST(TextMesh, LinesSplitAtLineFeedsDroppingTheCarriageReturnInFront)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
            {"", {}},           {"A", {"A"}},       {"A\r\n\r\nB", {"A", "", "B"}},
            {"A\n", {"A", ""}}, {"\r\n", {"", ""}}, {"A\rB", {"A\rB"}}, // a carriage return alone stays in the line
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::SplitTextLines(c.text), c.lines) << '"' << c.text << '"';
}

TEST(TextMesh, OneLineIsNormalisedToHeightOneCentredWithItsNaturalWidth)
{
    render::STextMeshData line, text;
    ASSERT_TRUE(render::BuildLineMesh("Orlimba", Sans(), render::kTextDeviation, render::kTextExtrusion, line));
    ASSERT_TRUE(render::BuildTextMesh("Orlimba", Sans(), text));
    const float w = line.maxX - line.minX, h = line.maxY - line.minY;
    ASSERT_GT(h, 0.5f); // em units: capitals and descender-free letters
    EXPECT_NEAR(text.width, w / h, 1e-4f);
    EXPECT_FLOAT_EQ(text.height, 1.0f);
    EXPECT_NEAR(text.minY, -0.5f, 1e-5f);
    EXPECT_NEAR(text.maxY, 0.5f, 1e-5f);
    EXPECT_NEAR(text.minX + text.maxX, 0.0f, 1e-5f);
    EXPECT_EQ(text.lineCount, 1);
    EXPECT_EQ(text.meshCount, 1);
    // Extruded 0.1 em deep, scaled with the rest.
    float maxZ = 0;
    for (const auto& v : text.vertices)
        maxZ = std::max(maxZ, v.z);
    EXPECT_NEAR(maxZ, render::kTextExtrusion / h, 1e-4f);
    // The front faces come last and face the viewer.
    ASSERT_GT(text.frontCount, 0u);
    EXPECT_EQ(text.frontFirst + text.frontCount, text.indices.size());
    for (size_t i = text.frontFirst; i < text.indices.size(); ++i) {
        const auto& v = text.vertices[text.indices[i]];
        ASSERT_FLOAT_EQ(v.z, 0.0f);
        ASSERT_FLOAT_EQ(v.nz, -1.0f);
    }
}

TEST(TextMesh, EmptyLinesKeepTheirPlaceInTheStack)
{
    // A, empty line, B: three lines, two meshes; B at 0, A two line spacings
    // (1.5 x the tallest line) higher, so the middle of the box is empty.
    render::STextMeshData a, b, text;
    ASSERT_TRUE(render::BuildLineMesh("A", Sans(), render::kTextDeviation, render::kTextExtrusion, a));
    ASSERT_TRUE(render::BuildLineMesh("B", Sans(), render::kTextDeviation, render::kTextExtrusion, b));
    ASSERT_TRUE(render::BuildTextMesh("A\r\n\r\nB", Sans(), text));
    EXPECT_EQ(text.lineCount, 3);
    EXPECT_EQ(text.meshCount, 2);
    const float tallest = std::max(a.maxY - a.minY, b.maxY - b.minY);
    const float top = a.maxY + 3.0f * tallest, bottom = std::min(a.minY, b.minY);
    const float h = top - bottom;
    EXPECT_NEAR(text.width, std::max(a.maxX - a.minX, b.maxX - b.minX) / h, 0.01f);
    // Normalised, A's bottom sits at (3 t + a.minY - bottom) / h - 0.5.
    const float aBottom = (3.0f * tallest + a.minY - bottom) / h - 0.5f;
    const float bTop = (b.maxY - bottom) / h - 0.5f;
    int inGap = 0, above = 0, below = 0;
    for (const auto& v : text.vertices) {
        if (v.y > bTop + 1e-4f && v.y < aBottom - 1e-4f)
            ++inGap;
        above += v.y >= aBottom - 1e-4f;
        below += v.y <= bTop + 1e-4f;
    }
    EXPECT_EQ(inGap, 0);
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
    EXPECT_GT(aBottom - bTop, 0.3f);
}

TEST(TextMesh, TextsWithoutVisibleCharactersGiveNoMesh)
{
    for (const char* text : {"", "\r\n", "   ", " \r\n\t"}) {
        render::STextMeshData d;
        EXPECT_FALSE(render::BuildTextMesh(text, Sans(), d)) << '"' << text << '"';
        EXPECT_TRUE(d.Empty());
    }
}

TEST(TextFonts, WindowsFaceNamesResolveToTheirStandInsAndStylesPickTheirFiles)
{
    // "Arial" and "Times New Roman" name the metric-compatible Liberation
    // faces on a machine without them; no fallback is reported for those.
    for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
        const model::STextFont f = model::FindTextFont(face);
        EXPECT_FALSE(f.file.empty()) << face;
        EXPECT_FALSE(f.fallback) << face << " -> " << f.family;
    }
    const model::STextFont regular = model::FindTextFont("Liberation Sans", 400, false);
    const model::STextFont bold = model::FindTextFont("Liberation Sans", 700, false);
    const model::STextFont italic = model::FindTextFont("Liberation Sans", 400, true);
    EXPECT_NE(regular.file, bold.file);
    EXPECT_NE(regular.file, italic.file);
    EXPECT_NE(bold.file, italic.file);
    // Bold letters are wider than regular ones.
    render::STextMeshData r, b;
    ASSERT_TRUE(render::BuildLineMesh("Wedding", {"Liberation Sans", 400, false}, 0.001f, 0.0f, r));
    ASSERT_TRUE(render::BuildLineMesh("Wedding", {"Liberation Sans", 700, false}, 0.001f, 0.0f, b));
    EXPECT_GT(b.maxX - b.minX, (r.maxX - r.minX) * 1.03f);
}

TEST(TextFonts, MissingFaceFallsBackToTheDefaultAndIsReportedOnce)
{
    render::TakeFontNotices();
    const std::string face = "Orlimba Missing Face 7";
    render::STextMeshData first, second;
    ASSERT_TRUE(render::BuildTextMesh("Anna & Marco", {face, 400, false}, first));
    EXPECT_TRUE(first.fontFallback);
    EXPECT_FALSE(first.fontFamily.empty());
    EXPECT_GT(first.width, 1.0f);
    const std::vector<std::string> notices = render::TakeFontNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(face), std::string::npos) << notices[0];
    ASSERT_TRUE(render::BuildTextMesh("again", {face, 700, true}, second));
    EXPECT_TRUE(render::TakeFontNotices().empty());
}

// The face found is compared with the face asked for, family and style: a
// fallback that happens to be a Liberation face is a fallback, a stand-in
// fontconfig declares for the face is accepted but named, a style the family
// lacks is named too.
TEST(TextFonts, EveryFontDrawnInPlaceOfTheOneAskedForIsNamed)
{
    // Precondition of the first case: fontconfig's answer for "Helvetica" is
    // Liberation Sans, which it only lists as a weak fallback for it.
    const model::STextFont helvetica = model::FindTextFont("Helvetica");
    const std::vector<std::string> helveticaAliases = model::DeclaredStandIns("Helvetica");
    const bool helveticaIsLiberation =
            helvetica.family.rfind("Liberation", 0) == 0
            && std::find(helveticaAliases.begin(), helveticaAliases.end(), helvetica.family) == helveticaAliases.end();
    struct Case {
        const char* face;
        int weight;
        bool italic;
        bool fallback, standIn, styleOther;
        const char* described; // empty: no substitution
    } cases[] = {
            {"Helvetica", 400, false, true, false, false, "Helvetica not found, drawn with Liberation Sans"},
            {"Arial", 400, false, false, true, false, "Arial drawn with Liberation Sans"},
            {"Times New Roman", 700, true, false, true, false,
             "Times New Roman bold italic drawn with Liberation Serif"},
            {"Liberation Sans", 700, false, false, false, false, ""},
            {"DejaVu Math TeX Gyre", 700, false, false, false, true,
             "DejaVu Math TeX Gyre bold drawn with DejaVu Math TeX Gyre Regular"},
            {"Orlimba Missing Face 9", 400, false, true, false, false, "Orlimba Missing Face 9 not found, drawn with "},
    };
    for (const Case& c : cases) {
        if (std::string(c.face) == "Helvetica" && !helveticaIsLiberation)
            continue;
        const model::STextFont f = model::FindTextFont(c.face, c.weight, c.italic);
        ASSERT_FALSE(f.file.empty()) << c.face;
        EXPECT_EQ(f.fallback, c.fallback) << c.face << " -> " << f.family;
        EXPECT_EQ(f.standIn, c.standIn) << c.face << " -> " << f.family;
        EXPECT_EQ(f.styleOther, c.styleOther) << c.face << " -> " << f.family << " " << f.style;
        const std::string described = model::DescribeSubstitution(c.face, c.weight, c.italic, f);
        EXPECT_EQ(described.substr(0, std::strlen(c.described)), c.described);
        EXPECT_EQ(described.empty(), *c.described == 0) << described;
    }
    EXPECT_TRUE(helveticaIsLiberation) << "Helvetica drawn with " << helvetica.family << " here";

    // Drawing names each of them once, the accepted stand-in included.
    render::TakeFontNotices();
    render::STextMeshData d;
    ASSERT_TRUE(render::BuildLineMesh("Sposi", {"Courier New", 400, false}, 0.001f, 0.0f, d));
    ASSERT_TRUE(render::BuildLineMesh("Sposi", {"Courier New", 400, false}, 0.001f, 0.0f, d));
    EXPECT_FALSE(d.fontFallback);
    const std::vector<std::string> notices = render::TakeFontNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "font Courier New drawn with Liberation Mono");
}

// Characters the text's face lacks are drawn with a face that has them, as
// that face draws them (not as the missing-glyph box of the text's face);
// characters no installed font has are named.
TEST(TextMesh, CharactersTheFaceLacksAreDrawnWithAFaceThatHasThem)
{
    struct Case {
        const char* text;
        const char* face;     // lacks the character
        const char* fallback; // has it
    } cases[] = {
            {"\u10d0", "Liberation Sans", "DejaVu Sans"},  // Georgian
            {"\U0001F600", "Arial", "DejaVu Sans"},        // an emoji
            {"\u0627", "Liberation Serif", "DejaVu Sans"}, // Arabic
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(model::CharactersWithoutFont(c.text, c.fallback).empty()) << c.fallback << " has " << c.text;
        render::STextMeshData asked, direct;
        ASSERT_TRUE(render::BuildLineMesh(c.text, {c.face, 400, false}, 0.001f, 0.0f, asked)) << c.text;
        ASSERT_TRUE(render::BuildLineMesh(c.text, {c.fallback, 400, false}, 0.001f, 0.0f, direct)) << c.text;
        ASSERT_FALSE(asked.Empty()) << c.text;
        EXPECT_EQ(asked.vertices.size(), direct.vertices.size()) << c.text;
        EXPECT_NEAR(asked.minX, direct.minX, 1e-4) << c.text;
        EXPECT_NEAR(asked.maxX, direct.maxX, 1e-4) << c.text;
        EXPECT_NEAR(asked.maxY, direct.maxY, 1e-4) << c.text;
        EXPECT_TRUE(model::CharactersWithoutFont(c.text, c.face).empty()) << c.text;
    }
    // A line mixing faces keeps its letters in order: the emoji after "A".
    render::STextMeshData a, mixed;
    ASSERT_TRUE(render::BuildLineMesh("A", {"Arial", 400, false}, 0.001f, 0.0f, a));
    ASSERT_TRUE(render::BuildLineMesh("A\U0001F600", {"Arial", 400, false}, 0.001f, 0.0f, mixed));
    EXPECT_GT(mixed.maxX, a.maxX + 0.5f);
    // A character of a private use area no font has is named.
    EXPECT_EQ(model::CharactersWithoutFont("ab\U000F0001c\U000F0001", "Arial"), "\U000F0001");
}

TEST(TextFonts, ProjectFontsWinOverInstalledFontsOfTheSameFamily)
{
    const model::STextFont system = model::FindTextFont(kFace);
    ASSERT_FALSE(system.file.empty());
    ASSERT_FALSE(system.projectFont);
    testutil::TempFolder tmp;
    const fs::path copy = tmp.path() / "font" / "ProjectCopy.ttf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(system.file, copy);
    ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(copy.c_str())));
    const model::STextFont project = model::FindTextFont(kFace);
    FcConfigAppFontClear(FcConfigGetCurrent());
    EXPECT_EQ(project.file, copy.string());
    EXPECT_TRUE(project.projectFont);
    EXPECT_FALSE(project.fallback);
    EXPECT_EQ(model::FindTextFont(kFace).file, system.file);
}

// ------------------------------------------------------------------ pixels

namespace {

CTestoTreeNode* AddText(RenderWorld& w, CTreeNode& parent, const std::string& text, float x, float y, float s,
                        uint32_t bgr = 0x0000FF, const std::string& face = kFace)
{
    auto node = std::make_unique<CTestoTreeNode>(&parent);
    node->SetText(text);
    SLogFont font;
    font.faceName = face;
    font.height = 72;
    font.weight = 400;
    node->SetFont(font);
    node->SetPosition(x, y);
    node->SetScale(s, s);
    node->Params().color = bgr;
    node->Params().scaleZ = 0.0f;
    auto* raw = node.get();
    parent.AddChild(std::move(node));
    (void)w;
    return raw;
}

} // namespace

TEST(TextPixels, TextLandsWhereItsPositionScaleAndRotationPutItInItsColour)
{
    // A capital I is a bar as tall as the text: inside and just outside
    // its ends and sides tell where it is and how large.
    struct Case {
        float x, y, s, rotation;
        uint32_t bgr;
        Rgb colour;
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    const Case cases[] = {
            {0.3f, 0.1f, 0.4f, 0.0f, 0x0000FF, {255, 0, 0}},
            {-0.5f, -0.2f, 0.2f, 0.0f, 0xFF0000, {0, 0, 255}},
            {0.0f, 0.0f, 0.4f, quarter, 0x00FF00, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        RenderWorld w;
        ASSERT_TRUE(w.ok);
        w.SetBackground(1, 1, 1);
        CTestoTreeNode* t = AddText(w, w.Page(), "I", c.x, c.y, c.s, c.bgr);
        t->SetRotation(c.rotation);
        const imaging::CImage img = w.Render();
        // Along the bar (before rotation: up), and across it.
        const float ux = -std::sin(c.rotation), uy = std::cos(c.rotation);
        const float half = c.s / 2;
        EXPECT_COLOR(PagePixel(w, img, c.x, c.y), c.colour, 3);
        EXPECT_COLOR(PagePixel(w, img, c.x + ux * half * 0.9f, c.y + uy * half * 0.9f), c.colour, 3);
        EXPECT_COLOR(PagePixel(w, img, c.x - ux * half * 0.9f, c.y - uy * half * 0.9f), c.colour, 3);
        EXPECT_COLOR(PagePixel(w, img, c.x + ux * half * 1.1f, c.y + uy * half * 1.1f), kWhite, 1);
        EXPECT_COLOR(PagePixel(w, img, c.x - ux * half * 1.1f, c.y - uy * half * 1.1f), kWhite, 1);
        EXPECT_COLOR(PagePixel(w, img, c.x + uy * half * 0.5f, c.y - ux * half * 0.5f), kWhite, 1);
        // The node learns the text's natural width for its handles and hit tests.
        auto* res = dynamic_cast<render::CTextResources*>(t->RenderResources());
        ASSERT_NE(res, nullptr);
        EXPECT_FLOAT_EQ(t->GetNaturalWidth(), res->text.Width());
        EXPECT_GT(t->GetNaturalWidth(), 0.05f);
        EXPECT_LT(t->GetNaturalWidth(), 0.4f);
    }
}

TEST(TextPixels, FaceTurnedAwayFromTheLightIsDarkerAndLosesItsHighlight)
{
    auto draw = [](float rotationX, float rotationY, uint32_t specular) {
        RenderWorld w;
        EXPECT_TRUE(w.ok);
        w.SetBackground(1, 1, 1);
        CTestoTreeNode* t = AddText(w, w.Page(), "I", 0, 0, 0.5f, 0x0000FF);
        t->Params().rotationX = rotationX;
        t->Params().rotationY = rotationY;
        t->Params().specularColor = specular;
        t->Params().specularHighlights = 100;
        const imaging::CImage img = w.Render();
        return PagePixel(w, img, 0, 0);
    };
    const float tilt = std::numbers::pi_v<float> / 3; // cos = 0.5
    EXPECT_COLOR(draw(0, 0, 0), kRed, 2);
    EXPECT_COLOR(draw(tilt, 0, 0), (Rgb{128, 0, 0}), 4);
    // The rotation about y is kept in the file but does not turn the text.
    EXPECT_COLOR(draw(0, 1.0f, 0), kRed, 2);
    // A white highlight on the face that looks at the light, none when tilted.
    EXPECT_COLOR(draw(0, 0, 0xFFFFFF), kWhite, 2);
    EXPECT_COLOR(draw(tilt, 0, 0xFFFFFF), (Rgb{128, 0, 0}), 4);
}

TEST(TextPixels, ShadowFallsAwayFromTheLightInTheTextsOwnAxesAndOnlyWhenOn)
{
    struct Case {
        float angle;
        float rotation; // of the text about z
        bool on;
        float x, y; // a point the shadow should cover (and its mirror image it should not)
    };
    const float pi = std::numbers::pi_v<float>;
    // Distance 40 moves the shadow 0.005 x 40 = 0.2 text heights: 0.08 at
    // scale 0.4, beside the bar (width about 0.05) or past its ends (0.2).
    const Case cases[] = {
            {0, 0, true, -0.08f, 0},  {pi, 0, true, 0.08f, 0},          {pi / 2, 0, true, 0, -0.24f},
            {0, 0, false, -0.08f, 0}, {pi / 2, pi / 2, true, 0.24f, 0}, // turned with the text
    };
    for (const Case& c : cases) {
        RenderWorld w;
        ASSERT_TRUE(w.ok);
        w.SetBackground(1, 1, 1);
        CTestoTreeNode* t = AddText(w, w.Page(), "I", 0, 0, 0.4f, 0x0000FF);
        t->SetRotation(c.rotation);
        t->Params().shadow = c.on;
        t->Params().shadowColor = 0xFF0000; // blue
        t->Params().lightDistance = 40;
        t->Params().lightPosition = c.angle;
        const imaging::CImage img = w.Render();
        EXPECT_COLOR(PagePixel(w, img, 0, 0), kRed, 3) << "angle " << c.angle;
        const Rgb shadowColour = c.on ? Rgb{0, 0, 255} : kWhite;
        EXPECT_COLOR(PagePixel(w, img, c.x, c.y), shadowColour, 3) << "angle " << c.angle;
        EXPECT_COLOR(PagePixel(w, img, -c.x, -c.y), kWhite, 1) << "angle " << c.angle;
    }
}

TEST(TextPixels, MultiLineTextStacksItsLines)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1, 1, 1);
    AddText(w, w.Page(), "I\r\nI", 0, 0, 0.5f);
    const imaging::CImage img = w.Render();
    // Two lines of height t, 1.5 t apart: 2.5 t is the whole height 0.5.
    EXPECT_COLOR(PagePixel(w, img, 0, 0.15f), kRed, 3);
    EXPECT_COLOR(PagePixel(w, img, 0, -0.15f), kRed, 3);
    EXPECT_COLOR(PagePixel(w, img, 0, 0), kWhite, 1);
}

TEST(TextPixels, MissingFaceIsStillDrawn)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1, 1, 1);
    AddText(w, w.Page(), "I", 0, 0, 0.4f, 0x0000FF, "No Such Face At All");
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, 0, 0), kRed, 3);
}

TEST(TextPixels, TextInAMaskedFrameIsClippedToItsWindow)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(1, 1, 1);
    // A 64 x 64 frame, grey border, two transparent windows: left (map
    // alpha 40) and right (alpha 80).
    auto windowOf = [](int x, int y) {
        if (y < 8 || y >= 56 || x < 4 || x >= 60)
            return -1;
        return x < 30 ? 0 : x >= 34 ? 1 : -1;
    };
    w.WriteLibrary("frame", "due.png", 64, 64,
                   [&](int x, int y) { return windowOf(x, y) < 0 ? 0xFF404040u : 0x00000000u; });
    w.WriteLibrary("frame", "due.msk.png", 64, 64, [&](int x, int y) {
        const int k = windowOf(x, y);
        return k < 0 ? 0u : Argb(k == 0 ? 40 : 80, 255, 255, 255);
    });
    auto frame = std::make_unique<CCorniceTreeNode>(&w.Page(), "due.png");
    frame->SetScale(0.8f, 0.8f);
    frame->SetMasked(true);
    CCorniceTreeNode* f = frame.get();
    w.Page().AddChild(std::move(frame));
    // A horizontal bar across the whole frame, in the left window.
    CTestoTreeNode* t = AddText(w, *f, "I", 0, 0, 1.2f, 0x0000FF);
    t->SetRotation(std::numbers::pi_v<float> / 2);
    t->SetLevel(0);
    const imaging::CImage img = w.Render();
    EXPECT_COLOR(PagePixel(w, img, -0.2f, 0), kRed, 3);
    EXPECT_COLOR(PagePixel(w, img, 0.2f, 0), kWhite, 1);  // the other window
    EXPECT_COLOR(PagePixel(w, img, -0.5f, 0), kWhite, 1); // outside the frame
}

TEST(TextPixels, EmptyTemplateSlotShowsItsNumberInBlackDigits)
{
    // The digits start at the slot's centre, a tenth of a page high: count
    // the black pixels there for two numbers; elsewhere the slots look alike.
    auto draw = [](int number) {
        RenderWorld w;
        EXPECT_TRUE(w.ok);
        auto slot = std::make_unique<CImgTreeNode>("immagine", &w.Page(), kKindPhoto);
        slot->SetBookmark(number);
        slot->SetScale(0.5f, 0.5f);
        slot->SetPosition(-0.3f, 0.1f);
        w.Page().AddChild(std::move(slot));
        return w.Render();
    };
    RenderWorld probe; // the same target size and zoom, for the pixel mapping
    auto count = [&](const imaging::CImage& img, float x0, float y0, float x1, float y1) {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0, black = 0;
        probe.PixelOfPagePoint(x0, y1, c0, r0);
        probe.PixelOfPagePoint(x1, y0, c1, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                black += Near(PixelAt(img, c, r), Rgb{0, 0, 0}, 12);
        return black;
    };
    const auto one = draw(1), eight = draw(8);
    const int inkOne = count(one, -0.3f, 0.1f, -0.24f, 0.18f);
    const int inkEight = count(eight, -0.3f, 0.1f, -0.24f, 0.18f);
    EXPECT_GT(inkOne, 10);
    EXPECT_GT(inkEight, inkOne);
    // Below and left of the centre nothing is written.
    EXPECT_EQ(count(one, -0.36f, 0.02f, -0.31f, 0.09f), count(eight, -0.36f, 0.02f, -0.31f, 0.09f));
}

namespace {

// Draws one text over a white page: "Oslo" in bold, red at the given
// opacity, depth (z scale) and tilt (rotation about x), and turned about z.
imaging::CImage DrawText(float alpha, float depth, float tilt, float turn = 0.0f)
{
    RenderWorld w;
    EXPECT_TRUE(w.ok);
    w.SetBackground(1, 1, 1);
    CTestoTreeNode* t = AddText(w, w.Page(), "Oslo", 0.0f, 0.0f, 0.5f, 0x0000FF);
    SLogFont font = t->Font();
    font.weight = 700;
    t->SetFont(font);
    t->SetRotation(turn);
    t->Params().scaleZ = depth;
    t->Params().rotationX = tilt;
    t->SetAlpha(alpha, false);
    return w.Render();
}

int InkPixels(const imaging::CImage& img)
{
    int ink = 0;
    for (int r = 0; r < img.Height(); ++r)
        for (int c = 0; c < img.Width(); ++c)
            ink += !Near(PixelAt(img, c, r), kWhite, 0);
    return ink;
}

} // namespace

// Opacity 0.5 over white: every pixel is the opaque text's pixel mixed half
// and half with the white page, so only the surface that is seen shows (no
// back or side faces through the front) and each pixel is blended once.
TEST(TextPixels, TranslucentTextBlendsOnlyItsNearestSurfaceWithThePage)
{
    struct Case {
        const char* name;
        float depth, tilt, turn;
    };
    const Case cases[] = {
            {"flat", 0.0f, 0.0f, 0.0f},
            {"flat, tilted", 0.0f, 0.6f, 0.3f},
            {"extruded", 1.0f, 0.0f, 0.0f},
            {"extruded, tilted", 1.0f, 0.5f, 0.0f},
            {"extruded deep, tilted the other way and turned", 2.0f, -0.7f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const imaging::CImage opaque = DrawText(1.0f, c.depth, c.tilt, c.turn);
        const imaging::CImage half = DrawText(0.5f, c.depth, c.tilt, c.turn);
        ASSERT_EQ(opaque.Width(), half.Width());
        ASSERT_GT(InkPixels(opaque), 2000);
        int ink = 0, wrong = 0;
        for (int r = 0; r < opaque.Height(); ++r)
            for (int col = 0; col < opaque.Width(); ++col) {
                const Rgb o = PixelAt(opaque, col, r), h = PixelAt(half, col, r);
                ink += !Near(o, kWhite, 0);
                const Rgb want{(o.r + 255 + 1) / 2, (o.g + 255 + 1) / 2, (o.b + 255 + 1) / 2};
                if (!Near(h, want, 1) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << col << "," << r << ": " << Show(h) << " want " << Show(want)
                                  << " (opaque " << Show(o) << ")";
            }
    }
    // The front of an upright text: red at half opacity over white.
    RenderWorld w;
    const imaging::CImage half = DrawText(0.5f, 0.0f, 0.0f);
    int col = 0, row = 0;
    w.PixelOfPagePoint(0.0f, 0.0f, col, row);
    bool found = false;
    for (int c = col - 60; c < col + 60 && !found; ++c)
        if (!Near(PixelAt(half, c, row), kWhite, 0)) {
            EXPECT_COLOR(PixelAt(half, c, row), (Rgb{255, 128, 128}), 1);
            found = true;
        }
    EXPECT_TRUE(found);
}

// A flat text (depth 0) tilted about x is a lit sheet: every pixel of its
// letters has the colour the light gives the tilted face (red times the
// cosine of the tilt, seen from either side), nothing darker, and the page
// around them stays white.
TEST(TextPixels, TiltedFlatTextIsEvenlyLitWithoutStreaks)
{
    for (const float tilt : {0.6f, -0.9f, 1.2f, 2.3f}) {
        SCOPED_TRACE(testing::Message() << "tilt " << tilt);
        const imaging::CImage img = DrawText(1.0f, 0.0f, tilt);
        const Rgb lit{int(std::lround(255.0 * std::abs(std::cos(tilt)))), 0, 0};
        int ink = 0, wrong = 0;
        for (int r = 0; r < img.Height(); ++r)
            for (int c = 0; c < img.Width(); ++c) {
                const Rgb p = PixelAt(img, c, r);
                if (Near(p, kWhite, 0))
                    continue;
                ++ink;
                if (!Near(p, lit, 2) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << c << "," << r << ": " << Show(p) << " want " << Show(lit);
            }
        EXPECT_GT(ink, 500);
    }
}
