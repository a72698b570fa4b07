// Reading and writing project files: canonical bytes, lenient reading,
// locale independence, hostile input.
#include "TreeFixtures.h"

#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/XmlText.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>

using namespace treeNode;

namespace {

// EXPECT rather than ASSERT, so a failed parse records its error and returns null. Callers must
// check the pointer themselves.
std::unique_ptr<CVelanzaTreeNode> Parse(const std::string& text)
{
    std::string error;
    auto root = model::TreeFromText(text, nullptr, &error);
    EXPECT_TRUE(root) << error;
    return root;
}

// An unparsable input gives an empty string, so comparisons fail cleanly instead of dereferencing
// null.
std::string Resave(const std::string& text)
{
    auto root = Parse(text);
    return root ? model::TreeToText(*root) : std::string();
}

// The "(none)" text makes a missing variable show up in a failed comparison, instead of indexing
// an empty list.
std::string VariableValue(const CVelanzaTreeNode& root)
{
    const auto variables = root.Data()->Variables();
    return variables.empty() ? std::string("(none)") : variables[0].second;
}

} // namespace

// Saving from the parsed tree must give the input back, and doing it twice shows the writer's
// output is a fixed point of read-then-write.
TEST(ProjectFile, EveryElementKindRoundTripsByteForByte)
{
    const std::string text = fixtures::FullProject();
    EXPECT_EQ(Resave(text), text);
    // And once more from our own output.
    EXPECT_EQ(Resave(Resave(text)), text);
}

TEST(ProjectFile, ReadsEveryFieldOfTheFullProject)
{
    auto root = Parse(fixtures::FullProject());
    ASSERT_TRUE(root);
    // paginacorrente="1" in the fixture becomes index 1. The undo list gets one entry per page
    // read.
    EXPECT_EQ(root->CurrentPageIndex(), 1);
    EXPECT_EQ(root->MinPages(), 2);
    EXPECT_EQ(root->MaxPages(), 40);
    EXPECT_EQ(root->PageWidthMm(), 300);
    EXPECT_EQ(root->PageHeightMm(), 200);
    EXPECT_EQ(root->Trim(), 3);
    ASSERT_EQ(root->PageCount(), 2);
    EXPECT_EQ(root->PageUndoList().size(), 2u);

    ASSERT_EQ(root->Data()->ChildCount(), 2u);
    // Child 1 is the second variable, the one whose name and single-quoted value carry code-page
    // bytes and entity references.
    auto* var = static_cast<CVariabileTreeNode*>(root->Data()->Child(1));
    EXPECT_EQ(var->variableName, "citt\u00e0"); // Windows-1252 0xE0 read as UTF-8
    EXPECT_EQ(var->value, "Forl\u00ec <FC> \"centro\"");

    EXPECT_TRUE(root->Page(0)->IsCover());
    CPaginaTreeNode* page = root->Page(1);
    EXPECT_EQ(page->Extension(), 3);
    EXPECT_EQ(page->DrawingMode(), 5);
    ASSERT_TRUE(page->Background());
    EXPECT_FLOAT_EQ(page->Background()->red, 0.25f);
    ASSERT_TRUE(page->Background()->HasImage());
    // The five children are the 12.jpg photo, the library image, the first frame, the group and
    // the masked frame. The sfondo element is held as the page's background instead.
    ASSERT_EQ(page->ChildCount(), 5u) << "the background is not a page object";

    auto* photo = static_cast<CImgTreeNode*>(page->Child(0));
    EXPECT_EQ(photo->PictureName(), "12.jpg");
    EXPECT_TRUE(photo->IsLocked());
    EXPECT_FLOAT_EQ(photo->GetScaleY(), -0.2f);
    EXPECT_FLOAT_EQ(photo->GetColor()->saturation, 0.0f);
    EXPECT_FLOAT_EQ(photo->CropX(), 0.1f);
    EXPECT_FLOAT_EQ(photo->CropY(), 0.0f);
    EXPECT_FLOAT_EQ(photo->Ratio(), 1.5f);
    ASSERT_TRUE(photo->GetEffect());
    EXPECT_EQ(photo->GetEffectRotation(), 90);
    // The fixture's mirror="-1" reads as kMirrorBoth, and pers="1" marks the effect as personal.
    EXPECT_EQ(photo->GetEffectMirror(), kMirrorBoth);
    EXPECT_TRUE(photo->GetEffect()->IsPersonal());

    auto* frame = static_cast<CCorniceTreeNode*>(page->Child(2));
    EXPECT_TRUE(frame->IsContainer());
    // Pictures inside a frame are its windows. Their level attribute is read as stored, and they
    // are not selectable on their own.
    EXPECT_FALSE(frame->Child(0)->IsSelectable());
    EXPECT_EQ(frame->Child(0)->GetLevel(), 2);
    EXPECT_EQ(static_cast<CImgTreeNode*>(frame->Child(1))->Bookmark(), 3);

    auto* group = static_cast<CGruppoTreeNode*>(page->Child(3));
    auto* text = static_cast<CTestoTreeNode*>(group->Child(1));
    EXPECT_EQ(text->Text(), "Anna e Marco");
    // Colour components are packed with red in the lowest byte: 200 = 0xC8, 150 = 0x96, 20 = 0x14,
    // giving 0x001496C8.
    EXPECT_EQ(text->Params().color, 0x001496C8u); // red 200, green 150, blue 20
    EXPECT_TRUE(text->Params().shadow);
    EXPECT_EQ(text->Font().faceName, "DejaVu Serif");
    EXPECT_EQ(text->Font().weight, 700);

    auto* masked = static_cast<CCorniceTreeNode*>(page->Child(4));
    EXPECT_TRUE(masked->IsMasked());
    // A masked frame with no children reads as masked but not as a container.
    EXPECT_FALSE(masked->IsContainer());
}

