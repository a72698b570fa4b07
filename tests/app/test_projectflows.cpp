// The project flows of the main window run with a scripted prompt: New,
// Open, Close with its question, Save and reopen, templates, imports, send
// to lab, and what the user is shown when something fails.
#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "imaging/ImageFile.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectLock.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/project/ProjectFixture.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

using app::ProjectFlows;
using model::PromptAnswer;
using projtest::TempFolder;
namespace fs = std::filesystem;

// The key is shared by the whole suite. Each test gets its own folder and settings file, a prompt
// that answers Cancel unless told otherwise, and flows wired to a command engine and an events
// object.
class FlowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The key is written once for the suite. It is kept on the heap so it lives from
        // SetUpTestSuite to TearDownTestSuite.
        s_keys = new TempFolder;
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile((s_keys->path() / "private.key").string(), 1024, error))
                << error;
    }
    static void TearDownTestSuite()
    {
        delete s_keys;
        s_keys = nullptr;
    }

    void SetUp() override
    {
        // The settings point into this test's folder, so nothing is read from or written to the
        // user's settings.
        app::Settings::UseIniFileForProcess(QString::fromStdString((m_dir.path() / "orlimba.conf").string()));
        ASSERT_TRUE(m_crypto.AcquireProvider());
        ASSERT_TRUE(m_crypto.LoadKey((s_keys->path() / "private.key").string())) << m_crypto.GetErrorText();
        // Once installed, the flows' commands can be driven through m_engine.Run, as the menus do.
        m_flows.SetEngine(&m_engine);
        m_flows.SetEvents(&m_events);
        m_flows.InstallCommands(m_engine);
        // m_told collects every change flag emitted, ORed together. Tests reset it to 0 to watch a
        // single step.
        QObject::connect(&m_events, &app::DocumentEvents::changed, [this](unsigned c) { m_told |= c; });
        // The New dialog returns m_request, and an empty request plays a cancelled dialog.
        m_flows.GetHooks().newProjectDialog = [this] { return m_request; };
    }
    void TearDown() override { app::Settings::UseIniFileForProcess({}); }

    // A new project of 300 x 200 mm named name, made through the New flow.
    void NewProject(const std::string& name)
    {
        // The fields are the name, the parent folder, no template, no template path, and a 300 x
        // 200 mm page.
        m_request = app::NewProjectRequest{name, m_dir.str(), false, {}, 300, 200};
        ASSERT_TRUE(m_flows.NewProject());
    }
    // The last message shown to the user (questions are kept apart in Asked), or null if none was
    // shown.
    const model::CPolicyPrompt::Record* LastShown() const
    {
        return m_prompt.Shown().empty() ? nullptr : &m_prompt.Shown().back();
    }

    static TempFolder* s_keys;
    TempFolder m_dir;
    imaging::CCryptoEngine m_crypto;
    model::CPolicyPrompt m_prompt{PromptAnswer::Cancel};
    app::CommandEngine m_engine;
    app::DocumentEvents m_events;
    // m_flows is built from m_prompt and m_crypto, which are declared before it and so are
    // constructed first.
    ProjectFlows m_flows{m_prompt, m_crypto};
    std::optional<app::NewProjectRequest> m_request;
    unsigned m_told = 0;
};

TempFolder* FlowsTest::s_keys = nullptr;

TEST_F(FlowsTest, NewMakesAnUnsavedProjectWithOnePage)
{
    NewProject("Rossi");
    ASSERT_TRUE(m_flows.Doc());
    EXPECT_EQ(m_flows.Caption(), "Rossi (300 x 200)");
    EXPECT_EQ(m_flows.Album()->PageCount(), 1);
    EXPECT_EQ(m_flows.Album()->CurrentPageIndex(), 0);
    // The project file is already on disk, yet the new project counts as modified.
    EXPECT_TRUE(m_flows.IsModified()) << "closing a new project asks to save it";
    EXPECT_EQ(m_engine.Album(), m_flows.Album());
    EXPECT_TRUE(m_engine.Enabled(app::ID_PROJECT_SAVE));
    // The Project flag was emitted, telling the window that another project is open.
    EXPECT_EQ(m_told & app::Project, unsigned(app::Project));
    EXPECT_TRUE(fs::exists(m_dir.path() / "Rossi" / "velanza.vzp"));
}

