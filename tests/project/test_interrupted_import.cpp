// Imports that are stopped or killed part-way: the image list on disk keeps
// what was imported, and the next writer adopts or removes what the import
// left in img/ and rif/ without ever touching a file the list or the pages
// name.
#include "ProjectFixture.h"

#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "model/ProjectFile.h"
#include "model/VelanzaDoc.h"
#include "tests/common/CliProcess.h"

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace projtest;
using velz_imagelist::CMImageList;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// Every file of img/ and rif/ is named by the list, and every file the list
// names is there.
void ExpectListAndFoldersAgree(const fs::path& project)
{
    auto list = CMImageList::LoadImageList(project.string());
    ASSERT_NE(list, nullptr);
    std::set<std::string> previews, references;
    for (const auto& e : list->Entries()) {
        previews.insert(e->thumb);
        if (e->kind != 0)
            references.insert(e->reference);
    }
    EXPECT_EQ(Names(project / "img"), previews);
    EXPECT_EQ(Names(project / "rif"), references);
}

class InterruptedImport : public ::testing::Test {
protected:
    TempFolder tmp;
    fs::path project = MakeProjectFolder(tmp.path(), "Rossi");
    std::vector<std::string> sources;

    void SetUp() override
    {
        // Pictures of different sizes, so that no two hold the same bytes.
        for (int i = 0; i < 6; ++i) {
            sources.push_back(
                    (tmp.path() / "src" / std::string("p").append(std::to_string(i)).append(".jpg")).string());
            WriteJpeg(sources.back(), 40 + i, 30);
        }
    }
};

TEST_F(InterruptedImport, TheListOnDiskHoldsEveryPictureAsSoonAsItIsImported)
{
    CMImageList list;
    int checked = 0;
    auto each = [&](const velz_imagelist::SImportResult& r, int done, int) {
        ASSERT_NE(r.entry, nullptr) << r.error;
        auto onDisk = CMImageList::LoadImageList(project.string());
        ASSERT_NE(onDisk, nullptr) << "picture " << done;
        EXPECT_EQ(onDisk->Size(), size_t(done));
        EXPECT_NE(onDisk->Find(r.entry->thumb), nullptr);
        EXPECT_EQ(onDisk->lastThumb, list.lastThumb);
        EXPECT_EQ(onDisk->lastReference, list.lastReference);
        ++checked;
    };
    // Stopped after three pictures: the caller never saves, yet nothing is lost.
    list.ImportImageFiles(
            sources, project.string(), [](int done, int) { return done < 3; }, each);
    EXPECT_EQ(checked, 3);
    ExpectListAndFoldersAgree(project);
}

