// Recovery copies of a project with unsaved changes (see Recovery.h).
#include "model/Recovery.h"

#include "imaging/CryptoEngine.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/VelanzaDoc.h"

#include <ctime>
#include <filesystem>
#include <optional>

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

// The newest time of the copy's project file, finished or pending.
std::optional<fs::file_time_type> CopyTime(const std::string& projectFolder)
{
    const std::string file = RecoveryProjectFile(projectFolder);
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

    const fs::path folder = Utf8Path(RecoveryFolder(doc.ProjectFolder()));
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        if (errorOut)
            *errorOut = PathUtf8(folder) + ": the folder of the recovery copy cannot be made";
        return false;
    }
    std::string error;
    bool placed = false;
    const bool ok = CVelanzaDoc::WriteSignedFiles(RecoveryProjectFile(doc.ProjectFolder()), text, &listText, crypto,
                                                  error, placed);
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
    const std::string file = RecoveryProjectFile(doc.ProjectFolder());
    std::string detail;
    if (!CVelanzaDoc::FinishPendingSave(file, crypto, &detail)) {
        if (error)
            *error = file + ": " + detail;
        return false;
    }
    std::string why;
    auto root = LoadTree(
            file, doc.Root().GetRenderer(), [&crypto](const std::string& path) { return crypto.VerifyFile(path).ok(); },
            &why);
    if (!root) {
        if (error)
            *error = file + ": " + why;
        return false;
    }
    // The copy's image list; without one, the project's (imports write it at
    // once, so it knows every picture the copy can name).
    std::unique_ptr<velz_imagelist::CMImageList> list =
            velz_imagelist::CMImageList::LoadImageList(RecoveryFolder(doc.ProjectFolder()));
    if (!list)
        list = std::make_unique<velz_imagelist::CMImageList>(doc.Root().ImageList());
    root->SetImageList(std::move(list));
    doc.AdoptRecoveredAlbum(std::move(root));
    return true;
}

void RemoveRecoveryCopy(const std::string& projectFolder)
{
    const fs::path folder = Utf8Path(RecoveryFolder(projectFolder));
    const std::string file = RecoveryProjectFile(projectFolder);
    const std::string sig = imaging::CCryptoEngine::SignaturePath(file);
    const fs::path list = folder / velz_imagelist::kImageListFileName;
    std::error_code ec;
    for (const fs::path& path :
         {Utf8Path(file), Utf8Path(sig), list, Utf8Path(CVelanzaDoc::PendingProjectPath(file)),
          Utf8Path(CVelanzaDoc::PendingSignaturePath(file)), Utf8Path(CVelanzaDoc::PendingImageListPath(file))})
        fs::remove(path, ec);
    fs::remove(folder, ec); // only when nothing else is in it
}

} // namespace model
