// The main window with a project: New through its dialog, Open, Close with
// the save question, Save and reopen, driven by key presses and mouse clicks
// with the questions answered by a script; command states for no project, a
// project, one and several selected objects; title, status panes, bars,
// rulers and the context menu following the document.
#include "app/core/CommandTable.h"
#include "app/core/Settings.h"
#include "app/gui/ChildView.h"
#include "app/gui/DlgNuovoVelanza.h"
#include "app/gui/MainFrame.h"
#include "app/gui/RulerSplitterWnd.h"
#include "app/gui/RulerWnd.h"
#include "app/gui/VelanzaApp.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

namespace {

using guitest::Click;
using guitest::OnModal;

using model::PromptAnswer;

// Looks up a dialog's line edit by the object name "control" followed by the id; findChild gives
// nullptr when no such child exists, so a wrong id shows up as a null edit.
QLineEdit* Edit(QDialog* dlg, int id) { return dlg->findChild<QLineEdit*>(QStringLiteral("control%1").arg(id)); }

} // namespace

class ProjectWindowTest : public QObject {
    Q_OBJECT
public:
    // Holds a reference to the prompt the application itself answers through, so queueing answers
    // or reassigning m_prompt here changes what the running app sees.
    ProjectWindowTest(model::CPolicyPrompt& prompt, const QString& dir)
        : m_prompt(prompt)
        , m_dir(dir)
    {}

private:
    // Assigning a new CPolicyPrompt to this reference overwrites the shared object in place, which
    // also drops the Asked and Shown records of earlier steps.
    model::CPolicyPrompt& m_prompt;
    QString m_dir;
    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    treeNode::CVelanzaTreeNode* album() { return frame()->Flows().Album(); }
    // Reads the enabled state of the frame's action for a command id; the context menu is checked
    // separately in commandStatesFollowTheDocument.
    bool enabled(int id) { return frame()->Action(id)->isEnabled(); }
    // Sends one key press to the main frame with Ctrl held by default, so key(Qt::Key_N) is Ctrl+N
    // and key(Qt::Key_W) is Ctrl+W.
    void key(int k, Qt::KeyboardModifiers mods = Qt::ControlModifier) { QTest::keyClick(frame(), Qt::Key(k), mods); }
    // Reads the title from the native window rather than the widget, so the test sees what the
    // window system shows, including the trailing '*' for unsaved changes.
    QString shownTitle() { return frame()->windowHandle()->title(); }

    // A new project of 300 x 200 mm through Ctrl+N and its dialog, typed and
    // clicked as the user would.
    void newProject(const QString& name)
    {
        // The prompt hands this path back the next time the dialog asks for a folder, so it must
        // be queued before the dialog opens.
        m_prompt.QueuePath(QDir(m_dir).absolutePath().toStdString()); // the folder button's pick
        bool ran = false;
        // OnModal registers a callback for the next modal dialog; Ctrl+N below opens that dialog,
        // and the flag proves the callback actually ran.
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("Nuovo progetto"));
            QTest::keyClicks(Edit(dlg, CDlgNuovoVelanza::IDC_NAME), name);
            Click(dlg->findChild<QPushButton*>("control1003"));
            Click(dlg->findChild<QRadioButton*>("control1055"));
            QTest::keyClicks(Edit(dlg, CDlgNuovoVelanza::IDC_WIDTH), "300");
            QTest::keyClicks(Edit(dlg, CDlgNuovoVelanza::IDC_HEIGHT), "2x00"); // the box takes digits only
            Click(dlg->findChild<QPushButton*>("control1"));
            ran = true;
        });
        key(Qt::Key_N);
        QVERIFY(ran);
        // Prints every message the prompt showed, so a failed creation leaves its reason in the
        // log before the album check fails.
        for (const auto& shown : m_prompt.Shown())
            qWarning("shown: %s", shown.text.c_str());
        QVERIFY(album());
    }