TEST_F(InterruptedImport, AKilledImportLeavesNothingTheNextWriterCannotPlace)
{
    // A child imports and is killed before its fourth picture.
    const pid_t child = ::fork();
    if (child == 0) {
        CMImageList list;
        list.ImportImageFiles(sources, project.string(), [](int done, int) {
            if (done == 3)
                ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto list = CMImageList::LoadImageList(project.string());
    ASSERT_NE(list, nullptr) << "the list was written before the kill";
    ASSERT_EQ(list->Size(), 3u);
    const int thumbs = list->lastThumb, references = list->lastReference;

    // What a kill at other moments leaves: a copy cut off on its way in, a
    // picture placed under its names but not yet listed, a broken copy from
    // an older program that copied straight under the final name.
    auto ref = [&](int n) { return project / "rif" / (std::to_string(references + n) + ".jpg"); };
    auto img = [&](int n) { return project / "img" / (std::to_string(thumbs + n) + ".jpg"); };
    WriteText(project / "rif" / ".import-4242-9.jpg", ReadText(sources[4]).substr(0, 100));
    fs::copy_file(sources[4], ref(1));
    fs::copy_file(sources[4], img(1));
    WriteText(ref(2), "\xFF\xD8 cut off");
    // What is not an import's leftover stays: a file numbered within the
    // counters, a file that is not a numbered picture, a link, a preview a
    // page uses.
    WriteText(project / "img" / "0.jpg", "old");
    WriteText(project / "rif" / "notes.txt", "mine");
    WriteText(tmp.path() / "outside.jpg", "outside");
    fs::create_symlink(tmp.path() / "outside.jpg", img(5));
    fs::copy_file(sources[5], img(7));
    treeNode::CVelanzaTreeNode album(nullptr);
    AddPhoto(*AddPage(album), std::to_string(thumbs + 7) + ".jpg");

    const velz_imagelist::SRecovery recovery = list->RecoverInterruptedImport(project.string(), &album);
    EXPECT_TRUE(recovery.failures.empty());
    ASSERT_EQ(recovery.adopted.size(), 1u);
    EXPECT_EQ(recovery.adopted[0].rfind("rif/" + ref(1).filename().string() + " as ", 0), 0u) << recovery.adopted[0];
    EXPECT_EQ(std::set<std::string>(recovery.removed.begin(), recovery.removed.end()),
              (std::set<std::string>{"rif/.import-4242-9.jpg", "img/" + img(1).filename().string(),
                                     "rif/" + ref(2).filename().string()}));

    auto after = CMImageList::LoadImageList(project.string());
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->Size(), 4u);
    const velz_imagelist::CMImg& adopted = *after->Entries().back();
    EXPECT_EQ(adopted.kind, 1);
    EXPECT_EQ(adopted.reference, ref(1).filename().string());
    EXPECT_EQ(ReadText(project / "rif" / adopted.reference), ReadText(sources[4])) << "never touched";
    imaging::CImage preview;
    EXPECT_TRUE(imaging::LoadImage(preview, (project / "img" / adopted.thumb).string(), {.channels = 0, .factor = 1}))
            << "a preview made anew";
    EXPECT_GE(after->lastReference, references + 1);
    for (const auto& e : list->Entries())
        EXPECT_TRUE(fs::exists(project / "img" / e->thumb) && fs::exists(project / "rif" / e->reference));
    EXPECT_EQ(ReadText(project / "img" / "0.jpg"), "old");
    EXPECT_EQ(ReadText(project / "rif" / "notes.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(img(5)));
    EXPECT_EQ(ReadText(tmp.path() / "outside.jpg"), "outside");
    EXPECT_TRUE(fs::exists(img(7)));

    // Once tidied there is nothing more to do.
    const velz_imagelist::SRecovery again = after->RecoverInterruptedImport(project.string(), &album);
    EXPECT_FALSE(again.Changed());
}

// The same through the command line, killed at whatever moment it has got
// to after its first picture: the next import tidies up, and list and
// folders agree again.
class InterruptedCliImport : public InterruptedImport {
protected:
    fs::path cli = testcli::CliPath();
    fs::path config = tmp.path() / "config";
    fs::path key = tmp.path() / "private.key";
    imaging::CCryptoEngine crypto;

    void SetUp() override
    {
        InterruptedImport::SetUp();
        ASSERT_TRUE(testcli::CliIsBuilt());
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider() && crypto.LoadKey(key.string()));
        app::Settings settings(QString::fromStdString((config / "Calvodis" / "orlimba.conf").string()));
        ASSERT_TRUE(settings.SetString(app::SettingKey::KeyFile, QString::fromStdString(key.string())));
        fs::remove_all(project);
        auto doc = model::CVelanzaDoc::CreateEmpty("Rossi", tmp.str(), 300, 200, crypto);
        doc->AddPageWhenEmpty();
        ASSERT_TRUE(doc->SaveProject(&error)) << error;
        project = doc->ProjectFolder();
    }

    // Starts orlimba-cli; its stderr comes back through errFd, its stdout
    // goes to outPath (or nowhere).
    pid_t Start(const std::vector<std::string>& args, int& errFd, const std::string& outPath = "/dev/null")
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            testcli::ExecChild(cli.string(), args);
        }
        ::close(pipeFds[1]);
        errFd = pipeFds[0];
        return pid;
    }

    struct Finished {
        int code = -1;
        std::string out, err;
    };
    Finished Run(const std::vector<std::string>& args)
    {
        const std::string outPath = (tmp.path() / "stdout").string();
        int fd = -1;
        const pid_t pid = Start(args, fd, outPath);
        Finished f;
        char c;
        while (::read(fd, &c, 1) == 1)
            f.err += c;
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        f.out = ReadText(outPath);
        return f;
    }
};

TEST_F(InterruptedCliImport, ProgressNamesEachPictureOnceAndSaysWhatTheProjectHolds)
{
    const std::string again = (tmp.path() / "src" / "again.jpg").string();
    fs::copy_file(sources[0], again);
    const std::string missing = (tmp.path() / "src" / "missing.jpg").string();
    Finished first = Run({"import", project.string(), sources[0], sources[1]});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.err, "orlimba-cli: import: 1/2 " + sources[0] + "\norlimba-cli: import: 2/2 " + sources[1]
                                 + "\norlimba-cli: import: 2 of 2 imported, 0 failed\n");

    Finished second = Run({"import", project.string(), again, missing});
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.out, "3.jpg 3.jpg again.jpg\n");
    EXPECT_EQ(second.err, "orlimba-cli: import: 1/2 " + again
                                  + " (already in the project as 1.jpg; imported again as 3.jpg)\n"
                                    "orlimba-cli: import: 2/2 not imported: "
                                  + missing
                                  + " not found\n"
                                    "orlimba-cli: import: 1 of 2 imported, 1 failed\n");
}

TEST_F(InterruptedCliImport, KilledImportIsTidiedByTheNextOne)
{
    std::vector<std::string> args{"import", project.string()};
    for (int round = 0; round < 4; ++round) // the same pictures again and again: many of them
        args.insert(args.end(), sources.begin(), sources.end());
    const int total = int(args.size()) - 2;
    int errFd = -1;
    const pid_t pid = Start(args, errFd);
    ASSERT_GT(pid, 0);
    // Progress comes one line per picture, as each is done.
    std::string err;
    char c;
    while (err.find('\n') == std::string::npos && ::read(errFd, &c, 1) == 1)
        err += c;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(errFd);
    EXPECT_EQ(err, "orlimba-cli: import: 1/" + std::to_string(total) + " " + sources[0] + "\n");

    auto killed = CMImageList::LoadImageList(project.string());
    ASSERT_NE(killed, nullptr);
    EXPECT_GE(killed->Size(), 1u) << "the picture reported done is in the list";

    int fd = -1;
    const pid_t next = Start({"import", project.string(), sources[1]}, fd);
    std::string nextErr;
    while (::read(fd, &c, 1) == 1)
        nextErr += c;
    ::close(fd);
    ::waitpid(next, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << nextErr;
    ExpectListAndFoldersAgree(project);
    auto after = CMImageList::LoadImageList(project.string());
    ASSERT_NE(after, nullptr);
    EXPECT_GE(after->Size(), killed->Size() + 1);
    EXPECT_TRUE(model::LoadTree((project / "velanza.vzp").string(), nullptr,
                                [this](const std::string& p) { return crypto.VerifyFile(p).ok(); }));
}

} // namespace
