// The main window at start-up: menus and toolbar from the command table,
// enabled commands, status panes, the About box, Esci and the splash.
#include "app/core/CommandTable.h"
#include "app/core/Settings.h"
#include "app/gui/ChildView.h"
#include "app/gui/MainFrame.h"
#include "app/gui/SplashWnd.h"
#include "app/gui/VelanzaApp.h"
#include "model/UserPrompt.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <map>

namespace {

// Collects the command ids of a menu tree with the path of popup titles;
// entries that are no command of the table (a bar's own toggle) go to others.
void Collect(QMenu* menu, const QStringList& path, std::map<int, QStringList>& out, int& duplicates,
             QStringList& others)
{
    // Walks the menu's actions in order; a submenu recurses with its title appended to path, so
    // out maps each command id to the chain of popup titles above it, top-level title first.
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            Collect(a->menu(), path + QStringList{a->menu()->title()}, out, duplicates, others);
        } else if (!a->isSeparator() && !a->data().isValid()) {
            // An action with no data is taken as not being a table command; its text joined to the
            // path with "/" gives entries such as "&Visualizza/Verifica progetto".
            others << (path + QStringList{a->text()}).join('/');
        } else if (!a->isSeparator()) {
            // An id already in out counts as a duplicate, and the later path overwrites the
            // earlier one.
            if (out.count(a->data().toInt()))
                ++duplicates;
            out[a->data().toInt()] = path;
        }
    }
}

} // namespace

// QTest runs the private slots in declaration order; startUpShowsTheWindowWithoutWritingSettings
// calls InitInstance, so every slot after it relies on the frame created there, while
// qtsOwnButtonsSpeakItalian runs first and needs no frame.
class MainFrameTest : public QObject {
    Q_OBJECT
public:
    // m_ini is the settings file path from the test environment; the start-up slot requires that
    // it does not exist yet.
    explicit MainFrameTest(const QString& ini)
        : m_ini(ini)
    {}

private:
    QString m_ini;
    CVelanzaApp* theApp() { return CVelanzaApp::Get(); }
    CMainFrame* frame() { return theApp()->m_pMainFrame; }

private slots:
    void qtsOwnButtonsSpeakItalian()
    {
        // Qt's standard buttons appear in the print, colour and file
        // dialogs and in the program's questions.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                             | QDialogButtonBox::No | QDialogButtonBox::Close);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Annulla"));
        QCOMPARE(box.button(QDialogButtonBox::Close)->text(), QString("Chiudi"));
    }