TEST_F(FlowsTest, NewThatCannotCreateShowsWhyAndOpensNothing)
{
    // A name containing '/' cannot be made into one project folder, so creation fails.
    m_request = app::NewProjectRequest{"a/b", m_dir.str(), false, {}, 300, 200};
    EXPECT_FALSE(m_flows.NewProject());
    EXPECT_FALSE(m_flows.Doc());
    ASSERT_TRUE(LastShown());
    EXPECT_EQ(LastShown()->caption, "Errore creazione progetto.");
    EXPECT_EQ(LastShown()->icon, model::PromptIcon::Error);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // that sentence.
    EXPECT_EQ(LastShown()->text.rfind("Impossibile creare la directory per il nuovo progetto.", 0), 0u);

    // A template that cannot be read: the same message, no project.
    m_request = app::NewProjectRequest{"T", m_dir.str(), true, (m_dir.path() / "missing.vzt").string(), 0, 0};
    EXPECT_FALSE(m_flows.NewProject());
    EXPECT_FALSE(m_flows.Doc());
    EXPECT_EQ(m_prompt.Shown().size(), 2u);
    // A cancelled dialog changes nothing and says nothing.
    m_request.reset();
    EXPECT_FALSE(m_flows.NewProject());
    EXPECT_EQ(m_prompt.Shown().size(), 2u);
}

TEST_F(FlowsTest, SaveAndReopenKeepsTheAlbum)
{
    NewProject("Bianchi");
    // With the page made by New, the album now has three pages, which the reopen below must find.
    m_flows.Album()->NewPage();
    m_flows.Album()->NewPage();
    EXPECT_EQ(m_engine.Run(app::ID_PROJECT_SAVE), app::CommandEngine::Result::Ran);
    EXPECT_FALSE(m_flows.IsModified());
    EXPECT_TRUE(m_prompt.Shown().empty());
    // Nothing to save: closing asks nothing.
    EXPECT_EQ(m_engine.Run(app::ID_PROJECT_CLOSE), app::CommandEngine::Result::Ran);
    EXPECT_TRUE(m_prompt.Asked().empty());
    EXPECT_FALSE(m_flows.Doc());
    EXPECT_EQ(m_engine.Album(), nullptr);

    // Open with the file dialog (the folder is accepted as well as the file).
    m_prompt.QueuePath((m_dir.path() / "Bianchi").string());
    ASSERT_EQ(m_engine.Run(app::ID_PROJECT_OPEN), app::CommandEngine::Result::Ran);
    ASSERT_TRUE(m_flows.Doc());
    EXPECT_EQ(m_flows.Album()->PageCount(), 3);
    EXPECT_FALSE(m_flows.IsModified());
    EXPECT_EQ(m_flows.Caption(), "Bianchi (300 x 200)");
    // The only question asked is Open's file dialog, which shows that Close asked nothing.
    ASSERT_EQ(m_prompt.Asked().size(), 1u);
    EXPECT_EQ(m_prompt.Asked()[0].caption, "Apri...");
}

// One answer to the close question and what it must leave behind.
struct CloseCase {
    const char* what;
    PromptAnswer answer;
    bool closed;    // the project is closed afterwards
    int savedPages; // pages of the project on disk afterwards
};

class CloseQuestion : public FlowsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, AnswersDecideWhatHappens)
{
    const CloseCase& c = GetParam();
    NewProject("Verdi");
    // The project is saved with one page, then a second page is added without saving.
    ASSERT_TRUE(m_flows.SaveProject());
    m_flows.Album()->NewPage(); // an unsaved change
    ASSERT_TRUE(m_flows.IsModified());

