#pragma once
// The project flows of the main window, without windows: new, open, close
// with the save question, save, templates, imports, send to lab. They ask
// the user only through the prompt interface (model::CUserPrompt) and the few
// hooks below, so the GUI, the command line and the tests run the same flows.
//
// The flows own the open project. Every change they make is told through
// DocumentEvents; the command engine is pointed at the open album.
#include "model/FontList.h"
#include "model/UserPrompt.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace imaging {
class CCryptoEngine;
}
namespace model {
class CProjectLock;
class CVelanzaDoc;
}
namespace treeNode {
class CTreeNodeHelper;
class CVelanzaTreeNode;
}

namespace app {

class CommandEngine;
class DocumentEvents;

// What the new project dialog collects.
struct NewProjectRequest {
    std::string name;
    std::string folder;       // the folder the project folder is made in
    bool useTemplate = false; // from templateFile, else empty of the page size
    std::string templateFile;
    int widthMm = 0;
    int heightMm = 0;
};

// What the photo list shows: the names (image list thumbs) in list order and
// the index of its first selected item (-1: none).
struct PhotoListState {
    std::vector<std::string> thumbs;
    int firstSelected = -1;
};

class ProjectFlows {
public:
    // What the flows need from the window around them. Every hook may be left
    // empty; the flows then do without it.
    struct Hooks {
        // Runs the new project dialog; nothing when it was cancelled.
        std::function<std::optional<NewProjectRequest>()> newProjectDialog;
        // The photo list as the user sees it; without it the image list in
        // its order, nothing selected.
        std::function<PhotoListState()> photoList;
        // Called before the open project goes away, the engine already
        // without its album (the view lets go of it while it still exists),
        // and after a project became the open one.
        std::function<void()> projectClosing;
        std::function<void()> projectOpened;
        // Stops the external editor's file watch before a project closes.
        std::function<void()> stopFileWatch;
        // A page template was written (the template list shows it).
        std::function<void(const std::string& path)> pageTemplateAdded;
        // Progress of long work: (done, total, what). Returning false stops
        // the work where it is. Called with done == total at the end.
        std::function<bool(int done, int total, const std::string& what)> progress;
    };

    ProjectFlows(model::CUserPrompt& prompt, imaging::CCryptoEngine& crypto);
    ~ProjectFlows();
    ProjectFlows(const ProjectFlows&) = delete;
    ProjectFlows& operator=(const ProjectFlows&) = delete;

    Hooks& GetHooks() { return m_hooks; }
    void SetPrompt(model::CUserPrompt& prompt) { m_prompt = &prompt; }
    // The engine whose album follows the open project, and where changes are
    // told; both may be null.
    void SetEngine(CommandEngine* engine) { m_engine = engine; }
    void SetEvents(DocumentEvents* events) { m_events = events; }
    // Resolves library pictures for the lab export (the process-wide host
    // when null).
    void SetHost(treeNode::CTreeNodeHelper* host) { m_host = host; }
    treeNode::CTreeNodeHelper* Host() const { return m_host; }
    // Faces the lab knows: read from the "Font list" setting (no message
    // when it cannot be read).
    void LoadKnownFonts();
    const model::CFontList& KnownFonts() const { return m_knownFonts; }

    // Installs the flows as the actions of their commands.
    void InstallCommands(CommandEngine& engine);

    model::CVelanzaDoc* Doc() const { return m_doc.get(); }
    treeNode::CVelanzaTreeNode* Album() const;
    bool IsModified() const;
    // "<name> (<width> x <height>)", empty without a project.
    std::string Caption() const;

    // Asks whether to save unsaved changes and closes the project. False
    // when the user cancelled, or chose to save and the save failed (the
    // project then stays open, nothing lost).
    bool QueryCloseProject();
    bool NewProject();
    // Opens a project: the given folder or project file, or the one the user
    // picks when path is empty. False when nothing was opened. A project
    // another program is writing is refused; one whose folder cannot be
    // locked (read-only media) opens without the lock.
    bool OpenProject(const std::string& path = {});
    // Saves; a failure is shown. Returns whether the project was saved.
    bool SaveProject();
    bool SaveProjectAsTemplate();
    bool SavePageAsTemplate();
    bool InsertTemplate();
    // Gives the template slots of the current page (or of every page) the
    // photographs of the photo list.
    bool CompleteTemplate(bool allPages);
    bool LoadImages();
    // Imports picture files into the open project as "Carica immagini" does
    // after its dialog (paths sorted, progress shown, failures told). The
    // thumbs of the new entries, in import order; complete tells whether
    // every file came in and the image list was written.
    std::vector<std::string> ImportImages(std::vector<std::string> files, bool* complete = nullptr);
    bool LoadCd();
    bool SendToLab();
    // Writes the recovery copy of the open project (see model/Recovery.h).
    // False, with the reason, when there is no project or it failed.
    bool WriteRecoveryCopy(std::string* error = nullptr);

    // Start folder of "Salva come template...": custom root + "Template",
    // empty without a custom root.
    static std::string CustomTemplateFolder();

private:
    void Notify(unsigned changes);
    void Adopt(std::unique_ptr<model::CVelanzaDoc> doc, std::unique_ptr<model::CProjectLock> lock);
    bool Progress(int done, int total, const std::string& what);
    void ShowFailures(const std::vector<std::string>& failures, const std::string& caption);
    // Imported pictures: the image list is written, failures are shown.
    bool FinishImport(const std::vector<std::string>& failures);

    model::CUserPrompt* m_prompt;
    imaging::CCryptoEngine& m_crypto;
    CommandEngine* m_engine = nullptr;
    DocumentEvents* m_events = nullptr;
    treeNode::CTreeNodeHelper* m_host = nullptr;
    Hooks m_hooks;
    model::CFontList m_knownFonts;
    std::unique_ptr<model::CVelanzaDoc> m_doc;
    // Held while the project is open, so no other program writes it.
    std::unique_ptr<model::CProjectLock> m_lock;
};

// A file dialog filter in the program's form ("Text|*.a;*.b|Other|*.c||") as
// Qt writes it ("Text (*.a *.b);;Other (*.c)"). A pattern list in
// parentheses at the end of a text is replaced by the real patterns.
std::string QtFileFilter(const std::string& filter);

// The "Importa" dialog's filter, in Qt's form: every format the image
// readers decode (imaging::ReadableFormats), first all of them together,
// then one by one, then every file. Each extension is offered in lower and
// in upper case ("*.jpeg *.JPEG"): Qt's dialog matches names as they are
// written on Linux. The names of the first and last choices come from the
// string table (IDS_FILTER_IMAGES).
std::string ImageImportFilter();

} // namespace app
