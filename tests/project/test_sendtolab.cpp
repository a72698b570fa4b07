// The export for the lab: what goes into the package, what stays out, the
// overwrite question, names confined to their folders, failures reported,
// the manifest, and the copy opening as an ordinary signed project.
#include "ProjectFixture.h"

#include "app/core/TextSettings.h"
#include "imaging/CryptoEngine.h"
#include "model/FontList.h"
#include "model/HeadlessHost.h"
#include "model/Preflight.h"
#include "model/ProjectFile.h"
#include "model/SendToLab.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace projtest;

namespace {

// Hashes the bytes in one call with SHA-256, then writes each digest byte as two lowercase hex
// digits, high nibble first. A 32-byte digest gives 64 characters, the form sha256sum prints, so
// the manifest's hashes can be compared as plain strings.
std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // For the byte 0x3c, the shift by 4 picks '3' and the mask with 15 picks 'c'.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Linear search by exact string equality, with no case folding.
bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Substring search over every failure message: true at the first message holding s, false when
// there are no failures.
bool AnyFailureMentions(const model::SLabExportResult& r, const std::string& s)
{
    for (const auto& f : r.failures)
        if (f.find(s) != std::string::npos)
            return true;
    return false;
}

// Each test gets a fresh temporary tree holding a project folder, a lab destination, and personal
// and standard library folders. Members are initialized in declaration order, so tmp must stay
// declared before every path built from tmp.path().
class SendToLabTest : public ::testing::Test {
protected:
    TempFolder tmp;
    fs::path project = MakeProjectFolder(tmp.path(), "Rossi");
    fs::path lab = tmp.path() / "Lab";
    fs::path personal = tmp.path() / "pers";
    fs::path standard = tmp.path() / "std";
    // The album root has no parent; SetUp points the host at it.
    treeNode::CVelanzaTreeNode album{nullptr};
    // Non-owning; it points into album once SetUp has added the page.
    treeNode::CPaginaTreeNode* page = nullptr;
    std::unique_ptr<treeNode::CHeadlessHost> host;
    imaging::CCryptoEngine crypto;
    model::CFontList fonts;
    // Cancel is the answer given when no answer is queued, so the overwrite question is declined
    // unless a test queues Ok first.
    model::CPolicyPrompt prompt{model::PromptAnswer::Cancel};

    // Only the lab folder is created here; the personal and standard library folders exist only
    // where a test writes into them.
    void SetUp() override
    {
        fs::create_directories(lab);
        treeNode::SLibraryFolders folders;
        folders.frames = standard / "frame";
        folders.effects = standard / "effect";
        folders.images = standard / "image";
        folders.personal = personal;
        host = std::make_unique<treeNode::CHeadlessHost>(folders);
        host->SetProjectFolder(project);
        host->SetRoot(&album);

        std::string error;
        const std::string key = (tmp.path() / "private.key").string();
        // A fresh key in the temporary folder for each test, so signing here never depends on the
        // program's installed key. The provider is acquired before the key is loaded.
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key, 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key)) << crypto.GetErrorText();

        // Image list: 1.jpg loaded and placed, 2.jpg loaded and placed nowhere,
        // 3.JPG from a lab CD and placed.
        auto& list = album.ImageList();
        // These counters are not derived from the entries; PackagesOnlyWhatTheAlbumUses reads them
        // back to show that the export carries them over unchanged.
        list.lastThumb = 3;
        list.lastReference = 2;
        // The second argument is the entry's use count and the third its reference file under rif.
        // 3.JPG has no reference but carries a CD key instead.
        AddEntry(list, "1.jpg", 1, "1.tif");
        AddEntry(list, "2.jpg", 1, "2.jpg");
        AddEntry(list, "3.JPG", 0, {}, "CD-7");
        // Each preview gets distinct contents, so any copy can be traced back to its source.
        for (const char* f : {"img/1.jpg", "img/2.jpg", "img/3.JPG"})
            WriteText(project / f, std::string("preview ") + f);
        // 3.JPG has no reference file. rif/2.jpg exists, but 2.jpg is placed nowhere, so the
        // export must leave it out.
        WriteText(project / "rif/1.tif", "reference one");
        WriteText(project / "rif/2.jpg", "reference two");
        // This page starts with exactly two photos. LinksAndSpecialFilesInTheProjectAreRefused
        // trims the page back to these two children after each of its cases.
        page = AddPage(album);
        AddPhoto(*page, "1.jpg");
        AddPhoto(*page, "3.JPG");
    }

    // Built fresh on each call, so a test can change projectFolder or progress on its own copy
    // without touching the fixture.
    model::SLabExportSource Source()
    {
        model::SLabExportSource s;
        s.album = &album;
        s.projectFolder = project.string();
        s.host = host.get();
        // Wraps the engine's SignFile. On failure it copies the engine's error text into *error,
        // so the caller must pass a non-null error.
        s.sign = [this](const std::string& path, std::string* error) {
            if (crypto.SignFile(path))
                return true;
            *error = crypto.GetErrorText();
            return false;
        };
        s.knownFonts = &fonts;
        s.prompt = &prompt;
        return s;
    }

    // The package path the tests expect: the project folder's last name plus "_xlab", inside the
    // lab folder.
    fs::path Export() const { return lab / "Rossi_xlab"; }
};