    m_prompt.QueueAnswer(c.answer);
    // QueryCloseProject returns whether the project ended up closed.
    EXPECT_EQ(m_flows.QueryCloseProject(), c.closed);
    ASSERT_EQ(m_prompt.Asked().size(), 1u);
    EXPECT_EQ(m_prompt.Asked()[0].text, "Vuoi salvare le modifiche al progetto ?");
    EXPECT_EQ(m_prompt.Asked()[0].caption, "Salva progetto");
    EXPECT_EQ(m_prompt.Asked()[0].icon, model::PromptIcon::Question);
    EXPECT_EQ(m_flows.Doc() == nullptr, c.closed);
    EXPECT_EQ(m_engine.Album() == nullptr, c.closed);
    if (!c.closed) {
        EXPECT_EQ(m_flows.Album()->PageCount(), 2) << "cancel changes nothing";
    }

    // The project file is read straight from disk. Yes saved both pages; No and Cancel leave the
    // one page saved earlier.
    auto disk = model::CVelanzaDoc::Open((m_dir.path() / "Verdi" / "velanza.vzp").string(), m_crypto);
    EXPECT_EQ(disk->Root().PageCount(), c.savedPages);
}

// Each instance is named after its answer.
INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestion,
                         ::testing::Values(CloseCase{"Yes", PromptAnswer::Yes, true, 2},
                                           CloseCase{"No", PromptAnswer::No, true, 1},
                                           CloseCase{"Cancel", PromptAnswer::Cancel, false, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FlowsTest, NewAndOpenStopWhenTheCloseQuestionIsCancelled)
{
    NewProject("Neri");
    const model::CVelanzaDoc* before = m_flows.Doc();
    // New first asks whether to close the open, modified project. Cancel there stops New before
    // any folder is made.
    m_prompt.QueueAnswer(PromptAnswer::Cancel);
    m_request = app::NewProjectRequest{"Other", m_dir.str(), false, {}, 100, 100};
    EXPECT_FALSE(m_flows.NewProject());
    // Open stops in the same way, so the same document stays open.
    m_prompt.QueueAnswer(PromptAnswer::Cancel);
    m_prompt.QueuePath((m_dir.path() / "Neri").string());
    EXPECT_FALSE(m_flows.OpenProject());
    EXPECT_EQ(m_flows.Doc(), before);
    EXPECT_FALSE(fs::exists(m_dir.path() / "Other"));
}

TEST_F(FlowsTest, ClosingANeverSavedProjectWithoutSavingRemovesItsFolder)
{
    NewProject("Gialli");
    // This project was never saved. Answering No removes its whole folder, unlike a project that
    // was saved once.
    m_prompt.QueueAnswer(PromptAnswer::No);
    EXPECT_TRUE(m_flows.QueryCloseProject());
    EXPECT_FALSE(fs::exists(m_dir.path() / "Gialli"));
}

TEST_F(FlowsTest, AFailedSaveIsShownAndKeepsTheProjectOpen)
{
    NewProject("Blu");
    // The hook makes only the PlaceProject step fail, so the save fails at that step.
    m_flows.Doc()->SetSaveFaultHook(
            [](model::CVelanzaDoc::SaveStep s) { return s != model::CVelanzaDoc::SaveStep::PlaceProject; });
    EXPECT_FALSE(m_flows.SaveProject());
    ASSERT_TRUE(LastShown());
    EXPECT_EQ(LastShown()->caption, "Salva progetto");
    EXPECT_EQ(LastShown()->text.rfind("Il progetto non è stato salvato.", 0), 0u);
    EXPECT_TRUE(m_flows.IsModified());

    // Yes to the close question with a save that fails: still open.
    m_prompt.QueueAnswer(PromptAnswer::Yes);
    EXPECT_FALSE(m_flows.QueryCloseProject());
    EXPECT_TRUE(m_flows.Doc());
    EXPECT_EQ(m_prompt.Shown().size(), 2u);
    EXPECT_TRUE(fs::exists(m_dir.path() / "Blu"));
}

TEST_F(FlowsTest, OpenFailuresNameThePathAndLeaveNoProject)
{
    // Each case builds the path to open inside the test folder.
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;
    };
    const Case cases[] = {
            {"missing folder", [](const fs::path& d) { return d / "nowhere"; }},
            {"not a project",
             [](const fs::path& d) {
                 projtest::WriteText(d / "junk" / "velanza.vzp", "<not xml");
                 return d / "junk" / "velanza.vzp";
             }},
            {"unsigned change",
             [this](const fs::path& d) {
                 NewProject("Firmato");
                 EXPECT_TRUE(m_flows.SaveProject());
                 EXPECT_TRUE(m_flows.QueryCloseProject());
                 std::string text = projtest::ReadText(d / "Firmato" / "velanza.vzp");
                 // Adding one blank to the saved file changes its bytes after it was signed.
                 projtest::WriteText(d / "Firmato" / "velanza.vzp", text + " ");
                 return d / "Firmato";
             }},
    };
    for (const Case& c : cases) {
        const fs::path path = c.make(m_dir.path());
        // The count is taken first, to check that each failure shows exactly one message.
        const size_t shown = m_prompt.Shown().size();
        EXPECT_FALSE(m_flows.OpenProject(path.string())) << c.what;
        EXPECT_FALSE(m_flows.Doc()) << c.what;
        EXPECT_EQ(m_engine.Album(), nullptr) << c.what;
        ASSERT_EQ(m_prompt.Shown().size(), shown + 1) << c.what;
        const auto& msg = m_prompt.Shown().back();
        EXPECT_EQ(msg.caption, "Errore caricamento File") << c.what;
        EXPECT_EQ(msg.icon, model::PromptIcon::Error) << c.what;
        EXPECT_EQ(msg.text.rfind("Impossibile aprire il progetto.", 0), 0u) << c.what;
        // The message names what was opened, either the folder or the file.
        EXPECT_NE(msg.text.find(path.filename().string()), std::string::npos) << c.what << ": " << msg.text;
        // A reason that starts with the file is not put after the file again.
        const std::string file = (fs::is_directory(path) ? path / "velanza.vzp" : path).string();
        EXPECT_EQ(msg.text.find(file + ":\n" + file), std::string::npos) << c.what << ": " << msg.text;
    }
}

