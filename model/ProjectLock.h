#pragma once
// The writer's lock of a project folder.
//
// Whoever changes a project holds its lock for as long as it may write: the
// main window from opening the project to closing it, and each command-line
// command that saves, from before it reads the project to its end. A second
// writer is refused at once (the message names the holder's process when it
// is known) or, when it asks to, waits until the first one is done. Readers
// (drawing a page, sending to the lab, saving a template) take no lock.
//
// The lock is an advisory flock() on "velanza.lock" in the project folder.
// The kernel releases it when the holding process ends, however it ends, so
// a crash never leaves a project locked; the file itself stays and is
// reused. A second writer names the holder from the kernel's list of locks,
// or else from the process id the holder writes into the file. The descriptor is closed on exec, so programs started by
// the holder (the external editor) never inherit the lock.
#include <memory>
#include <string>

namespace model {

class CProjectLock {
public:
    static constexpr const char* kLockFileName = "velanza.lock";
    static constexpr const char* kInUseText = "project in use by another program";

    enum class Wait { No, Yes };
    enum class Outcome {
        Acquired,
        InUse,  // another process (or another lock of this one) holds it
        Failed, // the lock file cannot be made or locked (read-only folder...)
    };

    // Takes the lock of projectFolder. With Wait::Yes, blocks until the
    // holder lets go (never when this process holds it already). Nothing
    // when it was not taken: outcome says why, error holds a message such
    // as "project in use by another program (process 1234)", and holderPid
    // the holder's process id (0 when unknown).
    static std::unique_ptr<CProjectLock> Acquire(const std::string& projectFolder, Wait wait,
                                                 Outcome* outcome = nullptr, std::string* error = nullptr,
                                                 long* holderPid = nullptr);
    // The same for a short look by a reader (finishing an interrupted save):
    // never waits, never makes the lock file or writes into it, so a reader
    // leaves the folder as it found it. Outcome Failed when the folder has
    // no lock file (no writer has ever locked it).
    static std::unique_ptr<CProjectLock> AcquireExisting(const std::string& projectFolder, Outcome* outcome = nullptr);
    // Whether a lock object of this process holds the lock of projectFolder.
    static bool HeldHere(const std::string& projectFolder);

    ~CProjectLock();
    CProjectLock(const CProjectLock&) = delete;
    CProjectLock& operator=(const CProjectLock&) = delete;

    const std::string& Folder() const { return m_folder; }

private:
    static std::unique_ptr<CProjectLock> Take(const std::string& projectFolder, Wait wait, bool reader,
                                              Outcome* outcome, std::string* error, long* holderPid);
    CProjectLock(int fd, std::string folder, unsigned long long device, unsigned long long inode);

    int m_fd;
    std::string m_folder;
    unsigned long long m_device;
    unsigned long long m_inode;
    bool m_wroteHolder = false;
};

} // namespace model
