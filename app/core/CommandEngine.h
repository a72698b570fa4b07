#pragma once
// The commands of the command table as actions on the open project. The GUI
// builds its menus, toolbar and shortcuts from the table and asks this
// engine whether a command is enabled or checked and to run it; the command
// line drives the same engine. Whether a command is enabled is decided in
// one place: the table's rule (CommandTable.h) applied to the state this
// engine reads from the project and its view state, and only for commands
// that have an action.
//
// Commands that need a dialog, a flow of the main window or a widget (print,
// text, colour, crop, options, data, the file flows, the bars) have no
// action here: they stay unavailable until the program installs one with
// SetHandler.
#include "app/core/CommandTable.h"

#include <functional>
#include <unordered_map>

namespace treeNode {
class CVelanzaTreeNode;
class CPaginaTreeNode;
}

namespace app {

class DocumentEvents;

// What the page view shows, without the widget: zoom and pan of the view
// transform (view = page x zoom + pan), the tool mode, the ruler guides (page
// units) and whether the rulers are shown. A new view has zoom (0.9, 0.9).
struct ViewState {
    float zoomX = 0.9f;
    float zoomY = 0.9f;
    float panX = 0.0f;
    float panY = 0.0f;
    int toolMode = 0; // 0 select, 1 pan, 2 zoom
    float guideX = 0.0f;
    float guideY = 0.0f;
    bool rulersVisible = false;

    void SetZoom(float x, float y)
    {
        zoomX = x;
        zoomY = y;
    }
    void ZoomBy(float fx, float fy) { SetZoom(zoomX * fx, zoomY * fy); }
    void SetPan(float x, float y)
    {
        panX = x;
        panY = y;
    }
    void PanBy(float dx, float dy) { SetPan(panX + dx, panY + dy); }
};

// State of the main window's own parts that some rules and check marks read.
struct ShellState {
    bool toolbarVisible = true;
    bool statusBarVisible = true;
    bool photoBarVisible = true, graphicsBarVisible = true, pageBarVisible = true;
    bool photoListInside = true, graphicsListInside = true, pageListInside = true;
    bool externalEdit = false; // the external editor can edit the selection
};

class CommandEngine {
public:
    enum class Result {
        Ran,         // the command ran
        Disabled,    // its rule does not hold now: nothing changed
        Unavailable, // no action for it in this program (no dialog or view)
        Unknown,     // not a command of the table
        Stopped,     // its guard said no: the action did not run
    };

    CommandEngine();

    // The album of the open project, or nothing when no project is open. The
    // engine does not own it.
    void SetAlbum(treeNode::CVelanzaTreeNode* album) { m_album = album; }
    treeNode::CVelanzaTreeNode* Album() const { return m_album; }
    // The current page of the open project, or nothing.
    treeNode::CPaginaTreeNode* CurrentPage() const;

    ViewState& View() { return m_view; }
    const ViewState& View() const { return m_view; }
    ShellState& Shell() { return m_shell; }
    const ShellState& Shell() const { return m_shell; }

    // The snapshot the table's rules read.
    CommandState State() const;

    bool Known(int id) const { return FindCommand(id) != nullptr; }
    // The command has an action (built in, or installed by the program).
    bool Available(int id) const { return m_dispatcher.HasHandler(id); }
    bool Enabled(int id) const;
    bool Checked(int id) const;
    // Runs the command as the menu would; shift tells whether SHIFT is held.
    // A command that ran is told to the events (when set) with what it may
    // have changed (ChangesOfCommand).
    Result Run(int id, bool shift = false);

    // Where the engine tells what its commands changed; null: nobody. The
    // engine does not own it.
    void SetEvents(DocumentEvents* events) { m_events = events; }
    DocumentEvents* Events() const { return m_events; }

    // Installs (or, with an empty function, removes) the action of a command,
    // replacing a built-in one. Inside an action ShiftHeld() tells whether
    // SHIFT was held.
    void SetHandler(int id, CommandDispatcher::Handler handler);
    bool ShiftHeld() const { return m_shift; }

    // Asked before the action of a command runs (when its rule holds): the
    // action runs only when the guard answers true (a question before a
    // long job, say); otherwise Run says Stopped and nothing is told to the
    // events. One guard per command; an empty function removes it.
    using Guard = std::function<bool()>;
    void SetGuard(int id, Guard guard);

private:
    void InstallBuiltIns();
    void OnPage(int id, std::function<void(treeNode::CPaginaTreeNode&)> action);
    void OnAlbum(int id, std::function<void(treeNode::CVelanzaTreeNode&)> action);

    treeNode::CVelanzaTreeNode* m_album = nullptr;
    ViewState m_view;
    ShellState m_shell;
    CommandDispatcher m_dispatcher;
    bool m_shift = false;
    DocumentEvents* m_events = nullptr;
    std::unordered_map<int, Guard> m_guards;
};

} // namespace app