// 2.jpg is placed nowhere, so neither its preview nor its reference travels. 3.JPG has no
// reference, so rif holds only 1.tif, and the upper-case extension is kept as written.
TEST_F(SendToLabTest, PackagesOnlyWhatTheAlbumUses)
{
    const auto r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    EXPECT_EQ(fs::path(r.folder), Export());
    EXPECT_EQ(FilesBelow(Export()), (std::vector<std::string>{"img/1.jpg", "img/3.JPG", "immagini.xml", "rif/1.tif",
                                                              "velanza.sig", "velanza.vzp", "xlab.txt"}));
    EXPECT_EQ(ReadText(Export() / "rif/1.tif"), "reference one");
    // The image list read back from the package holds only the two used entries, with their CD
    // key, use count and both counters.
    auto list = velz_imagelist::CMImageList::LoadImageList(Export().string());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ThumbNames(), (std::vector<std::string>{"1.jpg", "3.JPG"}));
    EXPECT_EQ(list->Find("3.JPG")->cdKey, "CD-7");
    EXPECT_EQ(list->Find("1.jpg")->useCount, 1);
    EXPECT_EQ(list->lastThumb, 3);
    EXPECT_EQ(list->lastReference, 2);
}

TEST_F(SendToLabTest, TheExportOpensAsASignedProject)
{
    const auto r = model::SendToLab(lab.string(), Source());
    ASSERT_TRUE(r.complete());
    const std::string file = (Export() / "velanza.vzp").string();
    // The verifier accepts the file only if the fixture's own engine verifies the signature.
    // Matching text dumps show that the tree survives the round trip.
    auto opened = model::LoadTree(file, nullptr, [this](const std::string& p) { return crypto.VerifyFile(p).ok(); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(model::TreeToText(*opened), model::TreeToText(album));
}

// The space in the font's file name checks that paths are written raw, with no quoting or
// escaping.
TEST_F(SendToLabTest, ManifestListsEveryFileWithItsSha256ForSha256sum)
{
    WriteText(project / "font" / "Bodoni Sposi.ttf", "font bytes"); // a name with a space
    AddText(*page, "Bodoni Sposi");
    const auto r = model::SendToLab(lab.string(), Source());
    ASSERT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    std::istringstream manifest(ReadText(Export() / "xlab.txt"));
    std::vector<std::string> listed;
    std::string line;
    // getline splits at '\n', so each line must still end in '\r'. After that, more than 66
    // characters means 64 hex digits, two spaces and a non-empty path.
    while (std::getline(manifest, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        ASSERT_GT(line.size(), 66u) << line;
        ASSERT_EQ(line.substr(64, 2), "  ") << line;
        const std::string hash = line.substr(0, 64), path = line.substr(66);
        EXPECT_EQ(hash, Sha256Hex(ReadText(Export() / path))) << path;
        listed.push_back(path);
    }
    // The manifest lists every file in the package except itself, in the same order as FilesBelow,
    // and r.files reports the same list.
    std::vector<std::string> expected = FilesBelow(Export());
    expected.erase(std::find(expected.begin(), expected.end(), "xlab.txt"));
    EXPECT_TRUE(Contains(expected, "font/Bodoni Sposi.ttf"));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(r.files, expected);
    // The lab checks the package with the standard tool, and it sees a change.
    const std::string check = "cd '" + Export().string() + "' && sha256sum --quiet --strict -c xlab.txt";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // Changing "one" to "1" alters the file's hash, so the same check must now fail; its output is
    // discarded.
    WriteText(Export() / "rif/1.tif", "reference 1");
    EXPECT_NE(std::system((check + " >/dev/null 2>&1").c_str()), 0);
}

TEST_F(SendToLabTest, AnEarlierExportIsReplacedOnlyWhenTheUserAgrees)
{
    // An existing package folder with one stray file in it.
    WriteText(Export() / "older.txt", "from the last time");
    auto r = model::SendToLab(lab.string(), Source());
    // With the default Cancel answer, exactly one question is asked, the shared caption and text
    // are shown, and the old folder is left as it was.
    EXPECT_TRUE(r.declined);
    EXPECT_FALSE(r.sent());
    ASSERT_EQ(prompt.Asked().size(), 1u);
    EXPECT_EQ(prompt.Asked()[0].text, model::kAskOverwriteLabText);
    EXPECT_EQ(prompt.Asked()[0].caption, model::kAskOverwriteLabCaption);
    EXPECT_EQ(FilesBelow(Export()), std::vector<std::string>{"older.txt"});

    // Once the user agrees, the old folder is replaced as a whole rather than merged: older.txt
    // disappears.
    prompt.QueueAnswer(model::PromptAnswer::Ok);
    r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete());
    EXPECT_FALSE(fs::exists(Export() / "older.txt"));
    EXPECT_TRUE(fs::exists(Export() / "velanza.vzp"));
}

// Every personal frame, effect and image comes at both resolutions, while the standard frame
// std.png stays out.
TEST_F(SendToLabTest, PersonalPicturesAtBothResolutionsStandardOnesNever)
{
    for (const char* f : {"frame/lowres/mine.png", "frame/highres/mine.png", "effect/lowres/fx.png",
                          "effect/highres/fx.png", "image/lowres/cuore.png", "image/highres/cuore.png"})
        WriteText(personal / f, f);
    WriteText(standard / "frame/lowres/std.png", "standard");
    WriteText(standard / "frame/highres/std.png", "standard");
    // The last argument marks the picture as personal; the frame with false is a standard one.
    auto* frame = AddFrame(*page, "mine.png", true);
    auto effect = std::make_unique<treeNode::CEffectTreeNode>(frame, "fx.png");
    effect->SetPersonal(true);
    frame->SetEffect(std::move(effect));
    AddGraphic(*page, "cuore.png", true);
    AddFrame(*page, "std.png", false);
    // A personal background picture is found too.
    auto bg = std::make_unique<treeNode::CSfondoTreeNode>(page);
    // The background reuses cuore.png, the same file the graphic uses, which gives the second copy
    // with the "Copy of " name.
    auto bgImage = std::make_unique<treeNode::CImageTreeNode>(bg.get(), "cuore.png");
    bgImage->SetPersonal(true);
    bg->SetImage(std::move(bgImage));
    page->SetBackground(std::move(bg));

    const auto r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    const auto files = FilesBelow(Export());
    for (const char* f : {"frame/lowres/mine.png", "frame/highres/mine.png", "effect/lowres/fx.png",
                          "effect/highres/fx.png", "image/lowres/cuore.png", "image/highres/cuore.png"})
        EXPECT_TRUE(Contains(files, f)) << f;
    EXPECT_FALSE(Contains(files, "frame/lowres/std.png"));
    // The same personal picture used twice comes with a second name.
    EXPECT_TRUE(Contains(files, "image/lowres/Copy of cuore.png"));
}

// Names of the files and folders below folder, relative, sorted (links and
// folders included).
std::vector<std::string> EntriesBelow(const fs::path& folder)
{
    // On any error, including a missing folder, the loop stops and returns what it has, so a
    // folder that was never made reads as empty. Unlike FilesBelow, folders are listed too, so a
    // leftover empty folder shows up.
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.push_back(it->path().lexically_relative(folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SendToLabTest, MissingFilesAreAllReportedAndNoPackageIsLeft)
{
    // Two separate problems: the reference 1.tif is gone, and the personal frame exists only at
    // low resolution.
    fs::remove(project / "rif/1.tif");
    WriteText(personal / "frame/lowres/mine.png", "only low");
    AddFrame(*page, "mine.png", true);
    auto r = model::SendToLab(lab.string(), Source());
    EXPECT_FALSE(r.complete());
    EXPECT_TRUE(AnyFailureMentions(r, "1.tif"));
    EXPECT_TRUE(AnyFailureMentions(r, "highres"));
    // Both problems are reported in one run rather than stopping at the first. Nothing is left in
    // the lab, not even a working folder.
    EXPECT_EQ(r.failures.size(), 2u);
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(EntriesBelow(lab), std::vector<std::string>{});

    // An earlier package that the failed export was to replace stays as it was.
    WriteText(Export() / "xlab.txt", "the earlier package");
    // Ok is queued, so the failure below comes from the missing files and not from a declined
    // overwrite.
    prompt.QueueAnswer(model::PromptAnswer::Ok);
    r = model::SendToLab(lab.string(), Source());
    EXPECT_FALSE(r.complete());
    // The earlier package is replaced only after a complete new one exists, so a failed export
    // leaves the old one intact.
    EXPECT_EQ(EntriesBelow(lab), (std::vector<std::string>{"Rossi_xlab", "Rossi_xlab/xlab.txt"}));
    EXPECT_EQ(ReadText(Export() / "xlab.txt"), "the earlier package");
}

TEST_F(SendToLabTest, NamesLeadingOutOfTheProjectAreRefused)
{
    WriteText(tmp.path() / "secret" / "id_rsa", "PRIVATE KEY");
    // Entries and nodes made in memory with hostile names (the readers
    // already refuse them; the export does not rely on that).
    auto* e = album.ImageList().Find("1.jpg");
    // A "../" reference, a frame name and a font face, each climbing out of the project to a file
    // outside it.
    e->reference = "../../secret/id_rsa";
    AddFrame(*page, "../../secret/id_rsa", true);
    AddText(*page, "../../secret/id_rsa");
    const auto r = model::SendToLab(lab.string(), Source());
    // At least one failure for each of the three names.
    EXPECT_GE(r.failures.size(), 3u);
    for (const auto& f : FilesBelow(lab))
        EXPECT_EQ(f.find("id_rsa"), std::string::npos) << f;
    // Every file except the project file, its signature, the image list and the manifest is
    // compared with the outside file's contents, which also catches a copy under another name.
    for (const auto& f : FilesBelow(Export())) {
        if (f != "velanza.vzp" && f != "velanza.sig" && f != "immagini.xml" && f != "xlab.txt") {
            EXPECT_NE(ReadText(Export() / f), "PRIVATE KEY") << f;
        }
    }
}

TEST_F(SendToLabTest, FontsTheLabKnowsStayOutOthersComeAsTtf)
{
    WriteText(project / "font" / "Bodoni Sposi.ttf", "font bytes");
    AddText(*page, "Bodoni Sposi");
    AddText(*page, "Known Face");
    // "Known Face" now counts as known to the lab, so it is not packaged.
    ASSERT_TRUE(fonts.FromText("<fonts><font name=\"Known Face\"/></fonts>"));
    auto r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    const auto files = FilesBelow(Export() / "font");
    // Only the project's own font travels, with its bytes, under the face name plus ".ttf".
    EXPECT_EQ(files, std::vector<std::string>{"Bodoni Sposi.ttf"});
    EXPECT_EQ(ReadText(Export() / "font" / "Bodoni Sposi.ttf"), "font bytes");

    // A face found nowhere is named, once, and no package is made.
    AddText(*page, "No Such Face On This Computer 8c1f");
    // The same unfound face is used twice but must yield a single failure.
    AddText(*page, "No Such Face On This Computer 8c1f");
    // Ok is queued because the first export's package already exists.
    prompt.QueueAnswer(model::PromptAnswer::Ok);
    r = model::SendToLab(lab.string(), Source());
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find("No Such Face"), std::string::npos);
}

TEST_F(SendToLabTest, AnInstalledFontIsFoundByItsExactFamily)
{
    // Any family fontconfig knows on this machine.
    std::string family;
    // The first of several common families that fontconfig resolves on this machine; the test is
    // skipped when none is found.
    for (const char* candidate : {"DejaVu Sans", "DejaVu Sans Mono", "Nimbus Roman", "URW Gothic"})
        if (!model::FindFontFile(candidate).empty()) {
            family = candidate;
            break;
        }
    if (family.empty())
        GTEST_SKIP() << "no installed font to look up";
    AddText(*page, family);
    const auto r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete());
    // The package copy is named after the family, with the installed file's bytes.
    EXPECT_EQ(ReadText(Export() / "font" / (family + ".ttf")), ReadText(model::FindFontFile(family)));
    // The lookup wants the exact family: a name with extra words gives an empty result rather than
    // a near match.
    EXPECT_TRUE(model::FindFontFile(family + " Nonexistent Variant 93").empty());
}

// A font family no installed font has: DejaVu Serif's faces with the family
// renamed in their name tables (to a name of the same length, so the files
// stay well-formed), written under names of this test's choosing and known
// to fontconfig as application fonts while the object lives.
class TestFontFamily {
public:
    // Both this name and "DejaVu Serif" are 12 characters, which is 24 bytes in UTF-16BE, so
    // replacing one with the other moves no table offsets.
    static constexpr const char* kFamily = "Sposi Ornata";
    struct Face {
        const char* source; // DejaVu file
        const char* file;   // name written
    };

    // If any source face cannot be read, the constructor returns before registering anything with
    // fontconfig, so Ready reports false and the tests skip.
    TestFontFamily(const fs::path& folder, const std::vector<Face>& faces)
    {
        const std::string from = "DejaVu Serif", to = kFamily;
        for (const Face& face : faces) {
            const fs::path source = fs::path("/usr/share/fonts/truetype/dejavu") / face.source;
            std::string bytes = ReadText(source);
            if (bytes.empty())
                return;
            // Name tables may hold the family in ASCII or in UTF-16BE, so both encodings are
            // replaced. The search resumes past the inserted text: a match at offset 1 continues
            // at 13.
            for (const auto& [a, b] : {std::pair{from, to}, std::pair{Utf16Be(from), Utf16Be(to)}})
                for (size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + b.size()))
                    bytes.replace(at, a.size(), b);
            const fs::path path = folder / face.file;
            WriteText(path, bytes);
            m_files.push_back(path.string());
        }
        // Faces are registered only after every file is written, as application fonts of
        // fontconfig's current configuration.
        for (const std::string& file : m_files)
            FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    // Forget runs here too, so the family does not leak into later tests in the same process.
    ~TestFontFamily() { Forget(); }

    // True only when files were written and fontconfig now resolves the family.
    bool Ready() const { return !m_files.empty() && !model::FindFontFile(kFamily).empty(); }
    // Takes the faces out of fontconfig again: the family is then unknown.
    void Forget()
    {
        // Edits the application font set in place. Patterns whose file is one of ours are
        // destroyed, the rest are moved to the front in their order, and nfont shrinks. A second
        // call finds none of ours and changes nothing.
        FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
        if (!set)
            return;
        int kept = 0;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            const bool ours = FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch
                              && Contains(m_files, reinterpret_cast<const char*>(file));
            if (ours)
                FcPatternDestroy(set->fonts[i]);
            else
                set->fonts[kept++] = set->fonts[i];
        }
        set->nfont = kept;
    }

private:
    // Puts a zero byte before each character: "Se" becomes "\0S\0e". This holds only for ASCII
    // input.
    static std::string Utf16Be(const std::string& ascii)
    {
        std::string out;
        for (char c : ascii)
            out += std::string(1, '\0') + c;
        return out;
    }
    std::vector<std::string> m_files;
};

// Copies the text's font, sets its weight and italic, and sets it back.
treeNode::CTestoTreeNode* AddStyledText(treeNode::CTreeNode& parent, const std::string& face, int weight, int italic)
{
    treeNode::CTestoTreeNode* text = AddText(parent, face);
    treeNode::SLogFont font = text->Font();
    font.weight = weight;
    font.italic = italic;
    text->SetFont(font);
    return text;
}

// Texts in the family's styles: weight 0 is the regular face, a semibold
// text takes the bold file, and a bold italic one (the family has no such
// face) the italic file, which fontconfig holds nearer.
struct StyledText {
    int weight, italic;
    const char* file; // the face file in the package
    const char* source;
};
// Six texts but three files: 0 and 400 share the regular file, so the package holds three fonts.
// Package names are the family plus the style word, keeping the installed file's own extension.
const StyledText kStyledTexts[] = {
        {0, 0, "Sposi Ornata.otf", "SposiOrnata.otf"},          {400, 0, "Sposi Ornata.otf", "SposiOrnata.otf"},
        {700, 0, "Sposi Ornata Bold.ttf", "SposiOrnata-B.ttf"}, {600, 0, "Sposi Ornata Bold.ttf", "SposiOrnata-B.ttf"},
        {400, 1, "Sposi Ornata Italic.otf", "so-it.otf"},       {700, 1, "Sposi Ornata Italic.otf", "so-it.otf"},
};
// The installed names differ from the package names, so a match shows the export names files by
// family and style.
const std::vector<TestFontFamily::Face> kStyledFaces = {
        {"DejaVuSerif.ttf", "SposiOrnata.otf"},
        {"DejaVuSerif-Bold.ttf", "SposiOrnata-B.ttf"},
        {"DejaVuSerif-Italic.ttf", "so-it.otf"},
};

TEST_F(SendToLabTest, EveryFaceFileTheTextsUseTravelsWithItsOwnExtension)
{
    const fs::path fontFiles = tmp.path() / "installed";
    // The family lives in tmp/installed and is known to fontconfig only while family exists.
    TestFontFamily family(fontFiles, kStyledFaces);
    if (!family.Ready())
        GTEST_SKIP() << "DejaVu Serif is not installed";
    for (const StyledText& t : kStyledTexts)
        AddStyledText(*page, TestFontFamily::kFamily, t.weight, t.italic);

    const auto r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    EXPECT_EQ(FilesBelow(Export() / "font"),
              (std::vector<std::string>{"Sposi Ornata Bold.ttf", "Sposi Ornata Italic.otf", "Sposi Ornata.otf"}));
    // Each styled text must bring exactly the bytes of the installed face it resolves to.
    for (const StyledText& t : kStyledTexts)
        EXPECT_TRUE(ReadText(Export() / "font" / t.file) == ReadText(fontFiles / t.source))
                << t.weight << (t.italic ? " italic" : "") << " is not " << t.source;
}

TEST_F(SendToLabTest, TheLabOpeningThePackageFindsEveryFaceByName)
{
    const fs::path fontFiles = tmp.path() / "installed";
    TestFontFamily family(fontFiles, kStyledFaces);
    if (!family.Ready())
        GTEST_SKIP() << "DejaVu Serif is not installed";
    for (const StyledText& t : kStyledTexts)
        AddStyledText(*page, TestFontFamily::kFamily, t.weight, t.italic);
    ASSERT_TRUE(model::SendToLab(lab.string(), Source()).complete());

    // At the lab the family is installed nowhere: only the package has it.
    family.Forget();
    ASSERT_TRUE(model::FindFontFile(TestFontFamily::kFamily).empty());
    // Opening verifies the signature with the fixture's engine. By the checks below, it makes the
    // package's fonts resolvable, and CloseProject removes them again.
    auto doc = model::CVelanzaDoc::Open((Export() / "velanza.vzp").string(), crypto);
    for (const StyledText& t : kStyledTexts) {
        const std::string found = model::FindFontFile(TestFontFamily::kFamily, t.weight, t.italic != 0);
        EXPECT_EQ(fs::path(found), Export() / "font" / t.file) << t.weight << (t.italic ? " italic" : "");
    }
    model::CVelanzaDoc::CloseProject(doc);
    EXPECT_TRUE(model::FindFontFile(TestFontFamily::kFamily).empty());
}

// 1.jpg is placed though its count says 0, so it travels; 2.jpg is unplaced though its count says
// 5, so it stays out.
TEST_F(SendToLabTest, PhotographsCountedFromTheAlbumNotFromStaleCounts)
{
    // Counts read from the file say 2.jpg is used and 1.jpg not; the album
    // says otherwise.
    album.ImageList().Find("1.jpg")->useCount = 0;
    album.ImageList().Find("2.jpg")->useCount = 5;
    auto r = model::SendToLab(lab.string(), Source());
    EXPECT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    EXPECT_TRUE(fs::exists(Export() / "img/1.jpg"));
    EXPECT_FALSE(fs::exists(Export() / "img/2.jpg"));

    // A photograph on a page that the list does not know is named.
    AddPhoto(*page, "lost.jpg");
    // Ok is queued because the package from the first call exists.
    prompt.QueueAnswer(model::PromptAnswer::Ok);
    r = model::SendToLab(lab.string(), Source());
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find("lost.jpg"), std::string::npos);
}

