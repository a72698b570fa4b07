// The writer's lock of a project folder, held by another process (a forked
// child) or by this one.
#include "imaging/CryptoEngine.h"
#include "model/Nodes.h"
#include "model/ProjectLock.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using model::CProjectLock;
using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;
namespace fs = std::filesystem;

namespace {

// A child process that takes the lock of a folder and keeps it until told to
// go (or killed). Before it goes it writes `marker`, when one is given.
class LockingChild {
public:
    // Forks a child that tries the lock without waiting, reports 'L' or 'F' through the ready
    // pipe, then blocks on the go pipe. The parent blocks on the ready pipe, so when the
    // constructor returns the child's attempt is over, and Locked() tells its result while the
    // child still holds what it got.
    explicit LockingChild(const std::string& folder, const std::string& marker = {})
    {
        int ready[2], go[2];
        // If a pipe cannot be made, no child is forked, m_pid stays -1 and Locked() stays false.
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        // On a failed fork m_pid is -1, so the parent closes the write end of ready and its read
        // below gets end of file, which leaves m_locked false.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            // ::_exit below runs no destructors, so this lock ends only when the child process
            // ends, the same way as when the child is killed.
            auto lock = CProjectLock::Acquire(folder, CProjectLock::Wait::No);
            const char state = lock ? 'L' : 'F';
            (void)!::write(ready[1], &state, 1);
            // Blocks until Release writes a byte, or until the parent's write end is closed.
            char c;
            (void)!::read(go[0], &c, 1);
            // Written before the child ends, so a writer that gets the lock after the child is
            // gone always finds the marker.
            if (!marker.empty())
                WriteFile(marker, "released");
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char state = 0;
        // Any byte other than 'L', or end of file from a child that died or was never forked,
        // leaves m_locked false.
        m_locked = ::read(ready[0], &state, 1) == 1 && state == 'L';
        ::close(ready[0]);
    }
    // Kills and reaps a child that is still waiting; after Release the pid is -1, so Kill does
    // nothing.
    ~LockingChild()
    {
        Kill();
        if (m_go >= 0)
            ::close(m_go);
    }
    bool Locked() const { return m_locked; }
    pid_t Pid() const { return m_pid; }
    // Lets the child write its marker and end normally.
    void Release()
    {
        (void)!::write(m_go, "g", 1);
        // Waits for the child to end, so when this returns its marker is written and its lock is
        // gone.
        Reap();
    }
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Reap();
        }
    }

private:
    // Collects the ended child and sets m_pid to -1, so later Kill or Reap calls neither signal
    // nor wait on that pid again.
    void Reap()
    {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_locked = false;
};

TEST(ProjectLock, SecondWriterIsRefusedWithTheHolderUntilTheHolderDies)
{
    TempFolder dir;
    LockingChild child(dir.path());
    ASSERT_TRUE(child.Locked());
    const pid_t holder = child.Pid();

    // Starts at a value the test must see replaced, so a call that left outcome untouched would
    // fail.
    CProjectLock::Outcome outcome = CProjectLock::Outcome::Acquired;
    std::string error;
    long pid = 0;
    // The last argument asks for the holder's process id.
    EXPECT_FALSE(CProjectLock::Acquire(dir.path(), CProjectLock::Wait::No, &outcome, &error, &pid));
    EXPECT_EQ(outcome, CProjectLock::Outcome::InUse);
    EXPECT_EQ(pid, long(holder));
    EXPECT_EQ(error, "project in use by another program (process " + std::to_string(holder) + ")");
    // HeldHere is false because the lock belongs to the child, not to this process.
    EXPECT_FALSE(CProjectLock::HeldHere(dir.path()));

    // A holder that dies (no clean-up of its own) leaves the project free.
    child.Kill();
    // Kill has already reaped the child, so this attempt runs only after the holder has ended.
    auto lock = CProjectLock::Acquire(dir.path(), CProjectLock::Wait::No, &outcome, &error);
    ASSERT_TRUE(lock) << error;
    EXPECT_EQ(outcome, CProjectLock::Outcome::Acquired);
    // The lock file holds the holder's process id followed by a newline.
    EXPECT_EQ(ReadFile(dir / CProjectLock::kLockFileName), std::to_string(::getpid()) + "\n");
    EXPECT_TRUE(CProjectLock::HeldHere(dir.path()));
    // Dropping the lock object gives the project up within this process at once.
    lock.reset();
    EXPECT_FALSE(CProjectLock::HeldHere(dir.path()));
}

TEST(ProjectLock, WaitingWriterGetsTheLockOnceTheHolderIsDone)
{
    TempFolder dir;
    const std::string marker = dir / "released";
    LockingChild child(dir.path(), marker);
    ASSERT_TRUE(child.Locked());

    bool markerSeen = false;
    CProjectLock::Outcome outcome = CProjectLock::Outcome::Failed;
    // The thread may call Acquire before or after Release. Either way it can only get the lock
    // once the child has ended, which is after the marker was written.
    std::thread waiter([&] {
        auto lock = CProjectLock::Acquire(dir.path(), CProjectLock::Wait::Yes, &outcome);
        // The holder wrote its marker before it let go.
        markerSeen = lock && fs::exists(marker);
    });
    child.Release();
    waiter.join();
    EXPECT_EQ(outcome, CProjectLock::Outcome::Acquired);
    EXPECT_TRUE(markerSeen);
}

