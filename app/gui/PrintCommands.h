#pragma once
// The print commands of the main window: "Stampa..." (the project's pages as
// JPEG files through "Stampa progetto" and its progress window), "Esporta
// PDF..." and what the user is told afterwards.
#include <string>

class CMainFrame;

namespace model {
class CUserPrompt;
}
namespace render {
class CPrintJob;
}

// Installs the actions of the print commands on the window's engine.
void InstallPrintCommands(CMainFrame& frame);

// "Stampa...": the dialog, then the job behind its progress window. False
// when nothing was printed (dialog cancelled, no project).
bool RunProjectPrint(CMainFrame& frame);

// "Esporta PDF...": a file picked, every page printed at the last print
// resolution into a private folder, then one PDF of them (nothing written
// when the job was stopped or a page failed). False when no PDF was written.
bool RunPdfExport(CMainFrame& frame);

// Runs a prepared job behind the progress window, the page view idle
// meanwhile (the album must not change while the job reads it).
void RunPrintJobWithProgress(CMainFrame& frame, render::CPrintJob& job);

// Tells the user how a project print ended: the files written and where, or
// that it was stopped, and every page that failed or lost a picture.
void ReportProjectPrint(model::CUserPrompt& prompt, const render::CPrintJob& job, const std::string& folder);

// The largest back buffer (pixels each way) the print jobs render with.
void SetPrintBackBufferLimit(int pixels);
int PrintBackBufferLimit();
