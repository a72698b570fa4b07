// Autosave and recovery: a program killed after its recovery copy was
// written leaves the saved project as it was; opening the project again
// asks whether to restore the copy, restoring brings the edits back as
// unsaved changes, declining keeps what was saved, and a save or a normal
// close removes the copy. The lab's package never holds it.
//
// The program that gets killed is this test binary started again with
// ORLIMBA_AUTOSAVE_CHILD set: it opens the project through the project
// flows, edits it, runs the autosave timer and says when a copy was written.
#include "app/core/Autosave.h"
#include "app/core/DocumentEvents.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "model/Nodes.h"
#include "model/Recovery.h"
#include "model/SendToLab.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"
#include "tests/common/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr float kMovedBy = 0.25f;
constexpr const char* kChildVariable = "ORLIMBA_AUTOSAVE_CHILD";
constexpr const char* kKeyVariable = "ORLIMBA_AUTOSAVE_KEY";
// Where the child says what it did (its standard output is the test runner's).
constexpr int kSayFd = 3;

// The program to be killed: opens the project, moves its photograph as the
// page view does (one undo record), then lets the autosave timer run until
// the process is killed; says "written" once a copy is on disk.
[[noreturn]] void RunChild(const char* projectFolder)
{
    int argc = 1;
    char name[] = "autosave-child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    imaging::CCryptoEngine crypto;
    if (!crypto.AcquireProvider() || !crypto.LoadKey(std::getenv(kKeyVariable)))
        ::_exit(3);
    model::CPolicyPrompt prompt(model::PromptAnswer::No);
    app::ProjectFlows flows(prompt, crypto);
    app::DocumentEvents events;
    flows.SetEvents(&events);
    if (!flows.OpenProject(projectFolder))
        ::_exit(4);
    treeNode::CVelanzaTreeNode& album = *flows.Album();
    album.RecordUndo();
    album.Page(0)->Child(0)->MoveBy(kMovedBy, 0.0f);
    events.Notify(app::PageContent | app::UndoStacks);
    app::Autosave autosave(flows, &events);
    autosave.written = [](bool ok, const std::string& error) {
        const std::string line = ok ? "written\n" : "failed " + error + "\n";
        (void)!::write(kSayFd, line.data(), line.size());
    };
    autosave.SetInterval(std::chrono::milliseconds(20));
    app.exec();
    ::_exit(5);
}

// Before the tests start (everything is set up by then): a process started
// as the child never reaches them.
class ChildEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* folder = std::getenv(kChildVariable))
            RunChild(folder);
    }
};
::testing::Environment* const kChildEnvironment = ::testing::AddGlobalTestEnvironment(new ChildEnvironment);