TEST_F(FlowsTest, AnOpenProjectIsLockedAgainstOtherWriters)
{
    NewProject("Chiuso");
    ASSERT_TRUE(m_flows.SaveProject());
    const std::string folder = (m_dir.path() / "Chiuso").string();
    // While the project is open its lock is held, so a second Acquire that does not wait fails
    // with InUse.
    EXPECT_TRUE(model::CProjectLock::HeldHere(folder));
    model::CProjectLock::Outcome outcome{};
    EXPECT_FALSE(model::CProjectLock::Acquire(folder, model::CProjectLock::Wait::No, &outcome));
    EXPECT_EQ(outcome, model::CProjectLock::Outcome::InUse);
    ASSERT_TRUE(m_flows.QueryCloseProject());
    // Closing the project releases the lock.
    EXPECT_FALSE(model::CProjectLock::HeldHere(folder));

    // Another lock holds it: opening is refused and says why.
    auto other = model::CProjectLock::Acquire(folder, model::CProjectLock::Wait::No);
    ASSERT_TRUE(other);
    EXPECT_FALSE(m_flows.OpenProject(folder));
    EXPECT_FALSE(m_flows.Doc());
    ASSERT_TRUE(LastShown());
    // (Held by this same process here, so the reason says so.)
    EXPECT_NE(LastShown()->text.find("already open in this program"), std::string::npos) << LastShown()->text;
    // Once the other lock is released, the same folder opens and is locked again.
    other.reset();
    EXPECT_TRUE(m_flows.OpenProject(folder));
    EXPECT_TRUE(model::CProjectLock::HeldHere(folder));
}

