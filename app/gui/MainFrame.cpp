// The main window: menus, toolbar, context menu and status bar from the
// command table; docking bars, rulers and the page view; the project flows.
#include "app/gui/MainFrame.h"

#include "app/core/AppFrameText.h"
#include "app/core/AppViewLayout.h"
#include "app/core/EngineSetup.h"
#include "app/core/Options.h"
#include "app/core/Settings.h"
#include "app/gui/BrowserBars.h"
#include "app/gui/CheckDock.h"
#include "app/gui/ChildView.h"
#include "app/gui/DatiVelanzaDlg.h"
#include "app/gui/DlgNuovoVelanza.h"
#include "app/gui/ImgListView.h"
#include "app/gui/ObjectDialogs.h"
#include "app/gui/OpzioniDlg.h"
#include "app/gui/PrintCommands.h"
#include "app/gui/QtPrompt.h"
#include "app/gui/RulerSplitterWnd.h"
#include "app/gui/RulerWnd.h"
#include "app/gui/SplashWnd.h"
#include "app/gui/TestoDialog.h"
#include "app/gui/VelanzaApp.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/FileNames.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include <filesystem>

namespace {

QIcon CommandIcon(const app::CommandDef& c)
{
    QString path = QStringLiteral(":/command/%1").arg(c.id);
    if (!QFile::exists(path))
        return {};
    QIcon icon(path);
    // The tool in use is disabled only because choosing it again changes
    // nothing: its button shows pressed and in its colours, not greyed.
    if (c.check == app::CheckRule::ToolModeSelect || c.check == app::CheckRule::ToolModePan
        || c.check == app::CheckRule::ToolModeZoom)
        icon.addFile(path, QSize(), QIcon::Disabled, QIcon::On);
    return icon;
}

// Shortcuts every desktop program has, for commands the table gives none.
struct StandardKey {
    int id;
    QKeySequence::StandardKey key;
};
const StandardKey kStandardKeys[] = {
        {app::ID_PROJECT_NEW, QKeySequence::New},   {app::ID_PROJECT_OPEN, QKeySequence::Open},
        {app::ID_PROJECT_SAVE, QKeySequence::Save}, {app::ID_PROJECT_CLOSE, QKeySequence::Close},
        {app::ID_APP_EXIT, QKeySequence::Quit},     {app::ID_APP_ABOUT, QKeySequence::HelpContents},
        {app::ID_EDIT_REDO, QKeySequence::Redo},    {app::ID_SELECT_ALL, QKeySequence::SelectAll},
};

// Whether this machine can make the OpenGL 3.3 core device the page view
// draws with. why: what is missing.
bool OpenGLAvailable(QString* why)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create()) {
        *why = QStringLiteral("no OpenGL context can be created");
        return false;
    }
    const QSurfaceFormat got = context.format();
    if (got.version() < qMakePair(3, 3)) {
        *why = QStringLiteral("OpenGL %1.%2 only").arg(got.majorVersion()).arg(got.minorVersion());
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(got);
    surface.create();
    if (!context.makeCurrent(&surface)) {
        *why = QStringLiteral("the OpenGL context cannot be made current");
        return false;
    }
    context.doneCurrent();
    return true;
}

using app::SettingPath;

// A library folder with its resolution folder, as the scene tree asks for it.
std::string LibraryFolder(const QString& setting, bool lowResolution)
{
    const std::filesystem::path root = SettingPath(setting);
    if (root.empty())
        return {};
    return model::PathUtf8(root / (lowResolution ? "lowres" : "highres")) + "/";
}

// Commands of the page view's context menu, in the order of the Strumenti
// menu they come from; the program's options and the template filling stay
// in the main menu only.
bool InContextMenu(const app::CommandDef& c)
{
    return c.popups[0] == res::IDS_POPUP_TOOLS && c.id != app::ID_OPTIONS && c.id != app::ID_COMPLETE_TEMPLATE_PAGE
           && c.id != app::ID_COMPLETE_TEMPLATE_ALL;
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("mainFrame"));
    // Other parts reach the window through the application during creation.
    if (CVelanzaApp* theApp = CVelanzaApp::Get())
        theApp->m_pMainFrame = this;
    m_pCustomRoot = app::Settings().CustomGraphicsRoot();
    m_extEditorCommand = app::BuildEditorCommand(app::Settings().ExtAppCmdLine());
    m_ownPrompt = std::make_unique<CQtPrompt>(this);
    m_prompt = m_ownPrompt.get();
    CVelanzaApp* theApp = CVelanzaApp::Get();
    imaging::CCryptoEngine& crypto = theApp ? theApp->m_cryptoEngine : m_ownCrypto;
    m_flows = std::make_unique<app::ProjectFlows>(*m_prompt, crypto);
    m_externalEditor = std::make_unique<app::ExternalEditor>(*m_flows, *m_prompt);
    m_externalEditor->SetCommand(m_extEditorCommand);
    m_externalEditor->SetEvents(&m_events);
    m_pScriptObject = new app::CIDispatchIEExt(this);
    m_engine.SetEvents(&m_events);
}