// Files written by other programs: other attribute order, absent attributes,
// unknown elements, odd values. Each reads as the defaults say and is written
// back in the canonical form.
struct LenientCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Each LenientCase is one parameterised test, named after its name field by the lambda passed to
// the instantiation.
class ProjectFileLenient : public ::testing::TestWithParam<LenientCase> {};

// Only the canonical text is compared, so every case states exactly which attributes a lenient
// read must store and which defaults it fills in.
TEST_P(ProjectFileLenient, ReadsAndWritesCanonically) { EXPECT_EQ(Resave(GetParam().input), GetParam().expected); }

// Builds expected canonical output: the root tag with the given attributes, each body line, and
// the closing tag, all ending in CR LF.
static std::string Album(const char* attributes, std::initializer_list<const char*> body)
{
    std::string out = std::string("<velanza ") + attributes + ">\r\n";
    for (const char* l : body)
        out += std::string(l) + "\r\n";
    return out + "</velanza>\r\n";
}

// The root attributes a file gets when it omits them all but has pages. The current page is then
// 0, whereas an album with no pages is written with −1.
static const std::string kDefaultsAlbum =
        "paginacorrente=\"0\" numMinPage=\"1\" numMaxPage=\"30\" pageWidth=\"100\" pageHeight=\"50\" rifilo=\"2\"";