TEST_F(FlowsTest, OpenRefusesAProjectWhoseImageListCannotBeRead)
{
    NewProject("Lista");
    ASSERT_TRUE(m_flows.SaveProject());
    ASSERT_TRUE(m_flows.QueryCloseProject());
    // The project file stays intact. Only the image list is made unreadable.
    projtest::WriteText(m_dir.path() / "Lista" / "immagini.xml", "<broken");
    EXPECT_FALSE(m_flows.OpenProject((m_dir.path() / "Lista").string()));
    ASSERT_TRUE(LastShown());
    EXPECT_NE(LastShown()->text.find("immagini.xml"), std::string::npos);
    // The refused open leaves the broken list exactly as it was.
    EXPECT_EQ(projtest::ReadText(m_dir.path() / "Lista" / "immagini.xml"), "<broken");
}

TEST_F(FlowsTest, PageTemplateIsWrittenWithItsExtensionAndInsertedAgain)
{
    NewProject("Modelli");
    std::vector<std::string> added;
    m_flows.GetHooks().pageTemplateAdded = [&](const std::string& p) { added.push_back(p); };
    // The current page gets one photograph before it is saved as a template.
    projtest::AddPhoto(*m_flows.Album()->CurrentPage(), "", 1);
    const fs::path chosen = m_dir.path() / "pagina";
    // The name is chosen without an extension, so the flow adds ".vzt" and reports the full path.
    m_prompt.QueuePath(chosen.string());
    ASSERT_EQ(m_engine.Run(app::ID_PAGE_SAVE_TEMPLATE), app::CommandEngine::Result::Ran);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], chosen.string() + ".vzt");
    EXPECT_TRUE(fs::exists(added[0]));

    m_prompt.QueuePath(added[0]);
    m_told = 0;
    // Inserting the template adds a page and emits the PageList flag.
    ASSERT_TRUE(m_flows.InsertTemplate());
    EXPECT_EQ(m_flows.Album()->PageCount(), 2);
    EXPECT_EQ(m_told & app::PageList, unsigned(app::PageList));

    // A template that cannot be read is said so; the album is not touched.
    m_prompt.QueuePath((m_dir.path() / "missing.vzt").string());
    EXPECT_FALSE(m_flows.InsertTemplate());
    EXPECT_EQ(m_flows.Album()->PageCount(), 2);
    ASSERT_TRUE(LastShown());
    EXPECT_EQ(LastShown()->text.rfind("Impossibile leggere il template.", 0), 0u);
}

TEST_F(FlowsTest, CompleteTemplateStartsAtTheSelectedPhotograph)
{
    NewProject("Completa");
    treeNode::CVelanzaTreeNode& album = *m_flows.Album();
    std::vector<std::string> thumbs{"1.jpg", "2.jpg", "3.jpg"};
    for (const auto& t : thumbs)
        projtest::AddEntry(album.ImageList(), t, 1, t);
    std::vector<treeNode::CImgTreeNode*> placed;
    for (int i = 0; i < 5; ++i)
        placed.push_back(projtest::AddPhoto(*album.CurrentPage(), "", i + 1));
    // Index 1 selects "2.jpg". The five slots are filled from there and wrap to the start: 2, 3,
    // 1, 2, 3.
    m_flows.GetHooks().photoList = [&] { return app::PhotoListState{thumbs, 1}; };
    ASSERT_EQ(m_engine.Run(app::ID_COMPLETE_TEMPLATE_PAGE), app::CommandEngine::Result::Ran);
    std::vector<std::string> names;
    for (auto* s : placed)
        names.push_back(s->PictureName());
    EXPECT_EQ(names, (std::vector<std::string>{"2.jpg", "3.jpg", "1.jpg", "2.jpg", "3.jpg"}));
}