    void startUpShowsTheWindowWithoutWritingSettings()
    {
        // The settings file must be absent, so the one value written next is all it holds; the
        // copy taken before InitInstance lets the byte compare below show that start-up wrote
        // nothing.
        QVERIFY(!QFile::exists(m_ini));
        QSettings(m_ini, QSettings::IniFormat).setValue("style/matrimonio", "Matrimonio");
        // QFile::copy does not overwrite an existing target, so a copy left from an earlier run is
        // removed first.
        QFile::remove(m_ini + ".before");
        QFile::copy(m_ini, m_ini + ".before");
        QVERIFY(theApp()->InitInstance(false));
        QVERIFY(frame());
        QVERIFY(frame()->isVisible());
        QCOMPARE(frame()->windowTitle(), QString("Orlimba"));
        QCOMPARE(theApp()->m_crBackground, 0x00F9DCCBu);
        QCOMPARE(theApp()->m_argbPageBackground, 0xFFCBDCF9u);
        QFile before(m_ini + ".before"), after(m_ini);
        QVERIFY(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before.readAll());
        // The style list: the two fixed entries, then the styles of the settings.
        auto* combo = frame()->findChild<QComboBox*>("styleCombo");
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString("Standard"));
        QCOMPARE(combo->itemText(1), QString("Personalizzate"));
        // Only the third entry's data is checked: it is the key "matrimonio" from the style group
        // written before start-up.
        QCOMPARE(combo->itemData(2).toString(), QString("matrimonio"));
    }

    void menuBarHoldsEveryMenuCommandOnce()
    {
        QStringList titles;
        std::map<int, QStringList> found;
        int duplicates = 0;
        QStringList others;
        // Every top-level action of the menu bar is expected to carry a menu, and its title starts
        // the path handed to Collect.
        for (QAction* top : frame()->menuBar()->actions()) {
            titles << top->menu()->title();
            Collect(top->menu(), {top->menu()->title()}, found, duplicates, others);
        }
        // Exactly one entry in the whole menu tree lacks command data.
        QCOMPARE(others, QStringList{"&Visualizza/Verifica progetto"});
        QCOMPARE(titles, (QStringList{"&File", "&Modifica", "&Pagine", "&Strumenti", "&Visualizza", "&Aiuto"}));
        QCOMPARE(duplicates, 0);
        int inMenu = 0;
        // A command outside the main menu must not appear at all; one inside it must sit under the
        // titles of its popups, where zero ids are skipped and the others are looked up with
        // res::Text.
        for (const app::CommandDef& c : app::CommandTable()) {
            if (!c.inMainMenu()) {
                QVERIFY2(!found.count(c.id), qPrintable(QString::number(c.id)));
                continue;
            }
            ++inMenu;
            QVERIFY2(found.count(c.id), qPrintable(QString("missing %1").arg(c.id)));
            QStringList want;
            for (int p : c.popups)
                if (p)
                    want << res::Text(p);
            QCOMPARE(found[c.id], want);
        }
        // Equal counts, together with the per-command checks, mean the menu bar holds no id
        // besides the table's main-menu commands.
        QCOMPARE(int(found.size()), inMenu);
        QCOMPARE(found[33123], (QStringList{"&Pagine", "Estensioni", "Visualizza"}));
        QCOMPARE(frame()->Action(app::ID_EDIT_UNDO)->text(), QString("&Annulla\tCtrl+Z"));
    }

    void onlyBuiltCommandsAreEnabled()
    {
        frame()->UpdateCommandUI();
        // No project is open here, so save, undo, zoom, page and clear are expected disabled; the
        // select tool is in use at start-up, and the tool in use has its own command disabled.
        const std::map<int, bool> cases = {
                {app::ID_APP_EXIT, true},      {app::ID_APP_ABOUT, true},
                {app::ID_VIEW_TOOLBAR, true},  {app::ID_VIEW_STATUS_BAR, true},
                {app::ID_PROJECT_NEW, true},   {app::ID_PROJECT_SAVE, false},
                {app::ID_OPTIONS, true},       {app::ID_EDIT_UNDO, false},
                {app::ID_TOOL_SELECT, false},  {app::ID_LOCK, true},
                {app::ID_VIEW_RULER, true},    {app::ID_ZOOM_IN, false},
                {app::ID_TOOL_PAN, true},      {app::ID_PAGE_NEXT, false},
                {app::ID_EDIT_CLEAR, false},   {app::ID_PROJECT_OPEN, true},
                {app::ID_PROJECT_DATA, false},
        };
        for (auto [id, enabled] : cases)
            QVERIFY2(frame()->Action(id)->isEnabled() == enabled, qPrintable(QString::number(id)));
        QVERIFY(frame()->Action(app::ID_VIEW_TOOLBAR)->isChecked());
    }

    void toolbarFollowsTheTableAndToolModes()
    {
        auto* bar = frame()->findChild<QToolBar*>("toolBar");
        QVERIFY(bar);
        QCOMPARE(bar->windowTitle(), QString("Strumenti"));
        // Separators become 0 and actions without data are skipped, so the list can be compared
        // with ToolbarButtons, which marks separators the same way.
        std::vector<int> ids;
        for (QAction* a : bar->actions())
            if (a->isSeparator())
                ids.push_back(0);
            else if (a->data().isValid())
                ids.push_back(a->data().toInt());
        QVERIFY(ids == app::ToolbarButtons());
        for (QAction* a : bar->actions())
            if (a->data().isValid())
                QVERIFY2(!a->icon().isNull(), qPrintable(a->data().toString()));

        // After switching to pan, tool mode is 1, pan's own action is disabled and select is
        // enabled again.
        QVERIFY(frame()->RunCommand(app::ID_TOOL_PAN));
        QCOMPARE(frame()->ToolMode(), 1);
        QVERIFY(!frame()->Action(app::ID_TOOL_PAN)->isEnabled());
        QVERIFY(frame()->Action(app::ID_TOOL_SELECT)->isEnabled());
        // The tool in use shows pressed, in its own colours (not greyed).
        struct Mode {
            int id;
            bool inUse;
        };
        const Mode modes[] = {{app::ID_TOOL_SELECT, false}, {app::ID_TOOL_PAN, true}, {app::ID_TOOL_ZOOM, false}};
        for (const Mode& m : modes) {
            QAction* a = frame()->Action(m.id);
            QCOMPARE(a->isChecked(), m.inUse);
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            QVERIFY(button);
            QCOMPARE(button->isChecked(), m.inUse);
            // The tool in use is disabled, so its button draws the Disabled mode; comparing with
            // the Normal pixmap in the On state checks that both give the same pixels, so the
            // pressed tool is not greyed.
            const QIcon::Mode shown = a->isEnabled() ? QIcon::Normal : QIcon::Disabled;
            const QImage drawn = a->icon().pixmap(32, shown, QIcon::On).toImage();
            const QImage colours = a->icon().pixmap(32, QIcon::Normal, QIcon::On).toImage();
            QVERIFY2(drawn == colours, qPrintable(QString::number(m.id)));
        }
        // RunCommand returns false for a disabled command, here pan while it is in use.
        QVERIFY(!frame()->RunCommand(app::ID_TOOL_PAN));
        // Triggering the action, not only RunCommand, also switches the tool, here back to mode 0.
        frame()->Action(app::ID_TOOL_SELECT)->trigger();
        QCOMPARE(frame()->ToolMode(), 0);

        // Two toggles hide and then show the bar, and the checked state follows each one.
        frame()->Action(app::ID_VIEW_TOOLBAR)->trigger();
        QVERIFY(!bar->isVisible());
        QVERIFY(!frame()->Action(app::ID_VIEW_TOOLBAR)->isChecked());
        frame()->Action(app::ID_VIEW_TOOLBAR)->trigger();
        QVERIFY(bar->isVisible());
    }

    void acceleratorsComeFromTheTable()
    {
        QList<QKeySequence> undo = frame()->Action(app::ID_EDIT_UNDO)->shortcuts();
        // Ctrl+Z comes first in the list; it is the one shown after the tab in the menu text.
        QCOMPARE(undo, (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
        QCOMPARE(frame()->Action(app::ID_OBJECT_DELETE)->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(frame()->Action(app::ID_PREV_PANE)->shortcut(), QKeySequence("Shift+F6"));
    }

    void statusPanesShowBlanksWithoutProject()
    {
        // With no project the panes hold blanks rather than empty text: one for the page counter,
        // eight for the page size.
        QCOMPARE(frame()->Pane(CMainFrame::kPanePageCounter)->text(), QString(" "));
        QCOMPARE(frame()->Pane(CMainFrame::kPanePageSize)->text(), QString(8, ' '));
    }

    void aboutBoxShowsNameAndVersion()
    {
        QString caption, text;
        // The About box is modal, so RunCommand returns only after it closes; this zero-delay
        // timer fires inside the dialog's event loop, reads the caption and the "aboutText" label,
        // then accepts it. With no modal widget it returns early and the compares below fail.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            caption = dlg->windowTitle();
            if (auto* label = dlg->findChild<QLabel*>("aboutText"))
                text = label->text();
            dlg->accept();
        });
        QVERIFY(frame()->RunCommand(app::ID_APP_ABOUT));
        QCOMPARE(caption, QString("Informazioni su Orlimba"));
        QCOMPARE(text, QString("Orlimba versione 2.02"));
    }

    void splashStaysEightTicksWhateverTheUserDoes()
    {
        // Clears the once-per-run guard so that this slot, and the Esci slot later, can each show
        // a splash.
        CSplashWnd::ResetForTest();
        QPointer<CSplashWnd> splash = CSplashWnd::ShowSplashScreen();
        QVERIFY(splash);
        QCOMPARE(splash->size(), QSize(600, 420));
        QVERIFY2(!CSplashWnd::ShowSplashScreen(), "only once per run");
        // A click and Escape must not close the splash; only the timer ticks do.
        QTest::mouseClick(splash, Qt::LeftButton);
        QTest::keyClick(splash, Qt::Key_Escape);
        // OnTimer is driven by hand: after kTicks - 1 ticks the splash still shows, the last tick
        // schedules its deletion, and sending DeferredDelete events carries it out, which clears
        // the QPointer.
        for (int i = 1; i < CSplashWnd::kTicks; ++i)
            splash->OnTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(splash && splash->isVisible());
        splash->OnTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!splash);
        QVERIFY(!CSplashWnd::Current());
    }

    void viewKeepsThePageControlAtThePageAspect()
    {
        CChildView view;
        view.resize(1000, 400);
        view.show();
        // SetPageControl makes the view its parent, so the view deletes the control when it is
        // destroyed at the end of the slot.
        auto* control = new QWidget;
        view.SetPageControl(control);
        QCOMPARE(control->parentWidget(), &view);
        // The control is the largest rectangle of the page aspect centred in the view: 1000x400 at
        // aspect 2 gives 800x400 at x 100, aspect 1.5 gives 600x400 at x 200, and a 600x600 view
        // gives 600x400 at y 100.
        QCOMPARE(control->geometry(), QRect(100, 0, 800, 400)); // no page: aspect 2
        view.SetPageAspect(1.5);
        QCOMPARE(control->geometry(), QRect(200, 0, 600, 400));
        view.resize(600, 600);
        QCOMPARE(control->geometry(), QRect(0, 100, 600, 400));
    }

    void menusTakeTheirTextsFromTheStringTable()
    {
        testutil::TempFolder dir;
        QFile lng(QString::fromStdString((dir / "local.lng").string()));
        QVERIFY(lng.open(QIODevice::WriteOnly));
        // The local file replaces two string ids, the first menu title and the Esci text, as
        // checked on a newly created frame.
        lng.write("<strings><string id=\"61000\">&amp;Archivio</string>"
                  "<string id=\"61111\">Fine</string></strings>");
        lng.close();
        QVERIFY(res::LoadLocalLanguage(lng.fileName()));
        // The frame pointer is saved and restored after the second frame is destroyed at the end
        // of the block, so later slots keep using the first frame.
        CMainFrame* const old = frame();
        {
            CMainFrame other;
            QVERIFY(other.Create());
            QCOMPARE(other.menuBar()->actions().first()->menu()->title(), QString("&Archivio"));
            QCOMPARE(other.Action(app::ID_APP_EXIT)->text(), QString("Fine"));
        }
        // Drops the local strings so that later slots see the default texts again.
        res::ResetLocalLanguage();
        theApp()->m_pMainFrame = old;
    }

    void esciClosesTheWindowAndTheSplash()
    {
        CSplashWnd::ResetForTest();
        QPointer<CSplashWnd> splash = CSplashWnd::ShowSplashScreen();
        QVERIFY(splash);
        QVERIFY(frame()->isVisible());
        // Esci hides the main window; the splash shown above goes once the deferred deletes run.
        QVERIFY(frame()->RunCommand(app::ID_APP_EXIT));
        QVERIFY(!frame()->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!splash);
    }
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv);
    // The environment supplies the settings path that the start-up slot checks and compares.
    MainFrameTest test(env.ini);
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainframe.moc"
