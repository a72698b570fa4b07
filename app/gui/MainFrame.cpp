// The main window: menus, toolbar and status bar from the command table.
#include "app/gui/MainFrame.h"

#include "app/core/AppFrameText.h"
#include "app/core/Settings.h"
#include "app/gui/ChildView.h"
#include "app/gui/SplashWnd.h"
#include "app/gui/VelanzaApp.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

QIcon CommandIcon(int id)
{
    QString path = QStringLiteral(":/command/%1").arg(id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("mainFrame"));
    // Other parts reach the window through the application during creation.
    if (CVelanzaApp* theApp = CVelanzaApp::Get())
        theApp->m_pMainFrame = this;
    m_pCustomRoot = app::Settings().CustomGraphicsRoot();
}

CMainFrame::~CMainFrame()
{
    if (CVelanzaApp* theApp = CVelanzaApp::Get(); theApp && theApp->m_pMainFrame == this)
        theApp->m_pMainFrame = nullptr;
}

bool CMainFrame::Create()
{
    m_pView = new CChildView(this);
    setCentralWidget(m_pView);
    RegisterHandlers();
    CreateActions();
    CreateMenus();
    if (!CreateToolBar() || !CreateStatusBar())
        return false;
    SetProjectCaption(QString());
    UpdateStatusPanes();
    UpdateCommandUI();
    // The toolbar follows the state while the program is idle.
    m_idleUpdate.setInterval(200);
    connect(&m_idleUpdate, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    // ESC anywhere in the window clears the selection.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("escapeKey"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, this, [this] { RunCommand(app::ID_CLEAR_SELECTION); });
    addAction(escape);
    m_idleUpdate.start();
    return true;
}

void CMainFrame::RegisterHandlers()
{
    // The window's own commands; the engine holds those on the album and view.
    m_engine.SetHandler(app::ID_APP_EXIT, [this] { close(); });
    m_engine.SetHandler(app::ID_APP_ABOUT, [] {
        if (CVelanzaApp* theApp = CVelanzaApp::Get())
            theApp->OnAppAbout();
    });
    m_engine.SetHandler(app::ID_VIEW_TOOLBAR, [this] { m_wndToolBar->setVisible(!m_wndToolBar->isVisibleTo(this)); });
    m_engine.SetHandler(app::ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisibleTo(this)); });
    // No rulers in the window yet: the toggle stays unavailable.
    m_engine.SetHandler(app::ID_VIEW_RULER, {});
}

void CMainFrame::CreateActions()
{
    const std::vector<int>& withIcon = app::MenuIconCommands();
    const std::vector<int>& onToolbar = app::ToolbarButtons();
    for (const app::CommandDef& c : app::CommandTable()) {
        auto* action = new QAction(this);
        const int id = c.id;
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        QString text = c.textId ? res::Text(c.textId) : QString();
        action->setText(text);
        action->setToolTip(app::PlainMenuText(text));
        bool menuIcon = std::find(withIcon.begin(), withIcon.end(), id) != withIcon.end();
        bool toolIcon = std::find(onToolbar.begin(), onToolbar.end(), id) != onToolbar.end();
        if (menuIcon || toolIcon)
            action->setIcon(CommandIcon(id));
        action->setIconVisibleInMenu(menuIcon);
        action->setCheckable(c.check != app::CheckRule::None);
        QList<QKeySequence> keys;
        for (const char* key : c.accelerators)
            if (key)
                keys << QKeySequence::fromString(QString::fromLatin1(key), QKeySequence::PortableText);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The menu shows the text after the tab; the action's own shortcut
        // would add a second one.
        action->setShortcutVisibleInContextMenu(false);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        addAction(action); // shortcuts work even for commands outside the menus
        m_actions.insert(id, action);
    }
}

