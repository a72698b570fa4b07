#pragma once
// The print commands of the main window: "Stampa..." (the project's pages as
// JPEG files through "Stampa progetto" and its progress window), "Esporta
// PDF..." and what the user is told afterwards.
#include <string>

class CMainFrame;
class QPrinter;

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

// The printer job: pages firstPage..lastPage (1-based) rendered at dpi into
// a private folder of the project, then printed as album sheets: the front
// pass ("Album Fronte"), the question to reload the sheets, the back pass
// ("Album Retro"). A printer writing a PDF file gets both passes in one
// document. The private folder is removed at the end. False when no sheet
// was printed.
struct SSheetJob {
    int firstPage = 1;
    int lastPage = 1;
    int dpi = 300;
    double topMm = 0;
    double gutterMm = 0;
    int pagesPerAlbum = 0; // 0: one album
};
bool PrintAlbumSheets(CMainFrame& frame, QPrinter& printer, const SSheetJob& job);

// "Stampa Immediata...": the printer dialog, then the printer job with its
// settings. False when nothing was printed.
bool RunPrinterJob(CMainFrame& frame);

// Runs a prepared job behind the progress window, the page view idle
// meanwhile (the album must not change while the job reads it).
void RunPrintJobWithProgress(CMainFrame& frame, render::CPrintJob& job);

// Tells the user how a project print ended: the files written and where, or
// that it was stopped, and every page that failed or lost a picture.
void ReportProjectPrint(model::CUserPrompt& prompt, const render::CPrintJob& job, const std::string& folder);

// The largest back buffer (pixels each way) the print jobs render with.
void SetPrintBackBufferLimit(int pixels);
int PrintBackBufferLimit();
