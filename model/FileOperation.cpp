// Copying and deleting files and folders (see FileOperation.h).
#include "model/FileOperation.h"

#include "model/UserPrompt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace model {

namespace {

// A lone "/" is kept so the root does not become empty; "a/b//" becomes "a/b", which fileNameOf
// and folderOf can then split.
std::string stripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The parent part of a path: "." for a bare name and "/" for "/x", so the result is never empty
// when it is opened or compared.
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The real path of an existing folder, or empty.
std::string realFolder(const std::string& path)
{
    // With a null buffer realpath allocates the result with malloc, so it is copied and freed
    // here; links, "." and ".." are resolved, which lets Copy compare folders by where they really
    // are.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out = real;
    std::free(real);
    return out;
}

// Owns one descriptor and closes it at scope exit; release hands it over (to an explicit close or
// to fdopendir) so it is never closed twice.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

CFileOperation::CFileOperation(CUserPrompt* prompt)
    : m_pPrompt(prompt)
{}

// Records an errno value and its text and returns false, so a failure can be written as "return
// systemError(...)".
bool CFileOperation::systemError(int code)
{
    m_dwError = code;
    m_sError = std::strerror(code);
    return false;
}

// An error code of 0 marks a message of this class rather than a system error.
bool CFileOperation::ownError(const std::string& text)
{
    m_dwError = 0;
    m_sError = text;
    return false;
}

// A missing path, or a path with a component that is not a folder, is a valid answer
// (Kind::Missing), not a failure; only other stat errors fail. With followLinks a link is
// classified by what it points to.
bool CFileOperation::classify(const std::string& path, Kind& kind, bool followLinks)
{
    struct stat st;
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            kind = Kind::Missing;
            return true;
        }
        return systemError(errno);
    }
    kind = S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
    return true;
}

// Gives the next name of the series "x", "Copy of x", "Copy (1) of x", "Copy (2) of x". At most 18
// digits are read, so n + 1 cannot overflow; digits not followed by ") of " fall through, e.g.
// "Copy (7x" becomes "Copy of Copy (7x".
std::string CFileOperation::NextCopyName(const std::string& name)
{
    static const std::string kCopyOf = "Copy of ";
    static const std::string kCopyParen = "Copy (";
    static const std::string kOf = ") of ";
    if (name.compare(0, kCopyParen.size(), kCopyParen) == 0) {
        size_t i = kCopyParen.size();
        unsigned long long n = 0;
        size_t digits = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 18) {
            n = n * 10 + unsigned(name[i] - '0');
            ++i;
            ++digits;
        }
        if (digits > 0 && name.compare(i, kOf.size(), kOf) == 0)
            return kCopyParen + std::to_string(n + 1) + name.substr(i);
    }
    if (name.compare(0, kCopyOf.size(), kCopyOf) == 0)
        return "Copy (1) of " + name.substr(kCopyOf.size());
    return kCopyOf + name;
}

// ---------------------------------------------------------------------------
// Copy

bool CFileOperation::Copy(const std::string& sourceIn, const std::string& destinationIn)
{
    const std::string source = stripTrailingSlashes(sourceIn);
    const std::string destination = stripTrailingSlashes(destinationIn);
    // Starts at -1 because copyFolder increments it on entry, so the top folder is copied at depth
    // 0.
    m_nRecursionDepth = -1;

    Kind src, dst;
    // Both sides are classified through links; a missing destination is an error only for a folder
    // copy, since a file copy creates the file under that name.
    if (!classify(source, src, true) || !classify(destination, dst, true))
        return false;
    if (src == Kind::Missing)
        return ownError(source + kNotFoundText);

    if (src == Kind::Folder) {
        if (dst == Kind::File)
            return ownError(kWrongOperationText);
        if (dst == Kind::Missing)
            return ownError(destination + kNotFoundText);
        const std::string realSrc = realFolder(source), realDst = realFolder(destination);
        // realpath sets errno when it fails, and that becomes the reported error.
        if (realSrc.empty() || realDst.empty())
            return systemError(errno);
        // A folder copied into its own parent: nothing to do.
        if (realDst == folderOf(realSrc))
            return true;
        // A folder copied into itself or one of its subfolders would never end.
        if (realDst == realSrc || realDst.compare(0, realSrc.size() + 1, realSrc + "/") == 0)
            return ownError(kWrongOperationText);
        return copyFolder(source, destination);
    }

    // Into an existing folder the file keeps its name, e.g. "/a/b.txt" copied to folder "/c" is
    // written as "/c/b.txt"; otherwise the destination is the new file's full path.
    const std::string target = dst == Kind::Folder ? joinPath(destination, fileNameOf(source)) : destination;
    return copyFile(source, target);
}

