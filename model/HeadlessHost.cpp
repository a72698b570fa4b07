/*
 * Resolves picture and library paths when no user interface is running. A process-wide helper
 * pointer is set and read through two functions, and the library folders are laid out under the
 * program folder. ResolvePicturePath turns a picture kind and name into a file path inside the
 * project or a library. CHeadlessHost keeps its folders and forwards each getter to these helpers,
 * adding its project folder and root node.
 */
#include "model/HeadlessHost.h"

#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectSubfolder.h"

namespace treeNode {

namespace {
CTreeNodeHelper* g_helper = nullptr;

// An empty root gives an empty string rather than a bare "/lowres/"; the trailing slash lets
// callers append a file name, as "/opt/p/frame" with low resolution gives "/opt/p/frame/lowres/".
std::string WithResolution(const std::filesystem::path& root, bool lowResolution)
{
    if (root.empty())
        return {};
    return model::PathUtf8(root / (lowResolution ? "lowres" : "highres")) + "/";
}
} // namespace

// The pointer is stored without ownership and without locking.
void SetTreeNodeHelper(CTreeNodeHelper* helper) { g_helper = helper; }
CTreeNodeHelper* GetTreeNodeHelper() { return g_helper; }

SLibraryFolders SLibraryFolders::InProgramFolder(const std::filesystem::path& programFolder)
{
    SLibraryFolders f;
    f.frames = programFolder / "frame";
    f.effects = programFolder / "effect";
    f.images = programFolder / "image";
    f.templates = programFolder / "Template";
    f.pageTemplates = programFolder / "PageTemplate";
    return f;
}

std::string ResolvePicturePath(const SLibraryFolders& folders, const std::filesystem::path& projectFolder,
                               const CVelanzaTreeNode* root, int kind, bool lowResolution, const std::string& name,
                               bool personal)
{
    if (kind == kKindPhoto) {
        if (!model::IsPlainFileName(name))
            return {};
        if (projectFolder.empty())
            return {};
        // A photograph is read (and its reduced copy written) only inside
        // the project: a link or a file in the place of its folder gives no
        // path, as a linked picture file is refused by the readers.
        auto inFolder = [&](const char* folder, const std::string& file) -> std::string {
            // A non-empty problem text for the project subfolder yields no path.
            if (!model::ProjectSubfolderProblem(projectFolder, folder).empty())
                return {};
            return model::PathUtf8(model::JoinPlainName(projectFolder / folder, file));
        };
        if (root) {
            // A cut's preview is a JPEG without its mask: the page shows the
            // cut from its reference, transparency included, at every
            // resolution.
            const velz_imagelist::CMImg* entry = root->ImageList().Find(name);
            // An entry with a non-zero kind and a plain reference name is drawn from its reference
            // at high resolution. At low resolution this holds only for cut entries; the others
            // fall through to the preview folder.
            if (entry && entry->kind != 0 && model::IsPlainFileName(entry->reference)
                && (!lowResolution || velz_imagelist::IsCutEntry(*entry)))
                return inFolder(velz_imagelist::kReferenceFolder, entry->reference);
        }
        return inFolder(velz_imagelist::kPreviewFolder, name);
    }
    std::filesystem::path base;
    const char* sub = nullptr;
    switch (kind) {
    case kKindFrame:
        base = folders.frames;
        sub = "frame";
        break;
    case kKindEffect:
        base = folders.effects;
        sub = "effect";
        break;
    case kKindLibraryImage:
        base = folders.images;
        sub = "image";
        break;
    default: return {};
    }
    // A personal picture looks in the same-named subfolder of the personal folder, and gives no
    // path when that folder is not set.
    if (personal) {
        if (folders.personal.empty())
            return {};
        base = folders.personal / sub;
    }
    const std::filesystem::path relative = model::LibraryPictureRelative(name);
    // An unset library folder or a name that yields no relative path gives no path.
    if (base.empty() || relative.empty())
        return {};
    return model::PathUtf8(base / (lowResolution ? "lowres" : "highres") / relative);
}

CHeadlessHost::CHeadlessHost(SLibraryFolders folders)
    : m_folders(std::move(folders))
{}

std::string CHeadlessHost::GetProjectFolder() { return model::PathUtf8(m_projectFolder); }
std::string CHeadlessHost::GetFramePath(bool low) { return WithResolution(m_folders.frames, low); }
std::string CHeadlessHost::GetEffectPath(bool low) { return WithResolution(m_folders.effects, low); }
std::string CHeadlessHost::GetImagePath(bool low) { return WithResolution(m_folders.images, low); }
std::string CHeadlessHost::GetTemplatePath() { return model::PathUtf8(m_folders.templates); }
std::string CHeadlessHost::GetPageTemplatePath() { return model::PathUtf8(m_folders.pageTemplates); }

std::string CHeadlessHost::GetPicturePath(int kind, bool lowResolution, const std::string& name, bool personal)
{
    // The project folder and root node are passed on so photographs resolve inside the open
    // project.
    return ResolvePicturePath(m_folders, m_projectFolder, m_root, kind, lowResolution, name, personal);
}

} // namespace treeNode
