// The project check: each problem a small album shows is found once, with
// its severity, place and figure; a sound album reports nothing; the command
// line prints one line per finding and says by its exit status what it found.
#include "ProjectFixture.h"

#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "model/FontList.h"
#include "model/HeadlessHost.h"
#include "model/Preflight.h"
#include "model/VelanzaDoc.h"
#include "tests/common/CliProcess.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using namespace projtest;

namespace {

using model::PreflightIssue;
using model::PreflightSeverity;

// Pages of 254 mm (ten inches) square: a photograph of a 400-pixel-high
// picture printed s page units high prints at 400 / (10 s) ppi.
constexpr int kPageMm = 254;
constexpr int kRefWidth = 600, kRefHeight = 400;

// The page is ten inches high, so a scale s prints the 400-pixel reference s × 10 inches high and
// ppi = 400 / (10 s). Solving for s gives 400 / (10 ppi). For example, 200 ppi needs 0.2, and 180
// ppi needs about 0.222.
float ScaleFor(double ppi) { return float(kRefHeight / (10.0 * ppi)); }

// Members are public so that the lambdas in kCases, which receive a PreflightFixture&, can reach
// Page, Photo, AddPicture, library and knownFonts.
class PreflightFixture : public ::testing::Test {
public: // the case table builds through it
    TempFolder tmp;
    fs::path library = tmp.path() / "library";
    imaging::CCryptoEngine crypto;
    std::unique_ptr<model::CVelanzaDoc> doc;
    // The check reaches the library's frames, images and effects through this host, which is
    // handed to RunPreflight as options.host.
    std::unique_ptr<treeNode::CHeadlessHost> host;

    // Order matters: the key must be written and loaded before CreateEmpty signs with crypto, and
    // the host can only be given its root and project folder once the document exists.
    void SetUp() override
    {
        const fs::path key = tmp.path() / "private.key";
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key.string()));
        doc = model::CVelanzaDoc::CreateEmpty("Rossi", tmp.str(), kPageMm, kPageMm, crypto);
        doc->AddPageWhenEmpty();
        treeNode::SLibraryFolders folders;
        folders.frames = library / "frame";
        folders.images = library / "image";
        folders.effects = library / "effect";
        host = std::make_unique<treeNode::CHeadlessHost>(folders);
        host->SetRoot(&Album());
        host->SetProjectFolder(Folder());
        // One photograph: a 150 x 100 preview of a 600 x 400 reference.
        AddPicture("1.jpg", "1.jpg", kRefWidth, kRefHeight);
        // A frame of the library at both resolutions.
        WriteJpeg(library / "frame" / "lowres" / "cornice.jpg", 200, 200);
        // Both copies exist, so frames are sound by default. MissingFramePicture removes only the
        // high-resolution one.
        WriteJpeg(library / "frame" / "highres" / "cornice.jpg", 800, 800);
    }

    treeNode::CVelanzaTreeNode& Album() { return doc->Root(); }
    treeNode::CPaginaTreeNode& Page(int i = 0) { return *Album().Page(i); }
    fs::path Folder() const { return doc->ProjectFolder(); }

    // The preview is a quarter of the reference each way: 600 × 400 gives 150 × 100. An empty
    // reference writes no file in rif/ but still lists the entry, which some cases rely on.
    void AddPicture(const std::string& thumb, const std::string& reference, int width, int height)
    {
        WriteJpeg(Folder() / "img" / thumb, width / 4, height / 4);
        if (!reference.empty())
            WriteJpeg(Folder() / "rif" / reference, width, height);
        // Listed as kind 1. The sound album's lab CD photograph instead uses kind 0 with no
        // reference.
        AddEntry(Album().ImageList(), thumb, 1, reference);
    }

    // Both axes get the same scale, so the photograph keeps its aspect and prints at the given ppi
    // on each side.
    treeNode::CImgTreeNode* Photo(treeNode::CTreeNode& parent, double ppi, float x = 0, float y = 0,
                                  const std::string& name = "1.jpg")
    {
        treeNode::CImgTreeNode* photo = AddPhoto(parent, name);
        photo->SetScale(ScaleFor(ppi), ScaleFor(ppi));
        photo->SetPosition(x, y);
        return photo;
    }

    // Faces the lab knows in the table's cases.
    model::CFontList knownFonts;

    // With no fonts given, knownFonts is null; AFontTheProjectCarriesIsNoProblem relies on that.
    // printDpi 300 sets the pixel size a page must fit.
    model::PreflightReport Check(const model::CFontList* fonts = nullptr)
    {
        model::PreflightOptions options;
        options.host = host.get();
        options.projectFolder = doc->ProjectFolder();
        options.knownFonts = fonts;
        options.printDpi = 300;
        return model::RunPreflight(Album(), options);
    }
};