TEST_F(SendToLabTest, NeverReplacesAFolderHoldingTheProject)
{
    // The project lives in Lab/Rossi_xlab/Rossi: replacing the export would
    // delete it.
    const fs::path inner = MakeProjectFolder(lab / "Rossi_xlab", "Rossi");
    WriteText(inner / "velanza.vzp", "the project");
    // Only this copy of the source points at the nested project; the fixture's folder is
    // unchanged.
    auto source = Source();
    source.projectFolder = inner.string();
    prompt.QueueAnswer(model::PromptAnswer::Ok);
    // The target folder contains the project, so even an agreed overwrite must fail and leave the
    // project file as it was.
    const auto r = model::SendToLab(lab.string(), source);
    EXPECT_FALSE(r.complete());
    EXPECT_EQ(ReadText(inner / "velanza.vzp"), "the project");
}

TEST_F(SendToLabTest, CancelledExportLeavesNothingBehind)
{
    auto source = Source();
    // Returns true only while done is 0, so the first report after one step cancels the export. No
    // package or working folder may remain.
    source.progress = [](int done, int) { return done < 1; };
    const auto r = model::SendToLab(lab.string(), source);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(Export()));
    EXPECT_EQ(EntriesBelow(lab), std::vector<std::string>{});
}

// A project whose picture files were replaced by links or other special
// files (by hand, or planted): every one is named and refused, what a link
// points to never reaches the package, and no package is made.
TEST_F(SendToLabTest, LinksAndSpecialFilesInTheProjectAreRefused)
{
    // The outside files hold recognizable text, so content reached through a link would show in a
    // copy.
    const fs::path outside = tmp.path() / "outside";
    WriteText(outside / "passwd", "root:x:0:0");
    WriteText(outside / "img" / "1.jpg", "root:x:0:0");
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* named;  // the path each failure names
        const char* reason; // and what it says of it
        // The folder-link case expects two failures, because both placed previews lie under the
        // linked img folder.
        size_t failures = 1;
    };
    // Removes whatever is at the path, file or folder, then puts a symbolic link there.
    auto link = [&](const fs::path& target, const char* at) {
        fs::remove_all(project / at);
        fs::create_symlink(target, project / at);
    };
    // The dangling link must be refused as a link, not reported as a missing file.
    const Case cases[] = {
            {"preview is a link", [&] { link(outside / "passwd", "img/1.jpg"); }, "img/1.jpg", "symbolic link"},
            {"reference is a link", [&] { link(outside / "passwd", "rif/1.tif"); }, "rif/1.tif", "symbolic link"},
            {"reference is a dangling link", [&] { link(outside / "none", "rif/1.tif"); }, "rif/1.tif",
             "symbolic link"},
            {"img is a link to a folder", [&] { link(outside / "img", "img"); }, "img", "symbolic link", 2},
            {"reference is a named pipe",
             [&] {
                 fs::remove(project / "rif/1.tif");
                 // A named pipe at the reference's place; opening one for reading waits for a
                 // writer, and the export must call it not a regular file.
                 ASSERT_EQ(::mkfifo((project / "rif/1.tif").c_str(), 0644), 0);
             },
             "rif/1.tif", "not a regular file"},
            {"reference is a folder",
             [&] {
                 fs::remove(project / "rif/1.tif");
                 fs::create_directory(project / "rif/1.tif");
             },
             "rif/1.tif", "not a regular file"},
            {"project font is a link",
             [&] {
                 fs::create_directories(project / "font");
                 link(outside / "passwd", "font/Bodoni Sposi.ttf");
                 // The text makes the project font used, so the export reaches the link.
                 AddText(*page, "Bodoni Sposi");
             },
             "font/Bodoni Sposi.ttf", "symbolic link"},
    };
    // Each case gets its own temporary folder. Reassigning project and lab changes what Source()
    // and Export() use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        project = MakeProjectFolder(dir.path(), "Rossi");
        lab = dir.path() / "Lab";
        fs::create_directories(lab);
        // Only the files the placed photos need; 2.jpg is unplaced and needs none.
        for (const char* f : {"img/1.jpg", "img/3.JPG"})
            WriteText(project / f, std::string("preview ") + f);
        WriteText(project / "rif/1.tif", "reference one");
        c.plant();
        const auto r = model::SendToLab(lab.string(), Source());
        EXPECT_FALSE(r.complete());
        EXPECT_EQ(r.failures.size(), c.failures);
        for (const std::string& failure : r.failures) {
            // Each failure must name the planted path in full, followed by " is", and give the
            // case's reason.
            EXPECT_NE(failure.find((project / c.named).string() + " is"), std::string::npos) << failure;
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        }
        EXPECT_EQ(EntriesBelow(lab), std::vector<std::string>{});
        // Drops the text a case added, returning the page to its two photos before the next case.
        while (page->ChildCount() > 2)
            page->RemoveChildAt(page->ChildCount() - 1);
    }
}