// Cases, in order: an empty album gains <dati />; attribute order and LF endings do not matter; a
// current page of 7 or −3 falls back to 0; copertina="2" is not a cover; dati after the pages is
// still written first; unknown elements vanish with their subtree; nan, inf and 1e999 store 0,
// while " 0.5xyz" reads 0.5; locked="7" writes 1, but pers="2" and bookmark="0" are dropped; a
// later sfondo stays in place; text and effect take non-zero defaults; any first element is the
// root, after a declaration and a comment.
INSTANTIATE_TEST_SUITE_P(
        Cases, ProjectFileLenient,
        ::testing::Values(
                LenientCase{"EmptyAlbumTakesFileDefaults", "<velanza/>",
                            "<velanza paginacorrente=\"-1\" numMinPage=\"1\" numMaxPage=\"30\" pageWidth=\"100\" "
                            "pageHeight=\"50\" rifilo=\"2\">\r\n    <dati />\r\n</velanza>\r\n"},
                LenientCase{"OtherAttributeOrderLfLineEnds",
                            "<velanza rifilo=\"5\" pageHeight=\"20\" pageWidth=\"30\" numMaxPage=\"9\" "
                            "numMinPage=\"3\">\n<pagina "
                            "modo_disegno_esteso=\"1\" estesa=\"2\"/>\n</velanza>\n",
                            Album("paginacorrente=\"0\" numMinPage=\"3\" numMaxPage=\"9\" pageWidth=\"30\" "
                                  "pageHeight=\"20\" "
                                  "rifilo=\"5\"",
                                  {"    <dati />", "    <pagina estesa=\"2\" modo_disegno_esteso=\"1\" />"})},
                LenientCase{"CurrentPageBeyondTheAlbumIsZero",
                            "<velanza paginacorrente=\"7\"><pagina/><pagina/><pagina/></velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />",
                                   "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />",
                                   "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />"})},
                LenientCase{"NegativeCurrentPageIsZero", "<velanza paginacorrente=\"-3\"><pagina/></velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />"})},
                LenientCase{"CoverTwoIsNotTheCover",
                            "<velanza><pagina copertina=\"2\"/><pagina copertina=\"1\"/></velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />",
                                   "    <pagina copertina=\"1\" estesa=\"0\" modo_disegno_esteso=\"0\" />"})},
                LenientCase{"DataAfterThePagesStillBecomesTheDataNode",
                            "<velanza><pagina/><dati><variabile valore=\"x\"/><altro/></dati></velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati>", "        <variabile name=\"\" valore=\"x\" />", "    </dati>",
                                   "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />"})},
                LenientCase{"UnknownElementsAreSkippedWithTheirSubtree",
                            "<velanza><note><pagina/></note><pagina><sconosciuto><immagine/></sconosciuto></pagina></"
                            "velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\" />"})},
                LenientCase{"AbsentPictureAttributesAreZeroAndNonFiniteRealsAreNotStored",
                            "<velanza><pagina><image name=\"a.png\" pos_x=\"nan\" scale_x=\"inf\" scale_y=\"1e999\" "
                            "rotation=\" "
                            "0.5xyz\" pers=\"2\" locked=\"7\" bookmark=\"0\"/></pagina></velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">",
                                   "        <image name=\"a.png\" pos_x=\"0.000000\" pos_y=\"0.000000\" "
                                   "scale_x=\"0.000000\" "
                                   "scale_y=\"0.000000\" rotation=\"0.500000\" red=\"0.000000\" green=\"0.000000\" "
                                   "blue=\"0.000000\" "
                                   "brightness=\"0.000000\" contrast=\"0.000000\" saturation=\"0.000000\" "
                                   "alpha=\"0.000000\" "
                                   "locked=\"1\" level=\"0\" />",
                                   "    </pagina>"})},
                LenientCase{"BackgroundOnlyWhenFirst",
                            "<velanza><pagina><sfondo red=\"1\" green=\"1\" "
                            "blue=\"1\"/></pagina><pagina><image/><sfondo/></pagina></velanza>",
                            Album(kDefaultsAlbum.c_str(),
                                  {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">",
                                   "        <sfondo red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" />",
                                   "    </pagina>", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">",
                                   "        <image pos_x=\"0.000000\" pos_y=\"0.000000\" scale_x=\"0.000000\" "
                                   "scale_y=\"0.000000\" "
                                   "rotation=\"0.000000\" red=\"0.000000\" green=\"0.000000\" blue=\"0.000000\" "
                                   "brightness=\"0.000000\" contrast=\"0.000000\" saturation=\"0.000000\" "
                                   "alpha=\"0.000000\" "
                                   "locked=\"0\" level=\"0\" />",
                                   "        <sfondo red=\"0.000000\" green=\"0.000000\" blue=\"0.000000\" />",
                                   "    </pagina>"})},
                LenientCase{
                        "TextDefaultsAndEffectDefaults",
                        "<velanza><pagina><testo/><immagine name=\"1.jpg\"><effetto/></immagine></pagina></velanza>",
                        Album(kDefaultsAlbum.c_str(),
                              {"    <dati />", "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">",
                               "        <testo testo=\"\" pos_x=\"0.000000\" pos_y=\"0.000000\" scale_x=\"0.000000\" "
                               "scale_y=\"0.000000\" scale_z=\"0.000000\" rotation_x=\"0.000000\" "
                               "rotation_y=\"0.000000\" "
                               "rotation=\"0.000000\" red=\"0\" green=\"0\" blue=\"0\" alpha=\"1.000000\" "
                               "specular_red=\"0\" "
                               "specular_green=\"0\" specular_blue=\"0\" specular_highlights=\"0\" shadow=\"0\" "
                               "light_distance=\"0.500000\" light_position=\"0.785375\" shadow_blur=\"0\" "
                               "shadow_red=\"0\" "
                               "shadow_green=\"0\" shadow_blue=\"0\" lfCharSet=\"0\" lfClipPrecision=\"0\" "
                               "lfEscapement=\"0\" "
                               "lfFaceName=\"\" lfHeight=\"0\" lfItalic=\"0\" lfOrientation=\"0\" lfOutPrecision=\"0\" "
                               "lfPitchAndFamily=\"0\" lfQuality=\"0\" lfStrikeOut=\"0\" lfUnderline=\"0\" "
                               "lfWeight=\"0\" "
                               "lfWidth=\"0\" locked=\"0\" level=\"0\" />",
                               "        <immagine name=\"1.jpg\" pos_x=\"0.000000\" pos_y=\"0.000000\" "
                               "scale_x=\"0.000000\" "
                               "scale_y=\"0.000000\" rotation=\"0.000000\" red=\"0.000000\" green=\"0.000000\" "
                               "blue=\"0.000000\" "
                               "brightness=\"0.000000\" contrast=\"0.000000\" saturation=\"0.000000\" "
                               "alpha=\"0.000000\" "
                               "locked=\"0\" level=\"0\">",
                               "            <effetto name=\"\" rotate=\"0\" mirror=\"2\" />", "        </immagine>",
                               "    </pagina>"})},
                LenientCase{"AnyFirstElementIsTheAlbum", "<?xml version=\"1.0\"?><!-- c --><album pageWidth=\"70\"/>",
                            "<velanza paginacorrente=\"-1\" numMinPage=\"1\" numMaxPage=\"30\" pageWidth=\"70\" "
                            "pageHeight=\"50\" "
                            "rifilo=\"2\">\r\n    <dati />\r\n</velanza>\r\n"}),
        [](const auto& info) { return std::string(info.param.name); });