class AutosaveRecovery : public ::testing::Test {
protected:
    testutil::TempFolder tmp;
    fs::path key = tmp.path() / "private.key";
    imaging::CCryptoEngine crypto;
    std::string folder;
    std::string savedBytes;
    float savedX = 0.0f;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key.string()));
        auto doc = model::CVelanzaDoc::CreateEmpty("Rossi", tmp.str(), 300, 200, crypto);
        doc->AddPageWhenEmpty();
        auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", doc->Root().Page(0), treeNode::kKindPhoto,
                                                              "1.jpg");
        photo->SetPosition(-0.3f, 0.1f);
        savedX = photo->GetX();
        doc->Root().Page(0)->AddChild(std::move(photo), true);
        ASSERT_TRUE(doc->SaveProject(&error)) << error;
        folder = doc->ProjectFolder();
        savedBytes = testutil::ReadFile(fs::path(folder) / "velanza.vzp");
    }

    fs::path CopyFile() const { return fs::path(model::RecoveryProjectFile(folder)); }

    // Starts the child, waits until it says its copy is written, kills it.
    void EditAndCrash()
    {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(out[0]); // first: it may be the very descriptor the child says things on
            if (out[1] != kSayFd) {
                ::dup2(out[1], kSayFd);
                ::close(out[1]);
            }
            ::setenv(kChildVariable, folder.c_str(), 1);
            ::setenv(kKeyVariable, key.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            char self[] = "/proc/self/exe";
            char* argv[] = {self, nullptr};
            ::execv(self, argv);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        char buf[256];
        // The guard only stops a child that hangs; the test waits for what
        // the child says, not for a time.
        pollfd p{out[0], POLLIN, 0};
        while (said.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            said.append(buf, size_t(n));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);
        ASSERT_EQ(said, "written\n") << "child status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }

    bool AskedToRestore(const model::CPolicyPrompt& prompt) const
    {
        const std::string caption = res::Text(res::IDS_CAPTION_RECOVERY).toStdString();
        return std::any_of(prompt.Asked().begin(), prompt.Asked().end(),
                           [&](const auto& r) { return r.caption == caption; });
    }
};

TEST_F(AutosaveRecovery, AfterACrashRestoringBringsTheEditsBackUnsavedAndSavingRemovesTheCopy)
{
    EditAndCrash();
    ASSERT_TRUE(fs::exists(CopyFile()));
    EXPECT_EQ(testutil::ReadFile(fs::path(folder) / "velanza.vzp"), savedBytes) << "the project file is untouched";
    EXPECT_TRUE(model::HasNewerRecoveryCopy(folder));

    model::CPolicyPrompt prompt(model::PromptAnswer::Cancel);
    prompt.QueueAnswer(model::PromptAnswer::Yes);
    app::ProjectFlows flows(prompt, crypto);
    ASSERT_TRUE(flows.OpenProject(folder));
    EXPECT_TRUE(AskedToRestore(prompt));
    EXPECT_FLOAT_EQ(flows.Album()->Page(0)->Child(0)->GetX(), savedX + kMovedBy);
    EXPECT_TRUE(flows.IsModified()) << "restored work is unsaved until the user saves";
    EXPECT_EQ(flows.Doc()->ProjectFile(), (fs::path(folder) / "velanza.vzp").string());
    EXPECT_EQ(testutil::ReadFile(fs::path(folder) / "velanza.vzp"), savedBytes);

    ASSERT_TRUE(flows.SaveProject());
    EXPECT_FALSE(fs::exists(CopyFile()));
    EXPECT_FALSE(fs::exists(model::RecoveryFolder(folder)));
    EXPECT_NE(testutil::ReadFile(fs::path(folder) / "velanza.vzp"), savedBytes);
}

TEST_F(AutosaveRecovery, DecliningKeepsTheSavedProjectAndANormalCloseRemovesTheCopy)
{
    EditAndCrash();
    model::CPolicyPrompt prompt(model::PromptAnswer::Cancel);
    prompt.QueueAnswer(model::PromptAnswer::No);
    app::ProjectFlows flows(prompt, crypto);
    ASSERT_TRUE(flows.OpenProject(folder));
    EXPECT_TRUE(AskedToRestore(prompt));
    EXPECT_FLOAT_EQ(flows.Album()->Page(0)->Child(0)->GetX(), savedX);
    EXPECT_FALSE(flows.IsModified());
    EXPECT_EQ(testutil::ReadFile(fs::path(folder) / "velanza.vzp"), savedBytes);

    ASSERT_TRUE(flows.QueryCloseProject());
    EXPECT_FALSE(fs::exists(CopyFile()));
    model::CPolicyPrompt again(model::PromptAnswer::Yes);
    flows.SetPrompt(again);
    ASSERT_TRUE(flows.OpenProject(folder));
    EXPECT_FALSE(AskedToRestore(again));
}

TEST_F(AutosaveRecovery, CopiesOnlyUnsavedChangesThatNoCopyHoldsYet)
{
    model::CPolicyPrompt prompt(model::PromptAnswer::No);
    app::ProjectFlows flows(prompt, crypto);
    app::DocumentEvents events;
    flows.SetEvents(&events);
    ASSERT_TRUE(flows.OpenProject(folder));
    app::Autosave autosave(flows, &events);
    EXPECT_FALSE(autosave.WriteIfNeeded()) << "nothing unsaved";
    EXPECT_FALSE(fs::exists(CopyFile()));

    flows.Album()->RecordUndo();
    flows.Album()->Page(0)->Child(0)->MoveBy(0.1f, 0.0f);
    events.Notify(app::PageContent);
    EXPECT_TRUE(autosave.WriteIfNeeded());
    EXPECT_TRUE(flows.IsModified()) << "a recovery copy is not a save";
    EXPECT_TRUE(flows.Album()->Page(0)->IsModified());
    EXPECT_EQ(testutil::ReadFile(fs::path(folder) / "velanza.vzp"), savedBytes);
    ASSERT_TRUE(fs::exists(CopyFile()));
    EXPECT_TRUE(crypto.VerifyFile(CopyFile().string()).ok()) << "the copy is signed as a save is";
    EXPECT_TRUE(fs::exists(fs::path(model::RecoveryFolder(folder)) / "immagini.xml"));
    EXPECT_FALSE(autosave.WriteIfNeeded()) << "no change since the last copy";
}

TEST_F(AutosaveRecovery, TheIntervalComesFromTheSettingsAndZeroTurnsItOff)
{
    int argc = 1;
    char name[] = "tests_app";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // timers need one
    const QString ini = QString::fromStdString((tmp.path() / "orlimba.ini").string());
    app::Settings::UseIniFileForProcess(ini);
    model::CPolicyPrompt prompt;
    app::ProjectFlows flows(prompt, crypto);
    app::Autosave autosave(flows);
    autosave.ApplySettings();
    EXPECT_TRUE(autosave.Active()) << "two minutes by default";
    ASSERT_TRUE(app::Settings().SetInteger(app::SettingKey::AutosaveMinutes, 0));
    autosave.ApplySettings();
    EXPECT_FALSE(autosave.Active());
    app::Settings::UseIniFileForProcess({});
}

TEST_F(AutosaveRecovery, TheLabPackageNeverHoldsTheCopy)
{
    model::CPolicyPrompt prompt(model::PromptAnswer::No);
    app::ProjectFlows flows(prompt, crypto);
    ASSERT_TRUE(flows.OpenProject(folder));
    flows.Album()->Page(0)->RemoveChildAt(0); // no picture to send
    flows.Album()->SetStructureChanged(true);
    ASSERT_TRUE(flows.WriteRecoveryCopy());
    ASSERT_TRUE(fs::exists(CopyFile()));

    model::SLabExportSource source;
    source.album = flows.Album();
    source.projectFolder = folder;
    source.sign = [this](const std::string& path, std::string*) { return crypto.SignFile(path); };
    const model::SLabExportResult sent = model::SendToLab((tmp.path() / "Lab").string(), source);
    ASSERT_TRUE(sent.complete()) << (sent.failures.empty() ? "" : sent.failures[0]);
    for (const std::string& file : sent.files)
        EXPECT_EQ(file.find(model::kRecoveryFolderName), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(fs::path(sent.folder) / model::kRecoveryFolderName));
}

} // namespace