TEST_F(FlowsTest, LoadImagesImportsAndWritesTheImageList)
{
    NewProject("Foto");
    projtest::WriteJpeg(m_dir.path() / "in" / "sposi.jpg", 64, 48);
    // This file has a picture's name but its contents are text, so it cannot be decoded.
    projtest::WriteText(m_dir.path() / "in" / "rotto.jpg", "not a picture");
    std::vector<std::pair<int, int>> progress;
    // Each progress call is recorded as its done and total counts, and the callback returns true
    // every time.
    m_flows.GetHooks().progress = [&](int done, int total, const std::string&) {
        progress.emplace_back(done, total);
        return true;
    };
    // One file per pick here: the good one, then the broken one.
    m_prompt.QueuePath((m_dir.path() / "in" / "sposi.jpg").string());
    EXPECT_TRUE(m_flows.LoadImages());
    EXPECT_TRUE(m_prompt.Shown().empty());
    ASSERT_EQ(m_flows.Album()->ImageList().Size(), 1u);
    // The list is read back from the project folder, which shows that the import wrote it to disk.
    auto list = velz_imagelist::CMImageList::LoadImageList((m_dir.path() / "Foto").string());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Size(), 1u);
    ASSERT_FALSE(progress.empty());
    // The last report is 1 of 1 for the single file.
    EXPECT_EQ(progress.back(), std::make_pair(1, 1));

    m_prompt.QueuePath((m_dir.path() / "in" / "rotto.jpg").string());
    EXPECT_FALSE(m_flows.LoadImages());
    ASSERT_TRUE(LastShown());
    EXPECT_EQ(LastShown()->text.rfind("Alcune immagini non sono state caricate:", 0), 0u);
    EXPECT_NE(LastShown()->text.find("rotto.jpg"), std::string::npos);
    // Cancelled: nothing happens.
    EXPECT_FALSE(m_flows.LoadImages());
    EXPECT_EQ(m_prompt.Shown().size(), 1u);
}

TEST_F(FlowsTest, LoadCdWithoutAListShowsTheFolder)
{
    NewProject("Cd");
    fs::create_directories(m_dir.path() / "cd");
    m_prompt.QueuePath((m_dir.path() / "cd").string());
    EXPECT_FALSE(m_flows.LoadCd());
    ASSERT_TRUE(LastShown());
    // The folder goes in the message's text and the complaint in its caption.
    EXPECT_EQ(LastShown()->text, (m_dir.path() / "cd").string());
    EXPECT_EQ(LastShown()->caption, "Il CD selezionato non contiene la lista immagini.");
    ASSERT_EQ(m_prompt.Asked().size(), 1u);
    EXPECT_EQ(m_prompt.Asked()[0].caption, "Scegli il cd da cui importare le immagini.");
}

TEST_F(FlowsTest, SendToLabSavesFirstWhenAskedAndTellsWhereThePackageIs)
{
    NewProject("Lab");
    // Cancel at the save question: nothing saved, no folder asked.
    m_prompt.QueueAnswer(PromptAnswer::Cancel);
    EXPECT_FALSE(m_flows.SendToLab());
    // Because the project is modified, it must be saved before sending. Cancelling there saves
    // nothing and asks for no folder.
    ASSERT_EQ(m_prompt.Asked().size(), 1u);
    EXPECT_EQ(m_prompt.Asked()[0].text,
              "E' necessario salvare il progetto prima di poter procedere con l'invio. Vuoi salvare?");
    EXPECT_TRUE(m_flows.IsModified());

    // Ok to the save question saves the project, after which the folder dialog chooses where the
    // package goes.
    m_prompt.QueueAnswer(PromptAnswer::Ok);
    fs::create_directories(m_dir.path() / "out");
    m_prompt.QueuePath((m_dir.path() / "out").string());
    EXPECT_TRUE(m_flows.SendToLab());
    EXPECT_FALSE(m_flows.IsModified());
    // The package is a folder named after the project with "_xlab" added, holding velanza.vzp.
    EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "Lab_xlab" / "velanza.vzp"));
    ASSERT_TRUE(LastShown());
    EXPECT_EQ(LastShown()->icon, model::PromptIcon::Information);
    EXPECT_NE(LastShown()->text.find("Lab_xlab"), std::string::npos);
}