// Reals are written with six decimals. −1234.5678f is stored as the nearest float, which prints as
// −1234.567749, and −0.0000001 keeps its sign as −0.000000. Reading "0.100000" must give exactly
// 0.1f.
TEST(ProjectFile, RealsHaveSixDecimalsAndReadBackAsTheNearestFloat)
{
    CVelanzaTreeNode root(nullptr);
    auto page = std::make_unique<CPaginaTreeNode>(&root);
    auto photo = std::make_unique<CImgTreeNode>("immagine", page.get(), kKindPhoto, "1.jpg");
    photo->SetPosition(0.1f, -1234.5678f);
    photo->SetRotation(-0.0000001f);
    page->AddChild(std::move(photo));
    root.AddChild(std::move(page));
    const std::string text = model::TreeToText(root);
    EXPECT_NE(text.find("pos_x=\"0.100000\" pos_y=\"-1234.567749\" "), std::string::npos) << text;
    EXPECT_NE(text.find("rotation=\"-0.000000\""), std::string::npos);
    auto back = Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Page(0)->Child(0)->GetX(), 0.1f);
}

TEST(ProjectFile, DecimalCommaLocaleStillWritesAndReadsPoints)
{
    // A locale whose decimal separator is a comma, for both C and C++.
    const char* it = std::setlocale(LC_ALL, "it_IT.UTF-8");
    if (!it)
        it = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (it) {
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale takes ownership of the Comma facet, so the raw new needs no delete.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));

    const std::string text = fixtures::FullProject();
    const std::string again = Resave(text);

    // Both locales go back to the classic behaviour before the comparison, so later tests do not
    // run with a decimal comma even when this check fails.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(again, text);
}

