#pragma once
// CMainFrame: the program's single top-level window. Its menu bar, toolbar,
// context menu and shortcuts are built from the command table; every command
// goes through one engine that decides from the program's state whether it
// is enabled. The project flows (app/core) own the open project; the window
// hosts them, the three docking bars, the rulers and the page view, and
// follows the document's change notifications.
#include "app/core/Autosave.h"
#include "app/core/CommandEngine.h"
#include "app/core/DataScript.h"
#include "app/core/DocumentEvents.h"
#include "app/core/ExternalEditor.h"
#include "app/core/ProjectCheck.h"
#include "app/core/ProjectFlows.h"
#include "app/core/RulerScale.h"
#include "imaging/CryptoEngine.h"
#include "model/TreeNodeHelper.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class CBrowserBars;
class CChildView;
class CDatiVelanzaDlg;
class CQtPrompt;
class CRulerSplitterWnd;

namespace model {
class CUserPrompt;
}
namespace editor {
class PageView;
}

class CheckDock;

class CMainFrame : public QMainWindow, public treeNode::CTreeNodeHelper {
    Q_OBJECT
public:
    // Status-bar panes.
    static constexpr int kPanePageCounter = 59142;
    static constexpr int kPanePageSize = 59143;

    CMainFrame();
    ~CMainFrame() override;

    // Where the window asks its questions; null: Qt dialogs. Set before Create.
    void SetPrompt(model::CUserPrompt* prompt);
    model::CUserPrompt& Prompt() const { return *m_prompt; }

    // Builds the window: view, rulers, bars, menus, toolbar, status bar.
    // False when a part that the program cannot run without could not be made.
    bool Create();
    // After the window is shown: tells the user when the page cannot be drawn
    // (no OpenGL 3.3), once.
    void ReportDeviceProblem();
    // Why the page view could not be made; empty when it works.
    const QString& DeviceProblem() const { return m_deviceProblem; }

    // The close-project flow; false when the user cancels.
    bool QueryCloseProject();
    // Opens a project folder or project file given at start-up (as Apri does
    // after its dialog); false when it could not be opened.
    bool OpenProjectAtStart(const QString& path);

    // Enables, disables and checks every command's action from the state.
    void UpdateCommandUI();
    // Runs a command as the menu or toolbar would; false when it is disabled.
    bool RunCommand(int id);

    QAction* Action(int id) const { return m_actions.value(id); }
    app::CommandEngine& Commands() { return m_engine; }
    app::DocumentEvents& Events() { return m_events; }
    app::ProjectFlows& Flows() { return *m_flows; }
    CheckDock* CheckBar() const { return m_checkDock; }
    // Goes to the page of a finding of the project check and selects its object.
    void ShowFinding(const model::PreflightFinding& finding);
    // Tool mode of the page view: 0 select, 1 pan, 2 zoom.
    int ToolMode() const { return m_engine.View().toolMode; }
    QLabel* Pane(int id) const;
    QMenu* ContextMenu() const { return m_contextMenu; }
    QDockWidget* GraphicsBar() const { return m_wndGraphicsBar; }
    QDockWidget* PhotoBar() const { return m_wndPhotoBar; }
    QDockWidget* PageBar() const { return m_wndPageBar; }
    // The lists of the three bars.
    CBrowserBars* Bars() const { return m_bars; }
    QComboBox* StyleCombo() const { return m_wndStyleCombo; }
    CRulerSplitterWnd* Splitter() const { return m_wndSplitter; }
    // The words over the empty view pane while no project is open.
    QLabel* NoProjectHint() const { return m_noProject; }
    // The page view (null when the device could not be made).
    editor::PageView* PageControl() const { return m_pageView; }
    const app::RulerFit& Rulers() const { return m_rulerFit; }
    const model::CFontList& KnownFonts() const { return m_flows->KnownFonts(); }
    // "Modifica immagine": the external editor and its file watch.
    app::ExternalEditor& ExternalEditor() { return *m_externalEditor; }

    // The project data dialog ("Dati..."): the lab's form on the project's
    // variables. True when the page confirmed (the project is then changed).
    bool RunDataDialog();
    // The data dialog, made on first use; null before.
    CDatiVelanzaDlg* DataDialog() const { return m_pDataDlg; }
    app::CIDispatchIEExt* ScriptObject() const { return m_pScriptObject; }

    // The options dialog; after OK the custom graphics root and the editor
    // command follow it. False when it was cancelled.
    bool RunOptionsDialog();

    bool m_bRenderSuspended = true;
    std::optional<QString> m_pCustomRoot; // "Pers Path" when not blank
    QString m_extEditorCommand;           // from "ExtAppCmdLine" (BuildEditorCommand)
    CChildView* m_pView = nullptr;

    // CTreeNodeHelper: folders and pictures from the settings, read at every call.
    treeNode::CVelanzaTreeNode* GetRoot() override;
    std::string GetProjectFolder() override;
    std::string GetFramePath(bool lowResolution) override;
    std::string GetEffectPath(bool lowResolution) override;
    std::string GetImagePath(bool lowResolution) override;
    std::string GetTemplatePath() override;
    std::string GetPageTemplatePath() override;
    std::string GetPicturePath(int kind, bool lowResolution, const std::string& name, bool personal) override;
    void Invalidate() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateContextMenu();
    bool CreateToolBar();
    bool CreateStatusBar();
    void CreateDockBars();
    void CreatePageView();
    void RegisterHandlers();
    void ConnectFlows();

    void OnDocumentChanged(unsigned changes);
    void UpdateStatusPanes();
    void UpdateTitle();
    void UpdateShellState();
    void UpdatePageView();
    void UpdateRulers();
    void OnMarker(bool horizontal, int kind, int value);
    void TrackPointer(QPointF pageUnits);
    void SaveLayout();
    // The photo and page bars' titles for where they are now (see the .cpp).
    void UpdateBarTitles();
    std::optional<app::NewProjectRequest> RunNewProjectDialog();

    app::DocumentEvents m_events;
    app::CommandEngine m_engine; // actions and enabling of every command
    std::unique_ptr<CQtPrompt> m_ownPrompt;
    model::CUserPrompt* m_prompt = nullptr;
    imaging::CCryptoEngine m_ownCrypto; // when there is no application object
    std::unique_ptr<app::ProjectFlows> m_flows;
    std::unique_ptr<app::ExternalEditor> m_externalEditor;
    CDatiVelanzaDlg* m_pDataDlg = nullptr;           // owned by the window
    app::CIDispatchIEExt* m_pScriptObject = nullptr; // owned by the window
    std::unique_ptr<app::Autosave> m_autosave;       // recovery copies of the open project
    std::unique_ptr<app::ProjectCheck> m_check;
    CheckDock* m_checkDock = nullptr;
    QHash<int, QAction*> m_actions;
    QToolBar* m_wndToolBar = nullptr;
    QComboBox* m_wndStyleCombo = nullptr;
    QLabel* m_paneCounter = nullptr;
    QLabel* m_paneSize = nullptr;
    QDockWidget* m_wndGraphicsBar = nullptr;
    QDockWidget* m_wndPhotoBar = nullptr;
    QDockWidget* m_wndPageBar = nullptr;
    QMenu* m_contextMenu = nullptr;
    CBrowserBars* m_bars = nullptr;
    CRulerSplitterWnd* m_wndSplitter = nullptr;
    editor::PageView* m_pageView = nullptr;
    QLabel* m_noDevice = nullptr;
    QLabel* m_noProject = nullptr; // what to do first, while no project is open
    QString m_deviceProblem;
    bool m_deviceReported = false;
    app::RulerFit m_rulerFit;
};