TEST_F(SendToLabTest, AProjectReachedThroughALinkIsExported)
{
    // The link to the whole project folder is accepted, unlike links inside the project, and the
    // package takes the link's name: Sposi_xlab.
    fs::create_directory_symlink(project, tmp.path() / "Sposi");
    auto source = Source();
    source.projectFolder = (tmp.path() / "Sposi").string();
    const auto r = model::SendToLab(lab.string(), source);
    EXPECT_TRUE(r.complete()) << (r.failures.empty() ? "" : r.failures[0]);
    EXPECT_EQ(ReadText(lab / "Sposi_xlab" / "rif/1.tif"), "reference one");
}

TEST_F(SendToLabTest, NoPackageGoesIntoTheProject)
{
    fs::create_directory_symlink(project, tmp.path() / "link-to-project");
    const std::vector<std::string> before = EntriesBelow(project);
    // The destinations are the project itself, a subfolder, a not-yet-existing nested folder, and
    // the same places reached through a link. Ok is queued each time, so a declined overwrite is
    // never the reason for the failure.
    for (const fs::path& chosen : {project, project / "img", project / "new" / "deeper", tmp.path() / "link-to-project",
                                   tmp.path() / "link-to-project" / "rif"}) {
        prompt.QueueAnswer(model::PromptAnswer::Ok);
        const auto r = model::SendToLab(chosen.string(), Source());
        EXPECT_FALSE(r.complete()) << chosen;
        EXPECT_TRUE(AnyFailureMentions(r, "inside the project")) << chosen;
        EXPECT_EQ(EntriesBelow(project), before) << chosen;
    }
}