// Renumbering applies only to the one save. The 4.jpg background picture becomes bookmark 1, and
// 12.jpg, 13.jpg and the window that had bookmark 3 become 2, 3 and 4. CollectByName does not
// reach the background picture, so three photos are found.
TEST(ProjectFile, TemplateRenumberingNamesNoPhotographAndNumbersThemDepthFirst)
{
    auto root = Parse(fixtures::FullProject());
    ASSERT_TRUE(root);
    root->SetRenumbering(true);
    const std::string text = model::TreeToText(*root);
    root->SetRenumbering(false);
    auto tmpl = Parse(text);
    ASSERT_TRUE(tmpl);
    NodeList photos;
    tmpl->CollectByName("immagine", photos);
    // Page objects first, then frame windows: album order, depth first. The
    // background picture comes first because the background is written first.
    ASSERT_EQ(photos.size(), 3u);
    for (size_t i = 0; i < photos.size(); ++i) {
        auto* p = static_cast<CImgTreeNode*>(photos[i]);
        EXPECT_TRUE(p->PictureName().empty());
        EXPECT_EQ(p->Bookmark(), int(i) + 2) << i;
    }
    EXPECT_EQ(static_cast<CImgTreeNode*>(tmpl->Page(1)->Background()->Image())->Bookmark(), 1);
    EXPECT_EQ(text.find("name=\"12.jpg\""), std::string::npos);
    // Only photographs lose their names. Library graphics such as the image element keep theirs.
    EXPECT_NE(text.find("name=\"fiore.png\""), std::string::npos) << "library graphics keep their names";
}

// Characters Windows-1252 cannot hold are written as character references,
// one per character (beyond U+FFFF too), and read back as themselves; what
// the code page holds stays a byte, and a literal "&#x" typed by the user
// stays literal.
TEST(ProjectFile, CharactersOutsideWindows1252AreWrittenAsReferencesAndReadBack)
{
    struct Case {
        const char* text;
        const char* written; // as the attribute value appears in the file
    } cases[] = {
            {"\u0141ucja Pawe\u0142", "&#x141;ucja Pawe&#x142;"},
            {"\u0395\u03bb\u03ad\u03bd\u03b7", "&#x395;&#x3BB;&#x3AD;&#x3BD;&#x3B7;"},
            {"\u042e\u043b\u0438\u044f", "&#x42E;&#x43B;&#x438;&#x44F;"},
            {"\u5317\u4eac", "&#x5317;&#x4EAC;"},
            {"\U0001F600 ok", "&#x1F600; ok"},
            {"\u20ac \u00e8 \u0142\u00f2", "\x80 \xe8 &#x142;\xf2"},
            {"&#x41; & &amp;", "&amp;#x41; &amp; &amp;amp;"},
            {"riga 1\nriga 2", "riga 1&#x0A;riga 2"},
    };
    // The same text goes into both a variable value and a text object, so both attribute paths of
    // the writer are checked with one string.
    for (const Case& c : cases) {
        CVelanzaTreeNode root(nullptr);
        root.Data()->AddChild(std::make_unique<CVariabileTreeNode>(root.Data(), "k", c.text));
        auto page = std::make_unique<CPaginaTreeNode>(&root);
        auto text = std::make_unique<CTestoTreeNode>(page.get());
        text->SetText(c.text);
        page->AddChild(std::move(text), true);
        root.AddChild(std::move(page), true);
        root.SetCurrentPageIndex(0);
        const std::string file = model::TreeToText(root);
        // The cases show the rules: uppercase hex with no padding for most characters; one
        // reference for a character beyond U+FFFF; bytes for what the code page holds; a newline
        // written as &#x0A;; and a typed "&#x41;" kept literal because its & becomes &amp;.
        EXPECT_NE(file.find("valore=\"" + std::string(c.written) + "\""), std::string::npos) << c.text << "\n" << file;
        EXPECT_NE(file.find("testo=\"" + std::string(c.written) + "\""), std::string::npos) << c.text;
        // The output carries no XML declaration, so both finds give npos, and the check holds only
        // when no character came out as a question mark.
        EXPECT_EQ(file.find('?'), file.find("<?xml")) << "nothing is written as a question mark: " << c.text;
        auto back = Parse(file);
        ASSERT_TRUE(back);
        EXPECT_EQ(VariableValue(*back), c.text);
        ASSERT_EQ(back->PageCount(), 1);
        ASSERT_EQ(back->Page(0)->ChildCount(), 1u);
        EXPECT_EQ(static_cast<CTestoTreeNode*>(back->Page(0)->Child(0))->Text(), c.text);
        // The resave must match the first save exactly, so reading references back and writing
        // them again adds no drift.
        EXPECT_EQ(model::TreeToText(*back), file) << "a second save writes the same bytes";
    }
}

