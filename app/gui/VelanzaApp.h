#pragma once
// CVelanzaApp: the application object. Brings the program from process start
// to a shown, maximised main window with no project open, and answers the
// values the whole program asks of it (program folder and name, the two
// interface colours, the main window, the signature engine).
#include "imaging/CryptoEngine.h"

#include <QApplication>
#include <QColor>
#include <QTranslator>

#include <cstdint>

class CMainFrame;
namespace model {
class CUserPrompt;
}

class CVelanzaApp : public QApplication {
    Q_OBJECT
public:
    CVelanzaApp(int& argc, char** argv);
    ~CVelanzaApp() override;

    // The running application object (null before it exists).
    static CVelanzaApp* Get();

    // Start-up; false means the program cannot run (the caller ends it).
    // showSplash is false in tests.
    bool InitInstance(bool showSplash = true);
    // After start-up: a project folder or velanza.vzp named on the command
    // line is opened as Apri opens it (an error is shown and the window stays
    // usable). False when one was named and could not be opened.
    bool ProcessShellCommand();
    // Asked before the main window closes: runs the close-project flow.
    // False means the user cancelled and the program stays open.
    bool SaveAllModified();

    QString GetProgramFolder() const;
    QString GetProgramName() const;

    // Shows the About box (command 57664) and returns when it is closed.
    void OnAppAbout();

    QColor BackgroundColor() const;

    CMainFrame* m_pMainFrame = nullptr;
    // Where the main window asks its questions; null: Qt dialogs (tests
    // script the answers through this).
    model::CUserPrompt* m_pPrompt = nullptr;
    imaging::CCryptoEngine m_cryptoEngine;
    std::uint32_t m_crBackground = 0;                // COLORREF 0x00BBGGRR
    std::uint32_t m_argbPageBackground = 0xFF0000FF; // opaque ARGB; blue until start-up sets it

private:
    // Qt's own texts (standard buttons, the print, colour and file
    // dialogs) in Italian, like the rest of the program.
    QTranslator m_qtTexts;
};
