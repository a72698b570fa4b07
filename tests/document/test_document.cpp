// The project document: creating, opening, saving (crash-safe), closing,
// titles, photo paths and project fonts.
#include "imaging/CryptoEngine.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using imaging::CCryptoEngine;
using model::CVelanzaDoc;
using model::CVelanzaException;
using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;
namespace fs = std::filesystem;

namespace {

// Uses symlink_status so that a symbolic link counts as present even when it dangles, and the link
// itself is checked rather than its target.
bool Exists(const std::string& p) { return fs::exists(fs::symlink_status(p)); }

// Runs a block without the capabilities that let root ignore file
// permissions, so that a read-only folder is read-only for the test too.
class WithoutPermissionOverride {
public:
    // Lowers only the effective set and leaves the permitted set as it was, which is what lets the
    // destructor raise the same capabilities again.
    WithoutPermissionOverride()
    {
        // A version 3 header reads two data words, which cover 64 capability bits. If capget
        // fails, m_active stays false, nothing is lowered and the destructor restores nothing.
        m_active = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_active)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER are all numbered below 32, so
        // clearing them in the first data word is enough.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    // Runs on every way out of the scope, including a GTEST_SKIP return, so later tests get the
    // process's capabilities back.
    ~WithoutPermissionOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // A pid of 0 makes capget and capset act on the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Holds the capabilities read at construction. The destructor writes them back unchanged.
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

class DocumentTest : public ::testing::Test {
protected:
    // The key is generated once for the whole suite, and every test loads the same file in SetUp.
    // The folder is allocated on the heap so that it outlives each test, and it is freed in
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_keyFolder = new TempFolder;
        std::string error;
        ASSERT_TRUE(CCryptoEngine::WriteNewKeyFile(*s_keyFolder / "private.key", 1024, error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_keyFolder;
        s_keyFolder = nullptr;
    }
    void SetUp() override
    {
        // The provider must be acquired before the key is loaded. A fatal failure here stops the
        // test before its body runs.
        ASSERT_TRUE(m_crypto.AcquireProvider());
        ASSERT_TRUE(m_crypto.LoadKey(*s_keyFolder / "private.key")) << m_crypto.GetErrorText();
    }
    // The image list writer is static on CVelanzaDoc. Clearing it keeps a writer installed by one
    // test, whether a real one or a failing lambda, from reaching later tests.
    void TearDown() override { CVelanzaDoc::SetImageListWriter({}); }

    // A saved project "Rossi" with one page, 300 x 200 mm; returns its file.
    std::string MakeSavedProject()
    {
        // The project is created under m_dir, so its folder is m_dir/Rossi and its file is
        // m_dir/Rossi/velanza.vzp. AddPageWhenEmpty gives it its single page.
        auto doc = CVelanzaDoc::CreateEmpty("Rossi", m_dir.path(), 300, 200, m_crypto);
        doc->AddPageWhenEmpty();
        EXPECT_TRUE(doc->SaveProject());
        return doc->ProjectFile();
    }

    static TempFolder* s_keyFolder;
    CCryptoEngine m_crypto;
    TempFolder m_dir;
};
TempFolder* DocumentTest::s_keyFolder = nullptr;

TEST_F(DocumentTest, NewProjectFolderIsNumberedWhenTaken)
{
    // Rossi and Rossi_1 are already taken, so the first free numbered name, Rossi_2, is expected.
    fs::create_directory(m_dir / "Rossi");
    fs::create_directory(m_dir / "Rossi_1");
    auto doc = CVelanzaDoc::CreateEmpty("Rossi", m_dir.path(), 300, 200, m_crypto);
    EXPECT_EQ(doc->ProjectFolder(), m_dir / "Rossi_2");
    EXPECT_EQ(doc->ProjectFile(), m_dir / "Rossi_2/velanza.vzp");
    EXPECT_TRUE(fs::is_directory(m_dir / "Rossi_2/img"));
    EXPECT_TRUE(fs::is_directory(m_dir / "Rossi_2/rif"));
    EXPECT_TRUE(doc->NeverSaved());
    // Written and signed at once: velanza.vzp into velanza.sig.
    EXPECT_TRUE(m_crypto.VerifyFile(m_dir / "Rossi_2/velanza.vzp", m_dir / "Rossi_2/velanza.sig").ok());
    // The title is built from the folder name that was actually chosen, not from the name that was
    // asked for, followed by the page size in millimetres.
    EXPECT_EQ(doc->ProjectTitle(), "Rossi_2 (300 x 200)");
}

// Every way creating or opening can fail says what failed (the named code
// the flows branch on) and why, naming the file or folder involved.
TEST_F(DocumentTest, EveryCreateAndOpenFailureSaysWhy)
{
    // The saved text is kept so that the loop can restore the project file after the cases that
    // overwrite it.
    const std::string file = MakeSavedProject();
    const std::string text = ReadFile(file);
    WriteFile(m_dir / "broken.vzt", "not a template");
    // create_directories makes velanza.vzp a folder, so a path that looks like a project file
    // names a directory.
    fs::create_directories(m_dir / "Folder/velanza.vzp");
    // A valid, signed project copied into a folder whose name carries the ".incomplete-" suffix
    // must still be refused as a package that was never finished.
    fs::create_directories(m_dir / "Rossi_xlab.incomplete-a1b2c3");
    fs::copy_file(file, m_dir / "Rossi_xlab.incomplete-a1b2c3/velanza.vzp");
    struct Case {
        const char* what;
        std::function<void()> act;
        CVelanzaException::Failure code;
        std::vector<std::string> reasonHas;
    };
    const Case cases[] = {
            {"name with a folder",
             [&] { CVelanzaDoc::CreateEmpty("a/b", m_dir.path(), 30, 20, m_crypto); },
             CVelanzaException::kCreateFailed,
             {"a/b", "not a plain file name"}},
            {"parent missing",
             [&] { CVelanzaDoc::CreateEmpty("X", m_dir / "missing", 30, 20, m_crypto); },
             CVelanzaException::kCreateFailed,
             {m_dir / "missing", "No such file"}},
            {"broken template",
             [&] { CVelanzaDoc::CreateFromTemplate("Y", m_dir.path(), m_dir / "broken.vzt", m_crypto); },
             CVelanzaException::kCreateFailed,
             {m_dir / "broken.vzt"}},
            {"no project file",
             [&] { CVelanzaDoc::Open(m_dir / "none/velanza.vzp", m_crypto); },
             CVelanzaException::kOpenFailed,
             {m_dir / "none/velanza.vzp", "No such file"}},
            {"project file is a folder",
             [&] { CVelanzaDoc::Open(m_dir / "Folder/velanza.vzp", m_crypto); },
             CVelanzaException::kOpenFailed,
             {m_dir / "Folder/velanza.vzp", "a folder"}},
            {"changed outside the program",
             [&] {
                 std::string t = text;
                 // "pageWidth=\"" is 11 characters long, so the offset lands on the '3' of 300.
                 // The width becomes 400 while the old signature stays, so the file no longer
                 // matches its signature.
                 t[t.find("pageWidth=\"300\"") + 11] = '4';
                 WriteFile(file, t);
                 CVelanzaDoc::Open(file, m_crypto);
             },
             CVelanzaException::kOpenFailed,
             {file, "signature"}},
            {"not XML",
             [&] {
                 WriteFile(file, "<velanza");
                 CVelanzaDoc::Open(file, m_crypto);
             },
             CVelanzaException::kOpenFailed,
             {file, "line"}},
            {"unfinished lab package",
             [&] { CVelanzaDoc::Open(m_dir / "Rossi_xlab.incomplete-a1b2c3/velanza.vzp", m_crypto); },
             CVelanzaException::kOpenFailed,
             {m_dir / "Rossi_xlab.incomplete-a1b2c3", "never finished"}},
    };
    // Each case must throw CVelanzaException. Returning normally is recorded as a failure, and any
    // other exception type escapes the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "no failure";
        } catch (const CVelanzaException& e) {
            EXPECT_EQ(e.Code(), c.code);
            // The message is fixed for each code, so only Detail carries the case-specific reason
            // and the path involved.
            EXPECT_EQ(e.Message(), c.code == CVelanzaException::kOpenFailed
                                           ? "Impossibile aprire il progetto."
                                           : "Impossibile creare la directory per il nuovo progetto.");
            for (const std::string& part : c.reasonHas)
                EXPECT_NE(e.Detail().find(part), std::string::npos) << e.Detail();
        }
        // Restores the project file after every case, because "changed outside the program" and
        // "not XML" overwrite it and later cases would otherwise see damaged content.
        WriteFile(file, text);
    }
}

TEST_F(DocumentTest, CreationFailuresThrowCodeOneAndLeaveNothing)
{
    // Creates Full and Full_1 through Full_1000, which is 1001 folders, so no numbered name up to
    // 1000 is free.
    for (int n = 0; n <= 1000; ++n)
        fs::create_directory(m_dir / (n == 0 ? std::string("Full") : "Full_" + std::to_string(n)));
    struct Case {
        const char* what;
        std::string name, parent;
    };
    const Case cases[] = {
            {"all 1000 numbers taken", "Full", m_dir.path()}, {"parent missing", "Rossi", m_dir / "missing"},
            {"name with a separator", "a/b", m_dir.path()},   {"name going up", "..", m_dir.path()},
            {"absolute name", "/tmp/x", m_dir.path()},        {"empty name", "", m_dir.path()},
    };
    // The entry count taken before the cases lets the check after the loop prove that no failed
    // creation left a folder behind.
    const auto before = std::distance(fs::directory_iterator(m_dir.path()), {});
    for (const auto& c : cases) {
        try {
            CVelanzaDoc::CreateEmpty(c.name, c.parent, 300, 200, m_crypto);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const CVelanzaException& e) {
            // Every refusal, from a taken name to an empty or absolute name, gives code 1 and the
            // creation message, with a non-empty detail.
            EXPECT_EQ(e.Code(), 1) << c.what;
            EXPECT_EQ(e.Message(), "Impossibile creare la directory per il nuovo progetto.") << c.what;
            EXPECT_FALSE(e.Detail().empty()) << c.what;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), {}), before);
    // The "a/b" case must not have created an intermediate folder "a".
    EXPECT_FALSE(Exists(m_dir / "a"));
}