// Creates destFolder/<name of source> and fills it: subfolders by recursion, files through
// copyFile. An existing folder of that name is merged into; a file holding the name fails with
// EEXIST. Entry names are collected and the directory closed before recursing, so open directory
// handles do not pile up with depth.
bool CFileOperation::copyFolder(const std::string& source, const std::string& destFolder)
{
    ++m_nRecursionDepth;
    const std::string created = joinPath(destFolder, fileNameOf(source));
    if (::mkdir(created.c_str(), 0777) != 0) {
        int err = errno;
        struct stat st;
        if (err != EEXIST)
            return systemError(err);
        if (::stat(created.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return systemError(EEXIST); // a file holds the folder's name
    }
    DIR* dir = ::opendir(source.c_str());
    if (!dir)
        return systemError(errno);
    std::vector<std::string> names;
    // readdir returns null both at the end and on error, so errno is cleared first and only a
    // non-zero value afterwards means an error.
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    int readErr = errno;
    ::closedir(dir);
    if (readErr != 0)
        return systemError(readErr);

    for (const std::string& name : names) {
        const std::string entry = joinPath(source, name);
        struct stat lst, st;
        if (::lstat(entry.c_str(), &lst) != 0)
            return systemError(errno);
        // lstat, not stat, so a link to a folder is not taken for a folder and recursed into.
        if (S_ISDIR(lst.st_mode)) {
            if (!copyFolder(entry, created))
                return false;
            continue;
        }
        if (S_ISLNK(lst.st_mode)) {
            // A link to a folder is not followed (it could lead back up the
            // tree and never end); a link to a file is copied as that file;
            // a dangling link is left out.
            if (::stat(entry.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
                continue;
        }
        if (!copyFile(entry, joinPath(created, name)))
            return false;
    }
    --m_nRecursionDepth;
    return true;
}

// Without m_bOverwrite the name is advanced with NextCopyName until lstat finds nothing, e.g.
// "b.txt", "Copy of b.txt", "Copy (1) of b.txt"; O_EXCL then makes creation fail rather than
// replace a file that appeared in between.
bool CFileOperation::copyFile(const std::string& source, const std::string& targetIn)
{
    std::string target = targetIn;
    struct stat st;
    if (!m_bOverwrite) {
        const std::string folder = folderOf(target);
        while (::lstat(target.c_str(), &st) == 0)
            target = joinPath(folder, NextCopyName(fileNameOf(target)));
    }

    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat srcSt;
    if (in.get() < 0 || ::fstat(in.get(), &srcSt) != 0)
        return systemError(errno);
    // Only regular files are copied; a device, pipe or socket ends the operation with
    // kWrongOperationText.
    if (!S_ISREG(srcSt.st_mode))
        return ownError(kWrongOperationText);
    // Device and inode identify the same file under another name or through a link; opening it
    // with O_TRUNC would empty the source before it is read.
    if (m_bOverwrite && ::stat(target.c_str(), &st) == 0 && st.st_dev == srcSt.st_dev && st.st_ino == srcSt.st_ino)
        return true; // the file onto itself

    // O_NOFOLLOW makes the open fail when the target is a symbolic link; a new file gets the
    // source's permission bits, subject to the umask.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (m_bOverwrite ? O_TRUNC : O_EXCL);
    Fd out(::open(target.c_str(), flags, srcSt.st_mode & 0777));
    if (out.get() < 0)
        return systemError(errno);

    char buf[65536];
    for (;;) {
        ssize_t got = ::read(in.get(), buf, sizeof buf);
        // Reads interrupted by a signal are retried; on a real read or write error the partly
        // written target is removed before the error is reported.
        if (got < 0 && errno == EINTR)
            continue;
        int err = errno;
        if (got < 0) {
            ::unlink(target.c_str());
            return systemError(err);
        }
        if (got == 0)
            break;
        const char* p = buf;
        // write may accept fewer bytes than asked, so p advances until the whole chunk is out.
        while (got > 0) {
            ssize_t put = ::write(out.get(), p, size_t(got));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                err = errno;
                ::unlink(target.c_str());
                return systemError(err);
            }
            p += put;
            got -= put;
        }
    }
    // close is checked because some write errors only show there; release keeps Fd from closing
    // the descriptor a second time.
    if (::close(out.release()) != 0) {
        int err = errno;
        ::unlink(target.c_str());
        return systemError(err);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Delete: walks by file descriptors, never through a symbolic link.

bool CFileOperation::Delete(const std::string& pathIn)
{
    const std::string path = stripTrailingSlashes(pathIn);
    m_nRecursionDepth = -1;
    struct stat st;
    // lstat, so a link named by path is removed itself rather than its target.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ownError(path + kNotFoundText);
        return systemError(errno);
    }
    // Everything below is reached by name relative to this descriptor; folderOf gives "." for a
    // bare name, so the current folder is opened.
    Fd parent(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return systemError(errno);
    bool skipped = false;
    return deleteAt(parent.get(), fileNameOf(path), path, skipped);
}

// Removes one entry of dirFd: a non-folder once readOnlyRule lets it go, a folder after its
// contents. skipped reports that something was kept on the user's answer, so the caller does not
// treat the remaining item as a failure.
bool CFileOperation::deleteAt(int dirFd, const std::string& name, const std::string& shownPath, bool& skipped)
{
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError(errno);
    if (!S_ISDIR(st.st_mode)) {
        bool keep = false;
        if (!readOnlyRule(dirFd, name, keep))
            return false;
        if (keep) {
            skipped = true;
            return true;
        }
        if (::unlinkat(dirFd, name.c_str(), 0) != 0)
            return systemError(errno);
        return true;
    }

    // Together with the AT_SYMLINK_NOFOLLOW stat above, O_NOFOLLOW means a link is unlinked like a
    // file and never entered.
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return systemError(errno);
    bool inner = false;
    ++m_nRecursionDepth;
    // The descriptor passes to deleteFolderContents, which closes it on every path.
    bool ok = deleteFolderContents(fd.release(), shownPath, inner);
    --m_nRecursionDepth;
    if (!ok)
        return false;
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
        // Removing a folder that still holds a kept entry fails; inner tells that case apart from
        // a real failure.
        if (inner) {
            skipped = true;
            return true; // kept on the user's answer: not an error
        }
        return systemError(errno);
    }
    return true;
}

// Takes ownership of fd.
bool CFileOperation::deleteFolderContents(int fd, const std::string& shownPath, bool& skipped)
{
    // On success the DIR owns fd and closedir closes it; on failure it has to be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int err = errno;
        ::close(fd);
        return systemError(err);
    }
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    int readErr = errno;
    // A read error sets ok to false, so no entry is deleted; otherwise the loop stops at the first
    // failed entry, and entries already removed stay removed.
    bool ok = readErr == 0 || systemError(readErr);
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = deleteAt(::dirfd(dir), names[i], joinPath(shownPath, names[i]), skipped);
    ::closedir(dir);
    return ok;
}

// Links and entries with the owner write bit pass at once. For a read-only entry with
// m_bAskIfReadOnly set, Cancel fails with kCancelledText, any answer but Yes keeps the entry and
// sets m_bAborted, and without a prompt object the answer is No. With Yes, or when not asking, the
// owner write bit is added.
bool CFileOperation::readOnlyRule(int dirFd, const std::string& name, bool& keep)
{
    keep = false;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError(errno);
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0)
        return true;
    if (m_bAskIfReadOnly) {
        PromptAnswer answer = PromptAnswer::No;
        if (m_pPrompt)
            answer = m_pPrompt->AskYesNoCancel(name + kReadOnlyQuestion, kReadOnlyCaption, PromptIcon::Question);
        if (answer == PromptAnswer::Cancel) {
            m_bAborted = true;
            return ownError(kCancelledText);
        }
        if (answer != PromptAnswer::Yes) {
            m_bAborted = true;
            keep = true;
            return true;
        }
    }
    // Clear the read-only state, as the user agreed (or was not asked).
    if (::fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) != 0)
        return systemError(errno);
    return true;
}

} // namespace model
