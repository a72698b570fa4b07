#pragma once
// CMainFrame: the program's single top-level window. Its menu bar, toolbar
// and shortcuts are built from the command table; every command goes through
// one dispatcher that decides from the program's state whether it is enabled.
#include "app/core/CommandEngine.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <map>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class CChildView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Status-bar panes.
    static constexpr int kPanePageCounter = 59142;
    static constexpr int kPanePageSize = 59143;

    CMainFrame();
    ~CMainFrame() override;

    // Builds the window: view, menus, toolbar, status bar. False when a part
    // that the program cannot run without could not be made.
    bool Create();

    // The close-project flow; false when the user cancels.
    bool QueryCloseProject();

    // Title: the project caption, or the program's title when it is empty.
    void SetProjectCaption(const QString& caption);

    // Enables, disables and checks every command's action from the state.
    void UpdateCommandUI();
    // Runs a command as the menu or toolbar would; false when it is disabled.
    bool RunCommand(int id);

    QAction* Action(int id) const { return m_actions.value(id); }
    app::CommandEngine& Commands() { return m_engine; }
    // Tool mode of the page view: 0 select, 1 pan, 2 zoom.
    int ToolMode() const { return m_engine.View().toolMode; }
    QLabel* Pane(int id) const;

    bool m_bRenderSuspended = true;
    std::optional<QString> m_pCustomRoot; // "Pers Path" when not blank
    std::map<QString, QString> m_knownFonts;
    CChildView* m_pView = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    void UpdateStatusPanes();
    void RegisterHandlers();

    void UpdateShellState();

    app::CommandEngine m_engine; // actions and enabling of every command
    QHash<int, QAction*> m_actions;
    QToolBar* m_wndToolBar = nullptr;
    QComboBox* m_wndStyleCombo = nullptr;
    QLabel* m_paneCounter = nullptr;
    QLabel* m_paneSize = nullptr;
    QTimer m_idleUpdate;
};