// A file that already holds references (another tool, a later version) is
// read as the characters they stand for, whatever their value, and written
// back as references, not cut to their low byte.
TEST(ProjectFile, ReferencesInAFileAreReadAsTheirCharacters)
{
    // Decimal &#321; equals hex 0x141 and reads as the same character. Lowercase hex is read and
    // written back in uppercase. A surrogate pair becomes one reference. U+0080 stays a reference,
    // because the 0x80 byte stands for U+20AC. A lone surrogate becomes U+FFFD.
    struct Case {
        const char* inFile;
        const char* read;
        const char* written;
    } cases[] = {
            {"&#x141;ucja", "\u0141ucja", "&#x141;ucja"},
            {"&#321;ucja &#x142;", "\u0141ucja \u0142", "&#x141;ucja &#x142;"},
            {"&#x4eac;&#x5317;", "\u4eac\u5317", "&#x4EAC;&#x5317;"},
            // UTF-16 written as two references: one character.
            {"&#xD83D;&#xDE00;!", "\U0001F600!", "&#x1F600;!"},
            {"&#x1F600;", "\U0001F600", "&#x1F600;"},
            {"&#xE8;&#x80;&#x20AC;", "\u00e8\u0080\u20ac", "\xe8&#x80;\x80"},
            // A lone surrogate is no character.
            {"a&#xD800;b", "a\ufffdb", "a&#xFFFD;b"},
    };
    for (const Case& c : cases) {
        const std::string file =
                std::string("<velanza><dati><variabile name=\"k\" valore=\"") + c.inFile + "\" /></dati></velanza>";
        auto root = Parse(file);
        ASSERT_TRUE(root) << c.inFile;
        EXPECT_EQ(VariableValue(*root), c.read) << c.inFile;
        const std::string resaved = model::TreeToText(*root);
        EXPECT_NE(resaved.find("valore=\"" + std::string(c.written) + "\""), std::string::npos) << c.inFile << "\n"
                                                                                                << resaved;
    }
}

// Text is converted to the file form and back, and must return unchanged. Broken "&#x" prefixes
// stay literal. The C1 characters U+0081, U+008D, U+008F, U+0090, U+009D and U+0080 survive, and
// so does a tab.
TEST(XmlText, FileTextIsTheInverseOfItsWriter)
{
    const std::string texts[] = {
            "",       "plain",   "\u0141\u00f3d\u017a \U0001F600\U0001F3FB", "&#x",       "&#x41",
            "&#x41;", "&&#x;#x", "\u0081\u008d\u008f\u0090\u009d \u0080",    "tab\there",
    };
    for (const std::string& t : texts)
        EXPECT_EQ(model::FileTextToUtf8(model::Utf8ToFileText(t)), t) << t;
    // Malformed UTF-8 and UTF-8-encoded surrogates.
    EXPECT_EQ(model::FileTextToUtf8(model::Utf8ToFileText("a\xff"
                                                          "b")),
              "a\ufffdb");
    EXPECT_EQ(model::FileTextToUtf8(model::Utf8ToFileText("\xed\xa0\xbd\xed\xb8\x80")), "\U0001F600");
    EXPECT_EQ(model::FileTextToUtf8(model::Utf8ToFileText("\xed\xa0\xbd.")), "\ufffd.");
}