// The export killed part-way (the process ends inside the copy loop): no
// package takes the export's place, and the folder it was built in says
// what it is and never opens as a project, even holding a signed one.
TEST_F(SendToLabTest, AnExportCutShortLeavesOnlyAnIncompleteFolderThatNeverOpens)
{
    // The child ends with _exit from inside the progress callback, skipping destructors and exit
    // handlers, the way a sudden stop would. It exits with 1 if the export instead returns.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto source = Source();
        source.progress = [](int done, int) {
            if (done == 2)
                ::_exit(0); // the power goes here
            return true;
        };
        model::SendToLab(lab.string(), source);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 proves the cut came at the second progress report.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(Export()));
    const std::vector<std::string> left = EntriesBelow(lab);
    ASSERT_FALSE(left.empty());
    // The sorted first entry is the working folder; rfind with position 0 tests that its name
    // starts with the prefix.
    const std::string building = left[0];
    EXPECT_EQ(building.rfind("Rossi_xlab.incomplete-", 0), 0u) << building;
    EXPECT_TRUE(model::IsIncompleteLabPackage((lab / building).string()));
    // By the second step, neither the project file nor the manifest has reached the working
    // folder.
    EXPECT_FALSE(fs::exists(lab / building / "velanza.vzp"));
    EXPECT_FALSE(fs::exists(lab / building / "xlab.txt"));

    // Even a whole signed project in such a folder is refused.
    ASSERT_TRUE(model::SendToLab(lab.string(), Source()).complete());
    fs::remove_all(lab / building);
    fs::rename(Export(), lab / building);
    try {
        model::CVelanzaDoc::Open((lab / building / "velanza.vzp").string(), crypto);
        ADD_FAILURE() << "an unfinished package opened";
    } catch (const model::CVelanzaException& e) {
        EXPECT_EQ(e.Code(), 2);
        EXPECT_NE(e.Detail().find("never finished"), std::string::npos) << e.Detail();
    }
    // None of these names may be taken for an unfinished package, including one with the dash and
    // a numeric suffix, so the name rule is stricter than a prefix test.
    for (const char* name :
         {"Rossi_xlab", "Rossi_xlab.incomplete", "Rossi_xlab.incomplete-1234567", "incomplete-abcdef"})
        EXPECT_FALSE(model::IsIncompleteLabPackage((lab / name).string())) << name;
}

