// Recovery copies of a project with unsaved changes (see Recovery.h).
#include "model/Recovery.h"

#include "imaging/CryptoEngine.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/ProjectSubfolder.h"
#include "model/VelanzaDoc.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace model {

namespace fs = std::filesystem;

namespace {

std::optional<fs::file_time_type> ModifiedTime(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return std::nullopt;
    const fs::file_time_type t = fs::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return t;
}

// The recovery folder, opened without following a link: every file of the
// copy is read, written and removed through it, so a link or a file planted
// in its place is never followed.
CProjectSubfolder OpenRecoveryFolder(const std::string& projectFolder, CProjectSubfolder::Mode mode,
                                     std::string* error = nullptr)
{
    return CProjectSubfolder::Open(Utf8Path(projectFolder), kRecoveryFolderName, mode, error);
}

// The copy's project file inside the opened folder.
std::string CopyFileIn(const CProjectSubfolder& folder) { return PathUtf8(folder.File(CVelanzaDoc::kProjectFileName)); }

// The newest time of the copy's project file, finished or pending.
std::optional<fs::file_time_type> CopyTime(const std::string& projectFolder)
{
    const CProjectSubfolder folder = OpenRecoveryFolder(projectFolder, CProjectSubfolder::Mode::OpenExisting);
    if (!folder.IsOpen())
        return std::nullopt;
    const std::string file = CopyFileIn(folder);
    std::optional<fs::file_time_type> done = ModifiedTime(Utf8Path(file));
    std::optional<fs::file_time_type> pending = ModifiedTime(Utf8Path(CVelanzaDoc::PendingProjectPath(file)));
    if (done && pending)
        return std::max(*done, *pending);
    return done ? done : pending;
}

} // namespace

std::string RecoveryFolder(const std::string& projectFolder)
{
    return PathUtf8(Utf8Path(projectFolder) / kRecoveryFolderName);
}

std::string RecoveryProjectFile(const std::string& projectFolder)
{
    return PathUtf8(Utf8Path(RecoveryFolder(projectFolder)) / CVelanzaDoc::kProjectFileName);
}

bool WriteRecoveryCopy(CVelanzaDoc& doc, imaging::CCryptoEngine& crypto, std::string* errorOut)
{
    treeNode::CVelanzaTreeNode& album = doc.Root();
    // Writing the text clears the album's modified flags; the project keeps
    // its unsaved changes, so they are put back.
    const bool structureChanged = album.StructureChanged();
    std::vector<bool> pagesModified;
    for (int i = 0; i < album.PageCount(); ++i)
        pagesModified.push_back(album.Page(i)->IsModified());
    const std::string text = TreeToText(album);
    album.SetStructureChanged(structureChanged);
    for (int i = 0; i < album.PageCount() && size_t(i) < pagesModified.size(); ++i)
        album.Page(i)->SetModified(pagesModified[size_t(i)]);

    // The list as a save would write it, counted on a copy so that the
    // open project's counts change only when it is saved.
    velz_imagelist::CMImageList list(album.ImageList());
    list.RecountReferences(album);
    const std::string listText = list.ToText();

    std::string error;
    const CProjectSubfolder folder =
            OpenRecoveryFolder(doc.ProjectFolder(), CProjectSubfolder::Mode::CreateIfMissing, &error);
    if (!folder.IsOpen()) {
        if (errorOut)
            *errorOut = "the recovery copy cannot be written: " + error;
        return false;
    }
    bool placed = false;
    const bool ok = CVelanzaDoc::WriteSignedFiles(CopyFileIn(folder), text, &listText, crypto, error, placed);
    if (!ok && errorOut)
        *errorOut = error;
    return ok;
}

bool HasNewerRecoveryCopy(const std::string& projectFolder)
{
    const std::optional<fs::file_time_type> copy = CopyTime(projectFolder);
    if (!copy)
        return false;
    const std::optional<fs::file_time_type> saved =
            ModifiedTime(Utf8Path(projectFolder) / CVelanzaDoc::kProjectFileName);
    return !saved || *copy > *saved;
}