void CMainFrame::CreateMenus()
{
    // Popups by their path of text ids, created in the order of first use.
    QHash<QString, QMenu*> popups;
    auto pathKey = [](const app::CommandDef& c, int depth) {
        QString key;
        for (int i = 0; i <= depth; ++i)
            key += QString::number(c.popups[size_t(i)]) + QLatin1Char('/');
        return key;
    };
    for (const app::CommandDef& c : app::CommandTable()) {
        if (!c.inMainMenu())
            continue;
        bool separatorPlaced = !c.separatorBefore;
        QMenu* parent = nullptr;
        for (int depth = 0; depth < 3 && c.popups[size_t(depth)]; ++depth) {
            QString key = pathKey(c, depth);
            QMenu* menu = popups.value(key);
            if (!menu) {
                QString title = res::Text(c.popups[size_t(depth)]);
                if (parent) {
                    if (!separatorPlaced && !parent->isEmpty())
                        parent->addSeparator();
                    separatorPlaced = true;
                    menu = parent->addMenu(title);
                } else {
                    menu = menuBar()->addMenu(title);
                }
                menu->setObjectName(QStringLiteral("menu%1").arg(c.popups[size_t(depth)]));
                connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
                popups.insert(key, menu);
            }
            parent = menu;
        }
        if (!separatorPlaced && !parent->isEmpty())
            parent->addSeparator();
        parent->addAction(m_actions.value(c.id));
    }
}

bool CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(res::Text(res::IDS_TOOLBAR_TITLE), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolBar"));
    m_wndToolBar->setIconSize(QSize(32, 32));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : app::ToolbarButtons()) {
        if (id == 0)
            m_wndToolBar->addSeparator();
        else if (QAction* action = m_actions.value(id))
            m_wndToolBar->addAction(action);
    }
    // The style list at the end of the toolbar.
    m_wndStyleCombo = new QComboBox(m_wndToolBar);
    m_wndStyleCombo->setObjectName(QStringLiteral("styleCombo"));
    m_wndStyleCombo->setFixedWidth(190);
    m_wndStyleCombo->addItem(res::Text(res::IDS_STYLE_STANDARD));
    m_wndStyleCombo->addItem(res::Text(res::IDS_STYLE_CUSTOM));
    for (const app::Style& style : app::Settings().Styles())
        m_wndStyleCombo->addItem(style.text, style.folder);
    m_wndToolBar->addWidget(m_wndStyleCombo);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    const QFontMetrics fm(bar->font());
    m_paneCounter = new QLabel(bar);
    m_paneCounter->setObjectName(QStringLiteral("pane%1").arg(kPanePageCounter));
    m_paneCounter->setMinimumWidth(fm.horizontalAdvance(QString(20, QLatin1Char('0'))));
    m_paneSize = new QLabel(bar);
    m_paneSize->setObjectName(QStringLiteral("pane%1").arg(kPanePageSize));
    m_paneSize->setMinimumWidth(fm.horizontalAdvance(QString(22, QLatin1Char('0'))));
    bar->addPermanentWidget(m_paneCounter);
    bar->addPermanentWidget(m_paneSize);
    return true;
}

QLabel* CMainFrame::Pane(int id) const
{
    if (id == kPanePageCounter)
        return m_paneCounter;
    if (id == kPanePageSize)
        return m_paneSize;
    return nullptr;
}

void CMainFrame::UpdateStatusPanes()
{
    // No project can be open yet: the panes show their blanks.
    m_paneCounter->setText(app::PageCounterText(false, 0, 0));
    m_paneSize->setText(app::PageSizeText(false, 0, 0));
}

void CMainFrame::SetProjectCaption(const QString& caption) { setWindowTitle(app::FrameTitle(caption)); }

void CMainFrame::UpdateShellState()
{
    app::ShellState& shell = m_engine.Shell();
    shell.toolbarVisible = m_wndToolBar && m_wndToolBar->isVisibleTo(this);
    shell.statusBarVisible = statusBar()->isVisibleTo(this);
}

void CMainFrame::UpdateCommandUI()
{
    UpdateShellState();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        it.value()->setEnabled(m_engine.Enabled(it.key()));
        if (it.value()->isCheckable())
            it.value()->setChecked(m_engine.Checked(it.key()));
    }
}

bool CMainFrame::RunCommand(int id)
{
    UpdateShellState();
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    bool ran = m_engine.Run(id, shift) == app::CommandEngine::Result::Ran;
    UpdateCommandUI();
    return ran;
}

bool CMainFrame::QueryCloseProject()
{
    // No project can be open yet, so there is nothing to save or close.
    SetProjectCaption(QString());
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    CVelanzaApp* theApp = CVelanzaApp::Get();
    if (theApp && !theApp->SaveAllModified()) {
        event->ignore();
        return;
    }
    m_idleUpdate.stop();
    // The program ends with its window, even while the splash is still up.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->close();
    event->accept();
}