// Every byte a Windows program can have written survives reading and
// resaving, the five that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) included: Windows reads them as the C1 controls of the same
// value and writes them back unchanged.
TEST(ProjectFile, EveryWindows1252ByteSurvivesAReadAndResave)
{
    // Takes every byte from 0x20 to 0xFF except the five markup characters, which would be escaped
    // or would end the quoted value, so the string can sit raw in an attribute.
    std::string all;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != '"' && b != '&' && b != '<' && b != '>' && b != '\'')
            all += char(b);
    // The code-page conversion alone must be lossless before the same bytes are sent through a
    // full parse and save.
    EXPECT_EQ(model::Utf8ToCp1252(model::Cp1252ToUtf8(all)), all);

    const std::string text = "<velanza><dati><variabile name=\"v\" valore=\"" + all + "\" /></dati></velanza>";
    auto root = Parse(text);
    ASSERT_TRUE(root);
    const std::string resaved = model::TreeToText(*root);
    EXPECT_NE(resaved.find("valore=\"" + all + "\""), std::string::npos);

    // In memory the undefined bytes are the C1 controls, the defined ones
    // their own characters.
    struct Case {
        char byte;
        const char* utf8;
    } cases[] = {
            {'\x81', "\u0081"}, {'\x8d', "\u008d"}, {'\x8f', "\u008f"}, {'\x90', "\u0090"},
            {'\x9d', "\u009d"}, {'\x80', "\u20ac"}, {'\x8e', "\u017d"}, {'\x9f', "\u0178"},
    };
    // The first five rows are the undefined bytes, mapped to the C1 control of the same value. The
    // last three are defined bytes, mapped to their own characters.
    for (const Case& c : cases) {
        EXPECT_EQ(model::Cp1252ToUtf8(std::string(1, c.byte)), c.utf8) << int(static_cast<unsigned char>(c.byte));
        EXPECT_EQ(model::Utf8ToCp1252(c.utf8), std::string(1, c.byte)) << int(static_cast<unsigned char>(c.byte));
    }
}

// Each input must give null and a non-empty error. The deep cases nest 20000 unclosed groups. The
// second pads with 9 spaces per group, matching the length 20000 "</gruppo>" tags would take, and
// still closes only pagina and velanza.
TEST(ProjectFile, HostileFilesAreRefusedWithoutCrashing)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<gruppo>";
    const std::string cases[] = {
            "",
            "not xml at all",
            "<velanza><pagina></velanza>",
            "<!-- only a comment -->",
            "<velanza>" + deep,
            "<velanza><pagina>" + deep + std::string(20000 * 9, ' ') + "</pagina></velanza>",
    };
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(model::TreeFromText(text, nullptr, &error)) << text.substr(0, 40);
        EXPECT_FALSE(error.empty());
    }
}

TEST(ProjectFile, LoadAndSaveThroughFiles)
{
    const testutil::TempFolder dir;
    const std::string in = (dir / "velanza.vzp").string();
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before LoadTree opens the file.
        std::ofstream(in, std::ios::binary) << fixtures::FullProject();
    }
    int checks = 0;
    // The check callback is called once with the file's path, and a false result refuses the load.
    auto root = model::LoadTree(in, nullptr, [&](const std::string& path) {
        ++checks;
        return path == in;
    });
    ASSERT_TRUE(root);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(model::LoadTree(in, nullptr, [](const std::string&) { return false; }))
            << "a signature that does not verify refuses the file";
    // A missing file fails when loaded with the default check, as the third argument is left out.
    EXPECT_FALSE(model::LoadTree((dir / "missing.vzp").string(), nullptr));

    const std::string out = (dir / "copy.vzp").string();
    ASSERT_TRUE(model::SaveTree(out, *root));
    std::string bytes;
    ASSERT_TRUE(model::ReadFileBytes(out, bytes));
    // Saving the loaded tree must give the fixture's exact bytes. A target in a folder that does
    // not exist must make SaveTree fail.
    EXPECT_EQ(bytes, fixtures::FullProject());
    EXPECT_FALSE(model::SaveTree((dir / "no-such-folder" / "x.vzp").string(), *root));
}
