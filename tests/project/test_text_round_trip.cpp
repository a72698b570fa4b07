// Letters beyond Windows-1252 in a whole project: a text and a data value in
// Polish, Greek, Cyrillic, Chinese and an emoji survive saving, opening,
// drawing and the lab package, and the check names what no font can draw.
#include "ProjectFixture.h"

#include "imaging/CryptoEngine.h"
#include "model/FontList.h"
#include "model/HeadlessHost.h"
#include "model/Preflight.h"
#include "model/ProjectFile.h"
#include "model/SendToLab.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "render/TextMesh.h"

using namespace projtest;

namespace {

// The text mixes several scripts and a line break, and ends with a code point outside the Basic
// Multilingual Plane, so UTF-16 surrogate pairs are exercised. Opened projects must give it back
// byte for byte.
const std::string kText = "\u0141ucja Pawe\u0142 \u0395\u03bb\u03ad\u03bd\u03b7\n\u042e\u043b\u0438\u044f \u5317\u4eac "
                          "\U0001F600";
const std::string kValue = "\u5317\u4eac \U0001F600 \u0141\u00f3d\u017a";

class TextRoundTrip : public ::testing::Test {
protected:
    TempFolder tmp;
    imaging::CCryptoEngine crypto;
    std::unique_ptr<model::CVelanzaDoc> doc;

    // A fatal ASSERT in SetUp makes gtest skip the test body. The key is written and loaded into
    // crypto before CreateEmpty receives the engine, and every step runs before SaveProject.
    void SetUp() override
    {
        const fs::path key = tmp.path() / "private.key";
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key.string()));
        velz_imagelist::InstallImageListWriter();
        doc = model::CVelanzaDoc::CreateEmpty("Sposi", tmp.str(), 300, 300, crypto);
        doc->AddPageWhenEmpty();
        // The text node uses the font name "Arial", the same name the second test checks
        // characters against and lists as the lab's only font.
        AddText(*doc->Root().Page(0), "Arial")->SetText(kText);
        // Only one variable is set, so the opened document must return exactly one pair.
        doc->Root().Data()->SetVariables({{"sposi", kValue}});
        // The original name of an imported photograph.
        AddEntry(doc->Root().ImageList(), "1.jpg", 1, "1.jpg")->name = "\u0141\u00f3d\u017a \u5317\u4eac.jpg";
        // The picture in img is 40 x 30 and the one in rif is 160 x 120, both under the same entry
        // name, "1.jpg".
        WriteJpeg(fs::path(doc->ProjectFolder()) / "img" / "1.jpg", 40, 30);
        WriteJpeg(fs::path(doc->ProjectFolder()) / "rif" / "1.jpg", 160, 120);
        treeNode::CImgTreeNode* photo = AddPhoto(*doc->Root().Page(0), "1.jpg");
        photo->SetScale(0.1f, 0.1f);
        // The entry's use count is set to match the one photo placed on the page.
        doc->Root().ImageList().Find("1.jpg")->useCount = 1;
        doc->Root().SetStructureChanged(true);
        ASSERT_TRUE(doc->SaveProject(&error)) << error;
    }

    // Looks only at the direct children of page 0 and returns the first node of text kind. It
    // returns null when the album has no page 0 or that page has no text child, and it does not
    // search inside groups or frames.
    static const treeNode::CTestoTreeNode* TextOf(const treeNode::CVelanzaTreeNode& album)
    {
        const treeNode::CPaginaTreeNode* page = album.Page(0);
        for (size_t i = 0; page && i < page->ChildCount(); ++i)
            if (page->Child(i)->Kind() == treeNode::kKindText)
                return static_cast<const treeNode::CTestoTreeNode*>(page->Child(i));
        return nullptr;
    }

    // Checks a saved folder in two ways: first the raw bytes of velanza.vzp and immagini.xml, then
    // by opening them again. It is called on the project folder and on the lab package folder.
    void ExpectLettersKept(const fs::path& folder)
    {
        const std::string file = ReadText(folder / "velanza.vzp");
        // In velanza.vzp the text is written with one hexadecimal character reference per code
        // point, including the line break as &#x0A;.
        EXPECT_NE(file.find("testo=\"&#x141;ucja Pawe&#x142; &#x395;&#x3BB;&#x3AD;&#x3BD;&#x3B7;&#x0A;"
                            "&#x42E;&#x43B;&#x438;&#x44F; &#x5317;&#x4EAC; &#x1F600;\""),
                  std::string::npos)
                << file;
        EXPECT_EQ(file.find("&#xD83D;"), std::string::npos) << "an emoji is one reference, not two surrogates";
        // In immagini.xml a letter inside Windows-1252 stays as the single raw byte \xf3, while
        // letters outside that set become references.
        EXPECT_NE(ReadText(folder / "immagini.xml")
                          .find("&#x141;\xf3"
                                "d&#x17A; &#x5317;&#x4EAC;.jpg"),
                  std::string::npos)
                << ReadText(folder / "immagini.xml");

        // The project is opened with the same crypto engine, and so the same loaded key, that
        // saved it.
        auto opened = model::CVelanzaDoc::Open((folder / "velanza.vzp").string(), crypto);
        ASSERT_NE(opened, nullptr);
        const treeNode::CTestoTreeNode* text = TextOf(opened->Root());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Text(), kText);
        const treeNode::VariableList data = opened->Root().Data()->Variables();
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0].second, kValue);
        // The image list is read straight from the folder, apart from the opened document, so the
        // name is checked as stored on disk.
        auto list = velz_imagelist::CMImageList::LoadImageList(folder.string());
        ASSERT_NE(list, nullptr);
        const velz_imagelist::CMImg* entry = list->Find("1.jpg");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, "\u0141\u00f3d\u017a \u5317\u4eac.jpg");
    }
};