TEST_F(DocumentTest, WithoutAKeyNoUnopenableProjectIsCreated)
{
    // The provider is acquired but no key is loaded, so the new project cannot be signed. Creation
    // must throw before a "Rossi" folder remains on disk.
    CCryptoEngine noKey;
    ASSERT_TRUE(noKey.AcquireProvider());
    EXPECT_THROW(CVelanzaDoc::CreateEmpty("Rossi", m_dir.path(), 300, 200, noKey), CVelanzaException);
    EXPECT_FALSE(Exists(m_dir / "Rossi"));
}

TEST_F(DocumentTest, NeverSavedProjectLeavesNoFolderOpenedProjectIsNeverDeleted)
{
    auto unsaved = CVelanzaDoc::CreateEmpty("Unsaved", m_dir.path(), 300, 200, m_crypto);
    // A read-only file in rif shows that closing a never-saved project still removes its whole
    // folder.
    WriteFile(unsaved->ProjectFolder() + "/rif/1.jpg", "photo");
    ::chmod((unsaved->ProjectFolder() + "/rif/1.jpg").c_str(), 0444);
    CVelanzaDoc::CloseProject(unsaved);
    // CloseProject takes the pointer by reference and leaves it empty.
    EXPECT_FALSE(unsaved);
    EXPECT_FALSE(Exists(m_dir / "Unsaved"));

    auto saved = CVelanzaDoc::CreateEmpty("Saved", m_dir.path(), 300, 200, m_crypto);
    ASSERT_TRUE(saved->SaveProject());
    EXPECT_FALSE(saved->NeverSaved());
    CVelanzaDoc::CloseProject(saved);
    EXPECT_TRUE(Exists(m_dir / "Saved/velanza.vzp"));

    // A project that was opened is never counted as never-saved, so closing it keeps its files.
    auto opened = CVelanzaDoc::Open(m_dir / "Saved/velanza.vzp", m_crypto);
    EXPECT_FALSE(opened->NeverSaved());
    CVelanzaDoc::CloseProject(opened);
    EXPECT_TRUE(Exists(m_dir / "Saved/velanza.vzp"));
}