// The project check and the export follow one rule for fonts: what the
// check calls an error makes the export fail, what it warns of is sent. A
// text in the text dialog's default face goes to the lab on a machine
// without Arial as the stand-in it is drawn with, under its real file name.
TEST_F(SendToLabTest, TheCheckAndTheExportAgreeOnEveryFontTheDefaultFaceIncluded)
{
    const std::string defaultFace = app::TextSettings{}.face;
    const model::SFontFace standIn = model::FindFontFace(defaultFace, 400, false, true);
    ASSERT_FALSE(standIn.file.empty()) << defaultFace << " can be drawn and sent";
    const std::string defaultFile = standIn.standIn ? fs::path(standIn.file).filename().string()
                                                    : defaultFace + fs::path(standIn.file).extension().string();
    // The cases are: the default face unknown to the lab, the same face known to it, a common
    // family, and a face found nowhere.
    struct Case {
        std::string face;
        bool labKnows;
        bool sent;        // the package is made
        std::string file; // the one file of its font folder (empty: none)
        int severity;     // of the check's font finding: -1 none, 0 warning, 1 error
    } cases[] = {
            {defaultFace, false, true, defaultFile, 0},
            {defaultFace, true, true, "", -1},
            {"Liberation Serif", false, true, "Liberation Serif.ttf", 0},
            {"Orlimba Nessun Font 4d2", false, false, "", 1},
    };
    // Each case gets a new page, its own lab font list and its own destination lab1, lab2 and so
    // on. The page is removed at the end, so cases do not add up.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        treeNode::CPaginaTreeNode* textPage = AddPage(album);
        AddText(*textPage, c.face);
        // FromText replaces the whole list, so "<fonts/>" leaves the lab knowing no face.
        fonts.FromText(c.labKnows ? "<fonts><font name=\"" + c.face + "\"/></fonts>" : "<fonts/>");
        const fs::path into = tmp.path() / ("lab" + std::to_string(++n));
        fs::create_directories(into);
        const auto r = model::SendToLab(into.string(), Source());
        EXPECT_EQ(r.complete(), c.sent) << (r.failures.empty() ? "" : r.failures[0]);
        if (c.sent) {
            const fs::path folder = into / "Rossi_xlab";
            EXPECT_EQ(FilesBelow(folder / "font"),
                      c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file});
            if (!c.file.empty()) {
                // The manifest line for the font ends in two spaces, the path and CRLF.
                EXPECT_NE(ReadText(folder / "xlab.txt").find("  font/" + c.file + "\r\n"), std::string::npos);
            }
        }

        // The check runs over the same album, folder and font list. Severity keeps the last
        // unknown-font finding, mapped to -1, 0 or 1.
        model::PreflightOptions options;
        options.host = host.get();
        options.projectFolder = project.string();
        options.knownFonts = &fonts;
        int severity = -1;
        std::string figure;
        for (const model::PreflightFinding& f : model::RunPreflight(album, options).findings)
            if (f.issue == model::PreflightIssue::UnknownFont) {
                severity = f.severity == model::PreflightSeverity::Error ? 1 : 0;
                figure = f.figure;
            }
        EXPECT_EQ(severity, c.severity) << figure;
        EXPECT_EQ(severity == 1, !c.sent) << "the check's errors are what the export refuses";
        if (!c.file.empty()) {
            EXPECT_NE(figure.find(c.file), std::string::npos) << figure;
        }
        if (c.face == defaultFace && standIn.standIn && severity == 0) {
            EXPECT_NE(figure.find(standIn.family), std::string::npos) << figure;
        }
        album.RemoveChild(textPage);
    }
}