CMainFrame::~CMainFrame()
{
    // The project goes before the widgets that show it; the window's own
    // parts no longer follow the document (the view still lets go of it).
    disconnect(&m_events, nullptr, this, nullptr);
    // No list draws from the project or the window while they go.
    if (m_bars) {
        m_bars->StopAll();
        disconnect(&m_events, nullptr, m_bars, nullptr);
    }
    m_externalEditor.reset();
    m_check.reset();
    m_autosave.reset();
    m_flows.reset();
    if (treeNode::GetTreeNodeHelper() == this)
        treeNode::SetTreeNodeHelper(nullptr);
    if (CVelanzaApp* theApp = CVelanzaApp::Get(); theApp && theApp->m_pMainFrame == this)
        theApp->m_pMainFrame = nullptr;
}

void CMainFrame::SetPrompt(model::CUserPrompt* prompt)
{
    m_prompt = prompt ? prompt : m_ownPrompt.get();
    m_flows->SetPrompt(*m_prompt);
    m_externalEditor->SetPrompt(*m_prompt);
    if (m_check)
        m_check->SetPrompt(*m_prompt);
}

bool CMainFrame::Create()
{
    treeNode::SetTreeNodeHelper(this);
    m_pView = new CChildView;
    m_wndSplitter = new CRulerSplitterWnd(m_pView, this);
    setCentralWidget(m_wndSplitter);
    CreatePageView();
    ConnectFlows();
    RegisterHandlers();
    CreateActions();
    CreateMenus();
    CreateContextMenu();
    if (!CreateToolBar() || !CreateStatusBar())
        return false;
    CreateDockBars();
    // Where the user left the bars last time.
    const QByteArray layout = app::Settings().WindowLayout();
    if (!layout.isEmpty())
        restoreState(layout);
    UpdateBarTitles();

    if (m_pageView) {
        // Over the empty pane: where to begin.
        m_noProject = new QLabel(m_pView);
        m_noProject->setObjectName(QStringLiteral("noProjectHint"));
        m_noProject->setAlignment(Qt::AlignCenter);
        m_noProject->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = m_noProject->palette();
        pal.setColor(QPalette::Window, m_pView->palette().color(QPalette::Window));
        m_noProject->setPalette(pal);
        m_noProject->setAutoFillBackground(true);
        auto keyText = [this](int id) { return m_actions.value(id)->shortcut().toString(QKeySequence::NativeText); };
        m_noProject->setText(
                res::Text(res::IDS_NO_PROJECT_HINT).arg(keyText(app::ID_PROJECT_NEW), keyText(app::ID_PROJECT_OPEN)));
        m_noProject->setGeometry(m_pView->rect());
        connect(m_pView, &CChildView::resized, m_noProject, [this] { m_noProject->setGeometry(m_pView->rect()); });
    }
    connect(&m_events, &app::DocumentEvents::changed, this, &CMainFrame::OnDocumentChanged);
    connect(m_pView, &CChildView::resized, this, &CMainFrame::UpdateRulers);
    for (CRulerWnd* ruler : {m_wndSplitter->HorizontalRuler(), m_wndSplitter->VerticalRuler()}) {
        const bool horizontal = ruler == m_wndSplitter->HorizontalRuler();
        connect(ruler, &CRulerWnd::markerNotify, this,
                [this, horizontal](int kind, int, int value, int) { OnMarker(horizontal, kind, value); });
    }
    // ESC anywhere in the window clears the selection.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("escapeKey"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, this, [this] {
        // The page view's own Escape also stops what the pointer was doing.
        if (m_pageView)
            m_pageView->Escape();
        else
            RunCommand(app::ID_CLEAR_SELECTION);
    });
    addAction(escape);

    m_flows->LoadKnownFonts();
    OnDocumentChanged(app::All);
    // The library lists fill themselves while the window comes up.
    m_bars->ChooseStyle(0, {});
    m_bars->FillTemplates();
    return true;
}