TEST_F(DocumentTest, SavedProjectReopensAndEveryDamageMakesOpenFail)
{
    const std::string file = MakeSavedProject();
    // The signature lives in its own file next to the project file, at the path SignaturePath
    // derives.
    const std::string sig = CCryptoEngine::SignaturePath(file);
    {
        // The inner scope destroys this document before the files are damaged below.
        auto doc = CVelanzaDoc::Open(file, m_crypto);
        EXPECT_EQ(doc->Root().PageCount(), 1);
        EXPECT_EQ(doc->ProjectTitle(), "Rossi (300 x 200)");
        EXPECT_FALSE(doc->IsProjectModified());
    }
    const std::string text = ReadFile(file), sigBytes = ReadFile(sig);
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
            {"one byte changed",
             [&] {
                 std::string t = text;
                 // Flips the lowest bit of the middle byte, the smallest change that must still
                 // break the signature check.
                 t[t.size() / 2] ^= 0x01;
                 WriteFile(file, t);
             }},
            {"signature deleted", [&] { fs::remove(sig); }},
            {"empty signature", [&] { WriteFile(sig, ""); }},
            {"300-byte signature", [&] { WriteFile(sig, sigBytes + std::string(300 - sigBytes.size(), 'x')); }},
            {"project file deleted", [&] { fs::remove(file); }},
            {"not XML", [&] { WriteFile(file, "<velanza"); }},
    };
    for (const auto& c : cases) {
        // Every case starts from the intact pair, so each one applies only its own single piece of
        // damage.
        WriteFile(file, text);
        WriteFile(sig, sigBytes);
        c.damage();
        try {
            CVelanzaDoc::Open(file, m_crypto);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const CVelanzaException& e) {
            // Any damage, whether to content, signature or the presence of either file, gives code
            // 2 with the open message.
            EXPECT_EQ(e.Code(), 2) << c.what;
            EXPECT_EQ(e.Message(), "Impossibile aprire il progetto.") << c.what;
        }
    }
    // A project whose signature was deleted opens again after a save.
    WriteFile(file, text);
    WriteFile(sig, sigBytes);
    auto doc = CVelanzaDoc::Open(file, m_crypto);
    // The signature is removed after a successful open. The save must then write a fresh one,
    // because the reopen below verifies it.
    fs::remove(sig);
    ASSERT_TRUE(doc->SaveProject());
    EXPECT_NO_THROW(CVelanzaDoc::Open(file, m_crypto));
}