// One problem, and where and how the check must report it.
struct Case {
    const char* name;
    std::function<void(PreflightFixture&)> build;
    PreflightIssue issue;
    PreflightSeverity severity;
    // -1 for findings of the whole album (page size, cover, unfinished print), which
    // FindsTheOneProblem does not lead back to a node.
    int page;
    // Child indexes from the page down to the object. It is empty for findings of the page itself,
    // such as its background or size.
    std::vector<int> path;
    double value; // the figure's number, when it has one (0: not checked)
    // The report's Status: 0 when there are no findings, 1 at worst a warning, 2 with an error.
    int status;
};

// Each build adds one photograph at 300 ppi or better, except where the photograph is itself the
// problem, so only the intended finding appears.
const Case kCases[] = {
        {"PhotoAt180PpiIsAWarning",
         [](PreflightFixture& f) { f.Photo(f.Page(), 180); },
         PreflightIssue::LowResolution,
         PreflightSeverity::Warning,
         0,
         {0},
         180,
         1},
        {"PhotoAt120PpiIsAnError",
         [](PreflightFixture& f) { f.Photo(f.Page(), 120); },
         PreflightIssue::LowResolution,
         PreflightSeverity::Error,
         0,
         {0},
         120,
         2},
        {"StretchedPhotoCountsItsPoorerSide",
         [](PreflightFixture& f) {
             treeNode::CImgTreeNode* p = f.Photo(f.Page(), 300);
             // Horizontally the pixels are spread for 140 ppi, while vertically they stay at 300.
             // The poorer side, 140, is what the finding must carry.
             p->SetScale(ScaleFor(140), ScaleFor(300)); // twice as wide as its pixels allow
         },
         PreflightIssue::LowResolution,
         PreflightSeverity::Error,
         0,
         {0},
         140,
         2},
        {"PhotoInAFrameWindowPrintsAtItsOwnSize",
         [](PreflightFixture& f) {
             // A small frame whose window shows part of a photograph printed
             // large: the photograph's own size decides.
             treeNode::CCorniceTreeNode* frame = AddFrame(f.Page(), "cornice.jpg");
             frame->SetMasked(true);
             frame->SetScale(0.1f, 0.1f);
             // The photograph sits inside the frame, so its path is {0, 0}: frame first on the
             // page, photograph first in the frame.
             f.Photo(*frame, 130);
         },
         PreflightIssue::LowResolution,
         PreflightSeverity::Error,
         0,
         {0, 0},
         130,
         2},
        {"MissingReferencePicture",
         [](PreflightFixture& f) {
             f.AddPicture("2.jpg", "", kRefWidth, kRefHeight);
             // The entry is pointed at a reference that was never written; AddPicture with an
             // empty reference wrote only the preview.
             f.Album().ImageList().Find("2.jpg")->reference = "9.jpg";
             f.Photo(f.Page(), 300, 0, 0, "2.jpg");
         },
         PreflightIssue::MissingPicture,
         PreflightSeverity::Error,
         0,
         {0},
         0,
         2},
        {"UnreadableReferencePicture",
         [](PreflightFixture& f) {
             f.AddPicture("2.jpg", "", kRefWidth, kRefHeight);
             f.Album().ImageList().Find("2.jpg")->reference = "2.jpg";
             // The file exists under the right name but holds text, which separates an unreadable
             // picture from a missing one.
             WriteText(f.Folder() / "rif" / "2.jpg", "not a picture at all");
             f.Photo(f.Page(), 300, 0, 0, "2.jpg");
         },
         PreflightIssue::UnreadablePicture,
         PreflightSeverity::Error,
         0,
         {0},
         0,
         2},
        {"PhotoMissingFromTheImageList",
         [](PreflightFixture& f) { f.Photo(f.Page(), 300, 0, 0, "77.jpg"); },
         PreflightIssue::NotInImageList,
         PreflightSeverity::Error,
         0,
         {0},
         0,
         2},
        {"MissingFramePicture",
         [](PreflightFixture& f) {
             // Only the high-resolution copy goes. The low-resolution one stays, yet the finding
             // is still a missing picture.
             fs::remove(f.library / "frame" / "highres" / "cornice.jpg");
             AddFrame(f.Page(), "cornice.jpg")->SetScale(0.3f, 0.3f);
         },
         PreflightIssue::MissingPicture,
         PreflightSeverity::Error,
         0,
         {0},
         0,
         2},
        {"MissingEffectPicture",
         [](PreflightFixture& f) {
             treeNode::CImgTreeNode* p = f.Photo(f.Page(), 300);
             // library/effect is never populated, so the effect's picture cannot be found. Its
             // path {0, 0} is the effect under the photograph.
             p->SetEffect(std::make_unique<treeNode::CEffectTreeNode>(p, "sfumato.png"));
         },
         PreflightIssue::MissingPicture,
         PreflightSeverity::Error,
         0,
         {0, 0},
         0,
         2},
        {"MissingBackgroundPicture",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             auto background = std::make_unique<treeNode::CSfondoTreeNode>(&f.Page());
             background->SetImage(std::make_unique<treeNode::CImageTreeNode>(background.get(), "carta.jpg"));
             // The background is not among the page's children, so the finding's path is empty,
             // though its page is 0.
             f.Page().SetBackground(std::move(background));
         },
         PreflightIssue::MissingPicture,
         PreflightSeverity::Error,
         0,
         {},
         0,
         2},
        // A face the lab does not know and no computer here has: send-to-lab
        // cannot make the package, so the check calls it an error.
        {"FontTheLabDoesNotKnowAndNobodyHas",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // Text is the page's second child, after the photograph, hence path {1}.
             AddText(f.Page(), "Orlimba Nessun Font");
         },
         PreflightIssue::UnknownFont,
         PreflightSeverity::Error,
         0,
         {1},
         0,
         2},
        // Installed here: the package carries it.
        {"FontTheLabDoesNotKnowSentFromThisComputer",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // The fixture's knownFonts stays empty, so the lab does not know this face, but it is
             // installed here: a warning, not an error.
             AddText(f.Page(), "Liberation Serif");
         },
         PreflightIssue::UnknownFont,
         PreflightSeverity::Warning,
         0,
         {1},
         0,
         1},
        {"PageOfNoSize",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             f.Album().SetPageSizeMm(0, 0);
         },
         PreflightIssue::PageSize,
         PreflightSeverity::Error,
         -1,
         {},
         0,
         2},
        {"PageOfNegativeWidth",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // One dimension is negative, so the size is rejected whatever the other is.
             f.Album().SetPageSizeMm(254, -254);
         },
         PreflightIssue::PageSize,
         PreflightSeverity::Error,
         -1,
         {},
         0,
         2},
        // 3000 mm at 300 dpi: 35433 pixels, more than a page image can have.
        {"PageTooLargeToPrint",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // 3000 / 25.4 × 300 = 35433 pixels wide, over the 32768 the command-line test quotes
             // as print's limit.
             f.Album().SetPageSizeMm(3000, 254);
         },
         PreflightIssue::PageSize,
         PreflightSeverity::Error,
         -1,
         {},
         0,
         2},
        // 1400 mm prints; extended on both sides it is 2800 mm wide.
        {"ExtendedPageTooWideToPrint",
         [](PreflightFixture& f) {
             f.Album().SetPageSizeMm(1400, 254);
             f.Photo(f.Page(), 3000);
             // 1400 mm is 16535 pixels at 300 dpi, which fits; doubled it is 33071, which does
             // not. The photograph at 3000 ppi is tiny, so nothing else is found.
             f.Page().SetExtension(3);
         },
         PreflightIssue::PageSize,
         PreflightSeverity::Error,
         0,
         {},
         0,
         2},
        {"TextWithCharactersNoFontHas",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // A private-use character no font covers. The face is added to knownFonts so that no
             // UnknownFont finding appears too.
             AddText(f.Page(), "Liberation Serif")->SetText("Sposi \U000F0001");
             f.knownFonts.Add("Liberation Serif");
         },
         PreflightIssue::MissingCharacters,
         PreflightSeverity::Warning,
         0,
         {1},
         0,
         1},
        {"PhotoAcrossTheTrimLine",
         // Half a photograph width (0.12) from x = 0.45 reaches 0.57, past
         // the page edge at 0.5 and the trim line 2 mm inside it.
         [](PreflightFixture& f) { f.Photo(f.Page(), 250, 0.45f); },
         PreflightIssue::AcrossTrim,
         PreflightSeverity::Warning,
         0,
         {0},
         (0.57 - 0.5) * kPageMm + 2,
         1},
        {"PhotoWhollyOffThePage",
         [](PreflightFixture& f) { f.Photo(f.Page(), 250, 0.9f, 0.2f); },
         PreflightIssue::OutsidePage,
         PreflightSeverity::Warning,
         0,
         {0},
         0,
         1},
        {"UnfilledTemplateSlot",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // An empty photograph name with 3 passed along; the finding's value must be that 3.
             AddPhoto(f.Page(), "", 3)->SetScale(0.3f, 0.3f);
         },
         PreflightIssue::EmptySlot,
         PreflightSeverity::Warning,
         0,
         {1},
         3,
         1},
        {"EmptyPage",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // The new page has no child, so it is page 1 that is reported.
             AddPage(f.Album());
         },
         PreflightIssue::EmptyPage,
         PreflightSeverity::Warning,
         1,
         {},
         0,
         1},
        {"NoCoverInAnAlbumOfFivePages",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             // Five pages, none set as cover; the expected value is that page count.
             for (int i = 1; i < 5; ++i)
                 f.Photo(*AddPage(f.Album()), 300);
         },
         PreflightIssue::NoCover,
         PreflightSeverity::Warning,
         -1,
         {},
         5,
         1},
        {"PrtHoldsAnUnfinishedPrint",
         [](PreflightFixture& f) {
             f.Photo(f.Page(), 300);
             fs::create_directories(f.Folder() / "prt");
             // The marker file is written in the project folder beside prt, not inside it.
             std::ofstream(f.Folder() / "prt-incompleta.txt") << "x";
         },
         PreflightIssue::IncompletePrint,
         PreflightSeverity::Error,
         -1,
         {},
         0,
         2},
};