// ---------------------------------------------------------------- parts

void CMainFrame::CreatePageView()
{
    QString why;
    if (OpenGLAvailable(&why)) {
        m_pageView = new editor::PageView;
        m_pageView->SetEngine(&m_engine, &m_events);
        if (CVelanzaApp* theApp = CVelanzaApp::Get())
            m_pageView->GLWidget()->SetBackgroundColor(theApp->m_argbPageBackground);
        connect(m_pageView, &editor::PageView::contextMenuRequested, this, [this](QPoint screen) {
            UpdateCommandUI();
            m_contextMenu->popup(screen);
        });
        connect(m_pageView, &editor::PageView::pointerMoved, this, &CMainFrame::TrackPointer);
        // A double click that asks for something this program cannot do yet
        // says so, rather than doing nothing.
        connect(m_pageView, &editor::PageView::commandUnavailable, this, [this](int id) {
            const app::CommandDef* c = app::FindCommand(id);
            const QString what = c && c->textId ? app::PlainMenuText(res::Text(c->textId)) : QString::number(id);
            statusBar()->showMessage(res::Text(res::IDS_COMMAND_NOT_AVAILABLE).arg(what), 8000);
        });
        connect(m_pageView, &editor::PageView::pointerLeft, this, [this] { m_wndSplitter->TrackPointer(-1, -1); });
        m_pView->SetPageControl(m_pageView);
        return;
    }
    // Without a device the window stays usable: the projects open, save and
    // go to the lab; the view says why it shows no page.
    m_deviceProblem = res::Text(res::IDS_DEVICE_UNSUPPORTED);
    m_noDevice = new QLabel(m_deviceProblem + QStringLiteral("\n(") + why + QLatin1Char(')'));
    m_noDevice->setObjectName(QStringLiteral("noDevice"));
    m_noDevice->setAlignment(Qt::AlignCenter);
    m_noDevice->setWordWrap(true);
    m_pView->SetPageControl(m_noDevice);
}

void CMainFrame::ReportDeviceProblem()
{
    if (m_deviceProblem.isEmpty() || m_deviceReported)
        return;
    m_deviceReported = true;
    m_prompt->ShowMessage(m_deviceProblem.toStdString(), res::TextStd(res::IDS_CAPTION_CREATE_DEVICE),
                          model::PromptIcon::Error);
}

void CMainFrame::ConnectFlows()
{
    m_flows->SetEngine(&m_engine);
    m_flows->SetEvents(&m_events);
    m_flows->SetHost(this);
    app::ProjectFlows::Hooks& hooks = m_flows->GetHooks();
    hooks.newProjectDialog = [this] { return RunNewProjectDialog(); };
    m_autosave = std::make_unique<app::Autosave>(*m_flows, &m_events);
    m_autosave->written = [this](bool written, const std::string& error) {
        if (!written)
            statusBar()->showMessage(res::Text(res::IDS_CAPTION_RECOVERY) + QStringLiteral(": ")
                                     + QString::fromStdString(error));
    };
    m_autosave->ApplySettings();
    m_check = std::make_unique<app::ProjectCheck>(*m_flows, *m_prompt);
    hooks.projectOpened = [this] {
        m_bRenderSuspended = false;
        // An open check bar shows the project now open.
        if (m_checkDock && m_checkDock->isVisible())
            m_checkDock->SetReport(m_check->Run());
        if (QWidget* view = PageControl())
            view->setFocus();
    };
    hooks.projectClosing = [this] {
        // The page pictures stop before the project goes.
        if (m_bars)
            m_bars->StopAll();
        // The view lets go of the album (the engine has none now) while the
        // album still exists.
        m_bRenderSuspended = true;
        // Findings of a project that is gone would lead to another's pages.
        if (m_checkDock)
            m_checkDock->Clear();
        m_events.Notify(app::Project);
    };
    hooks.pageTemplateAdded = [this](const std::string& path) {
        if (m_bars)
            m_bars->Templates()->AddTemplate(path);
    };
    hooks.photoList = [this] {
        app::PhotoListState state;
        if (!m_bars)
            return state;
        CFotoImgListView* photos = m_bars->Photos();
        state.thumbs = photos->Names();
        const QList<QListWidgetItem*> selected = photos->selectedItems();
        state.firstSelected = selected.isEmpty() ? -1 : photos->row(selected.first());
        return state;
    };
    hooks.stopFileWatch = [this] { m_externalEditor->StopWatch(); };
    hooks.progress = [this](int done, int total, const std::string& what) {
        // One dialog per piece of work; it goes when the work is done. Work
        // on more than a few files shows it at once, with its cancel button.
        static QPointer<QProgressDialog> dialog;
        if (!dialog && done < total) {
            dialog = new QProgressDialog(QString::fromStdString(what), res::Text(res::IDS_BUTTON_CANCEL), 0, total,
                                         this);
            dialog->setObjectName(QStringLiteral("progressDialog"));
            dialog->setWindowTitle(QString::fromStdString(what));
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(total > 3 ? 0 : 500);
        }
        if (!dialog)
            return true;
        dialog->setMaximum(total);
        dialog->setValue(done);
        const bool go = !dialog->wasCanceled();
        if (done >= total || !go)
            dialog->deleteLater();
        return go;
    };
}