TEST_F(DocumentTest, ModifiedFlagsFollowEditsAndSaves)
{
    auto doc = CVelanzaDoc::Open(MakeSavedProject(), m_crypto);
    auto& root = doc->Root();
    EXPECT_FALSE(doc->IsProjectModified());
    // Setting the page's own modified flag is not enough on its own. The project counts as
    // modified only once the page has an undo entry.
    root.Page(0)->SetModified(true);
    EXPECT_FALSE(doc->IsProjectModified()); // nothing to undo: no real change
    // Pushing a clone of the page onto its undo record is what makes the change count as real.
    root.UndoRecord(0)->undo.push_back(root.Page(0)->ClonePage(&root));
    EXPECT_TRUE(doc->IsProjectModified());
    ASSERT_TRUE(doc->SaveProject());
    EXPECT_FALSE(doc->IsProjectModified());
    // A structure change counts as a modification even without any undo entry.
    root.SetStructureChanged(true);
    EXPECT_TRUE(doc->IsProjectModified());
}

TEST_F(DocumentTest, PhotoPathsStayInsideTheProjectFolder)
{
    auto doc = CVelanzaDoc::Open(MakeSavedProject(), m_crypto);
    // An entry maps thumbnail 12.jpg to reference 7.tif, so previews and references resolve to
    // different names.
    auto entry = std::make_unique<velz_imagelist::CMImg>();
    entry->thumb = "12.jpg";
    entry->reference = "7.tif";
    doc->Root().ImageList().Append(std::move(entry));
    auto evil = std::make_unique<velz_imagelist::CMImg>();
    evil->thumb = "13.jpg";
    // This reference climbs out of the project folder, so PhotoPath must return an empty path for
    // it rather than follow it.
    evil->reference = "../../etc/passwd";
    doc->Root().ImageList().Append(std::move(evil));
    const std::string folder = m_dir / "Rossi";

    struct Case {
        std::string name;
        bool preview;
        std::string path;
    };
    // A preview is looked up as img/thumb. A non-preview takes the list entry's reference from
    // rif, or the name itself when no entry matches. Parent steps, absolute paths, backslashes and
    // empty names all give "".
    const Case cases[] = {
            {"12.jpg", true, folder + "/img/12.jpg"},
            {"12.jpg", false, folder + "/rif/7.tif"},
            {"99.jpg", false, folder + "/rif/99.jpg"}, // not in the list: the name itself
            {"13.jpg", false, ""},                     // reference leading out
            {"../velanza.vzp", true, ""},
            {"..", false, ""},
            {"/etc/passwd", true, ""},
            {"a\\b.jpg", true, ""},
            {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc->PhotoPath(c.name, c.preview), c.path) << c.name << " preview " << c.preview;
}

TEST_F(DocumentTest, TemplateGivesItsAlbumAndABadTemplateLeavesNoFolder)
{
    // Builds an album in memory and saves it as a template: 210 x 297 mm, trim 5 and three pages.
    treeNode::CVelanzaTreeNode album(nullptr);
    album.SetPageSizeMm(210, 297);
    album.SetTrim(5);
    for (int i = 0; i < 3; ++i)
        album.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&album));
    ASSERT_TRUE(model::SaveTree(m_dir / "wedding.vzt", album));

    auto doc = CVelanzaDoc::CreateFromTemplate("Bianchi", m_dir.path(), m_dir / "wedding.vzt", m_crypto);
    EXPECT_EQ(doc->Root().PageCount(), 3);
    EXPECT_EQ(doc->Root().Trim(), 5);
    EXPECT_EQ(doc->ProjectTitle(), "Bianchi (210 x 297)");
    // The template already brings three pages, so no page is added.
    EXPECT_FALSE(doc->AddPageWhenEmpty());
    // Creating from a template does not write an immagini.xml into the new folder.
    EXPECT_FALSE(Exists(doc->ProjectFolder() + "/immagini.xml"));
    EXPECT_NO_THROW(CVelanzaDoc::Open(doc->ProjectFile(), m_crypto)); // signed in the new folder

    WriteFile(m_dir / "broken.vzt", "not a template");
    try {
        CVelanzaDoc::CreateFromTemplate("Verdi", m_dir.path(), m_dir / "broken.vzt", m_crypto);
        ADD_FAILURE() << "created from a broken template";
    } catch (const CVelanzaException& e) {
        EXPECT_EQ(e.Code(), 1);
    }
    EXPECT_FALSE(Exists(m_dir / "Verdi"));
}