TEST_F(TextRoundTrip, LettersSurviveSavingOpeningAndTheLabPackage)
{
    ExpectLettersKept(fs::path(doc->ProjectFolder()));

    // Any policy question is answered Cancel, and the package must still come out complete.
    model::CPolicyPrompt prompt{model::PromptAnswer::Cancel};
    model::SLabExportSource source;
    source.album = &doc->Root();
    source.projectFolder = doc->ProjectFolder();
    // Signing uses the fixture's loaded key. On failure the engine's error text is copied into
    // *error and false is returned.
    source.sign = [this](const std::string& path, std::string* error) {
        if (crypto.SignFile(path))
            return true;
        *error = crypto.GetErrorText();
        return false;
    };
    source.prompt = &prompt;
    const fs::path lab = tmp.path() / "lab";
    fs::create_directories(lab);
    const model::SLabExportResult sent = model::SendToLab(lab.string(), source);
    // On failure only the first reported failure is shown, or nothing when the list is empty.
    ASSERT_TRUE(sent.complete()) << (sent.failures.empty() ? "" : sent.failures[0]);
    ExpectLettersKept(sent.folder);
}

TEST_F(TextRoundTrip, TheTextIsDrawnWithItsLettersAndTheCheckNamesThoseNoFontHas)
{
    auto opened = model::CVelanzaDoc::Open((fs::path(doc->ProjectFolder()) / "velanza.vzp").string(), crypto);
    ASSERT_NE(opened, nullptr);
    const treeNode::CTestoTreeNode* text = TextOf(opened->Root());
    ASSERT_NE(text, nullptr);
    // Every letter but the Chinese ones has a glyph in some installed font
    // (Liberation Sans for the European letters, DejaVu Sans for the emoji).
    const std::string missing = model::CharactersWithoutFont(text->Text(), "Arial");
    for (const char* letter : {"\u0141", "\u03bb", "\u042e", "\U0001F600"})
        EXPECT_EQ(missing.find(letter), std::string::npos) << letter;
    render::STextMeshData drawn, lost;
    // The second string has the same shape with each letter replaced by '?'. If the letters were
    // lost, both meshes would come out the same width, so the widths must differ by more than
    // 0.05.
    ASSERT_TRUE(render::BuildTextMesh(text->Text(), {"Arial", 400, false}, drawn));
    ASSERT_TRUE(render::BuildTextMesh("?ucja Pawe? ?????\n???? ?? ?", {"Arial", 400, false}, lost));
    EXPECT_GT(std::abs(drawn.width - lost.width), 0.05f) << "the letters are drawn, not question marks";

    // Whether a font for the Chinese letters exists is checked at run time, so the expected number
    // of warnings follows the machine the test runs on.
    const bool cjkInstalled = model::CharactersWithoutFont("\u5317", "Arial").empty();
    treeNode::CHeadlessHost host(treeNode::SLibraryFolders{});
    host.SetRoot(&opened->Root());
    host.SetProjectFolder(opened->ProjectFolder());
    // The lab is given a font list holding only Arial, so preflight judges the text against that
    // one font.
    model::CFontList labFonts;
    labFonts.Add("Arial");
    model::PreflightOptions options;
    options.host = &host;
    options.projectFolder = opened->ProjectFolder();
    options.knownFonts = &labFonts;
    const model::PreflightReport report = model::RunPreflight(opened->Root(), options);
    int warned = 0;
    // Each missing-character finding must be a warning that names the Chinese letters and not the
    // Polish one; there must be exactly one when no CJK font is installed, and none otherwise.
    for (const model::PreflightFinding& f : report.findings)
        if (f.issue == model::PreflightIssue::MissingCharacters) {
            ++warned;
            EXPECT_EQ(f.severity, model::PreflightSeverity::Warning);
            EXPECT_NE(f.figure.find("\u5317\u4eac"), std::string::npos) << f.figure;
            EXPECT_EQ(f.figure.find("\u0141"), std::string::npos) << f.figure;
        }
    EXPECT_EQ(warned, cjkInstalled ? 0 : 1);
}

} // namespace