class PreflightCases : public PreflightFixture, public ::testing::WithParamInterface<Case> {};

// The build runs on this fixture's album before the check.
TEST_P(PreflightCases, FindsTheOneProblemWithItsSeverityPlaceAndFigure)
{
    const Case& c = GetParam();
    c.build(*this);
    const model::PreflightReport report = Check(&knownFonts);
    // When the count is wrong, the failure message lists every finding so the extra or missing one
    // can be seen.
    ASSERT_EQ(report.findings.size(), 1u) << [&] {
        std::ostringstream all;
        for (const auto& f : report.findings)
            all << model::IssueName(f.issue) << " " << f.object << " " << f.figure << "\n";
        return all.str();
    }();
    const model::PreflightFinding& f = report.findings[0];
    EXPECT_EQ(f.issue, c.issue) << model::IssueName(f.issue);
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.page, c.page);
    EXPECT_EQ(f.path, c.path);
    // A value of 0 in the table means the figure is not compared. The rest are checked to within
    // 1.
    if (c.value != 0) {
        EXPECT_NEAR(f.value, c.value, 1.0) << f.figure;
    }
    EXPECT_EQ(report.Status(), c.status);
    if (c.page >= 0) {
        EXPECT_EQ(model::FindingNode(Album(), f), f.node) << "the finding leads back to its object";
    }
}