// Places a photograph of the image list on the album's first page.
void PlacePhoto(CVelanzaDoc& doc, const std::string& thumb)
{
    // The entry's thumbnail and reference share one name, and the node placed on page 0 names that
    // same thumbnail. The saved image list therefore has one use of it to count.
    auto entry = std::make_unique<velz_imagelist::CMImg>();
    entry->name = "src-" + thumb;
    entry->thumb = thumb;
    entry->reference = thumb;
    doc.Root().ImageList().Append(std::move(entry));
    treeNode::CPaginaTreeNode* page = doc.Root().Page(0);
    page->AddChild(std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, thumb), true);
}

// Interrupts a save before each of its steps (and with half-written pending
// files where a torn write could happen), then opens the project as the next
// start of the program would: it must open, with the old or the new album,
// and with the image list saved with that album.
TEST_F(DocumentTest, SaveInterruptedAtEveryStepStillOpens)
{
    using Step = CVelanzaDoc::SaveStep;
    // Each case stops the save just before step and can cut one pending file in half first.
    // expectNew says whether the reopened album should be the new one (width 400) or the old one
    // (width 300).
    struct Case {
        Step step;
        bool tearProject; // the pending project file is cut in half
        bool tearSig;     // the pending signature is cut in half
        bool tearList;    // the pending image list is cut in half
        bool expectNew;
    };
    // clang-format off
    const Case cases[] = {
            {Step::WritePendingProject, false, false, false, false},
            {Step::SignPendingProject, false, false, false, false},
            {Step::SignPendingProject, true, false, false, false},
            {Step::CheckPendingPair, false, false, false, false},
            {Step::CheckPendingPair, false, true, false, false},
            {Step::CheckPendingPair, true, false, false, false},
            {Step::WritePendingImageList, false, false, false, false},
            {Step::PlaceSignature, false, false, false, false},
            {Step::PlaceSignature, false, false, true, false},
            {Step::PlaceImageList, false, false, false, true},
            {Step::PlaceProject, false, false, false, true},
    };
    // clang-format on
    auto cut = [](const std::string& path) {
        // The assertion checks that the pending file exists and has content before half of it is
        // written back.
        std::string bytes = ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        WriteFile(path, bytes.substr(0, bytes.size() / 2));
    };
    // Installs the real image list writer so that saves produce a pending image list. TearDown
    // clears it again.
    velz_imagelist::InstallImageListWriter();
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(int(c.step)) + (c.tearProject ? " torn project" : "")
                     + (c.tearSig ? " torn signature" : "") + (c.tearList ? " torn image list" : ""));
        // Each case gets a fresh folder, so no leftovers from one case reach the next.
        TempFolder dir;
        std::string file;
        {
            auto doc = CVelanzaDoc::CreateEmpty("Album", dir.path(), 300, 200, m_crypto);
            doc->AddPageWhenEmpty();
            PlacePhoto(*doc, "1.jpg");
            ASSERT_TRUE(doc->SaveProject());
            file = doc->ProjectFile();
        }
        {
            auto doc = CVelanzaDoc::Open(file, m_crypto);
            ASSERT_TRUE(velz_imagelist::LoadProjectImageList(*doc));
            // Width 400 marks the new album, as against the old one's 300, which lets the reopen
            // below tell them apart.
            doc->Root().SetPageSizeMm(400, 250); // the new content
            PlacePhoto(*doc, "2.jpg");
            // Returning true lets a step run. At the chosen step the hook tears the requested
            // files and returns false, which ends the save there.
            doc->SetSaveFaultHook([&](Step step) {
                if (step != c.step)
                    return true;
                if (c.tearProject)
                    cut(CVelanzaDoc::PendingProjectPath(file));
                if (c.tearSig)
                    cut(CVelanzaDoc::PendingSignaturePath(file));
                if (c.tearList)
                    cut(CVelanzaDoc::PendingImageListPath(file));
                return false; // the power goes here
            });
            // The hook has halted the save, so SaveProject reports failure. Leaving the scope
            // destroys the document as if the program had ended.
            EXPECT_FALSE(doc->SaveProject());
        } // the program is gone

        std::unique_ptr<CVelanzaDoc> reopened;
        ASSERT_NO_THROW(reopened = CVelanzaDoc::Open(file, m_crypto));
        EXPECT_EQ(reopened->Root().PageWidthMm(), c.expectNew ? 400 : 300);
        // The second photo went onto the existing page, so both albums have exactly one page.
        EXPECT_EQ(reopened->Root().PageCount(), 1);
        // Opening must have removed every pending file, whether it completed the interrupted save
        // or discarded it.
        EXPECT_FALSE(Exists(CVelanzaDoc::PendingProjectPath(file)));
        EXPECT_FALSE(Exists(CVelanzaDoc::PendingSignaturePath(file)));
        EXPECT_FALSE(Exists(CVelanzaDoc::PendingImageListPath(file)));
        // The image list is the one saved with this album: an entry for each
        // photograph on its pages, with the use counts the pages give.
        std::string listError;
        ASSERT_TRUE(velz_imagelist::LoadProjectImageList(*reopened, &listError)) << listError;
        velz_imagelist::CMImageList& list = reopened->Root().ImageList();
        const std::vector<std::string> expectedThumbs =
                c.expectNew ? std::vector<std::string>{"1.jpg", "2.jpg"} : std::vector<std::string>{"1.jpg"};
        EXPECT_EQ(list.ThumbNames(), expectedThumbs);
        // Records the use counts as loaded so that they can be compared after the recount.
        std::vector<int> stored;
        for (const auto& e : list.Entries())
            stored.push_back(e->useCount);
        // An empty result from RecountReferences, with counts unchanged, shows that the stored
        // list agrees with the album that opened.
        EXPECT_TRUE(list.RecountReferences(reopened->Root()).empty());
        for (size_t i = 0; i < list.Size(); ++i)
            EXPECT_EQ(list.Entries()[i]->useCount, stored[i]) << list.Entries()[i]->thumb;
        // And the project saves and opens normally afterwards.
        reopened->Root().SetPageSizeMm(500, 300);
        ASSERT_TRUE(reopened->SaveProject());
        EXPECT_EQ(CVelanzaDoc::Open(file, m_crypto)->Root().PageWidthMm(), 500);
    }
}

