// Start-up of the program.
#include "app/gui/VelanzaApp.h"

#include "app/core/EngineSetup.h"

#include "app/core/AppProgram.h"
#include "app/core/Settings.h"
#include "app/gui/AboutDlg.h"
#include "app/gui/MainFrame.h"
#include "app/gui/SplashWnd.h"
#include "app/gui/WebEngineSetup.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSessionManager>

static void InitResources() { Q_INIT_RESOURCE(orlimba); }

CVelanzaApp::CVelanzaApp(int& argc, char** argv)
    : QApplication((PrepareWebEngine(), argc), argv)
{
    InitResources();
    // Without Qt's translations installed its dialogs stay in English.
    if (m_qtTexts.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTexts);
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session ending asks the same question as closing the window.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (manager.allowsInteraction() && !SaveAllModified())
            manager.cancel();
    });
#endif
}

CVelanzaApp::~CVelanzaApp()
{
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
}

CVelanzaApp* CVelanzaApp::Get() { return qobject_cast<CVelanzaApp*>(QCoreApplication::instance()); }

QString CVelanzaApp::GetProgramFolder() const { return app::ProgramFolder(); }

QString CVelanzaApp::GetProgramName() const { return app::ProgramName(); }

QColor CVelanzaApp::BackgroundColor() const
{
    return QColor(int(m_crBackground & 0xff), int((m_crBackground >> 8) & 0xff), int((m_crBackground >> 16) & 0xff));
}

bool CVelanzaApp::InitInstance(bool showSplash)
{
    // Texts: local.lng beside the program replaces entries of the string table.
    QString lngError;
    if (!res::LoadLocalLanguage(GetProgramFolder() + QStringLiteral("local.lng"), &lngError))
        qWarning("local.lng not used: %s", qPrintable(lngError));

    // The two interface colours.
    m_argbPageBackground = app::ToOpaqueArgb(app::ParseRgb(res::Text(res::IDS_PAGE_BACKGROUND)));
    m_crBackground = app::ToColorRef(app::ParseRgb(res::Text(res::IDS_BACKGROUND_COLOR)));

    // Settings under "Calvodis" and the name of this executable.
    const QString name = GetProgramName();
    setOrganizationName(QStringLiteral("Calvodis"));
    setApplicationName(name);
    setApplicationVersion(QString::fromLatin1(app::kVersionText));
    setWindowIcon(QIcon(QStringLiteral(":/icon/128")));
    app::Settings::SetProgramName(name);

    if (showSplash)
        CSplashWnd::ShowSplashScreen();

    // Settings reach the engine parts that read them later (tile engine),
    // and project saves write the image list.
    app::InitEngine();

    // The signing key; without it the engine reports what is missing when a
    // project is signed or verified.
    if (m_cryptoEngine.AcquireProvider())
        m_cryptoEngine.LoadKey(QFile::encodeName(app::Settings().KeyFile()).toStdString());

    // The main window registers itself in m_pMainFrame as it is created.
    auto* frame = new CMainFrame();
    frame->SetPrompt(m_pPrompt);
    if (!frame->Create()) {
        delete frame;
        m_pMainFrame = nullptr;
        return false;
    }
    m_pMainFrame = frame;
    // Maximised; the geometry first, for desktops without a window manager.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_pMainFrame->setGeometry(screen->availableGeometry());
    m_pMainFrame->showMaximized();
    // The splash stays above the window it announces.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->raise();
    // Without a device for the page the user is told so; the rest works.
    m_pMainFrame->ReportDeviceProblem();
    return true;
}

bool CVelanzaApp::ProcessShellCommand()
{
    // Qt has taken its own options; what is left names the project.
    const QStringList args = arguments().mid(1);
    if (args.isEmpty() || !m_pMainFrame)
        return true;
    return m_pMainFrame->OpenProjectAtStart(args.first());
}

bool CVelanzaApp::SaveAllModified()
{
    if (!m_pMainFrame)
        return true;
    return m_pMainFrame->QueryCloseProject();
}

void CVelanzaApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainFrame);
    dlg.exec();
}
