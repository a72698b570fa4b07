#pragma once
// CVelanzaDoc: the open project. It owns the scene tree, knows the project
// folder and the project file, creates projects (empty or from a template),
// opens and saves them, resolves the paths of the project's photographs, and
// makes the fonts stored with the project ("font/", TrueType, OpenType and
// Type 1 files) available to the text renderer (fontconfig application fonts) while it is open.
//
// Project folder:
//   velanza.vzp      the project file          velanza.sig   its signature
//   immagini.xml     the image list            img/ rif/     previews, references
//   font/            fonts travelling with the project
//
// Saving is crash-safe. The new project file, its signature and the image
// list are first written beside the old ones as pending files
// ("velanza.vzp.new", "velanza.sig.new", "immagini.xml.new"), flushed and
// checked, then renamed into place: signature first, image list second,
// project file last. Whatever moment a crash or power cut hits, the folder
// holds a pair that verifies, with the image list written with it: either
// the old ones in place, or the new ones, possibly split between the pending
// and the final names. While the old pair is in place a pending image list is
// a leftover; once the new signature is in place it belongs to the new pair.
// Open finishes such a split save before reading the project.
//
// Creating and opening throw CVelanzaException; everything else reports by
// its result.
#include "model/VelanzaException.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaging {
class CCryptoEngine;
}
namespace treeNode {
class CVelanzaTreeNode;
class IRenderContext;
}

namespace model {

class CVelanzaDoc {
public:
    static constexpr const char* kProjectFileName = "velanza.vzp";
    static constexpr const char* kImageListFileName = "immagini.xml";
    static constexpr int kMaxFolderNumber = 1000;

    // Gives the text of the album's image list (recounting its references
    // first), which the save writes with the project file. Installed by the
    // image list module; until one is installed, saving writes no image list.
    using ImageListWriter = std::function<bool(CVelanzaDoc& doc, std::string& text, std::string* error)>;
    static void SetImageListWriter(ImageListWriter writer);

    // The steps of a save, in order. For tests: a fault hook is called before
    // each step, and returning false stops the save right there, leaving the
    // files exactly as a crash at that moment would.
    enum class SaveStep {
        WritePendingProject,
        SignPendingProject,
        CheckPendingPair,
        WritePendingImageList,
        PlaceSignature,
        PlaceImageList,
        PlaceProject,
    };
    using SaveFaultHook = std::function<bool(SaveStep step)>;

    // A new project: the folder parentFolder/name (or name_1 ... name_1000
    // when taken) with img/ and rif/, an album of the given page size written
    // and signed into it. Throws code 1 (the name must be a plain file name).
    static std::unique_ptr<CVelanzaDoc> CreateEmpty(const std::string& name, const std::string& parentFolder,
                                                    int pageWidthMm, int pageHeightMm, imaging::CCryptoEngine& crypto,
                                                    treeNode::IRenderContext* renderContext = nullptr);
    // The same, with the album of a project template (read without signature
    // check). Throws code 1, also when the template cannot be read.
    static std::unique_ptr<CVelanzaDoc> CreateFromTemplate(const std::string& name, const std::string& parentFolder,
                                                           const std::string& templateFile,
                                                           imaging::CCryptoEngine& crypto,
                                                           treeNode::IRenderContext* renderContext = nullptr);
    // Opens a project file whose signature verifies (finishing an interrupted
    // save first). Throws code 2, also for an unfinished lab package.
    static std::unique_ptr<CVelanzaDoc> Open(const std::string& projectFile, imaging::CCryptoEngine& crypto,
                                             treeNode::IRenderContext* renderContext = nullptr);

    // The document's part of closing: a project that was never saved has its
    // whole folder deleted; then the document goes (withdrawing its fonts).
    static void CloseProject(std::unique_ptr<CVelanzaDoc>& doc);

    ~CVelanzaDoc();
    CVelanzaDoc(const CVelanzaDoc&) = delete;
    CVelanzaDoc& operator=(const CVelanzaDoc&) = delete;