std::string RecoveryCopyTime(const std::string& projectFolder)
{
    const std::optional<fs::file_time_type> copy = CopyTime(projectFolder);
    if (!copy)
        return {};
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(*copy));
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return text;
}

bool RestoreRecoveryCopy(CVelanzaDoc& doc, imaging::CCryptoEngine& crypto, std::string* error)
{
    const std::string shown = RecoveryProjectFile(doc.ProjectFolder());
    std::string detail;
    const CProjectSubfolder folder =
            OpenRecoveryFolder(doc.ProjectFolder(), CProjectSubfolder::Mode::OpenExisting, &detail);
    if (!folder.IsOpen()) {
        if (error)
            *error = detail;
        return false;
    }
    const std::string file = CopyFileIn(folder);
    if (!CVelanzaDoc::FinishPendingSave(file, crypto, &detail)) {
        if (error)
            *error = shown + ": " + detail;
        return false;
    }
    std::string why;
    auto root = LoadTree(
            file, doc.Root().GetRenderer(), [&crypto](const std::string& path) { return crypto.VerifyFile(path).ok(); },
            &why);
    if (!root) {
        if (error)
            *error = shown + ": " + why;
        return false;
    }
    // Imports and removals write the project's list at once, so it can be
    // newer than the copy's: the two are merged, and no picture the project
    // folder lists is lost. The counts are those of the restored album.
    auto list = std::make_unique<velz_imagelist::CMImageList>(doc.Root().ImageList());
    if (std::unique_ptr<velz_imagelist::CMImageList> copied =
                velz_imagelist::CMImageList::LoadImageList(PathUtf8(folder.Path())))
        list = std::make_unique<velz_imagelist::CMImageList>(
                velz_imagelist::MergeImageLists(*copied, doc.Root().ImageList()));
    list->RecountReferences(*root);
    root->SetImageList(std::move(list));
    doc.AdoptRecoveredAlbum(std::move(root));
    return true;
}

bool RemoveRecoveryCopy(const std::string& projectFolder, std::string* error)
{
    const std::string problem = ProjectSubfolderProblem(Utf8Path(projectFolder), kRecoveryFolderName);
    if (!problem.empty()) {
        // Never followed, never removed: what is in the folder's place is not
        // the program's; the project check reports it.
        if (error)
            *error = problem;
        return false;
    }
    std::string why;
    const CProjectSubfolder folder = OpenRecoveryFolder(projectFolder, CProjectSubfolder::Mode::OpenExisting, &why);
    if (!folder.IsOpen()) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(Utf8Path(RecoveryFolder(projectFolder)), ec)))
            return true; // no copy
        if (error)
            *error = why;
        return false;
    }
    const std::string file = CVelanzaDoc::kProjectFileName;
    // The files a copy is made of, as names inside its folder.
    const std::string names[] = {file,
                                 imaging::CCryptoEngine::SignaturePath(file),
                                 velz_imagelist::kImageListFileName,
                                 CVelanzaDoc::PendingProjectPath(file),
                                 CVelanzaDoc::PendingSignaturePath(file),
                                 CVelanzaDoc::PendingImageListPath(file)};
    bool ok = true;
    for (const std::string& name : names) {
        // Names relative to the opened folder: whatever is in a name's place
        // (a link included) is removed itself, never what it points to.
        if (::unlinkat(folder.Descriptor(), name.c_str(), 0) != 0 && errno != ENOENT) {
            if (ok && error)
                *error = PathUtf8(folder.ShownPath() / Utf8Path(name)) + ": " + std::strerror(errno);
            ok = false;
        }
    }
    // The folder itself only when nothing else is in it, and only when the
    // name still holds a folder (a link is refused by AT_REMOVEDIR).
    const int projectFd = ::open(projectFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (projectFd >= 0) {
        ::unlinkat(projectFd, kRecoveryFolderName, AT_REMOVEDIR);
        ::close(projectFd);
    }
    return ok;
}

} // namespace model