std::optional<app::NewProjectRequest> CMainFrame::RunNewProjectDialog()
{
    CDlgNuovoVelanza dlg(*m_prompt, this);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Request();
}

bool CMainFrame::RunDataDialog()
{
    treeNode::CVelanzaTreeNode* album = m_flows->Album();
    if (!album || !album->Data())
        return false;
    if (!m_pDataDlg) {
        m_pDataDlg = new CDatiVelanzaDlg(this);
        m_pDataDlg->SetAddress(CDatiVelanzaDlg::AddressFromSetting(app::Settings().DataUrl()));
    }
    m_pScriptObject->BindDataNode(album->Data(), album);
    m_pDataDlg->SetScriptObject(m_pScriptObject);
    const bool confirmed = m_pDataDlg->exec() == QDialog::Accepted;
    m_pScriptObject->BindDataNode(nullptr, nullptr);
    // A confirmed form is a step of undo.
    if (confirmed)
        m_events.Notify(app::Project | app::UndoStacks);
    return confirmed;
}

bool CMainFrame::RunOptionsDialog()
{
    COpzioniDlg dlg(*m_prompt, this);
    dlg.SetCustomRoot(m_pCustomRoot.value_or(QString()));
    dlg.SetEditorCommand(app::Settings().ExtAppCmdLine());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    app::Settings settings;
    m_pCustomRoot = app::ApplyOptions(dlg.Values(), settings);
    m_extEditorCommand = app::BuildEditorCommand(dlg.Values().editorCommand);
    m_externalEditor->SetCommand(m_extEditorCommand);
    return true;
}

void CMainFrame::RegisterHandlers()
{
    // The flows' commands, then the window's own; the engine holds those on
    // the album and the view.
    m_flows->InstallCommands(m_engine);
    InstallObjectDialogs(m_engine, m_events, this);
    InstallPrintCommands(*this);
    // Printing and sending to the lab first offer the project check when
    // it finds errors.
    m_check->GuardCommands(m_engine);
    m_engine.SetHandler(app::ID_APP_EXIT, [this] { close(); });
    m_engine.SetHandler(app::ID_APP_ABOUT, [] {
        if (CVelanzaApp* theApp = CVelanzaApp::Get())
            theApp->OnAppAbout();
    });
    m_engine.SetHandler(app::ID_OPTIONS, [this] { RunOptionsDialog(); });
    m_engine.SetHandler(app::ID_PROJECT_DATA, [this] { RunDataDialog(); });
    m_externalEditor->runOptions = [this] { RunOptionsDialog(); };
    m_engine.SetHandler(app::ID_EDIT_IMAGE, [this] { m_externalEditor->EditSelected(); });
    m_engine.SetHandler(app::ID_VIEW_TOOLBAR, [this] { m_wndToolBar->setVisible(!m_wndToolBar->isVisibleTo(this)); });
    m_engine.SetHandler(app::ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisibleTo(this)); });
    auto toggle = [this](QDockWidget* CMainFrame::*bar) {
        return [this, bar] { (this->*bar)->setVisible(!(this->*bar)->isVisibleTo(this)); };
    };
    m_engine.SetHandler(app::ID_VIEW_PHOTO_BAR, toggle(&CMainFrame::m_wndPhotoBar));
    m_engine.SetHandler(app::ID_VIEW_GRAPHICS_BAR, toggle(&CMainFrame::m_wndGraphicsBar));
    m_engine.SetHandler(app::ID_VIEW_PAGE_BAR, toggle(&CMainFrame::m_wndPageBar));
    InstallTextCommands(m_engine, this, [this]() -> const model::CFontList& { return KnownFonts(); });
    m_engine.SetHandler(app::ID_VIEW_RULER, [this] {
        app::ViewState& view = m_engine.View();
        view.rulersVisible = !view.rulersVisible;
        UpdateRulers();
    });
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
            action->setIcon(CommandIcon(c));
        action->setIconVisibleInMenu(menuIcon);
        action->setCheckable(c.check != app::CheckRule::None);
        QList<QKeySequence> keys;
        for (const char* key : c.accelerators)
            if (key)
                keys << QKeySequence::fromString(QString::fromLatin1(key), QKeySequence::PortableText);
        if (keys.isEmpty()) {
            // The menu shows these after the text.
            for (const StandardKey& k : kStandardKeys)
                if (k.id == id)
                    keys = QKeySequence::keyBindings(k.key);
        } else {
            // The menu text already names the table's shortcut; the action's
            // own would add a second one.
            action->setShortcutVisibleInContextMenu(false);
        }
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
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
                popups.insert(key, menu);
            }
            parent = menu;
        }
        if (!separatorPlaced && !parent->isEmpty())
            parent->addSeparator();
        parent->addAction(m_actions.value(c.id));
    }
}

