// orlimba PROJECT: the project named on the command line is opened at
// start-up as Apri opens it; a path that cannot be opened shows the open
// error and leaves the window usable.
// ctest-run: tests_gui_startup_unopenable --unopenable
#include "app/core/CommandTable.h"
#include "app/core/Settings.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "imaging/CryptoEngine.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"

#include <QAction>
#include <QDir>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <vector>

class StartupTest : public QObject {
    Q_OBJECT
public:
    // Keeps a reference to the prompt owned by main together with the case flag and the path the
    // app was started with, so the slot can compare what start-up did against them.
    StartupTest(model::CPolicyPrompt& prompt, bool unopenable, QString project)
        : m_prompt(prompt)
        , m_unopenable(unopenable)
        , m_project(std::move(project))
    {}

private:
    // Refers to main's prompt, which lives until qExec has returned, so it is valid for the whole
    // slot.
    model::CPolicyPrompt& m_prompt;
    bool m_unopenable;
    QString m_project;
    // Looked up through the app on every call rather than stored at construction.
    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }

private slots:
    void projectOnTheCommandLine()
    {
        CVelanzaApp* theApp = CVelanzaApp::Get();
        // InitInstance runs first; the command-line path is acted on only by ProcessShellCommand,
        // whose result must be false exactly when the project file was spoiled.
        QVERIFY(theApp->InitInstance(false));
        QCOMPARE(theApp->ProcessShellCommand(), !m_unopenable);
        if (!m_unopenable) {
            // A good project opens with no message, and the title carries the name and the 250 x
            // 250 size given in main.
            QVERIFY(m_prompt.Shown().empty());
            QVERIFY(frame()->Flows().Album());
            QCOMPARE(frame()->Flows().Album()->PageCount(), 1);
            QCOMPARE(frame()->windowHandle()->title(), QString("Sposi (250 x 250)"));
            QVERIFY(frame()->Action(app::ID_PROJECT_SAVE)->isEnabled());
            return;
        }
        // Exactly one message, whose text names the last path component: for
        // ".../Sposi/velanza.vzp" QDir::dirName gives "velanza.vzp".
        QCOMPARE(int(m_prompt.Shown().size()), 1);
        const auto& shown = m_prompt.Shown().front();
        QCOMPARE(QString::fromStdString(shown.caption), QString("Errore caricamento File"));
        QVERIFY(QString::fromStdString(shown.text).startsWith("Impossibile aprire il progetto."));
        QVERIFY(QString::fromStdString(shown.text).contains(QDir(m_project).dirName()));
        // With no album loaded the title is the bare program name.
        QVERIFY(!frame()->Flows().Album());
        QCOMPARE(frame()->windowHandle()->title(), QString("Orlimba"));
        // The window works: New and Open are there, the rest waits for a project.
        QVERIFY(frame()->isVisible());
        QVERIFY(frame()->Action(app::ID_PROJECT_NEW)->isEnabled());
        QVERIFY(frame()->Action(app::ID_PROJECT_OPEN)->isEnabled());
        QVERIFY(!frame()->Action(app::ID_PROJECT_SAVE)->isEnabled());
    }
};

int main(int argc, char** argv)
{
    // "--unopenable" is taken out so QTest never sees it; every other argument is kept for qExec.
    bool unopenable = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--unopenable") == 0)
            unopenable = true;
        else
            args.push_back(argv[i]);

    // The project exists before the program starts, as on the command line.
    testutil::TempFolder dir;
    const std::string folder = dir.str();
    // The good case passes the project folder and the bad case the file inside it, e.g.
    // <tmp>/Sposi/velanza.vzp.
    QString project = QString::fromStdString((dir / (unopenable ? "Sposi/velanza.vzp" : "Sposi")).string());
    {
        imaging::CCryptoEngine crypto;
        // Any set-up failure ends the run with 2 before the app is built.
        if (!crypto.AcquireProvider() || !crypto.LoadKey(ORLIMBA_BINARY_DIR "/private.key"))
            return 2;
        auto doc = model::CVelanzaDoc::CreateEmpty("Sposi", folder, 250, 250, crypto);
        doc->AddPageWhenEmpty();
        if (!doc->SaveProject())
            return 2;
    }
    // One byte appended after saving leaves the file in place but spoiled.
    if (unopenable) {
        // A project file changed behind the program's back does not verify.
        QFile file(project);
        if (!file.open(QIODevice::Append))
            return 2;
        file.write(" ");
    }

    // The app sees only the program name and the project path; path and appArgc must outlive app
    // because Qt keeps argc and argv.
    std::vector<char*> appArgs{args[0], nullptr};
    QByteArray path = project.toLocal8Bit();
    appArgs[1] = path.data();
    int appArgc = 2;
    CVelanzaApp app(appArgc, appArgs.data());
    app.setQuitOnLastWindowClosed(false);
    // Settings go to an ini file in the temporary folder, away from the user's own.
    app::Settings::UseIniFileForProcess(QString::fromStdString((dir / "orlimba.conf").string()));
    // Answers Cancel to any question and keeps each shown message for the slot to check.
    model::CPolicyPrompt prompt(model::PromptAnswer::Cancel);
    app.m_pPrompt = &prompt;
    StartupTest test(prompt, unopenable, project);
    int testArgc = int(args.size());
    return QTest::qExec(&test, testArgc, args.data());
}

#include "test_startup.moc"