TEST(ProjectLock, SecondLockInTheSameProcessIsRefusedEvenWhenAskedToWait)
{
    TempFolder dir;
    auto first = CProjectLock::Acquire(dir.path(), CProjectLock::Wait::No);
    ASSERT_TRUE(first);
    CProjectLock::Outcome outcome = CProjectLock::Outcome::Acquired;
    long pid = 0;
    // A wait for a lock this process already holds could not end while it holds it, so Acquire
    // refuses at once and names this process.
    EXPECT_FALSE(CProjectLock::Acquire(dir.path(), CProjectLock::Wait::Yes, &outcome, nullptr, &pid));
    EXPECT_EQ(outcome, CProjectLock::Outcome::InUse);
    EXPECT_EQ(pid, long(::getpid()));
    // The same folder reached through a link is the same project.
    fs::create_directory_symlink(dir.path(), dir / "link");
    // HeldHere goes by the folder itself, not by how its path is spelled.
    EXPECT_TRUE(CProjectLock::HeldHere(dir / "link"));
}

TEST(ProjectLock, LinksAndOtherOddLockFilesAreRefused)
{
    TempFolder outside, dir;
    const std::string target = outside / "victim";
    WriteFile(target, "keep me");
    // Each case puts something other than a plain file where the lock file goes.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
            {"link to a file", [&](const std::string& p) { fs::create_symlink(target, p); }},
            {"dangling link", [&](const std::string& p) { fs::create_symlink(outside / "absent", p); }},
            {"folder", [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        const std::string lockPath = dir / CProjectLock::kLockFileName;
        // Removes the previous case's link or folder; for a link, remove_all removes the link, not
        // what it points to.
        fs::remove_all(lockPath);
        c.make(lockPath);
        CProjectLock::Outcome outcome = CProjectLock::Outcome::Acquired;
        std::string error;
        EXPECT_FALSE(CProjectLock::Acquire(dir.path(), CProjectLock::Wait::No, &outcome, &error)) << c.what;
        // The result is Failed rather than InUse, because no one holds the folder; the lock file
        // itself cannot be used.
        EXPECT_EQ(outcome, CProjectLock::Outcome::Failed) << c.what;
        EXPECT_NE(error.find(lockPath), std::string::npos) << c.what << ": " << error;
    }
    // The file behind the link kept its text and the dangling link's target was not created, so
    // Acquire neither wrote through a link nor followed one to create a file.
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(fs::exists(outside / "absent"));
}

class ProjectLockDocument : public ::testing::Test {
protected:
    // Makes a fresh key, loads it, and saves a signed one-page project whose file and folder paths
    // the tests read back.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(m_dir / "private.key", 1024, error)) << error;
        ASSERT_TRUE(m_crypto.AcquireProvider());
        ASSERT_TRUE(m_crypto.LoadKey(m_dir / "private.key"));
        auto doc = model::CVelanzaDoc::CreateEmpty("Rossi", m_dir.path(), 300, 200, m_crypto);
        doc->AddPageWhenEmpty();
        ASSERT_TRUE(doc->SaveProject());
        m_file = doc->ProjectFile();
        m_folder = doc->ProjectFolder();
    }
    imaging::CCryptoEngine m_crypto;
    TempFolder m_dir;
    std::string m_file, m_folder;
};

TEST_F(ProjectLockDocument, ReaderLeavesTheFolderAsItFoundIt)
{
    // The saved project has no lock file, so the check after Open starts from a known state.
    ASSERT_FALSE(fs::exists(m_folder + "/" + CProjectLock::kLockFileName));
    EXPECT_EQ(model::CVelanzaDoc::Open(m_file, m_crypto)->Root().PageCount(), 1);
    EXPECT_FALSE(fs::exists(m_folder + "/" + CProjectLock::kLockFileName)) << "a reader makes no lock file";
}

TEST_F(ProjectLockDocument, ReaderLeavesAPendingSaveToTheWriterThatHoldsTheProject)
{
    // What a writer's save has written so far, while another program opens
    // the project to read it.
    const std::string pending = model::CVelanzaDoc::PendingProjectPath(m_file);
    const std::string pendingSig = model::CVelanzaDoc::PendingSignaturePath(m_file);
    // These contents are not a valid project or signature; the test only checks that the files are
    // present and what they hold.
    WriteFile(pending, "half a proj");
    WriteFile(pendingSig, "x");
    {
        // The child holds the writer's lock for this block only; its destructor kills it at the
        // closing brace, which frees the project.
        LockingChild writer(m_folder);
        ASSERT_TRUE(writer.Locked());
        // Open still reads the saved one-page project and leaves both pending files as they were.
        EXPECT_EQ(model::CVelanzaDoc::Open(m_file, m_crypto)->Root().PageCount(), 1);
        EXPECT_EQ(ReadFile(pending), "half a proj");
        EXPECT_EQ(ReadFile(pendingSig), "x");
    }
    // Once no writer holds it, opening clears what an ended save left.
    EXPECT_EQ(model::CVelanzaDoc::Open(m_file, m_crypto)->Root().PageCount(), 1);
    // With no holder, this second Open removed both pending files.
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_FALSE(fs::exists(pendingSig));
}

} // namespace
