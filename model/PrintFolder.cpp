/*
 * Moves a print's page images from a private folder of the project into prt, and keeps the marker
 * that says prt holds an unfinished set. Open makes prt (through CProjectSubfolder) and a fresh
 * TempPrt- folder, and keeps descriptors of the project folder and of that private folder. Writers
 * reach the private folder through PendingFile. Commit then writes the marker, renames each page
 * into prt and removes earlier print files not among them; it takes the marker away only for a
 * complete print. RemovePending drops the private folder and runs from Commit and from the
 * destructor.
 */
#include "model/PrintFolder.h"

#include "model/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace model {

namespace fs = std::filesystem;

namespace {

// Prefix of the private folder's name; Open appends six random letters or digits.
constexpr const char* kPendingPrefix = "TempPrt-";

// What the marker says to whoever opens it.
constexpr const char kMarkerText[] = "La cartella prt contiene le pagine di una stampa non completata:\r\n"
                                     "non formano un album completo. Stampare di nuovo il progetto.\r\n";

// True only for a non-empty range of ASCII digits, so each number in a page name needs at least
// one digit.
bool AllDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

std::string SysText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The names in the folder open at dirFd (read through a descriptor of its own).
std::vector<std::string> Entries(int dirFd)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a fresh
    // descriptor of the same folder is opened here and the caller's dirFd stays usable; any
    // failure gives an empty list.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Dropping "." and ".." lets callers unlink every name returned.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool IsRegularFileAt(int dirFd, const std::string& name)
{
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link named like a page is not a regular file, so Commit leaves it
    // in prt.
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool IsPrintFileName(const std::string& name)
{
    if (name == "retro.jpg" || name == "fronte.jpg")
        return true;
    // "pag" digits " (" digits "," digits ").jpg"
    if (name.rfind("pag", 0) != 0 || name.size() < 4 + 2 + 2 + 5)
        return false;
    // For "pag01 (200,100).jpg" (19 characters): open is 5, comma 10 and close 14. The digits are
    // "01" at 3..5, "200" at 7..10 and "100" at 11..14, and open − 3 = 2 meets the two-digit
    // minimum. The length check above keeps close from wrapping below zero.
    const size_t open = name.find(" (", 3);
    // When no " (" is found, comma stays npos and the name is refused before open − 3 is computed.
    const size_t comma = open == std::string::npos ? open : name.find(',', open);
    const size_t close = name.size() - 5;
    if (comma == std::string::npos || name.compare(close, 5, ").jpg") != 0)
        return false;
    return open - 3 >= 2 && AllDigits(name, 3, open) && AllDigits(name, open + 2, comma)
           && AllDigits(name, comma + 1, close);
}

bool PrintSetIncomplete(const fs::path& projectFolder)
{
    std::error_code ec;
    // symlink_status counts a link at the marker's name, even one pointing nowhere; with the
    // error_code form, a status that cannot be read counts as no marker instead of throwing.
    return fs::exists(fs::symlink_status(projectFolder / kPrintIncompleteMarker, ec));
}

std::unique_ptr<CPrintOutput> CPrintOutput::Open(const fs::path& projectFolder, std::string* error)
{
    // Each failure returns null and stores the reason only when error is given; the object built
    // so far is destroyed with it.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    std::unique_ptr<CPrintOutput> out(new CPrintOutput);
    out->m_projectFolder = projectFolder;
    std::string why;
    out->m_prt = CProjectSubfolder::Open(projectFolder, "prt", CProjectSubfolder::Mode::CreateIfMissing, &why);
    if (!out->m_prt.IsOpen())
        return fail(why);
    out->m_projectFd = ::open(projectFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out->m_projectFd < 0)
        return fail(SysText(PathUtf8(projectFolder), errno));
    // The private folder: a new name, made by this call (mkdirat never
    // reuses what is there, a link included).
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // Up to 100 six-character names are tried; a name already taken (EEXIST) is skipped, and any
    // other mkdirat error ends Open.
    for (int attempt = 0; attempt < 100 && out->m_pendingName.empty(); ++attempt) {
        std::string name = kPendingPrefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        if (::mkdirat(out->m_projectFd, name.c_str(), 0700) == 0)
            out->m_pendingName = name;
        else if (errno != EEXIST)
            return fail(SysText(PathUtf8(projectFolder / name), errno));
    }
    if (out->m_pendingName.empty())
        return fail(PathUtf8(projectFolder) + ": no name for a temporary folder");
    // O_NOFOLLOW refuses a link put at the new name between mkdirat and this open.
    out->m_pendingFd =
            ::openat(out->m_projectFd, out->m_pendingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (out->m_pendingFd < 0)
        return fail(SysText(PathUtf8(projectFolder / out->m_pendingName), errno));
    return out;
}

CPrintOutput::~CPrintOutput()
{
    // RemovePending works through both descriptors, so it runs before they are closed.
    RemovePending();
    if (m_pendingFd >= 0)
        ::close(m_pendingFd);
    if (m_projectFd >= 0)
        ::close(m_projectFd);
}

void CPrintOutput::RemovePending()
{
    if (m_pendingFd < 0 || m_pendingName.empty())
        return;
    // Only this object wrote there: pages not moved, a writer's temporary.
    for (const std::string& name : Entries(m_pendingFd))
        ::unlinkat(m_pendingFd, name.c_str(), 0);
    ::unlinkat(m_projectFd, m_pendingName.c_str(), AT_REMOVEDIR);
    // Clearing the name makes later calls return at once, such as the destructor's call after
    // Commit.
    m_pendingName.clear();
}

fs::path CPrintOutput::PendingFile(const std::string& name) const
{
    if (m_pendingFd < 0 || m_pendingName.empty() || !IsPlainFileName(name))
        return {};
    // The path runs through the held descriptor under /proc/self/fd, so a writer reaches the
    // folder Open made even if its name is replaced; names IsPlainFileName refuses give an empty
    // path.
    return fs::path("/proc/self/fd") / std::to_string(m_pendingFd) / Utf8Path(name);
}

fs::path CPrintOutput::ShownFile(const std::string& name) const { return m_prt.ShownPath() / Utf8Path(name); }

fs::path CPrintOutput::ReadableFile(const std::string& name) const { return m_prt.File(name); }

bool CPrintOutput::WriteMarker(std::string* error)
{
    const fs::path shown = m_projectFolder / kPrintIncompleteMarker;
    // A fresh file: whatever had the name (an earlier marker, a link) goes
    // first, so the text never reaches another file.
    if (::unlinkat(m_projectFd, kPrintIncompleteMarker, 0) != 0 && errno != ENOENT) {
        if (error)
            *error = SysText(PathUtf8(shown), errno);
        return false;
    }
    // O_CREAT | O_EXCL with O_NOFOLLOW fails if anything reappeared at the name after the unlink
    // above.
    const int fd =
            ::openat(m_projectFd, kPrintIncompleteMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = SysText(PathUtf8(shown), errno);
        return false;
    }
    const size_t size = sizeof kMarkerText - 1;
    // Both text and folder are synced, so the marker is on disk before any page is moved into prt.
    const bool ok = ::write(fd, kMarkerText, size) == ssize_t(size) && ::fsync(fd) == 0;
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(fd);
    // A partly written marker is removed, and the reason is the write or fsync error saved above.
    if (!ok) {
        ::unlinkat(m_projectFd, kPrintIncompleteMarker, 0);
        if (error)
            *error = SysText(PathUtf8(shown), err);
        return false;
    }
    ::fsync(m_projectFd);
    return true;
}

bool CPrintOutput::RemoveMarker(std::string* error)
{
    // A marker that is already gone (ENOENT) counts as removed.
    if (::unlinkat(m_projectFd, kPrintIncompleteMarker, 0) != 0 && errno != ENOENT) {
        if (error)
            *error = SysText(PathUtf8(m_projectFolder / kPrintIncompleteMarker), errno);
        return false;
    }
    ::fsync(m_projectFd);
    return true;
}

bool CPrintOutput::Commit(const std::vector<std::string>& names, bool complete, std::string* error)
{
    // Without prt or the private folder this returns false and leaves error untouched.
    if (!m_prt.IsOpen() || m_pendingFd < 0)
        return false;
    // No page and not complete: prt and the marker stay as they were, and only the private folder
    // goes.
    if (names.empty() && !complete) {
        RemovePending();
        return true;
    }
    struct stat st {};
    // Read before WriteMarker replaces it: if the first move fails, a marker that was already
    // there must stay, since prt then still holds that unfinished set.
    const bool wasMarked = ::fstatat(m_projectFd, kPrintIncompleteMarker, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!WriteMarker(error))
        return false;
    const int prt = m_prt.Descriptor();
    size_t moved = 0;
    for (const std::string& name : names) {
        // renameat replaces a page of the same name in prt; a name refused by IsPlainFileName
        // counts as a failed move.
        if (!IsPlainFileName(name) || ::renameat(m_pendingFd, name.c_str(), prt, name.c_str()) != 0) {
            const int err = errno;
            if (moved == 0 && !wasMarked)
                RemoveMarker(nullptr); // prt is as it was, and was whole
            RemovePending();
            if (error)
                *error = SysText("cannot move " + name + " into " + PathUtf8(m_prt.ShownPath()), err);
            return false;
        }
        ++moved;
    }
    // Only the names just moved are kept, so a complete commit with no names removes every print
    // file from prt.
    const std::set<std::string> kept(names.begin(), names.end());
    for (const std::string& name : Entries(prt)) {
        // Only regular files with print names are removed; anything else in prt stays.
        if (!IsPrintFileName(name) || kept.count(name) || !IsRegularFileAt(prt, name))
            continue;
        if (::unlinkat(prt, name.c_str(), 0) != 0 && errno != ENOENT) {
            const int err = errno;
            RemovePending();
            if (error)
                *error = SysText("cannot remove the earlier page " + PathUtf8(m_prt.ShownPath() / Utf8Path(name)), err);
            return false;
        }
    }
    ::fsync(prt);
    RemovePending();
    // An incomplete print returns true with the marker in place; a complete one removes it and
    // returns RemoveMarker's result.
    return !complete || RemoveMarker(error);
}

} // namespace model