TEST(LabFolderName, LastComponentOfTheProjectFolder)
{
    // A trailing slash is ignored, a dot inside the name is kept, and the root folder yields an
    // empty string.
    EXPECT_EQ(model::LabFolderName("/media/lab", "/home/u/Album/Rossi"), "/media/lab/Rossi_xlab");
    EXPECT_EQ(model::LabFolderName("/media/lab", "/home/u/Album/Rossi/"), "/media/lab/Rossi_xlab");
    EXPECT_EQ(model::LabFolderName("/media/lab", "/home/u/Album/Rossi.2024"), "/media/lab/Rossi.2024_xlab");
    EXPECT_EQ(model::LabFolderName("/media/lab", "/"), "");
}

TEST(FontListFile, ReadsTheNamesOfTheFontElements)
{
    model::CFontList list;
    std::vector<std::string> warnings;
    // Four font elements give two names and one warning; CRLF line ends are accepted.
    ASSERT_TRUE(list.FromText("<fonts>\r\n    <font name=\"Arial\" />\r\n    <font name=\"Times New Roman\" />\r\n"
                              "    <font />\r\n    <font name=\"../evil\" />\r\n</fonts>\r\n",
                              nullptr, &warnings));
    EXPECT_TRUE(list.Knows("Arial"));
    EXPECT_TRUE(list.Knows("Times New Roman"));
    // Names compare case-sensitively.
    EXPECT_FALSE(list.Knows("arial"));
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(warnings.size(), 1u);
    std::string error;
    // Unclosed XML fails, sets the error text, and empties the names read before.
    EXPECT_FALSE(list.FromText("<fonts><font name=\"Arial\">", &error));
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_FALSE(error.empty());
}

} // namespace
