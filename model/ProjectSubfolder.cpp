/*
 * Opens a named folder inside a project folder, refusing a link or a non-folder at that name, and
 * keeps the descriptor. Open checks the name and opens the project folder, which may itself be a
 * link. It then opens the name with O_NOFOLLOW, creating the folder first when asked and it is
 * absent. Refusal turns a failure into a sentence that says link or not a folder, and
 * ProjectSubfolderProblem gives that sentence without keeping anything open. Moves pass the
 * descriptor on and leave -1 behind, so only one object closes it.
 */
#include "model/ProjectSubfolder.h"

#include "model/FileNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace model {

namespace fs = std::filesystem;

namespace {

std::string SysText(const fs::path& shown, int err) { return PathUtf8(shown) + ": " + std::strerror(err); }

// What is at name in dirFd, when it is not a folder: a sentence; empty for a
// folder or nothing.
std::string Refusal(int dirFd, const std::string& name, const fs::path& shown)
{
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW examines the entry itself, not its target; if the stat fails, the empty
    // result makes callers fall back to the errno text.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return PathUtf8(shown) + " is a symbolic link; the folders of a project must be real folders";
    if (!S_ISDIR(st.st_mode))
        return PathUtf8(shown) + " is not a folder";
    return {};
}

} // namespace

CProjectSubfolder::~CProjectSubfolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CProjectSubfolder::CProjectSubfolder(CProjectSubfolder&& other) noexcept
    : m_fd(other.m_fd)
    , m_shown(std::move(other.m_shown))
{
    // With -1 here, the moved-from destructor cannot close a descriptor this object now owns.
    other.m_fd = -1;
}

CProjectSubfolder& CProjectSubfolder::operator=(CProjectSubfolder&& other) noexcept
{
    if (this != &other) {
        // The descriptor held before is closed first, so it does not leak.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_shown = std::move(other.m_shown);
        other.m_fd = -1;
    }
    return *this;
}

CProjectSubfolder CProjectSubfolder::Open(const fs::path& projectFolder, const std::string& name, Mode mode,
                                          std::string* error)
{
    CProjectSubfolder folder;
    folder.m_shown = projectFolder / Utf8Path(name);
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        // On failure a fresh default object is returned, so its ShownPath is empty.
        return CProjectSubfolder();
    };
    if (!IsPlainFileName(name))
        return fail(PathUtf8(folder.m_shown) + ": not a plain folder name");
    const int projectFd = ::open(projectFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (projectFd < 0)
        return fail(SysText(projectFolder, errno));
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(projectFd, name.c_str(), flags);
    // Only ENOENT leads to creation; ELOOP from a link or ENOTDIR from a file stays a failure.
    if (fd < 0 && errno == ENOENT && mode == Mode::CreateIfMissing) {
        // mkdirat never follows a link at the last component: a dangling
        // link there makes it fail with EEXIST, and the open below refuses it.
        if (::mkdirat(projectFd, name.c_str(), 0755) != 0 && errno != EEXIST) {
            const int err = errno;
            ::close(projectFd);
            return fail(SysText(folder.m_shown, err));
        }
        fd = ::openat(projectFd, name.c_str(), flags);
    }
    if (fd < 0) {
        // errno is saved first because fstatat in Refusal may overwrite it.
        const int err = errno;
        std::string why = Refusal(projectFd, name, folder.m_shown);
        ::close(projectFd);
        return fail(why.empty() ? SysText(folder.m_shown, err) : why);
    }
    ::close(projectFd);
    folder.m_fd = fd;
    return folder;
}

fs::path CProjectSubfolder::Path() const
{
    if (m_fd < 0)
        return {};
    // For descriptor 7 this is "/proc/self/fd/7".
    return fs::path("/proc/self/fd") / std::to_string(m_fd);
}

fs::path CProjectSubfolder::File(const std::string& name) const
{
    if (m_fd < 0 || !IsPlainFileName(name))
        return {};
    return Path() / Utf8Path(name);
}

std::string ProjectSubfolderProblem(const fs::path& projectFolder, const std::string& name)
{
    const fs::path shown = projectFolder / Utf8Path(name);
    const int projectFd = ::open(projectFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the project folder cannot be opened, no problem is reported.
    if (projectFd < 0)
        return {};
    std::string why = Refusal(projectFd, name, shown);
    ::close(projectFd);
    return why;
}

} // namespace model
