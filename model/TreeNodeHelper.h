#pragma once
// How the scene tree reaches the program: the folders of the project and of
// the graphics libraries, picture paths, repaint. The main window implements
// it; HeadlessHost serves the command line and the tests.
#include <string>

namespace treeNode {

class CVelanzaTreeNode;

class CTreeNodeHelper {
public:
    virtual ~CTreeNodeHelper() = default;
    virtual CVelanzaTreeNode* GetRoot() = 0;
    virtual std::string GetProjectFolder() = 0;
    // Library folders, ending with the resolution folder ("lowres/" or "highres/").
    virtual std::string GetFramePath(bool lowResolution) = 0;
    virtual std::string GetEffectPath(bool lowResolution) = 0;
    virtual std::string GetImagePath(bool lowResolution) = 0;
    virtual std::string GetTemplatePath() = 0;
    virtual std::string GetPageTemplatePath() = 0;
    // The file of a picture: kind 0 a photograph of the project, 1 a frame,
    // 2 an effect, 3 a library graphic (personal library when personal is set).
    // Empty when the name is not a plain file name or the folder is unknown.
    virtual std::string GetPicturePath(int kind, bool lowResolution, const std::string& name, bool personal) = 0;
    virtual void Invalidate() = 0;
};

// The host every node of the tree on screen reaches (process-wide).
void SetTreeNodeHelper(CTreeNodeHelper* helper);
CTreeNodeHelper* GetTreeNodeHelper();

} // namespace treeNode