TEST(QtFileFilter, ProgramFiltersBecomeQtFilters)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A label and its patterns become "label (patterns)", with ';' turned into spaces and the
    // entries joined by ";;". A parenthesis already at the end of the label is replaced by the
    // patterns, and "||" ends the list.
    const Case cases[] = {
            {"File velanza (velanza.vzp)|velanza.vzp|", "File velanza (velanza.vzp)"},
            {"File velanza (.vzt)|*.vzt|", "File velanza (*.vzt)"},
            {"Jpeg|*.jpg|Tiff|*.tif;*.tiff||", "Jpeg (*.jpg);;Tiff (*.tif *.tiff)"},
            {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::QtFileFilter(c.in), c.out) << c.in;
}

TEST(ImageImportFilter, OffersEveryPictureTheReadersTakeInEitherCase)
{
    const QStringList choices = QString::fromStdString(app::ImageImportFilter()).split(QStringLiteral(";;"));
    // The filter must have at least the all-formats choice, one format of its own and the
    // all-files choice.
    ASSERT_GE(choices.size(), 3);
    // "Name (*.a *.b)": the patterns of a choice, matched as Qt's dialog
    // matches them on Linux (the case as written).
    auto matches = [](const QString& choice, const QString& file) {
        // The patterns are whatever lies between the last '(' and the closing ')', split on
        // blanks.
        const qsizetype open = choice.lastIndexOf(QLatin1Char('('));
        const QStringList patterns = choice.mid(open + 1).chopped(1).split(QLatin1Char(' '));
        for (const QString& p : patterns)
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(file).hasMatch())
                return true;
        return false;
    };
    const struct {
        const char* file;
        bool picture;
    } files[] = {
            {"IMG_0001.JPG", true}, {"sposi.jpg", true}, {"a.jpeg", true},     {"b.JPEG", true},     {"c.png", true},
            {"D.PNG", true},        {"e.tif", true},     {"f.TIFF", true},     {"g.bmp", true},      {"h.TGA", true},
            {"i.pcx", true},        {"j.PCD", true},     {"notes.txt", false}, {"a.jpg.txt", false}, {"png", false},
    };
    EXPECT_TRUE(choices.front().startsWith(QStringLiteral("Tutti i formati ("))) << choices.front().toStdString();
    EXPECT_EQ(choices.back(), QStringLiteral("Tutti i file (*)"));
    for (const auto& f : files) {
        const QString name = QString::fromLatin1(f.file);
        EXPECT_EQ(matches(choices.front(), name), f.picture) << f.file;
        // Importing a folder takes the same files.
        EXPECT_EQ(imaging::HasReadableExtension(f.file), f.picture) << f.file;
        // A picture is offered by exactly one format of its own too.
        int own = 0;
        // Only the choices between the first and the last are counted, and a picture must match
        // exactly one of them.
        for (qsizetype i = 1; i + 1 < choices.size(); ++i)
            own += matches(choices[i], name) ? 1 : 0;
        EXPECT_EQ(own, f.picture ? 1 : 0) << f.file;
    }
    // One choice a format the readers decode, after the first.
    EXPECT_EQ(size_t(choices.size()), imaging::ReadableFormats().size() + 2);
}

} // namespace