// Each instance is named after its case, so a failure names the problem it built.
INSTANTIATE_TEST_SUITE_P(Preflight, PreflightCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every object here is placed to stay clear of every threshold: a regression shows up as an
// ADD_FAILURE naming the finding.
TEST_F(PreflightFixture, ASoundAlbumReportsNothing)
{
    // Five pages with a cover, photographs at 200 ppi and better (in a
    // frame window, a group, on a background), a known font, a filled slot,
    // a lab CD photograph without reference, an object touching nothing.
    AddPicture("3.jpg", "3.jpg", 3000, 2400);
    WriteJpeg(Folder() / "img" / "4.jpg", 150, 100);
    // Kind 0 with a lab CD label and no reference: the lab holds its pixels, so no resolution or
    // missing-reference finding is expected.
    AddEntry(Album().ImageList(), "4.jpg", 0, {}, "CD1");
    // Without a cover, five pages would raise NoCover.
    Page().SetCover(true);
    // Just above the 200 ppi warning threshold.
    Photo(Page(), 201);
    for (int i = 1; i < 5; ++i) {
        treeNode::CPaginaTreeNode& page = *AddPage(Album());
        // At 400 ppi the scale is 0.1, so the photograph is 0.15 wide and spans -0.275 to -0.125,
        // well inside the page.
        Photo(page, 400, -0.2f);
    }
    treeNode::CCorniceTreeNode* frame = AddFrame(Page(1), "cornice.jpg");
    frame->SetMasked(true);
    frame->SetScale(0.3f, 0.3f);
    Photo(*frame, 250);
    treeNode::CImgTreeNode* slot = Photo(Page(2), 300, 0.2f);
    slot->SetBookmark(2);
    // At scale 0.5 the preview alone would be far below any threshold; it passes only because kind
    // 0 is not judged by pixels.
    Photo(Page(3), 300, 0, 0, "4.jpg")->SetScale(0.5f, 0.5f); // large, but the lab has its pixels
    auto group = std::make_unique<treeNode::CGruppoTreeNode>(&Page(2));
    Photo(*group, 300, 0.2f, -0.2f);
    Page(2).AddChild(std::move(group), true);
    treeNode::CTestoTreeNode* text = AddText(Page(3), "Liberation Serif");
    // Moved up so that it overlaps nothing on the page.
    text->SetPosition(0, 0.3f);
    auto background = std::make_unique<treeNode::CSfondoTreeNode>(&Page(4));
    // The background uses 3.jpg, whose 3000 × 2400 reference is large enough to cover a full page.
    background->SetImage(
            std::make_unique<treeNode::CImgTreeNode>("immagine", background.get(), treeNode::kKindPhoto, "3.jpg"));
    Page(4).SetBackground(std::move(background));

    model::CFontList fonts;
    fonts.Add("Liberation Serif");
    const model::PreflightReport report = Check(&fonts);
    for (const auto& f : report.findings)
        ADD_FAILURE() << "page " << f.page << ": " << model::IssueName(f.issue) << " " << f.object << " " << f.figure;
    EXPECT_EQ(report.Status(), 0);
}

TEST_F(PreflightFixture, AFontTheProjectCarriesIsNoProblem)
{
    Photo(Page(), 300);
    AddText(Page(), "Liberation Serif");
    // The one finding is the unknown face: knownFonts is null and the project has no font folder
    // yet.
    EXPECT_EQ(Check().findings.size(), 1u) << "a face neither the lab nor the project has";
    const std::string installed = model::FindFontFile("Liberation Serif");
    ASSERT_FALSE(installed.empty()) << "fonts-liberation2 is a dependency";
    fs::create_directories(Folder() / "font");
    // Once a copy is in the project's font/ folder, the check no longer reports it.
    fs::copy_file(installed, Folder() / "font" / "Liberation Serif.ttf");
    EXPECT_TRUE(Check().findings.empty());
}

// Scale and natural width are compared too, so the check cannot store computed geometry on the
// node.
TEST_F(PreflightFixture, CheckingChangesNothingInTheAlbum)
{
    treeNode::CImgTreeNode* p = Photo(Page(), 120);
    Album().SetStructureChanged(false);
    Page().SetModified(false);
    const treeNode::CObjectGeometry before = p->Geometry();
    Check();
    EXPECT_FALSE(Album().StructureChanged());
    EXPECT_FALSE(Page().IsModified());
    EXPECT_EQ(p->Geometry().scaleX, before.scaleX);
    EXPECT_EQ(p->Geometry().naturalWidth, before.naturalWidth);
}

TEST(PreflightThresholds, AResolutionGivenAloneKeepsTheErrorFraction)
{
    // The defaults are 200 ppi for warnings and 150 for errors.
    model::PreflightOptions o; // 200 and 150
    model::ScaleThresholds(o, 300);
    EXPECT_EQ(o.warningPpi, 300);
    // The error threshold keeps its ratio to the warning one: 300 × 150 / 200 = 225.
    EXPECT_EQ(o.errorPpi, 225);
}

// ---- the command line

class PreflightCli : public PreflightFixture {
protected:
    fs::path config = tmp.path() / "config";

    // The command line reads the same key and the fixture's frame library through the settings
    // file under config. InstallImageListWriter is set up before the first save in Run.
    void SetUp() override
    {
        PreflightFixture::SetUp();
        ASSERT_TRUE(testcli::CliIsBuilt());
        app::Settings settings(QString::fromStdString((config / "Calvodis" / "orlimba.conf").string()));
        ASSERT_TRUE(settings.SetString(app::SettingKey::KeyFile,
                                       QString::fromStdString((tmp.path() / "private.key").string())));
        ASSERT_TRUE(
                settings.SetString(app::SettingKey::FramePath, QString::fromStdString((library / "frame").string())));
        velz_imagelist::InstallImageListWriter();
    }

    // Saves first, so the command line reads the album as the test last built it.
    testcli::CliResult Run(std::vector<std::string> args)
    {
        std::string error;
        EXPECT_TRUE(doc->SaveProject(&error)) << error;
        args.insert(args.begin(), "check");
        return testcli::RunCliArgs(args, tmp.str(), config.string());
    }
};

TEST_F(PreflightCli, PrintsOneLinePerFindingAndExitsWithWhatItFound)
{
    struct CliCase {
        double ppi;
        std::vector<std::string> extra;
        int code;
        std::string line; // the only line on stdout (empty: none)
    };
    // The sizes follow from the scale: at 180 ppi the photograph is 400 / 180 inches = 56 mm high
    // and 1.5 times that, 85 mm, wide.
    const CliCase cases[] = {
            {250, {}, 0, ""},
            {180, {}, 1, "warning\tpage 1\tphoto 1.jpg (object 1)\tlow resolution\t180 ppi (85 x 56 mm)"},
            {120, {}, 2, "error\tpage 1\tphoto 1.jpg (object 1)\tlow resolution\t120 ppi (127 x 85 mm)"},
            // --dpi 100 warns below 100 and reports errors below 75.
            {120, {"--dpi", "100"}, 0, ""},
            {90, {"--dpi", "100"}, 1, "warning\tpage 1\tphoto 1.jpg (object 1)\tlow resolution\t90 ppi (169 x 113 mm)"},
    };
    treeNode::CImgTreeNode* photo = Photo(Page(), 250);
    for (const CliCase& c : cases) {
        // The 0.01 nudge keeps float rounding of the scale from dropping the figure just below a
        // whole ppi, which would change the printed number or, at 200 or 150, the severity.
        photo->SetScale(ScaleFor(c.ppi + 0.01), ScaleFor(c.ppi + 0.01));
        Page().SetModified(true);
        std::vector<std::string> args{Folder().string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const testcli::CliResult r = Run(args);
        EXPECT_EQ(r.code, c.code) << c.ppi << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, c.line.empty() ? std::string() : c.line + "\n") << c.ppi;
    }
}

// Text from the project reaches the terminal escaped: a face name with a
// line break cannot forge a finding, escape sequences stay visible.
TEST_F(PreflightCli, ProjectTextIsPrintedEscapedOneFindingPerLine)
{
    Photo(Page(), 250);
    // The face name carries a newline and tabs that would otherwise look like a second finding.
    // The text carries ESC, BEL, a right-to-left override, a backslash and CR LF.
    AddText(Page(), "Evil\nerror\tpage 9\tforged")->SetText("\x1b[31m\x07\u202e\\x\r\nrosso");
    const testcli::CliResult r = Run({Folder().string()});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    for (char control : {'\x1b', '\x07', '\r'})
        EXPECT_EQ(r.out.find(control), std::string::npos) << int(control) << ": " << r.out;
    EXPECT_EQ(r.out.find("\u202e"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Evil\\nerror\\tpage 9\\tforged\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text \"\\x1B[31m\\x07\\u202E\\\\x\\r\\nrosso\""), std::string::npos) << r.out;
    // Four tabs means exactly the five fields of one finding.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\t'), 4) << r.out;
}

// Counts are in the right number, and a page size print refuses is an error.
TEST_F(PreflightCli, CountsAreSingularOrPluralAndABadPageSizeIsAnError)
{
    struct CountCase {
        std::vector<double> ppis; // a photograph per figure
        std::string summary;
    } counts[] = {
            {{120}, "1 error, 0 warnings"},
            {{180}, "0 errors, 1 warning"},
            {{120, 120, 180, 180}, "2 errors, 2 warnings"},
    };
    for (const CountCase& c : counts) {
        // A photograph a page.
        while (Album().PageCount() > 1)
            Album().RemoveChildAt(1);
        while (Page().ChildCount() > 0)
            Page().RemoveChildAt(0);
        for (size_t i = 0; i < c.ppis.size(); ++i)
            Photo(i == 0 ? Page() : *AddPage(Album()), c.ppis[i] + 0.01);
        Page().SetModified(true);
        Album().SetStructureChanged(true);
        const testcli::CliResult r = Run({Folder().string()});
        EXPECT_NE(r.err.find("check: " + c.summary + "\n"), std::string::npos) << r.err;
    }
    while (Album().PageCount() > 1)
        Album().RemoveChildAt(1);
    while (Page().ChildCount() > 0)
        Page().RemoveChildAt(0);
    // A photograph at 250 ppi raises nothing, so only the page size finding is left.
    Photo(Page(), 250);
    struct SizeCase {
        int width, height;
        std::vector<std::string> extra;
        std::string figure;
    } sizes[] = {
            {0, 0, {}, "page size 0 x 0 mm: not a page size"},
            {-20, 200, {}, "page size -20 x 200 mm: not a page size"},
            {3000,
             254,
             {"--dpi", "300"},
             "page size 3000 x 254 mm: 35433 x 3000 pixels at 300 dpi (print makes 1 to 32768 each way)"},
    };
    for (const SizeCase& c : sizes) {
        Album().SetPageSizeMm(c.width, c.height);
        Album().SetStructureChanged(true);
        std::vector<std::string> args{Folder().string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const testcli::CliResult r = Run(args);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        // Album-wide findings show "album" both as the place and as the object.
        EXPECT_NE(r.out.find("error\talbum\talbum\tpage size print refuses\t" + c.figure + "\n"), std::string::npos)
                << r.out;
    }
}

TEST_F(PreflightCli, AProjectThatCannotBeOpenedExitsWithThree)
{
    Photo(Page(), 250);
    testcli::CliResult r = Run({(tmp.path() / "nowhere").string()});
    EXPECT_EQ(r.code, 3) << r.err;
    // A project file changed behind the program's back no longer verifies.
    WriteText(Folder() / "velanza.vzp", ReadText(Folder() / "velanza.vzp") + " ");
    // Run would save the document again and so rewrite the altered project file; calling
    // RunCliArgs directly keeps it altered.
    r = testcli::RunCliArgs({"check", Folder().string()}, tmp.str(), config.string());
    EXPECT_EQ(r.code, 3) << r.err;
    r = testcli::RunCliArgs({"check", Folder().string(), "--dpi", "zero"}, tmp.str(), config.string());
    // An unparsable --dpi is refused with the same status as a project that cannot be opened.
    EXPECT_EQ(r.code, 3) << r.err;
}

TEST_F(PreflightCli, AMissingPictureIsAnErrorWithTheFileNamed)
{
    Photo(Page(), 250);
    AddFrame(Page(), "nessuna.jpg")->SetScale(0.2f, 0.2f);
    const testcli::CliResult r = Run({Folder().string()});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("error\tpage 1\tframe nessuna.jpg (object 2)\tmissing picture\tlowres: "), std::string::npos)
            << r.out;
    // The low-resolution file is the one the finding names in full.
    EXPECT_NE(r.out.find((library / "frame" / "lowres" / "nessuna.jpg").string()), std::string::npos) << r.out;
}

} // namespace