private slots:
    void initTestCase()
    {
        // The application starts once for the whole run, and every test shares this frame.
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
    }

    // Qt runs this before each test: a pending save question is answered No, so nothing is
    // written, and QueryCloseProject must report the project closed.
    void init()
    {
        // Every test starts without a project and with nothing asked.
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->QueryCloseProject());
        // A fresh prompt that falls back to Cancel, with empty records, so each test's asserts on
        // Asked and Shown see only its own questions.
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
    }

    void newProjectThroughTheDialog()
    {
        // The empty pane says where to begin, with the shortcuts.
        QLabel* hint = frame()->NoProjectHint();
        // The hint is only checked when a page view exists, since the view pane is where it is
        // shown.
        if (frame()->PageControl()) {
            QVERIFY(hint && hint->isVisible());
            QVERIFY(hint->text().startsWith("Nessun progetto aperto."));
            QVERIFY(hint->text().contains(QKeySequence("Ctrl+N").toString(QKeySequence::NativeText)));
            QVERIFY(hint->text().contains(QKeySequence("Ctrl+O").toString(QKeySequence::NativeText)));
        }
        newProject("Rossi");
        if (hint)
            QVERIFY(!hint->isVisible());
        QVERIFY(album());
        QCOMPARE(album()->PageWidthMm(), 300);
        // 200 rather than 2x00: the x typed into the height box was dropped and only the digits
        // stayed.
        QCOMPARE(album()->PageHeightMm(), 200);
        QCOMPARE(album()->PageCount(), 1);
        // Nothing was shown to the user, so the dialog passed all its checks on the first try.
        QVERIFY(m_prompt.Shown().empty());
        // Title, modified mark, status panes.
        QCOMPARE(shownTitle(), QString("Rossi (300 x 200)*"));
        QCOMPARE(frame()->Pane(CMainFrame::kPanePageCounter)->text().trimmed(), QString("1 / 1"));
        QCOMPARE(frame()->Pane(CMainFrame::kPanePageSize)->text().trimmed(), QString("300 x 200"));
        // The view pane shows the page at its aspect.
        if (QWidget* view = frame()->PageControl())
            QVERIFY(qAbs(double(view->width()) / view->height() - 1.5) < 0.02);
        // Creating the project stores the chosen folder as the last path in the settings.
        QCOMPARE(app::Settings().LastFilePath(), QDir(m_dir).absolutePath());
    }

    void newProjectDialogChecksInOrder()
    {
        // One failing input per case; the cases follow the order in which the dialog checks, so
        // each one fails on its own field and not on an earlier one.
        struct Case {
            const char* what;
            QString name;
            bool pickFolder;
            QString width;
            QString message;
            int focus;
            bool folderWritten;
        };
        // Each case lists the message, the field that must take focus and whether the folder was
        // already stored. The height case never types a height, so the empty box fails; the
        // width-0 and height cases pass the folder check and so store it.
        const Case cases[] = {
                {"no name", "", true, "300", "Nome progetto macante.", CDlgNuovoVelanza::IDC_NAME, false},
                {"no folder", "A", false, "300", "Percorso in cui salvare il progetto non impostato.",
                 CDlgNuovoVelanza::IDC_BROWSE_FOLDER, false},
                {"width 0", "A", true, "0", "Larghezza pagina invalida.", CDlgNuovoVelanza::IDC_WIDTH, true},
                {"no height", "A", true, "300", "Altezza pagina invalida.", CDlgNuovoVelanza::IDC_HEIGHT, true},
        };
        for (const Case& c : cases) {
            // Clears the stored folder so the dialog cannot fill it in by itself and the "no
            // folder" case really has none.
            app::Settings().SetLastFilePath(QString());
            m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
            if (c.pickFolder)
                m_prompt.QueuePath(QDir(m_dir).absolutePath().toStdString());
            bool stayedOpen = false;
            QString focused;
            OnModal([&](QDialog* dlg) {
                QVERIFY(dlg);
                QTest::keyClicks(Edit(dlg, CDlgNuovoVelanza::IDC_NAME), c.name);
                if (c.pickFolder)
                    Click(dlg->findChild<QPushButton*>("control1003"));
                Click(dlg->findChild<QRadioButton*>("control1055"));
                QTest::keyClicks(Edit(dlg, CDlgNuovoVelanza::IDC_WIDTH), c.width);
                Click(dlg->findChild<QPushButton*>("control1"));
                // Read inside the callback, while the dialog still runs: a failed check must leave
                // it open. Afterwards it is rejected so the command returns.
                stayedOpen = dlg->isVisible();
                focused = dlg->focusWidget() ? dlg->focusWidget()->objectName() : QString();
                dlg->reject();
            });
            // Whatever RunCommand returns, no project may come out of a rejected dialog.
            QVERIFY(!frame()->RunCommand(app::ID_PROJECT_NEW) || !album());
            QVERIFY2(stayedOpen, c.what);
            QVERIFY2(!album(), c.what);
            QVERIFY2(!m_prompt.Shown().empty(), c.what);
            // back() is the most recent message, the one the last OK press caused.
            QCOMPARE(QString::fromStdString(m_prompt.Shown().back().text), c.message);
            QCOMPARE(QString::fromStdString(m_prompt.Shown().back().caption),
                     QString("Parametri nuovo progetto errati"));
            QCOMPARE(focused, QStringLiteral("control%1").arg(c.focus));
            // The folder is stored only by cases that got past the folder check.
            QCOMPARE(app::Settings().LastFilePath().isEmpty(), !c.folderWritten);
        }
    }

    void newProjectDialogStartsOnAChoiceThatCanPass()
    {
        // With templates on offer the dialog starts on the template choice;
        // with none, on the page size (the template choice could not pass).
        const QString templates = QDir(m_dir).filePath("modelli");
        // Points the template setting at an empty folder in the test directory, so only the files
        // made here are on offer.
        QDir().mkpath(templates);
        app::Settings().SetString(app::SettingKey::TemplatePath, templates);
        struct Case {
            const char* what;
            bool withTemplate;
        };
        // Runs "none" first: the template file written for the second case stays on disk and would
        // spoil the first case if the order were swapped.
        const Case cases[] = {{"none on offer", false}, {"one on offer", true}};
        for (const Case& c : cases) {
            if (c.withTemplate) {
                // An empty file with the template suffix is enough to appear in the list, and the
                // list count is checked to be 1.
                QFile file(QDir(templates).filePath("Classico.vzt"));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            // The dialog is built but never run, so its starting choice can be read straight after
            // construction.
            CDlgNuovoVelanza dlg(m_prompt, frame());
            auto* useTemplate = dlg.findChild<QRadioButton*>("control1054");
            auto* useSize = dlg.findChild<QRadioButton*>("control1055");
            auto* list = dlg.findChild<QComboBox*>("control1001");
            QVERIFY(useTemplate && useSize && list);
            QCOMPARE(list->count(), c.withTemplate ? 1 : 0);
            QVERIFY2(useTemplate->isChecked() == c.withTemplate, c.what);
            QVERIFY2(useSize->isChecked() == !c.withTemplate, c.what);
            QVERIFY2(list->isEnabled() == c.withTemplate, c.what);
            QVERIFY2(Edit(&dlg, CDlgNuovoVelanza::IDC_WIDTH)->isEnabled() == !c.withTemplate, c.what);
        }
        // Clears the template path so later tests are not offered the template made here.
        app::Settings().SetString(app::SettingKey::TemplatePath, QString());
    }

    void commandStatesFollowTheDocument()
    {
        // One row per command: its expected enabled state with no project, with a project and
        // nothing selected, with one object selected and with several selected.
        struct Row {
            int id;
            bool none, project, one, several;
        };
        // clang-format off
        const Row rows[] = {
            {app::ID_PROJECT_NEW,        true,  true,  true,  true},
            {app::ID_PROJECT_SAVE,       false, true,  true,  true},
            {app::ID_PROJECT_CLOSE,      false, true,  true,  true},
            {app::ID_LOAD_IMAGES,        false, true,  true,  true},
            {app::ID_SEND_TO_LAB,        false, true,  true,  true},
            {app::ID_PAGE_SAVE_TEMPLATE, false, true,  true,  true},
            {app::ID_PAGE_NEW,           false, true,  true,  true},
            {app::ID_SELECT_ALL,         false, true,  true,  true},
            {app::ID_EDIT_COPY,          false, false, true,  true},
            {app::ID_OBJECT_DELETE,      false, false, true,  true},
            {app::ID_GROUP,              false, false, false, true},
            {app::ID_ALIGN_SELECTION_LEFT, false, false, false, true},
            {app::ID_ROTATE_90,          false, false, true,  true},
            {app::ID_ZOOM_IN,            false, true,  true,  true},
            {app::ID_VIEW_RULER,         true,  true,  true,  true},
            {app::ID_LOCK,               true,  true,  true,  true},
            {app::ID_PROJECT_PRINT,      false, true,  true,  true},
            {app::ID_OPTIONS,            true,  true,  true,  true},
            {app::ID_PROJECT_DATA,       false, true,  true,  true},
        };
        // clang-format on
        auto check = [&](int column, const char* what) {
            for (const Row& r : rows) {
                // Picks a column of the row: 0 no project, 1 project, 2 one selected, any other
                // value several.
                const bool want = column == 0 ? r.none : column == 1 ? r.project : column == 2 ? r.one : r.several;
                QVERIFY2(enabled(r.id) == want, qPrintable(QString("%1: %2").arg(what).arg(r.id)));
                // The context menu's entry follows the same rule.
                if (auto* ctx = frame()->ContextMenu()->findChild<QAction*>(QStringLiteral("context%1").arg(r.id)))
                    QVERIFY2(ctx->isEnabled() == want, qPrintable(QString("context %1: %2").arg(what).arg(r.id)));
            }
        };
        check(0, "no project");
        newProject("Stati");
        QVERIFY(album());
        check(1, "project");
        // Two photographs side by side, chosen with the mouse on the page.
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        // Page coordinates: -0.4 and 0.4 place the two photos left and right of the page centre at
        // 0, and clickPhoto aims at the same points.
        const float xs[] = {-0.4f, 0.4f};
        for (float x : xs) {
            auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, "");
            photo->SetNaturalSize(1.5f, 1.0f);
            photo->SetScale(0.2f, 0.2f);
            photo->SetPosition(x, 0.0f);
            page->AddChild(std::move(photo), true);
        }
        // Tells the frame and views that the page content changed, so the new photos are drawn and
        // can be hit by the mouse.
        frame()->Events().Notify(app::PageContent);
        editor::PageView* view = frame()->PageControl();
        auto clickPhoto = [&](int i, Qt::KeyboardModifiers keys) {
            if (view) {
                // Converts the photo's page position to a pixel in the view, so the click lands on
                // it whatever the window size.
                const QPoint at = view->PixelFromPage(QPointF(xs[i], 0.0)).toPoint();
                QTest::mouseClick(view->GLWidget(), Qt::LeftButton, keys, at);
            } else {
                // Without a page device the selection is made as the view would.
                if (!(keys & Qt::ControlModifier))
                    page->ClearSelection();
                page->Child(size_t(i))->SetSelected(true);
                frame()->Events().Notify(app::Selection);
            }
        };
        // Selects everything and then clears it through the command, so the first check starts
        // from a known empty selection.
        page->SelectAll();
        frame()->RunCommand(app::ID_CLEAR_SELECTION);
        check(1, "nothing selected");
        clickPhoto(0, Qt::NoModifier);
        QVERIFY(page->Child(0)->IsSelected() && !page->Child(1)->IsSelected());
        check(2, "one selected");
        clickPhoto(1, Qt::ControlModifier);
        QVERIFY(page->Child(0)->IsSelected() && page->Child(1)->IsSelected());
        check(3, "two selected by ctrl-click");
        // Escape clears the selection, so the states return to the project column.
        QTest::keyClick(frame(), Qt::Key_Escape, Qt::NoModifier);
        check(1, "escape");
        clickPhoto(1, Qt::NoModifier);
        check(2, "one selected again");
        key(Qt::Key_A); // Ctrl+A selects all
        check(3, "two selected");
        QTest::keyClick(frame(), Qt::Key_Escape, Qt::NoModifier);
        check(1, "escape");
        // Check marks follow too.
        QVERIFY(!frame()->Action(app::ID_PAGE_COVER)->isChecked());
        // Runs the cover command once to show that its action's check mark follows the page state.
        frame()->RunCommand(app::ID_PAGE_COVER);
        QVERIFY(frame()->Action(app::ID_PAGE_COVER)->isChecked());
    }

    void doubleClickOnAPhotoOpensItsColoursAndAltLeavesAFilelessPhotoAlone()
    {
        editor::PageView* view = frame()->PageControl();
        // The double click needs a real page view to aim at.
        if (!view)
            QSKIP("no page device");
        newProject("Doppio");
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, "");
        photo->SetNaturalSize(1.5f, 1.0f);
        photo->SetScale(0.2f, 0.2f);
        page->AddChild(std::move(photo), true);
        frame()->Events().Notify(app::PageContent);
        // Clears the status bar first, so the empty-message checks below only see messages caused
        // by the clicks.
        frame()->statusBar()->clearMessage();
        // Point (0, 0) on the page is the photo's centre, since no position was set.
        const QPoint at = view->PixelFromPage(QPointF(0.0, 0.0)).toPoint();
        // The window system sends a click, then the double click.
        QString opened;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            opened = dlg->windowTitle();
            dlg->reject();
        });
        QTest::mouseClick(view->GLWidget(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->GLWidget(), Qt::LeftButton, {}, at);
        QCOMPARE(opened, QString("Modifica colori"));
        QVERIFY(frame()->statusBar()->currentMessage().isEmpty());
        // ALT asks for the external editor, which edits only a photograph
        // loaded from a file: for this one nothing starts and nothing asks.
        QTest::mouseDClick(view->GLWidget(), Qt::LeftButton, Qt::AltModifier, at);
        // No modal dialog may be open and no status message set: the photo was made with an empty
        // file path, so the external editor has nothing to edit.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(frame()->statusBar()->currentMessage().isEmpty());
    }

    void closeAsksAndAnswersDecide()
    {
        struct Case {
            const char* what;
            PromptAnswer answer;
            bool closed;
            int pagesOnDisk;
        };
        // Yes saves the added page, so the file holds 2; No and Cancel leave the file as saved
        // with 1 page. Only Cancel keeps the project open.
        const Case cases[] = {{"yes", PromptAnswer::Yes, true, 2},
                              {"no", PromptAnswer::No, true, 1},
                              {"cancel", PromptAnswer::Cancel, false, 1}};
        for (const Case& c : cases) {
            newProject(QString("Chiudi_%1").arg(c.what));
            QVERIFY(album());
            // The file path is read while the project is open, so the file can be reopened after
            // the window has closed it.
            const std::string file = frame()->Flows().Doc()->ProjectFile();
            // Ctrl+S saves the one-page project, and the title loses its '*'.
            key(Qt::Key_S);
            QCOMPARE(shownTitle(), QString("Chiudi_%1 (300 x 200)").arg(c.what));
            // Adding a page makes the project modified, so the close below must ask.
            frame()->RunCommand(app::ID_PAGE_NEW);
            QVERIFY2(shownTitle().endsWith('*'), c.what);
            m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
            m_prompt.QueueAnswer(c.answer);
            key(Qt::Key_W);
            // Exactly one question per close, whatever the answer.
            QCOMPARE(int(m_prompt.Asked().size()), 1);
            QCOMPARE(QString::fromStdString(m_prompt.Asked()[0].text),
                     QString("Vuoi salvare le modifiche al progetto ?"));
            QVERIFY2((album() == nullptr) == c.closed, c.what);
            // With no project the window shows the bare application title.
            QCOMPARE(shownTitle(), c.closed ? QString("Orlimba") : QString("Chiudi_%1 (300 x 200)*").arg(c.what));
            QCOMPARE(enabled(app::ID_PROJECT_SAVE), !c.closed);
            // The counter pane pads its text, so the exact strings are compared: a single space
            // when empty, leading spaces before "2 / 2" when open.
            QCOMPARE(frame()->Pane(CMainFrame::kPanePageCounter)->text(),
                     c.closed ? QString(" ") : QString("       2 / 2"));
            // Opens the file from disk with the key from the settings, so the page count reflects
            // what was saved and not what the window holds.
            imaging::CCryptoEngine crypto;
            QVERIFY(crypto.AcquireProvider() && crypto.LoadKey(app::Settings().KeyFile().toStdString()));
            QCOMPARE(model::CVelanzaDoc::Open(file, crypto)->Root().PageCount(), c.pagesOnDisk);
        }
    }

    void saveAndReopenThroughTheMenus()
    {
        newProject("Riapri");
        // Two more pages make three; the last one added is current when saving.
        frame()->RunCommand(app::ID_PAGE_NEW);
        frame()->RunCommand(app::ID_PAGE_NEW);
        const QString folder = QString::fromStdString(frame()->Flows().Doc()->ProjectFolder());
        key(Qt::Key_S);
        QVERIFY(!frame()->isWindowModified());
        // A fresh prompt, so the close below can be checked for asking nothing.
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
        key(Qt::Key_W);
        QVERIFY(!album());
        QVERIFY2(m_prompt.Asked().empty(), "nothing to save, nothing asked");
        // The open dialog gets the project file inside the folder of the project just closed.
        m_prompt.QueuePath(folder.toStdString() + "/velanza.vzp");
        key(Qt::Key_O);
        QVERIFY(album());
        QCOMPARE(album()->PageCount(), 3);
        QCOMPARE(shownTitle(), QString("Riapri (300 x 200)"));
        // The page that was current when it was saved.
        QCOMPARE(frame()->Pane(CMainFrame::kPanePageCounter)->text().trimmed(), QString("3 / 3"));
        // An open that fails leaves the open project as it was closed and says so.
        m_prompt.QueuePath((QDir(m_dir).absolutePath() + "/nowhere").toStdString());
        key(Qt::Key_O);
        QVERIFY(!album());
        QCOMPARE(QString::fromStdString(m_prompt.Shown().back().caption), QString("Errore caricamento File"));
        // New stays available, so the user can go on after a failed open.
        QVERIFY(enabled(app::ID_PROJECT_NEW));
    }

    void menusShowTheStandardShortcuts()
    {
        struct Case {
            int id;
            QKeySequence key;
        };
        // The standard keys each command must answer to; the shortcuts() list may hold more than
        // one.
        const Case cases[] = {
                {app::ID_PROJECT_NEW, QKeySequence("Ctrl+N")},  {app::ID_PROJECT_OPEN, QKeySequence("Ctrl+O")},
                {app::ID_PROJECT_SAVE, QKeySequence("Ctrl+S")}, {app::ID_PROJECT_CLOSE, QKeySequence("Ctrl+W")},
                {app::ID_APP_EXIT, QKeySequence("Ctrl+Q")},     {app::ID_APP_ABOUT, QKeySequence("F1")}};
        for (const Case& c : cases) {
            QAction* a = frame()->Action(c.id);
            QVERIFY2(a->shortcuts().contains(c.key), qPrintable(QString::number(c.id)));
            // The menu item shows it: its text names no shortcut of its own.
            QVERIFY(!a->text().contains('\t'));
        }
        // The table's own shortcuts stay as they were.
        QCOMPARE(frame()->Action(app::ID_EDIT_UNDO)->shortcut(), QKeySequence("Ctrl+Z"));
    }

    void barsHideShowAndFollowTheirCommands()
    {
        struct Case {
            int id;
            QDockWidget* bar;
            Qt::DockWidgetArea area;
            QString title;
        };
        // The bar objects are read from the frame when the array is built, so the frame must
        // already exist.
        const Case cases[] = {
                {app::ID_VIEW_GRAPHICS_BAR, frame()->GraphicsBar(), Qt::TopDockWidgetArea, "Cornici e Effetti"},
                {app::ID_VIEW_PHOTO_BAR, frame()->PhotoBar(), Qt::RightDockWidgetArea, "Fotografie"},
                {app::ID_VIEW_PAGE_BAR, frame()->PageBar(), Qt::BottomDockWidgetArea, "Pagine"}};
        for (const Case& c : cases) {
            QCOMPARE(c.bar->windowTitle(), c.title);
            QCOMPARE(frame()->dockWidgetArea(c.bar), c.area);
            QVERIFY(c.bar->isVisible());
            QVERIFY(frame()->Action(c.id)->isChecked());
            // Running the command hides the bar and clears the check mark, and running it again
            // restores both, so each bar ends visible for later tests.
            QVERIFY(frame()->RunCommand(c.id));
            QVERIFY(!c.bar->isVisible());
            QVERIFY(!frame()->Action(c.id)->isChecked());
            QVERIFY(frame()->RunCommand(c.id));
            QVERIFY(c.bar->isVisible());
            QVERIFY(frame()->Action(c.id)->isChecked());
        }
    }

    void rulersShowTrackAndSetTheGuides()
    {
        newProject("Righello");
        CRulerSplitterWnd* splitter = frame()->Splitter();
        CRulerWnd* h = splitter->HorizontalRuler();
        // The rulers start hidden and unchecked in a fresh project.
        QVERIFY(!h->isVisible());
        QVERIFY(!frame()->Action(app::ID_VIEW_RULER)->isChecked());
        QVERIFY(frame()->RunCommand(app::ID_VIEW_RULER));
        QVERIFY(h->isVisible() && splitter->VerticalRuler()->isVisible());
        QVERIFY(frame()->Action(app::ID_VIEW_RULER)->isChecked());
        // The ruler's page runs from 0 to 300 mm; value 0 lies at the page's
        // left edge in the view pane.
        QCOMPARE(h->Scale().maximum, 300);
        editor::PageView* view = frame()->PageControl();
        if (view) {
            const QRect r = view->geometry();
            // At zoom 0.9 centred, the page leaves (1 - 0.9) / 2 = 0.05 of the view's width on
            // each side; a 1000 px wide view puts the page's left edge 50 px in.
            const int pageLeft = r.left() + int(r.width() * 0.05); // zoom 0.9, centred
            // One pixel is allowed for rounding between the ruler's scale and the view.
            QVERIFY2(qAbs(h->Scale().PixelOf(0) - pageLeft) <= 1,
                     qPrintable(QString("%1 vs %2").arg(h->Scale().PixelOf(0)).arg(pageLeft)));
            // The pointer over the page draws the tracking line there.
            // (Sent as it is: moving the X pointer lands a pixel off here.)
            QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), view->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            // Sent straight to the GL widget so the pointer lands exactly at (40, 30) in view
            // coordinates, and the rulers should track at the view's left plus 40 and top plus 30.
            QApplication::sendEvent(view->GLWidget(), &move);
            QCOMPARE(h->TrackingPosition(), r.left() + 40);
            QCOMPARE(splitter->VerticalRuler()->TrackingPosition(), r.top() + 30);
            // Off the view the line goes.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view->GLWidget(), &leave);
            // -1 means no tracking line is drawn.
            QCOMPARE(h->TrackingPosition(), -1);
            QCOMPARE(splitter->VerticalRuler()->TrackingPosition(), -1);
        }
        // Dragging the marker to 150 mm puts the guide at the page centre.
        const int from = h->Scale().PixelOf(h->Markers().front().value);
        const int to = h->Scale().PixelOf(150);
        // Press on the marker, one move halfway, then the end point, and release there; the marker
        // then holds 150.
        QTest::mousePress(h, Qt::LeftButton, {}, QPoint(from, 12));
        QTest::mouseMove(h, QPoint((from + to) / 2, 12));
        QTest::mouseMove(h, QPoint(to, 12));
        QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(to, 12));
        QCOMPARE(h->Markers().front().value, 150);
        // 150 of the 300 mm is the middle of the page, which is 0 in the view's page coordinates.
        QVERIFY(qAbs(frame()->Commands().View().guideX) < 1e-6f);
        // Without a page the rulers wait for one; the command keeps its mark.
        m_prompt.QueueAnswer(PromptAnswer::No);
        key(Qt::Key_W);
        QVERIFY(!album());
        QVERIFY(!h->isVisible() && !splitter->VerticalRuler()->isVisible());
        // The rulers hide with the page, but the command keeps its check, so the next project
        // shows them again without running it.
        QVERIFY(frame()->Action(app::ID_VIEW_RULER)->isChecked());
        newProject("Righello2");
        QVERIFY(h->isVisible() && splitter->VerticalRuler()->isVisible());
        QVERIFY(frame()->RunCommand(app::ID_VIEW_RULER));
        // The command still toggles: running it now hides the rulers.
        QVERIFY(!h->isVisible());
    }

    void contextMenuHoldsTheObjectCommands()
    {
        QMenu* menu = frame()->ContextMenu();
        QList<QAction*> items = menu->actions();
        QVERIFY(!items.isEmpty());
        // "Elimina" on top deletes the selection as CANC does.
        QAction* erase = items.first();
        // Unlike the main menu entries, this item carries its key label in its own text after a
        // tab.
        QCOMPARE(erase->text(), QString("Elimina\tCANC"));
        // Disabled both with no project and, below, with nothing selected.
        QVERIFY(!erase->isEnabled());
        newProject("Contesto");
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        for (int i = 0; i < 2; ++i) {
            auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, "");
            photo->SetNaturalSize(1.5f, 1.0f);
            photo->SetScale(0.2f, 0.2f);
            page->AddChild(std::move(photo), true);
        }
        frame()->Events().Notify(app::PageContent);
        QVERIFY(!erase->isEnabled());
        // Selecting one photo and notifying the frame is what enables the delete entry.
        page->Child(1)->SetSelected(true);
        frame()->Events().Notify(app::Selection);
        QVERIFY(erase->isEnabled());
        // Deleting leaves one photo, which is not selected, so the entry is disabled again.
        erase->trigger();
        QCOMPARE(int(page->ChildCount()), 1);
        QVERIFY(!page->Child(0)->IsSelected());
        QVERIFY(!erase->isEnabled());
        // Undo brings the deleted photo back, making two children again.
        QVERIFY(frame()->RunCommand(app::ID_EDIT_UNDO));
        QCOMPARE(int(album()->CurrentPage()->ChildCount()), 2);
        auto* colors = menu->findChild<QAction*>(QStringLiteral("context%1").arg(app::ID_COLOR));
        QVERIFY(colors);
        QCOMPARE(colors->text(), QString("Colori"));
        // The submenu is found by its object name among the menu's children.
        auto* groups = menu->findChild<QMenu*>("context61012");
        QVERIFY(groups);
        QList<int> ids;
        // Separators carry no command id, so only real entries are collected, in menu order.
        for (QAction* a : groups->actions())
            if (!a->isSeparator())
                ids << a->data().toInt();
        QCOMPARE(ids, (QList<int>{app::ID_GROUP, app::ID_UNGROUP, app::ID_LOCK, app::ID_UNLOCK}));
        // Options belongs to the main menu only and has no entry in the context menu.
        QVERIFY(!menu->findChild<QAction*>(QStringLiteral("context%1").arg(app::ID_OPTIONS)));
    }
};

int main(int argc, char** argv)
{
    // The test environment supplies the prompt the application uses and the folder where projects
    // are written.
    guitest::Environment env(argc, argv);
    ProjectWindowTest test(env.prompt, env.folder);
    // Runs every private slot in turn, with initTestCase first and init before each test.
    return QTest::qExec(&test, argc, argv);
}

#include "test_projectwindow.moc"