// A save that stops between its two renames, then another save that fails
// early, in the same session: the project must still open with the first
// save's album.
TEST_F(DocumentTest, FailedSaveAfterASplitSaveKeepsTheProjectOpenable)
{
    using Step = CVelanzaDoc::SaveStep;
    const std::string file = MakeSavedProject();
    auto doc = CVelanzaDoc::Open(file, m_crypto);
    doc->Root().SetPageSizeMm(400, 250);
    // The first save stops just before PlaceProject, after the earlier steps have run.
    doc->SetSaveFaultHook([](Step s) { return s != Step::PlaceProject; });
    EXPECT_FALSE(doc->SaveProject());
    doc->Root().SetPageSizeMm(600, 400);
    // The second save stops before signing its pending project. The reopen must still yield the
    // first save's width of 400, not 600 or the original 300.
    doc->SetSaveFaultHook([](Step s) { return s != Step::SignPendingProject; });
    EXPECT_FALSE(doc->SaveProject());
    doc.reset();
    EXPECT_EQ(CVelanzaDoc::Open(file, m_crypto)->Root().PageWidthMm(), 400);
}

TEST_F(DocumentTest, SaveOntoReadOnlyFolderFailsAndOldProjectStillOpens)
{
    const std::string file = MakeSavedProject();
    const std::string folder = m_dir / "Rossi";
    auto doc = CVelanzaDoc::Open(file, m_crypto);
    doc->Root().SetPageSizeMm(400, 250);
    // Marks a structural change so that the document counts as modified, which the check after the
    // save relies on.
    doc->Root().SetStructureChanged(true);
    // With mode 0555 the folder cannot receive the new or pending files, provided permission
    // overrides are dropped.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string error;
    bool saved = true;
    {
        WithoutPermissionOverride noOverride;
        // Probes whether the process can still create a file in the folder. If it can, the folder
        // is made writable again and the test is skipped, because the failure cannot be produced.
        int probe = ::open((folder + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (probe >= 0) {
            ::close(probe);
            ::unlink((folder + "/probe").c_str());
            ::chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "this process can write into a read-only folder";
        }
        // Saves while the capabilities are still lowered. The scope ends before the folder's mode
        // is restored.
        saved = doc->SaveProject(&error);
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    // A failed save leaves the modified state as it was.
    EXPECT_TRUE(doc->IsProjectModified()); // the changes still wait for a save
    // The file on disk still holds the old album, with width 300.
    EXPECT_EQ(CVelanzaDoc::Open(file, m_crypto)->Root().PageWidthMm(), 300);
}

TEST_F(DocumentTest, ImageListWriterFailureIsReported)
{
    const std::string file = MakeSavedProject();
    int calls = 0;
    // The writer receives the document, a string and the error pointer that SaveProject was given.
    // Setting *error and returning false must make the save fail with that exact text.
    CVelanzaDoc::SetImageListWriter([&](CVelanzaDoc& doc, std::string&, std::string* error) {
        ++calls;
        EXPECT_EQ(doc.ProjectFile(), file);
        *error = "disk full";
        return false;
    });
    auto doc = CVelanzaDoc::Open(file, m_crypto);
    std::string error;
    EXPECT_FALSE(doc->SaveProject(&error));
    EXPECT_EQ(error, "disk full");
    // The save calls the writer once and stops after it fails.
    EXPECT_EQ(calls, 1);
}

TEST_F(DocumentTest, ProjectFontsAreAvailableWhileOpen)
{
    const char* systemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!Exists(systemFont))
        GTEST_SKIP() << "no DejaVu font to copy";
    const std::string file = MakeSavedProject();
    const std::string fontFolder = m_dir / "Rossi/font";
    fs::create_directory(fontFolder);
    // The upper-case .TTF extension is still taken as a font, while notes.txt in the same folder
    // is not.
    fs::copy_file(systemFont, fontFolder + "/Sposi.TTF");
    WriteFile(fontFolder + "/notes.txt", "not a font");
    const std::string fontFile = fontFolder + "/Sposi.TTF";

    // Looks in fontconfig's application font set for an entry whose file path is exactly fontFile.
    auto registered = [&] {
        FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* f = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &f) == FcResultMatch
                && fontFile == reinterpret_cast<const char*>(f))
                return true;
        }
        return false;
    };
    // The font must not be registered before the project opens, or the two checks that follow
    // would prove nothing.
    ASSERT_FALSE(registered());
    auto doc = CVelanzaDoc::Open(file, m_crypto);
    EXPECT_EQ(doc->ProjectFonts(), std::vector<std::string>{fontFile});
    EXPECT_TRUE(registered());
    CVelanzaDoc::CloseProject(doc);
    // Closing the project must remove the font from the application set again.
    EXPECT_FALSE(registered());
}

TEST_F(DocumentTest, OpenDropsLeftoversOfASaveThatNeverPlacedItsPair)
{
    const std::string file = MakeSavedProject();
    // A half-written pending project and signature, with the real pair never replaced, must be
    // dropped on open. The old album, with width 300, stays in place.
    WriteFile(CVelanzaDoc::PendingProjectPath(file), "half a proj");
    WriteFile(CVelanzaDoc::PendingSignaturePath(file), "x");
    EXPECT_EQ(CVelanzaDoc::Open(file, m_crypto)->Root().PageWidthMm(), 300);
    EXPECT_FALSE(Exists(CVelanzaDoc::PendingProjectPath(file)));
    EXPECT_FALSE(Exists(CVelanzaDoc::PendingSignaturePath(file)));
}

} // namespace
