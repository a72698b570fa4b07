// The folders of a project the program writes or deletes in (img, rif,
// recupero, font, prt) planted as symbolic links, or as files: nothing is
// written, appended to or deleted through them, nothing outside the project
// changes, the project keeps opening, and the check reports each one. Also
// the recovery copy's image list, merged with the one imports wrote after it.
#include "ProjectFixture.h"

#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "model/ProjectFile.h"
#include "model/Recovery.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/CliProcess.h"

#include <map>
#include <unistd.h>

using namespace projtest;

namespace {

// Every regular file below folder (links not followed) with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : FilesBelow(folder))
        files[name] = ReadText(folder / name);
    return files;
}

class LinkedFolders : public ::testing::Test {
protected:
    TempFolder tmp;
    fs::path key = tmp.path() / "private.key";
    imaging::CCryptoEngine crypto;
    fs::path project;
    fs::path sibling;
    // The user's own photographs, outside any project.
    fs::path outside = tmp.path() / "Foto";

    void SetUp() override
    {
        ASSERT_TRUE(testcli::CliIsBuilt());
        velz_imagelist::InstallImageListWriter();
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key.string()));
        app::Settings settings(QString::fromStdString((tmp.path() / "config" / "Calvodis" / "orlimba.conf").string()));
        ASSERT_TRUE(settings.SetString(app::SettingKey::KeyFile, QString::fromStdString(key.string())));
        ASSERT_TRUE(settings.SetString(app::SettingKey::FontList, QString()));
        project = MakeProject("Rossi");
        sibling = MakeProject("Bianchi");
        // A large photograph, so that showing it would keep a reduced copy in it.
        WriteJpeg(outside / "1.jpg", 1600, 1200);
        WriteJpeg(outside / "2.jpg", 300, 200);
    }

    // A saved project with one photograph (1.jpg) placed on its page.
    fs::path MakeProject(const std::string& name)
    {
        auto doc = model::CVelanzaDoc::CreateEmpty(name, tmp.str(), 300, 200, crypto);
        doc->AddPageWhenEmpty();
        WriteJpeg(tmp.path() / "src" / (name + ".jpg"), 1500, 1000);
        std::string error;
        EXPECT_NE(doc->Root().ImageList().AddImageFile((tmp.path() / "src" / (name + ".jpg")).string(),
                                                       doc->ProjectFolder(), &error),
                  nullptr)
                << error;
        AddPhoto(*doc->Root().Page(0), "1.jpg");
        EXPECT_TRUE(doc->SaveProject(&error)) << error;
        return doc->ProjectFolder();
    }

    testcli::CliResult Run(const std::vector<std::string>& args)
    {
        return testcli::RunCliArgs(args, tmp.str(), (tmp.path() / "config").string());
    }

    testcli::CliResult RunScript(const std::string& script)
    {
        WriteText(tmp.path() / "script.txt", script);
        return Run({"run", project.string(), (tmp.path() / "script.txt").string()});
    }

    void ExpectProjectOpens(const fs::path& folder)
    {
        const testcli::CliResult opened = Run({"open", folder.string()});
        EXPECT_EQ(opened.code, 0) << folder << "\n" << opened.err;
        for (const char* file : {"velanza.vzp", "velanza.sig", "immagini.xml"})
            EXPECT_TRUE(fs::is_regular_file(folder / file)) << folder / file;
    }

    // Puts a link to target (relative or absolute, as given) where the
    // project's folder name is, moving a real folder of that name away.
    void PlantLink(const std::string& name, const std::string& target)
    {
        std::error_code ec;
        fs::remove_all(project / name, ec);
        ASSERT_EQ(::symlink(target.c_str(), (project / name).c_str()), 0) << name;
    }
};

// ---------------------------------------------------------------- recupero

struct RecoveryCase {
    const char* label;
    const char* target; // what recupero links to; nullptr: a file is there instead
};

class LinkedRecoveryFolder : public LinkedFolders, public ::testing::WithParamInterface<RecoveryCase> {
protected:
    void Plant()
    {
        const RecoveryCase& c = GetParam();
        if (c.target)
            PlantLink(model::kRecoveryFolderName, c.target);
        else
            WriteText(project / model::kRecoveryFolderName, "a file of the user");
    }
};

