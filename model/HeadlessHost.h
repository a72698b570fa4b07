#pragma once
// A host for the scene tree without windows: the command line and the tests.
#include "model/TreeNodeHelper.h"

#include <filesystem>

namespace treeNode {

// Library roots; each library folder holds "lowres/" and "highres/".
struct SLibraryFolders {
    std::filesystem::path frames;        // "Frame Path"
    std::filesystem::path effects;       // "Effect Path"
    std::filesystem::path images;        // "Image Path"
    std::filesystem::path templates;     // "Template Path"
    std::filesystem::path pageTemplates; // "PageTemplate Path"
    std::filesystem::path personal;      // "Pers Path"; empty when none

    // The program's own layout under programFolder.
    static SLibraryFolders InProgramFolder(const std::filesystem::path& programFolder);
};

// The file of a picture of the given kind (see CTreeNodeHelper::GetPicturePath).
// Photographs resolve to the preview ("img") at low resolution and to the
// reference picture ("rif") of their image list entry otherwise; a lab CD
// photograph has only its preview.
std::string ResolvePicturePath(const SLibraryFolders& folders, const std::filesystem::path& projectFolder,
                               const CVelanzaTreeNode* root, int kind, bool lowResolution, const std::string& name,
                               bool personal);

class CHeadlessHost : public CTreeNodeHelper {
public:
    explicit CHeadlessHost(SLibraryFolders folders = {});

    void SetRoot(CVelanzaTreeNode* root) { m_root = root; }
    void SetProjectFolder(const std::filesystem::path& folder) { m_projectFolder = folder; }
    int InvalidateCount() const { return m_invalidations; }

    CVelanzaTreeNode* GetRoot() override { return m_root; }
    std::string GetProjectFolder() override;
    std::string GetFramePath(bool lowResolution) override;
    std::string GetEffectPath(bool lowResolution) override;
    std::string GetImagePath(bool lowResolution) override;
    std::string GetTemplatePath() override;
    std::string GetPageTemplatePath() override;
    std::string GetPicturePath(int kind, bool lowResolution, const std::string& name, bool personal) override;
    void Invalidate() override { ++m_invalidations; }

private:
    SLibraryFolders m_folders;
    std::filesystem::path m_projectFolder;
    CVelanzaTreeNode* m_root = nullptr;
    int m_invalidations = 0;
};

} // namespace treeNode
