// The open project: creation, opening, crash-safe saving, photo paths and the
// project's fonts (see VelanzaDoc.h).
#include "model/VelanzaDoc.h"

#include "imaging/CryptoEngine.h"
#include "model/FileNames.h"
#include "model/FileOperation.h"
#include "model/FontList.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/ProjectLock.h"
#include "model/ProjectSubfolder.h"
#include "model/Recovery.h"
#include "model/SendToLab.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace model {

namespace {

std::mutex g_writerMutex;
CVelanzaDoc::ImageListWriter g_imageListWriter;

std::string sysText(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(Utf8Path(path), ec);
    if (ec)
        return path;
    std::string out = PathUtf8(abs.lexically_normal());
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes bytes into a new file at path (which must not exist) and flushes it
// to the disk.
bool writeNewFileDurably(const std::string& path, const std::string& bytes, std::string& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = sysText("cannot create", path, errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            error = sysText("cannot write", path, errno);
            ::close(fd);
            return false;
        }
        done += size_t(put);
    }
    if (::fsync(fd) != 0) {
        error = sysText("cannot flush", path, errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = sysText("cannot write", path, errno);
        return false;
    }
    return true;
}

bool verifies(imaging::CCryptoEngine& crypto, const std::string& file, const std::string& sig)
{
    return exists(file) && exists(sig) && crypto.VerifyFile(file, sig).ok();
}

// The image list beside a project file.
std::string ImageListPath(const std::string& projectFile)
{
    const std::string folder = folderOf(projectFile);
    return (folder.empty() ? std::string() : folder + "/") + CVelanzaDoc::kImageListFileName;
}

} // namespace

void CVelanzaDoc::SetImageListWriter(ImageListWriter writer)
{
    std::lock_guard lock(g_writerMutex);
    g_imageListWriter = std::move(writer);
}

CVelanzaDoc::CVelanzaDoc(imaging::CCryptoEngine& crypto, std::unique_ptr<treeNode::CVelanzaTreeNode> root)
    : m_crypto(&crypto)
    , m_root(std::move(root))
{}

CVelanzaDoc::~CVelanzaDoc() { UnregisterProjectFonts(); }

std::string CVelanzaDoc::PendingProjectPath(const std::string& projectFile) { return projectFile + ".new"; }

std::string CVelanzaDoc::PendingSignaturePath(const std::string& projectFile)
{
    return imaging::CCryptoEngine::SignaturePath(projectFile) + ".new";
}

std::string CVelanzaDoc::PendingImageListPath(const std::string& projectFile)
{
    return ImageListPath(projectFile) + ".new";
}

// ---------------------------------------------------------------------------
// Creating

std::string CVelanzaDoc::CreateProjectFolder(const std::string& parentFolder, const std::string& name,
                                             std::string& detail)
{
    for (int n = 0; n <= kMaxFolderNumber; ++n) {
        std::string folder = parentFolder + "/" + name;
        if (n > 0)
            folder.append(1, '_').append(std::to_string(n));
        if (::mkdir(folder.c_str(), 0777) == 0) {
            // Failures of the subfolders are left to show later.
            ::mkdir((folder + "/img").c_str(), 0777);
            ::mkdir((folder + "/rif").c_str(), 0777);
            return folder;
        }
        if (errno != EEXIST) {
            detail = sysText("cannot create", folder, errno);
            return {};
        }
    }
    detail = "the names " + name + " to " + name + "_" + std::to_string(kMaxFolderNumber) + " are all taken in "
             + parentFolder;
    return {};
}

std::unique_ptr<CVelanzaDoc> CVelanzaDoc::CreateWithRoot(const std::string& name, const std::string& parentFolderIn,
                                                         std::unique_ptr<treeNode::CVelanzaTreeNode> root,
                                                         imaging::CCryptoEngine& crypto)
{
    if (!IsPlainFileName(name))
        throw CVelanzaException::CreateFailed("the project name \"" + name + "\" is not a plain file name");
    const std::string parentFolder = absolutePath(parentFolderIn);
    std::string detail;
    const std::string folder = CreateProjectFolder(parentFolder, name, detail);
    if (folder.empty())
        throw CVelanzaException::CreateFailed(detail);

    std::unique_ptr<CVelanzaDoc> doc(new CVelanzaDoc(crypto, std::move(root)));
    doc->m_projectFolder = folder;
    doc->m_projectFile = folder + "/" + kProjectFileName;
    doc->m_neverSaved = true;
    bool placed = false;
    if (!doc->WriteSignedProject(detail, placed)) {
        // A project that could not be written (or signed) could never be
        // opened again: take the new folder away and say so.
        CFileOperation remove;
        remove.SetAskIfReadOnly(false);
        remove.Delete(folder);
        doc->m_neverSaved = false;
        throw CVelanzaException::CreateFailed(detail);
    }
    return doc;
}

std::unique_ptr<CVelanzaDoc> CVelanzaDoc::CreateEmpty(const std::string& name, const std::string& parentFolder,
                                                      int pageWidthMm, int pageHeightMm, imaging::CCryptoEngine& crypto,
                                                      treeNode::IRenderContext* renderContext)
{
    auto root = std::make_unique<treeNode::CVelanzaTreeNode>(renderContext);
    root->SetPageSizeMm(pageWidthMm, pageHeightMm);
    return CreateWithRoot(name, parentFolder, std::move(root), crypto);
}

std::unique_ptr<CVelanzaDoc> CVelanzaDoc::CreateFromTemplate(const std::string& name, const std::string& parentFolder,
                                                             const std::string& templateFile,
                                                             imaging::CCryptoEngine& crypto,
                                                             treeNode::IRenderContext* renderContext)
{
    // The template is read before any folder is made, so a template that
    // cannot be read leaves nothing behind.
    std::string error;
    auto root = LoadTree(templateFile, renderContext, {}, &error);
    if (!root)
        throw CVelanzaException::CreateFailed("cannot read the template " + templateFile + ": " + error);
    return CreateWithRoot(name, parentFolder, std::move(root), crypto);
}

// ---------------------------------------------------------------------------
// Opening

bool CVelanzaDoc::FinishPendingSave(const std::string& projectFile, imaging::CCryptoEngine& crypto, std::string* detail)
{
    const std::string sig = imaging::CCryptoEngine::SignaturePath(projectFile);
    const std::string list = ImageListPath(projectFile);
    const std::string pendingFile = PendingProjectPath(projectFile);
    const std::string pendingSig = PendingSignaturePath(projectFile);
    const std::string pendingList = PendingImageListPath(projectFile);
    auto dropPending = [&] {
        for (const std::string* path : {&pendingList, &pendingSig, &pendingFile})
            if (exists(*path))
                ::unlink(path->c_str());
    };
    if (!exists(pendingFile) && !exists(pendingSig) && !exists(pendingList))
        return true; // nothing pending: the pair in place is all there is

    if (verifies(crypto, projectFile, sig)) {
        // The pair in place is sound, so the save stopped before it put its
        // signature in place: anything pending is a leftover, the image list
        // included (the one in place was written with the pair in place).
        dropPending();
        return true;
    }
    // The save was cut between its renames (or before them with the pair in
    // place damaged): find the complete new pair and put it in place, with
    // the image list written with it.
    struct Candidate {
        const std::string& file;
        const std::string& sig;
    };
    const Candidate candidates[] = {{pendingFile, pendingSig}, {pendingFile, sig}, {projectFile, pendingSig}};
    for (const auto& c : candidates) {
        if (!verifies(crypto, c.file, c.sig))
            continue;
        auto place = [&](const std::string& from, const std::string& to) {
            if (&from == &to || !exists(from) || ::rename(from.c_str(), to.c_str()) == 0)
                return true;
            if (detail)
                *detail = sysText("cannot finish the interrupted save of", projectFile, errno);
            return false;
        };
        if (!place(c.sig, sig) || !place(pendingList, list) || !place(c.file, projectFile))
            return false;
        syncFolder(folderOf(projectFile));
        dropPending();
        return true;
    }
    if (detail)
        *detail = "neither the project file nor an interrupted save verifies: " + crypto.GetErrorText();
    return false;
}

std::unique_ptr<CVelanzaDoc> CVelanzaDoc::Open(const std::string& projectFileIn, imaging::CCryptoEngine& crypto,
                                               treeNode::IRenderContext* renderContext)
{
    const std::string projectFile = absolutePath(projectFileIn);
    if (IsIncompleteLabPackage(folderOf(projectFile)))
        throw CVelanzaException::OpenFailed(folderOf(projectFile)
                                            + ": a package for the lab that was never finished (the export "
                                              "stopped part-way); send the project to the lab again");
    std::string detail;
    {
        // Finishing an interrupted save renames and deletes files in the
        // folder: a reader that meets a project another program is writing
        // leaves the pending pair to that writer, whose save is under way.
        const std::string folder = folderOf(projectFile);
        CProjectLock::Outcome outcome = CProjectLock::Outcome::Failed;
        std::unique_ptr<CProjectLock> lock;
        if (!CProjectLock::HeldHere(folder))
            lock = CProjectLock::AcquireExisting(folder, &outcome);
        if (outcome != CProjectLock::Outcome::InUse)
            FinishPendingSave(projectFile, crypto, &detail);
    }

    std::string error;
    std::string verifyError;
    auto check = [&crypto, &verifyError](const std::string& path) {
        auto result = crypto.VerifyFile(path);
        if (!result.ok())
            verifyError = crypto.GetErrorText();
        return result.ok();
    };
    auto root = LoadTree(projectFile, renderContext, check, &error);
    if (!root) {
        if (!verifyError.empty())
            error += ": " + verifyError;
        throw CVelanzaException::OpenFailed(projectFile + ": " + error);
    }
    std::unique_ptr<CVelanzaDoc> doc(new CVelanzaDoc(crypto, std::move(root)));
    doc->m_projectFile = projectFile;
    doc->m_projectFolder = folderOf(projectFile);
    doc->RegisterProjectFonts();
    return doc;
}

// ---------------------------------------------------------------------------
// Saving

bool CVelanzaDoc::WriteSignedProject(std::string& error, bool& placed, const std::string* imageList)
{
    return WriteSignedFiles(m_projectFile, {}, imageList, *m_crypto, error, placed, m_faultHook, m_root.get());
}

bool CVelanzaDoc::WriteSignedFiles(const std::string& projectFile, const std::string& text,
                                   const std::string* imageList, imaging::CCryptoEngine& crypto, std::string& error,
                                   bool& placed, const SaveFaultHook& hook)
{
    return WriteSignedFiles(projectFile, text, imageList, crypto, error, placed, hook, nullptr);
}

bool CVelanzaDoc::WriteSignedFiles(const std::string& projectFile, const std::string& givenText,
                                   const std::string* imageList, imaging::CCryptoEngine& crypto, std::string& error,
                                   bool& placed, const SaveFaultHook& hook, treeNode::CVelanzaTreeNode* root)
{
    placed = false;
    auto step = [&](SaveStep s) {
        if (hook && !hook(s)) {
            error = "the save was interrupted";
            return false;
        }
        return true;
    };
    const std::string folder = folderOf(projectFile);
    const std::string sig = imaging::CCryptoEngine::SignaturePath(projectFile);
    const std::string list = ImageListPath(projectFile);
    const std::string pendingFile = PendingProjectPath(projectFile);
    const std::string pendingSig = PendingSignaturePath(projectFile);
    const std::string pendingList = PendingImageListPath(projectFile);
    auto dropPending = [&] {
        ::unlink(pendingList.c_str());
        ::unlink(pendingFile.c_str());
        ::unlink(pendingSig.c_str());
    };

    // A save that failed between its renames left the new files split between
    // the pending and the final names: put them together first, so that
    // nothing this save drops is needed to open the project. What stays
    // pending then is a leftover that no pair needs.
    FinishPendingSave(projectFile, crypto);
    dropPending();
    const std::string text = root ? TreeToText(*root) : givenText;

    if (!step(SaveStep::WritePendingProject))
        return false;
    if (!writeNewFileDurably(pendingFile, text, error)) {
        dropPending();
        return false;
    }
    if (!step(SaveStep::SignPendingProject))
        return false;
    if (!crypto.SignFile(pendingFile, pendingSig)) {
        error = "cannot sign " + projectFile + ": " + crypto.GetErrorText();
        dropPending();
        return false;
    }
    if (!step(SaveStep::CheckPendingPair))
        return false;
    // Read back what the disk holds: only a pair that verifies goes in place.
    if (!crypto.VerifyFile(pendingFile, pendingSig).ok()) {
        error = "the written project file does not verify: " + crypto.GetErrorText();
        dropPending();
        return false;
    }
    if (imageList) {
        if (!step(SaveStep::WritePendingImageList))
            return false;
        if (!writeNewFileDurably(pendingList, *imageList, error)) {
            dropPending();
            return false;
        }
    }
    syncFolder(folder);

    if (!step(SaveStep::PlaceSignature))
        return false;
    if (::rename(pendingSig.c_str(), sig.c_str()) != 0) {
        error = sysText("cannot replace", sig, errno);
        dropPending();
        return false;
    }
    // From here on the pending files are needed to open the project with its
    // image list; a failure leaves them for the next open to finish.
    if (imageList) {
        if (!step(SaveStep::PlaceImageList))
            return false;
        if (::rename(pendingList.c_str(), list.c_str()) != 0) {
            error = sysText("cannot replace", list, errno) + " (the next open finishes the save)";
            return false;
        }
    }
    if (!step(SaveStep::PlaceProject))
        return false;
    if (::rename(pendingFile.c_str(), projectFile.c_str()) != 0) {
        error = sysText("cannot replace", projectFile, errno) + " (the next open finishes the save)";
        return false;
    }
    syncFolder(folder);
    placed = true;
    return true;
}

bool CVelanzaDoc::SaveProject(std::string* errorOut)
{
    // The image list goes with the project file: its text first, so that a
    // list that cannot be made leaves the project as it was.
    ImageListWriter writer;
    {
        std::lock_guard lock(g_writerMutex);
        writer = g_imageListWriter;
    }
    std::string error;
    std::string listText;
    if (writer && !writer(*this, listText, &error)) {
        if (errorOut)
            *errorOut = error;
        return false;
    }

    // Writing the text clears the modified flags; a failed save gives them back.
    const bool structureChanged = m_root->StructureChanged();
    std::vector<bool> pagesModified;
    for (int i = 0; i < m_root->PageCount(); ++i)
        pagesModified.push_back(m_root->Page(i)->IsModified());

    bool placed = false;
    const bool ok = WriteSignedProject(error, placed, writer ? &listText : nullptr);
    if (!placed) {
        m_root->SetStructureChanged(structureChanged);
        for (int i = 0; i < m_root->PageCount() && size_t(i) < pagesModified.size(); ++i)
            m_root->Page(i)->SetModified(pagesModified[size_t(i)]);
    } else {
        m_neverSaved = false;
        // The saved project holds everything the recovery copy held.
        RemoveRecoveryCopy(m_projectFolder);
    }
    if (!ok && errorOut)
        *errorOut = error;
    return ok;
}

// ---------------------------------------------------------------------------
// Closing

void CVelanzaDoc::CloseProject(std::unique_ptr<CVelanzaDoc>& doc)
{
    if (!doc)
        return;
    if (doc->m_neverSaved && !doc->m_projectFolder.empty()) {
        doc->UnregisterProjectFonts();
        CFileOperation remove;
        remove.SetAskIfReadOnly(false);
        remove.Delete(doc->m_projectFolder); // silent about errors
    } else if (!doc->m_projectFolder.empty()) {
        // Closed the normal way: the user saved or chose not to.
        RemoveRecoveryCopy(doc->m_projectFolder);
    }
    doc.reset();
}

// ---------------------------------------------------------------------------
// Queries

bool CVelanzaDoc::IsProjectModified() const
{
    if (m_root->StructureChanged())
        return true;
    for (int i = 0; i < m_root->PageCount(); ++i) {
        const treeNode::CPageUndo* undo = m_root->UndoRecord(i);
        if (m_root->Page(i)->IsModified() && undo && !undo->undo.empty())
            return true;
    }
    return false;
}

std::string CVelanzaDoc::ProjectTitle() const
{
    size_t slash = m_projectFolder.find_last_of('/');
    std::string name = slash == std::string::npos ? m_projectFolder : m_projectFolder.substr(slash + 1);
    char size[48];
    std::snprintf(size, sizeof size, " (%d x %d)", m_root->PageWidthMm(), m_root->PageHeightMm());
    return name + size;
}

std::string CVelanzaDoc::PhotoPath(const std::string& name, bool preview) const
{
    if (!IsPlainFileName(name))
        return {};
    const std::filesystem::path folder = Utf8Path(m_projectFolder);
    if (preview)
        return PathUtf8(JoinPlainName(folder / "img", name));
    const velz_imagelist::CMImg* entry = m_root->ImageList().Find(name);
    const std::string& reference = entry ? entry->reference : name;
    std::filesystem::path path = JoinPlainName(folder / "rif", reference);
    return path.empty() ? std::string() : PathUtf8(path);
}

void CVelanzaDoc::AdoptRecoveredAlbum(std::unique_ptr<treeNode::CVelanzaTreeNode> root)
{
    if (!root)
        return;
    m_root = std::move(root);
    m_root->SetStructureChanged(true);
    m_root->SetPagesChanged(true);
}

bool CVelanzaDoc::AddPageWhenEmpty()
{
    if (m_root->PageCount() > 0)
        return false;
    m_root->AddChild(std::make_unique<treeNode::CPaginaTreeNode>(m_root.get()));
    m_root->SetCurrentPageIndex(0);
    m_root->LastPageChange() = {treeNode::SPageChange::kInserted, 0, 0};
    m_root->SetPagesChanged(true);
    m_root->SetStructureChanged(true);
    return true;
}

// ---------------------------------------------------------------------------
// Fonts: fontconfig application fonts of the current configuration.

void CVelanzaDoc::RegisterProjectFonts()
{
    // Fonts are read only from a real folder of the project, never through
    // a link in its place.
    if (!ProjectSubfolderProblem(Utf8Path(m_projectFolder), "font").empty())
        return;
    const std::string fontFolder = m_projectFolder + "/font";
    DIR* dir = ::opendir(fontFolder.c_str());
    if (!dir)
        return;
    std::vector<std::string> files;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!HasFontFileExtension(name))
            continue;
        std::string path = fontFolder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(path);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    FcConfig* config = FcConfigGetCurrent();
    for (const std::string& path : files) {
        if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
            m_fonts.push_back(path);
    }
}

void CVelanzaDoc::UnregisterProjectFonts()
{
    if (m_fonts.empty())
        return;
    // Fontconfig has no call that withdraws one application font: take this
    // project's patterns out of the application font set, leaving any other.
    FcConfig* config = FcConfigGetCurrent();
    if (FcFontSet* set = FcConfigGetFonts(config, FcSetApplication)) {
        int kept = 0;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            bool ours =
                    FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch
                    && std::find(m_fonts.begin(), m_fonts.end(), reinterpret_cast<const char*>(file)) != m_fonts.end();
            if (ours)
                FcPatternDestroy(set->fonts[i]);
            else
                set->fonts[kept++] = set->fonts[i];
        }
        set->nfont = kept;
    }
    m_fonts.clear();
}

} // namespace model
