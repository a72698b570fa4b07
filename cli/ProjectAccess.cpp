/*
 * Opens and saves projects for the commands. OpenProject optionally locks the project folder,
 * loads the signing key named in the settings, opens and verifies the document, and reads its
 * image list, reporting recovery notes. It then builds a headless host over the document and
 * installs it as the global tree-node helper. The OpenedProject destructor uninstalls that helper,
 * but only while it is still the installed one.
 */
#include "cli/ProjectAccess.h"

#include "app/core/EngineSetup.h"
#include "app/core/Settings.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"

#include <QFile>

#include <charconv>
#include <filesystem>
#include <iostream>

namespace cli {

OpenedProject::~OpenedProject()
{
    // The helper is cleared only when it is this project's, so a helper installed later by another
    // project stays in place.
    if (treeNode::GetTreeNodeHelper() == host.get())
        treeNode::SetTreeNodeHelper(nullptr);
}

std::unique_ptr<model::CProjectLock> LockProject(const std::string& folder, const std::string& command, bool wait)
{
    using model::CProjectLock;
    CProjectLock::Outcome outcome = CProjectLock::Outcome::Failed;
    std::string error;
    // The first try does not block, so a held lock can be reported (and the wait announced) before
    // waiting on it.
    auto lock = CProjectLock::Acquire(folder, CProjectLock::Wait::No, &outcome, &error);
    if (!lock && outcome == CProjectLock::Outcome::InUse && wait) {
        std::cerr << "orlimba-cli: " << command << ": " << folder << ": " << error << "; waiting for it\n";
        lock = CProjectLock::Acquire(folder, CProjectLock::Wait::Yes, &outcome, &error);
    }
    if (lock)
        return lock;
    std::cerr << "orlimba-cli: " << command << ": " << folder << ": " << error;
    // The hint appears only when the lock was refused because it is in use and the command did not
    // ask to wait.
    if (outcome == CProjectLock::Outcome::InUse && !wait)
        std::cerr << " (--wait waits for it)";
    std::cerr << "\n";
    return nullptr;
}

std::unique_ptr<OpenedProject> OpenProject(const std::string& project, const std::string& command, Access access,
                                           int& failed)
{
    // Every early return below reports 3, except a refused lock, which reports kProjectInUse.
    failed = kCannotOpen;
    velz_imagelist::InstallImageListWriter();
    auto opened = std::make_unique<OpenedProject>();
    std::error_code ec;
    std::filesystem::path file = model::Utf8Path(project);
    if (std::filesystem::is_directory(file, ec))
        file /= model::CVelanzaDoc::kProjectFileName;
    // A bare file name such as "album" has an empty parent, so the current directory is taken as
    // the folder to lock.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    // Read access takes no lock, and neither does a folder that does not exist; in that case the
    // open below produces the error.
    if (access != Access::Read && std::filesystem::is_directory(folder, ec)) {
        // Locked before anything is read: what this command saves is built on
        // what the previous writer saved, never on an older state. (A folder
        // that does not exist fails below with the usual message.)
        opened->lock = LockProject(model::PathUtf8(folder), command, access == Access::WriteWait);
        if (!opened->lock) {
            failed = kProjectInUse;
            return nullptr;
        }
    }

    const app::Settings settings;
    if (!opened->crypto.AcquireProvider()
        || !opened->crypto.LoadKey(QFile::encodeName(settings.KeyFile()).toStdString())) {
        std::cerr << "orlimba-cli: " << command << ": signing key " << settings.KeyFile().toStdString() << ": "
                  << opened->crypto.GetErrorText() << "\n";
        return nullptr;
    }
    try {
        opened->doc = model::CVelanzaDoc::Open(model::PathUtf8(file), opened->crypto);
    } catch (const model::CVelanzaException& e) {
        // The program's own text, then the reason (which names the file).
        std::cerr << e.Message() << "\n";
        if (!e.Detail().empty())
            std::cerr << "orlimba-cli: " << command << ": " << e.Detail() << "\n";
        return nullptr;
    }
    const velz_imagelist::SOpenedImageList list =
            velz_imagelist::ReadOpenedProjectImageList(*opened->doc, opened->lock != nullptr);
    if (!list.ok) {
        std::cerr << "orlimba-cli: " << command << ": " << list.error << " (left as it is; mend or remove it first)\n";
        return nullptr;
    }
    for (const auto& w : list.warnings)
        std::cerr << "orlimba-cli: " << command << ": " << velz_imagelist::kImageListFileName << ": " << w << "\n";
    for (const auto& a : list.recovery.adopted)
        std::cerr << "orlimba-cli: " << command << ": left by an interrupted import, back in the image list: " << a
                  << "\n";
    for (const auto& r : list.recovery.removed)
        std::cerr << "orlimba-cli: " << command << ": left by an interrupted import, removed: " << r << "\n";
    for (const auto& f : list.recovery.failures)
        std::cerr << "orlimba-cli: " << command << ": " << velz_imagelist::kImageListFileName << ": " << f << "\n";

    // The host is built only after the document is open, because it needs the project folder and
    // the root. Its pointers refer into doc, which must outlive it.
    const treeNode::SLibraryFolders folders = app::LibraryFoldersFromSettings(opened->doc->ProjectFolder());
    opened->host = std::make_unique<treeNode::CHeadlessHost>(folders);
    opened->host->SetRoot(&opened->doc->Root());
    opened->host->SetProjectFolder(model::Utf8Path(opened->doc->ProjectFolder()));
    // From here on, tree nodes reach the host through this global until ~OpenedProject clears it.
    treeNode::SetTreeNodeHelper(opened->host.get());
    return opened;
}

bool SaveProject(OpenedProject& project, const std::string& command)
{
    std::string error;
    if (project.doc->SaveProject(&error))
        return true;
    std::cerr << "orlimba-cli: " << command << ": the project was not saved: " << error << "\n";
    return false;
}

bool ParseNumber(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, err] = std::from_chars(text.data(), end, value);
    // from_chars rejects leading spaces and '+' but accepts '-'. A value out of int range gives an
    // error and false, and trailing text leaves ptr short of end: "12x" stops at 'x' and fails.
    return err == std::errc() && ptr == end && !text.empty();
}

} // namespace cli