void CMainFrame::CreateContextMenu()
{
    // The object commands of the Strumenti menu with the same actions and
    // rules; "Colori" and "Ruota di 270°" are worded differently here, and
    // Blocca and Sblocca sit in the Gruppi submenu.
    m_contextMenu = new QMenu(res::Text(res::IDS_POPUP_CTX), this);
    m_contextMenu->setObjectName(QStringLiteral("menu134"));
    auto contextAction = [this](int id, int textId) {
        QAction* main = m_actions.value(id);
        auto* a = new QAction(res::Text(textId), m_contextMenu);
        a->setObjectName(QStringLiteral("context%1").arg(id));
        a->setData(id);
        a->setIcon(main->icon());
        a->setIconVisibleInMenu(main->isIconVisibleInMenu());
        a->setCheckable(main->isCheckable());
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
        // It follows the main action's state.
        auto sync = [a, main] {
            a->setEnabled(main->isEnabled());
            a->setChecked(main->isChecked());
        };
        connect(main, &QAction::changed, a, sync);
        sync();
        return a;
    };
    // "Elimina\tCANC" on top deletes the selected objects, as the CANC key
    // does (an entry that stayed disabled over a selected photograph would
    // look broken).
    m_contextMenu->addAction(contextAction(app::ID_OBJECT_DELETE, app::FindCommand(app::ID_EDIT_CLEAR)->textId));
    m_contextMenu->addSeparator();

    QHash<int, QMenu*> submenus; // by the popup's text id below Strumenti
    QMenu* groups = nullptr;
    for (const app::CommandDef& c : app::CommandTable()) {
        if (!InContextMenu(c) || c.id == app::ID_LOCK || c.id == app::ID_UNLOCK)
            continue;
        QMenu* parent = m_contextMenu;
        for (int depth = 1; depth < 3 && c.popups[size_t(depth)]; ++depth) {
            const int popup = c.popups[size_t(depth)];
            QMenu* menu = submenus.value(popup);
            if (!menu) {
                if (c.separatorBefore && !parent->isEmpty())
                    parent->addSeparator();
                menu = parent->addMenu(res::Text(popup));
                menu->setObjectName(QStringLiteral("context%1").arg(popup));
                submenus.insert(popup, menu);
            }
            parent = menu;
        }
        if (c.popups[1] == res::IDS_POPUP_GROUPS)
            groups = parent;
        else if (parent == m_contextMenu && c.separatorBefore && !parent->isEmpty())
            parent->addSeparator();
        int textId = c.textId;
        if (c.id == app::ID_COLOR)
            textId = res::IDS_CTX_COLORS;
        else if (c.id == app::ID_EFFECT_ROTATE_270)
            textId = res::IDS_CTX_EFFECT_ROTATE_270;
        parent->addAction(contextAction(c.id, textId));
    }
    if (groups) {
        groups->addSeparator();
        for (int id : {app::ID_LOCK, app::ID_UNLOCK})
            groups->addAction(contextAction(id, app::FindCommand(id)->textId));
    }
    connect(m_contextMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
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
    connect(m_wndToolBar, &QToolBar::visibilityChanged, this, [this] { m_events.Notify(app::View); });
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

void CMainFrame::CreateDockBars()
{
    // Three bars, dockable on every side, hideable, their place remembered.
    // Until the browser lists come they hold empty lists.
    auto makeBar = [this](int titleId, const QString& name, Qt::DockWidgetArea area, QWidget* content) {
        auto* bar = new QDockWidget(res::Text(titleId), this);
        bar->setObjectName(name);
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        bar->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                         | QDockWidget::DockWidgetFloatable);
        bar->setWidget(content);
        addDockWidget(area, bar);
        connect(bar, &QDockWidget::visibilityChanged, this, [this] { m_events.Notify(app::View); });
        // Once Qt has settled the bars' places after a move, a float or a
        // tab, the titles follow.
        for (auto moved : {&QDockWidget::topLevelChanged, &QDockWidget::visibilityChanged})
            connect(bar, moved, this, &CMainFrame::UpdateBarTitles, Qt::QueuedConnection);
        connect(bar, &QDockWidget::dockLocationChanged, this, &CMainFrame::UpdateBarTitles, Qt::QueuedConnection);
        return bar;
    };
    m_bars = new CBrowserBars(*this);
    m_wndGraphicsBar = makeBar(res::IDS_BAR_GRAPHICS, QStringLiteral("graphicsBar"), Qt::TopDockWidgetArea,
                               m_bars->GraphicsTabs());
    m_wndPhotoBar = makeBar(res::IDS_BAR_PHOTOS, QStringLiteral("photoBar"), Qt::RightDockWidgetArea, m_bars->Photos());
    m_wndPageBar = makeBar(res::IDS_BAR_PAGES, QStringLiteral("pageBar"), Qt::BottomDockWidgetArea, m_bars->Pages());
    m_bars->SetPageView(m_pageView);
    // SHIFT double click on a photograph: the crop dialog on it.
    connect(m_bars, &CBrowserBars::cropRequested, this, [this](int row) { m_bars->CropPhoto(row); });
    // A photograph edited outside: its thumbnail is drawn from the new preview.
    m_externalEditor->previewChanged = [this](const std::string& thumb) { m_bars->Photos()->RedrawItem(thumb); };
    connect(m_wndStyleCombo, &QComboBox::activated, this, [this](int index) {
        m_bars->ChooseStyle(index, m_wndStyleCombo->itemData(index).toString().toStdString());
    });
    // Low-resolution photographs are marked on the page view (on screen only).
    if (m_pageView)
        m_pageView->GLWidget()->SetBadgeSource([this](int pageIndex) {
            std::vector<CPageGLWidget::SBadge> badges;
            if (m_check)
                for (const model::PreflightFinding& f : m_check->LowResolutionOn(pageIndex).findings)
                    badges.push_back({f.node, f.severity == model::PreflightSeverity::Error});
            return badges;
        });
    // The project check, hidden until asked for (its entry is in the View menu).
    m_checkDock = new CheckDock(this);
    m_checkDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    addDockWidget(Qt::BottomDockWidgetArea, m_checkDock);
    m_checkDock->hide();
    m_checkDock->runCheck = [this] { return m_check->Run(); };
    connect(m_checkDock, &CheckDock::findingActivated, this,
            [this](const model::PreflightFinding& f) { ShowFinding(f); });
    m_check->show = [this](const model::PreflightReport& report) {
        m_checkDock->SetReport(report);
        m_checkDock->show();
        m_checkDock->raise();
    };
    m_checkDock->toggleViewAction()->setObjectName(QStringLiteral("checkBarAction"));
    if (QMenu* view = findChild<QMenu*>(QStringLiteral("menu%1").arg(res::IDS_POPUP_VIEW))) {
        view->addSeparator();
        view->addAction(m_checkDock->toggleViewAction());
    }
    connect(m_checkDock->toggleViewAction(), &QAction::triggered, this, [this](bool on) {
        if (on)
            m_checkDock->SetReport(m_check->Run());
    });
    // The photo bar runs the full height on the right, beside the others.
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    // Tall enough for a row of thumbnails: 96-pixel library pictures over
    // the tabs, 256 x 128 page pictures with their numbers.
    resizeDocks({m_wndGraphicsBar, m_wndPageBar}, {165, 190}, Qt::Vertical);
    resizeDocks({m_wndPhotoBar}, {220}, Qt::Horizontal);
}

void CMainFrame::UpdateBarTitles()
{
    // Docked alone a bar shows its full name over itself. Where Qt shows the
    // title as a tab (bars sharing one place) or on a window of its own (a
    // floating bar), the photo and page bars carry their short tab names.
    const struct {
        QDockWidget* bar;
        int title;
        int tabTitle;
    } bars[] = {{m_wndPhotoBar, res::IDS_BAR_PHOTOS, res::IDS_AUTOHIDE_PHOTOS},
                {m_wndPageBar, res::IDS_BAR_PAGES, res::IDS_AUTOHIDE_PAGES}};
    for (const auto& b : bars) {
        if (!b.bar)
            continue;
        const bool tab = b.bar->isFloating() || !tabifiedDockWidgets(b.bar).isEmpty();
        const QString title = res::Text(tab ? b.tabTitle : b.title);
        if (b.bar->windowTitle() != title)
            b.bar->setWindowTitle(title);
    }
}

void CMainFrame::ShowFinding(const model::PreflightFinding& finding)
{
    treeNode::CVelanzaTreeNode* album = m_flows->Album();
    if (!album || finding.page < 0 || finding.page >= album->PageCount())
        return;
    if (album->CurrentPageIndex() != finding.page)
        album->GoToPage(finding.page);
    treeNode::CPaginaTreeNode* page = album->CurrentPage();
    if (!page)
        return;
    page->ClearSelection();
    treeNode::CTreeNode* node = finding.inBackground ? nullptr : model::FindingNode(*album, finding);
    // The object the user can select: an effect's picture, a group's member
    // or a photograph of an unmasked frame stands for its owner.
    while (node && node != page
           && (node->Kind() == treeNode::kKindEffect || (node->GetParent() != page && !node->IsSelectable())))
        node = node->GetParent();
    if (node && node != page)
        node->SetSelected(true);
    m_events.Notify(app::CurrentPage | app::Selection | app::PageContent | app::PageList);
}

QLabel* CMainFrame::Pane(int id) const
{
    if (id == kPanePageCounter)
        return m_paneCounter;
    if (id == kPanePageSize)
        return m_paneSize;
    return nullptr;
}

// ---------------------------------------------------------------- following the document

void CMainFrame::OnDocumentChanged(unsigned changes)
{
    if (changes & (app::Project | app::PageList | app::CurrentPage | app::PageContent | app::UndoStacks))
        UpdateTitle();
    if (changes & (app::Project | app::PageList | app::CurrentPage))
        UpdateStatusPanes();
    if (changes & (app::Project | app::PageList | app::CurrentPage | app::PageContent | app::View))
        UpdatePageView();
    if (changes & (app::Project | app::PageList | app::CurrentPage | app::View))
        UpdateRulers();
    UpdateCommandUI();
}

void CMainFrame::UpdateStatusPanes()
{
    const treeNode::CVelanzaTreeNode* album = m_flows->Album();
    m_paneCounter->setText(app::PageCounterText(album != nullptr, album ? album->CurrentPageIndex() : 0,
                                                album ? album->PageCount() : 0));
    m_paneSize->setText(
            app::PageSizeText(album != nullptr, album ? album->PageWidthMm() : 0, album ? album->PageHeightMm() : 0));
}

void CMainFrame::UpdateTitle()
{
    const QString caption = QString::fromStdString(m_flows->Caption());
    // The mark of unsaved changes goes where "[*]" stands.
    setWindowTitle(caption.isEmpty() ? app::FrameTitle(caption) : app::FrameTitle(caption) + QStringLiteral("[*]"));
    setWindowModified(m_flows->IsModified());
}

void CMainFrame::UpdatePageView()
{
    const treeNode::CVelanzaTreeNode* album = m_flows->Album();
    const treeNode::CPaginaTreeNode* page = album ? album->CurrentPage() : nullptr;
    m_pView->SetPageAspect(page ? album->PageAspect(page->Extension()) : 0.0);
    if (m_noProject) {
        m_noProject->setVisible(!album);
        if (!album)
            m_noProject->raise();
    }
}

void CMainFrame::UpdateRulers()
{
    const treeNode::CVelanzaTreeNode* album = m_flows->Album();
    const treeNode::CPaginaTreeNode* page = album ? album->CurrentPage() : nullptr;
    const app::ViewState& view = m_engine.View();
    // Without a page the rulers would measure nothing: they wait for one.
    m_wndSplitter->SetRulersVisible(view.rulersVisible && page);
    m_rulerFit = app::FitRulers(album ? album->PageWidthMm() : 0, album ? album->PageHeightMm() : 0,
                                page ? album->PageAspect(page->Extension()) : 0.0f, m_pView->width(), m_pView->height(),
                                view.zoomX, view.zoomY, view.panX, view.panY);
    CRulerWnd* h = m_wndSplitter->HorizontalRuler();
    CRulerWnd* v = m_wndSplitter->VerticalRuler();
    m_wndSplitter->SetRulerScale(m_rulerFit.scale);
    h->SetMaximum(m_rulerFit.maxX);
    v->SetMaximum(m_rulerFit.maxY);
    m_wndSplitter->SetRulerScroll(m_rulerFit.scrollX, m_rulerFit.scrollY);
    // The guides are where the markers are.
    app::ViewState& state = m_engine.View();
    state.guideX = app::GuideXFromValue(h->Markers().front().value, m_rulerFit);
    state.guideY = app::GuideYFromValue(v->Markers().front().value, m_rulerFit);
}

void CMainFrame::OnMarker(bool horizontal, int kind, int value)
{
    if (kind != CRulerWnd::Moved)
        return;
    app::ViewState& state = m_engine.View();
    if (horizontal)
        state.guideX = app::GuideXFromValue(value, m_rulerFit);
    else
        state.guideY = app::GuideYFromValue(value, m_rulerFit);
    m_events.Notify(app::View);
}

void CMainFrame::UpdateShellState()
{
    app::ShellState& shell = m_engine.Shell();
    shell.toolbarVisible = m_wndToolBar && m_wndToolBar->isVisibleTo(this);
    shell.statusBarVisible = statusBar()->isVisibleTo(this);
    shell.photoBarVisible = m_wndPhotoBar && m_wndPhotoBar->isVisibleTo(this);
    shell.graphicsBarVisible = m_wndGraphicsBar && m_wndGraphicsBar->isVisibleTo(this);
    shell.pageBarVisible = m_wndPageBar && m_wndPageBar->isVisibleTo(this);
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
    const bool ran = m_engine.Run(id, shift) == app::CommandEngine::Result::Ran;
    // The engine told what changed; the window's own parts follow here too.
    UpdateCommandUI();
    return ran;
}

bool CMainFrame::QueryCloseProject() { return m_flows->QueryCloseProject(); }

bool CMainFrame::OpenProjectAtStart(const QString& path) { return m_flows->OpenProject(path.toStdString()); }

void CMainFrame::TrackPointer(QPointF pageUnits)
{
    if (!m_pageView)
        return;
    // The rulers follow the pointer, in the view pane's pixels.
    const QPoint p = m_pageView->PixelFromPage(pageUnits).toPoint() + m_pageView->geometry().topLeft();
    m_wndSplitter->TrackPointer(p.x(), p.y());
}

// ---------------------------------------------------------------- CTreeNodeHelper

treeNode::CVelanzaTreeNode* CMainFrame::GetRoot() { return m_flows->Album(); }

std::string CMainFrame::GetProjectFolder() { return m_flows->Doc() ? m_flows->Doc()->ProjectFolder() : std::string(); }

std::string CMainFrame::GetFramePath(bool low) { return LibraryFolder(app::Settings().FramePath(), low); }

std::string CMainFrame::GetEffectPath(bool low) { return LibraryFolder(app::Settings().EffectPath(), low); }

std::string CMainFrame::GetImagePath(bool low) { return LibraryFolder(app::Settings().ImagePath(), low); }

std::string CMainFrame::GetTemplatePath() { return app::Settings().TemplatePath().trimmed().toStdString(); }

std::string CMainFrame::GetPageTemplatePath() { return app::Settings().PageTemplatePath().trimmed().toStdString(); }

std::string CMainFrame::GetPicturePath(int kind, bool lowResolution, const std::string& name, bool personal)
{
    const std::string project = GetProjectFolder();
    const treeNode::SLibraryFolders folders = app::LibraryFoldersFromSettings(project);
    return treeNode::ResolvePicturePath(folders, model::Utf8Path(project), m_flows->Album(), kind, lowResolution, name,
                                        personal);
}

void CMainFrame::Invalidate()
{
    if (QWidget* view = PageControl())
        view->update();
}

// ---------------------------------------------------------------- closing

void CMainFrame::SaveLayout() { app::Settings().SetWindowLayout(saveState()); }

void CMainFrame::closeEvent(QCloseEvent* event)
{
    CVelanzaApp* theApp = CVelanzaApp::Get();
    if (theApp ? !theApp->SaveAllModified() : !QueryCloseProject()) {
        event->ignore();
        return;
    }
    SaveLayout();
    // The program ends with its window, even while the splash is still up.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->close();
    event->accept();
}
