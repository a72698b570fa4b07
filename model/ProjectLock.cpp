#include "model/ProjectLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace model {

namespace {

using FolderId = std::pair<unsigned long long, unsigned long long>; // device, inode

std::mutex g_heldMutex;
std::set<FolderId> g_held; // folders whose lock a CProjectLock of this process holds

bool FolderIdOf(const std::string& folder, FolderId& id)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

// The process holding the flock() of fd's file, as the kernel lists it in
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 1234 fe:00:56789 0 EOF"); 0 when
// it is not listed there.
long KernelHolder(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return 0;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", unsigned(major(st.st_dev)), unsigned(minor(st.st_dev)),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, device;
        long pid = 0;
        // Waiting requests are listed with "->" and hold nothing.
        if (!(words >> number >> kind) || kind != "FLOCK" || !(words >> advisory >> mode >> pid >> device))
            continue;
        if (device == id && pid > 0)
            return pid;
    }
    return 0;
}

// The holder of the lock: from the kernel where it says, else the process id
// the holder wrote into the file.
long ReadHolder(int fd)
{
    if (const long pid = KernelHolder(fd))
        return pid;
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

void WriteHolder(int fd)
{
    const std::string text = std::to_string(long(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()))
        return;
    // The lock holds without the process id; a second writer then says less.
}

void Report(CProjectLock::Outcome value, const std::string& text, CProjectLock::Outcome* outcome, std::string* error)
{
    if (outcome)
        *outcome = value;
    if (error)
        *error = text;
}

std::string InUseText(long pid)
{
    std::string text = CProjectLock::kInUseText;
    if (pid > 0)
        text += " (process " + std::to_string(pid) + ")";
    return text;
}

} // namespace

CProjectLock::CProjectLock(int fd, std::string folder, unsigned long long device, unsigned long long inode)
    : m_fd(fd)
    , m_folder(std::move(folder))
    , m_device(device)
    , m_inode(inode)
{}

CProjectLock::~CProjectLock()
{
    {
        std::lock_guard guard(g_heldMutex);
        g_held.erase({m_device, m_inode});
    }
    // A free project names no holder. Closing the only descriptor of the
    // lock file releases the lock.
    if (m_wroteHolder)
        (void)!::ftruncate(m_fd, 0);
    ::close(m_fd);
}

bool CProjectLock::HeldHere(const std::string& projectFolder)
{
    FolderId id;
    if (!FolderIdOf(projectFolder, id))
        return false;
    std::lock_guard guard(g_heldMutex);
    return g_held.count(id) != 0;
}

std::unique_ptr<CProjectLock> CProjectLock::Acquire(const std::string& projectFolder, Wait wait, Outcome* outcome,
                                                    std::string* error, long* holderPid)
{
    return Take(projectFolder, wait, false, outcome, error, holderPid);
}

std::unique_ptr<CProjectLock> CProjectLock::AcquireExisting(const std::string& projectFolder, Outcome* outcome)
{
    return Take(projectFolder, Wait::No, true, outcome, nullptr, nullptr);
}

std::unique_ptr<CProjectLock> CProjectLock::Take(const std::string& projectFolder, Wait wait, bool reader,
                                                 Outcome* outcome, std::string* error, long* holderPid)
{
    if (holderPid)
        *holderPid = 0;
    FolderId id;
    if (!FolderIdOf(projectFolder, id)) {
        Report(Outcome::Failed, "the project folder " + projectFolder + " does not exist", outcome, error);
        return nullptr;
    }
    if (HeldHere(projectFolder)) {
        // A second lock in the same process would wait for itself.
        if (holderPid)
            *holderPid = long(::getpid());
        Report(Outcome::InUse, "the project is already open in this program", outcome, error);
        return nullptr;
    }
    const std::string path = projectFolder + "/" + kLockFileName;
    // A planted link must not make the program create or lock a file
    // elsewhere: the lock file is a regular file of the folder itself.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int flags = reader ? O_RDONLY : O_RDWR | O_CREAT;
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) {
            const int err = errno;
            Report(Outcome::Failed,
                   "cannot make the lock file " + path + ": "
                           + (err == ELOOP ? std::string("it is a symbolic link") : std::strerror(err)),
                   outcome, error);
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            Report(Outcome::Failed, "the lock file " + path + " is not a regular file", outcome, error);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                const int err = errno;
                ::close(fd);
                Report(Outcome::Failed, "cannot lock " + path + ": " + std::strerror(err), outcome, error);
                return nullptr;
            }
            const long holder = ReadHolder(fd);
            if (wait == Wait::No) {
                ::close(fd);
                if (holderPid)
                    *holderPid = holder;
                Report(Outcome::InUse, InUseText(holder), outcome, error);
                return nullptr;
            }
            int rc;
            do
                rc = ::flock(fd, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                const int err = errno;
                ::close(fd);
                Report(Outcome::Failed, "cannot lock " + path + ": " + std::strerror(err), outcome, error);
                return nullptr;
            }
        }
        // The lock counts only on the file that stands at the name now; one
        // replaced meanwhile is tried again.
        struct stat now;
        if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        if (!reader)
            WriteHolder(fd);
        {
            std::lock_guard guard(g_heldMutex);
            g_held.insert(id);
        }
        Report(Outcome::Acquired, {}, outcome, error);
        std::unique_ptr<CProjectLock> lock(new CProjectLock(fd, projectFolder, id.first, id.second));
        lock->m_wroteHolder = !reader;
        return lock;
    }
    Report(Outcome::Failed, "the lock file " + path + " keeps being replaced", outcome, error);
    return nullptr;
}

} // namespace model