TEST_P(LinkedRecoveryFolder, SavingRemovesNothingThroughItAndTheProjectStillOpens)
{
    Plant();
    const auto siblingBefore = Snapshot(sibling);
    const std::string planted = GetParam().target ? std::string() : ReadText(project / model::kRecoveryFolderName);
    const testcli::CliResult r = RunScript("save\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Snapshot(sibling), siblingBefore) << "another project is never touched";
    ExpectProjectOpens(project);
    ExpectProjectOpens(sibling);
    if (!GetParam().target) {
        EXPECT_EQ(ReadText(project / model::kRecoveryFolderName), planted);
    }
    // Still there as it was: never replaced, never followed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(project / model::kRecoveryFolderName)));
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(project / model::kRecoveryFolderName)), GetParam().target != nullptr);
}

TEST_P(LinkedRecoveryFolder, NoCopyIsWrittenReadOrRestoredThroughIt)
{
    Plant();
    const auto siblingBefore = Snapshot(sibling);
    auto doc = model::CVelanzaDoc::Open((project / "velanza.vzp").string(), crypto);
    ASSERT_TRUE(velz_imagelist::LoadProjectImageList(*doc));
    doc->Root().SetStructureChanged(true);
    std::string error;
    EXPECT_FALSE(model::WriteRecoveryCopy(*doc, crypto, &error));
    EXPECT_NE(error.find(model::kRecoveryFolderName), std::string::npos) << error;
    // The sibling's newer project file is no recovery copy of this project.
    fs::last_write_time(sibling / "velanza.vzp", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(model::HasNewerRecoveryCopy(project.string()));
    EXPECT_FALSE(model::RestoreRecoveryCopy(*doc, crypto, &error));
    EXPECT_FALSE(model::RemoveRecoveryCopy(project.string(), &error));
    model::CVelanzaDoc::CloseProject(doc);
    EXPECT_EQ(Snapshot(sibling).size(), siblingBefore.size());
    ExpectProjectOpens(project);
    ExpectProjectOpens(sibling);
}

INSTANTIATE_TEST_SUITE_P(Planted, LinkedRecoveryFolder,
                         ::testing::Values(RecoveryCase{"LinkToTheProjectItself", "."},
                                           RecoveryCase{"LinkToAnotherProject", "../Bianchi"},
                                           RecoveryCase{"AFile", nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- img, rif

TEST_F(LinkedFolders, ShowingAPhotographNeverWritesThroughALinkedPreviewFolder)
{
    PlantLink("img", outside.string());
    const auto userBefore = Snapshot(outside);
    const testcli::CliResult r = Run({"render", project.string(), "--page", "1", "--height", "200", "--out",
                                      (tmp.path() / "page.png").string()});
    EXPECT_EQ(Snapshot(outside), userBefore) << "the user's photographs are unchanged";
    EXPECT_EQ(r.code, 1) << "the photograph is not drawn, and the run says so\n" << r.err;
    EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
}

TEST_F(LinkedFolders, ImportingWritesNothingThroughALinkedPictureFolder)
{
    for (const char* folder : {"img", "rif"}) {
        SCOPED_TRACE(folder);
        const fs::path real = tmp.path() / (std::string("kept-") + folder);
        fs::rename(project / folder, real);
        PlantLink(folder, outside.string());
        const auto userBefore = Snapshot(outside);
        const std::string listBefore = ReadText(project / "immagini.xml");
        const testcli::CliResult r = Run({"import", project.string(), (outside / "2.jpg").string()});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(outside), userBefore);
        EXPECT_EQ(ReadText(project / "immagini.xml"), listBefore);
        fs::remove(project / folder);
        fs::rename(real, project / folder);
    }
}

TEST_F(LinkedFolders, DeletingAPhotographDeletesNothingThroughALinkedFolder)
{
    // The photograph 2.jpg of the list is unused; its files are the user's
    // own, reached through the linked folders.
    auto doc = model::CVelanzaDoc::Open((project / "velanza.vzp").string(), crypto);
    ASSERT_TRUE(velz_imagelist::LoadProjectImageList(*doc));
    velz_imagelist::CMImageList& list = doc->Root().ImageList();
    AddEntry(list, "2.jpg", 1, "2.jpg");
    for (const char* folder : {"img", "rif"}) {
        SCOPED_TRACE(folder);
        const fs::path real = tmp.path() / (std::string("kept-") + folder);
        fs::rename(project / folder, real);
        PlantLink(folder, outside.string());
        std::string error;
        EXPECT_FALSE(list.RemoveImage("2.jpg", project.string(), &error));
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        EXPECT_TRUE(fs::exists(outside / "2.jpg"));
        EXPECT_NE(list.Find("2.jpg"), nullptr) << "the entry stays with its files";
        fs::remove(project / folder);
        fs::rename(real, project / folder);
    }
}

TEST_F(LinkedFolders, TheCheckReportsEveryLinkedOrMisplacedProjectFolder)
{
    const testcli::CliResult clean = Run({"check", project.string()});
    EXPECT_EQ(clean.out.find("folder"), std::string::npos) << clean.out;
    PlantLink("img", outside.string());
    PlantLink("prt", outside.string());
    PlantLink("font", outside.string());
    PlantLink(model::kRecoveryFolderName, "../Bianchi");
    fs::remove_all(project / "rif");
    WriteText(project / "rif", "not a folder");
    const testcli::CliResult r = Run({"check", project.string()});
    EXPECT_EQ(r.code, 2) << r.err;
    for (const char* folder : {"img", "rif", "font", "prt", model::kRecoveryFolderName})
        EXPECT_NE(r.out.find(std::string("error\talbum\tfolder ") + folder + "\t"), std::string::npos) << folder << "\n"
                                                                                                       << r.out;
}

// ---------------------------------------------------------------- recovery and imports

// What a program killed after its autosave and a later import leaves: the
// recovery copy (with its own list), then the project's list rewritten by the
// import, and no save.
TEST_F(LinkedFolders, RestoringTheCopyKeepsPhotographsImportedAfterIt)
{
    {
        auto doc = model::CVelanzaDoc::Open((project / "velanza.vzp").string(), crypto);
        ASSERT_TRUE(velz_imagelist::LoadProjectImageList(*doc));
        doc->Root().RecordUndo();
        doc->Root().Page(0)->Child(0)->MoveBy(0.25f, 0.0f);
        doc->Root().SetStructureChanged(true);
        std::string error;
        ASSERT_TRUE(model::WriteRecoveryCopy(*doc, crypto, &error)) << error;
        // The import writes the project's list at once.
        const auto imported =
                doc->Root().ImageList().ImportImageFiles({(outside / "2.jpg").string()}, doc->ProjectFolder());
        ASSERT_EQ(imported.size(), 1u);
        ASSERT_NE(imported[0].entry, nullptr) << imported[0].error;
        ASSERT_EQ(imported[0].entry->thumb, "2.jpg");
        // Killed here: no save, no close.
    }
    fs::last_write_time(project / "velanza.vzp", fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(model::HasNewerRecoveryCopy(project.string()));

    model::CPolicyPrompt prompt(model::PromptAnswer::Cancel);
    prompt.QueueAnswer(model::PromptAnswer::Yes); // restore
    app::ProjectFlows flows(prompt, crypto);
    ASSERT_TRUE(flows.OpenProject(project.string()));
    ASSERT_TRUE(flows.IsModified()) << "the copy was restored";
    ASSERT_TRUE(flows.SaveProject());
    auto list = velz_imagelist::CMImageList::LoadImageList(project.string());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ThumbNames(), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    EXPECT_EQ(list->lastThumb, 2);
    ASSERT_NE(list->Find("1.jpg"), nullptr);
    ASSERT_NE(list->Find("2.jpg"), nullptr);
    EXPECT_EQ(list->Find("1.jpg")->useCount, 1);
    EXPECT_EQ(list->Find("2.jpg")->useCount, 0);
    EXPECT_TRUE(fs::exists(project / "rif" / list->Find("2.jpg")->reference));
}

TEST_F(LinkedFolders, OpeningInTheProgramAdoptsWhatAnInterruptedImportLeft)
{
    // An import killed after its reference copy was placed, before the list
    // was written: rif/2.jpg, numbered above the list's counter, no entry.
    fs::copy_file(outside / "2.jpg", project / "rif" / "2.jpg");
    model::CPolicyPrompt prompt(model::PromptAnswer::No);
    app::ProjectFlows flows(prompt, crypto);
    ASSERT_TRUE(flows.OpenProject(project.string()));
    const velz_imagelist::CMImageList& list = flows.Album()->ImageList();
    ASSERT_EQ(list.Size(), 2u);
    const velz_imagelist::CMImg* adopted = list.Entries()[1].get();
    EXPECT_EQ(adopted->reference, "2.jpg");
    EXPECT_TRUE(fs::is_regular_file(project / "img" / adopted->thumb));
    auto onDisk = velz_imagelist::CMImageList::LoadImageList(project.string());
    ASSERT_NE(onDisk, nullptr);
    EXPECT_NE(onDisk->Find(adopted->thumb), nullptr) << "the list on disk names it at once";
}

} // namespace