    // Writes and signs the project file with the image list (crash-safe).
    // False, with the reason, when anything could not be written; the files
    // on disk then still form a pair that opens, and the album keeps its
    // modified flags.
    bool SaveProject(std::string* error = nullptr);
    bool IsProjectModified() const;
    // "<folder name> (<width> x <height>)".
    std::string ProjectTitle() const;
    // The preview (img/name) or reference (rif/ + the entry's reference name,
    // or name itself when the image list has no such entry) of a photograph.
    // Empty when the name, or the reference name, is not a plain file name.
    std::string PhotoPath(const std::string& name, bool preview) const;

    // Adds the first page to an album without pages (as a new page does:
    // current page 0, structure changed). False when the album has pages.
    bool AddPageWhenEmpty();

    treeNode::CVelanzaTreeNode& Root() const { return *m_root; }
    const std::string& ProjectFolder() const { return m_projectFolder; }
    const std::string& ProjectFile() const { return m_projectFile; }
    bool NeverSaved() const { return m_neverSaved; }
    // Font files registered for this project.
    const std::vector<std::string>& ProjectFonts() const { return m_fonts; }

    void SetSaveFaultHook(SaveFaultHook hook) { m_faultHook = std::move(hook); }

    // Names of the pending files of a project file.
    static std::string PendingProjectPath(const std::string& projectFile);
    static std::string PendingSignaturePath(const std::string& projectFile);
    static std::string PendingImageListPath(const std::string& projectFile);
    // Puts a completely written pending pair in place, with its pending image
    // list, when the pair in place does not verify (an interrupted save);
    // drops stale pending files when it does. Never removes anything when
    // nothing verifies. Returns false when something was pending and no pair
    // verifies; true when nothing was pending (the pair in place is then not
    // checked here).
    static bool FinishPendingSave(const std::string& projectFile, imaging::CCryptoEngine& crypto,
                                  std::string* detail = nullptr);
    // Writes text as projectFile with its signature, and imageList (when
    // given) as the image list of the same folder, the crash-safe way a save
    // does (pending files, checked, then renamed into place). False when the
    // write was stopped (the reason in error); placed tells whether the new
    // file went in place.
    static bool WriteSignedFiles(const std::string& projectFile, const std::string& text, const std::string* imageList,
                                 imaging::CCryptoEngine& crypto, std::string& error, bool& placed,
                                 const SaveFaultHook& hook = {});

    // Puts a recovered album in place of the one read from the project file:
    // it keeps the project's folder and file, and counts as unsaved changes.
    void AdoptRecoveredAlbum(std::unique_ptr<treeNode::CVelanzaTreeNode> root);

private:
    CVelanzaDoc(imaging::CCryptoEngine& crypto, std::unique_ptr<treeNode::CVelanzaTreeNode> root);
    static std::unique_ptr<CVelanzaDoc> CreateWithRoot(const std::string& name, const std::string& parentFolder,
                                                       std::unique_ptr<treeNode::CVelanzaTreeNode> root,
                                                       imaging::CCryptoEngine& crypto);
    // parentFolder/name, then name_1 ... name_1000; the created folder or empty.
    static std::string CreateProjectFolder(const std::string& parentFolder, const std::string& name,
                                           std::string& detail);
    // Writes the album as the project file with its signature, and the image
    // list when one is given. False when the save was stopped (the reason in
    // `error`); `placed` tells whether the new project file went in place.
    bool WriteSignedProject(std::string& error, bool& placed, const std::string* imageList = nullptr);
    // The same with the text of root (made once the folder is tidied).
    static bool WriteSignedFiles(const std::string& projectFile, const std::string& text, const std::string* imageList,
                                 imaging::CCryptoEngine& crypto, std::string& error, bool& placed,
                                 const SaveFaultHook& hook, treeNode::CVelanzaTreeNode* root);
    void RegisterProjectFonts();
    void UnregisterProjectFonts();

    imaging::CCryptoEngine* m_crypto;
    std::unique_ptr<treeNode::CVelanzaTreeNode> m_root;
    std::string m_projectFolder;
    std::string m_projectFile;
    bool m_neverSaved = false;
    std::vector<std::string> m_fonts;
    SaveFaultHook m_faultHook;
};

} // namespace model
