/*
 * Implements three output commands for the main frame: printing the project's pages into its prt
 * folder, exporting a PDF, and printing album sheets on a printer. Each one gets the album and
 * document from frame.Flows(), fills a set of options and runs the job through
 * RunPrintJobWithProgress. That function marks the page view busy and shows a wait dialog until
 * the job ends, and the outcome is then reported through frame.Prompt(). All jobs share the
 * back-buffer limit kept in one atomic global. RunPrinterJob fills an SSheetJob from
 * CMyPrintDialog and Settings, then hands it to PrintAlbumSheets.
 */
#include "app/gui/PrintCommands.h"

#include "app/core/CommandTable.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "app/gui/MainFrame.h"
#include "app/gui/MyPrintDialog.h"
#include "app/gui/PrintDlg.h"
#include "app/gui/PrintWaitDlg.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "render/PdfPages.h"
#include "render/PrintJob.h"
#include "render/SheetPrint.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Copied into every job's maxBackBuffer; being atomic, it can be set and read on different threads
// without a data race.
std::atomic<int> g_backBufferLimit{4096};

// The page view draws nothing while a job reads the album; it draws again
// when the scope ends.
class CBusyView {
public:
    // m_view is null when the frame has no page control; the cursor is overridden in either case.
    explicit CBusyView(CMainFrame& frame)
        : m_view(frame.PageControl() ? frame.PageControl()->GLWidget() : nullptr)
    {
        if (m_view)
            m_view->SetBusy(true);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    // The cursor is restored and the view redrawn exactly once, because copies are deleted.
    ~CBusyView()
    {
        QApplication::restoreOverrideCursor();
        if (m_view) {
            m_view->SetBusy(false);
            m_view->update();
        }
    }
    CBusyView(const CBusyView&) = delete;
    CBusyView& operator=(const CBusyView&) = delete;

private:
    CPageGLWidget* m_view;
};

} // namespace

// Values below 16 are raised to 16, so SetPrintBackBufferLimit(0) stores 16.
void SetPrintBackBufferLimit(int pixels) { g_backBufferLimit = std::max(16, pixels); }
int PrintBackBufferLimit() { return g_backBufferLimit.load(); }

void InstallPrintCommands(CMainFrame& frame)
{
    // Each handler keeps a reference to frame, so the frame must outlive the command table.
    frame.Commands().SetHandler(app::ID_PROJECT_PRINT, [&frame] { RunProjectPrint(frame); });
    frame.Commands().SetHandler(app::ID_EXPORT_PDF, [&frame] { RunPdfExport(frame); });
    frame.Commands().SetHandler(app::ID_FILE_PRINT_DIRECT, [&frame] { RunPrinterJob(frame); });
}

void RunPrintJobWithProgress(CMainFrame& frame, render::CPrintJob& job)
{
    const render::SPrintOptions& o = job.Options();
    // busy is declared before wait, so it is destroyed after the wait dialog, and the view stays
    // busy for the whole job.
    CBusyView busy(frame);
    CMPrintWaitDialog wait(CMPrintWaitDialog::ForJob(job), o.firstPage, o.lastPage, o.dpi, &frame);
    wait.exec();
}

bool RunProjectPrint(CMainFrame& frame)
{
    treeNode::CVelanzaTreeNode* album = frame.Flows().Album();
    model::CVelanzaDoc* doc = frame.Flows().Doc();
    // With no album, no document or no pages, nothing is shown and false is returned.
    if (!album || !doc || album->PageCount() < 1)
        return false;
    // The current page is passed 1-based, so index 0 becomes page 1.
    CMPrintDialog dlg(frame.Prompt(), album->PageCount(), album->CurrentPageIndex() + 1, &frame);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const CMPrintDialog::Choice& c = dlg.Result();
    render::SPrintOptions options;
    options.firstPage = c.firstPage;
    options.lastPage = c.lastPage;
    options.dpi = c.dpi;
    options.multisampling = c.multisampling;
    options.proof = c.proof;
    // The tile engine setting and the back-buffer limit come from the settings and the global, not
    // from the dialog.
    options.tileEngine = app::Settings().TileEngineEnabled();
    options.maxBackBuffer = PrintBackBufferLimit();
    options.projectFolder = doc->ProjectFolder();
    render::CPrintJob job(*album, options);
    RunPrintJobWithProgress(frame, job);
    ReportProjectPrint(frame.Prompt(), job, (options.projectFolder / "prt").string());
    return true;
}

void ReportProjectPrint(model::CUserPrompt& prompt, const render::CPrintJob& job, const std::string& folder)
{
    // written counts the files of every page. Each missing picture adds its own line.
    int written = 0;
    QStringList problems;
    for (const render::SPrintedPage& page : job.Pages()) {
        written += int(page.files.size());
        for (const std::string& missing : page.missingPictures)
            problems << res::Text(res::IDS_PRINT_PAGE_MISSING).arg(page.number).arg(QString::fromStdString(missing));
        // A page stopped by "Interrompi" is not a failure of its own.
        if (!page.error.empty() && !(job.IsCancelled() && page.files.empty() && page.error == "cancelled"))
            problems << res::Text(res::IDS_PRINT_PAGE_FAILED).arg(page.number).arg(QString::fromStdString(page.error));
    }
    const QString where = QDir::toNativeSeparators(QString::fromStdString(folder));
    QString text;
    // The job error comes first, then a stop, then success; the problem lines are added under any
    // of the three.
    if (!job.JobError().empty())
        text = res::Text(res::IDS_PRINT_FAILED).arg(QString::fromStdString(job.JobError()));
    else if (job.IsCancelled())
        text = res::Text(res::IDS_PRINT_STOPPED).arg(written).arg(where);
    else
        text = res::Text(res::IDS_PRINT_DONE).arg(written).arg(where);
    if (!problems.isEmpty())
        text += QStringLiteral("\n\n") + problems.join(QLatin1Char('\n'));
    // The information icon is used only when the job succeeded and no problem was listed.
    const bool clean = job.Succeeded() && problems.isEmpty();
    prompt.ShowMessage(text.toStdString(), res::Text(res::IDS_APP_TITLE).toStdString(),
                       clean ? model::PromptIcon::Information : model::PromptIcon::Warning);
}

bool RunPdfExport(CMainFrame& frame)
{
    treeNode::CVelanzaTreeNode* album = frame.Flows().Album();
    model::CVelanzaDoc* doc = frame.Flows().Doc();
    if (!album || !doc || album->PageCount() < 1)
        return false;
    model::CUserPrompt& prompt = frame.Prompt();
    const QString caption = res::Text(res::IDS_APP_TITLE);
    const QFileInfo project(QString::fromStdString(doc->ProjectFolder()));
    // The suggestion sits beside the project folder and is named after it, so "/x/Album" gives
    // "/x/Album.pdf".
    const QString suggested = QDir(project.absolutePath()).filePath(project.fileName() + QStringLiteral(".pdf"));
    const std::optional<std::string> picked =
            prompt.PickFile(app::PlainMenuText(res::Text(res::IDS_CMD_EXPORT_PDF)).toStdString(),
                            suggested.toStdString(), res::Text(res::IDS_PDF_FILTER).toStdString(), true);
    if (!picked)
        return false;
    QString out = QString::fromStdString(*picked);
    // The suffix is compared without regard to case, so "book.PDF" is kept, "book" becomes
    // "book.pdf", and "book.txt" becomes "book.txt.pdf".
    if (QFileInfo(out).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0)
        out += QStringLiteral(".pdf");

    // The pages are printed into a private folder of their own, so the
    // project's prt folder (what the lab receives) is left as it is.
    QTemporaryDir pages(QDir(QDir::tempPath()).filePath(QStringLiteral("orlimba-pdf-XXXXXX")));
    if (!pages.isValid()) {
        prompt.ShowMessage(res::Text(res::IDS_PDF_NOT_WRITTEN).arg(pages.errorString()).toStdString(),
                           caption.toStdString(), model::PromptIcon::Error);
        return false;
    }
    const app::Settings settings;
    render::SPrintOptions options;
    options.firstPage = 1;
    options.lastPage = album->PageCount();
    // The upper bound is never below the lower one, so std::clamp keeps valid bounds: with a
    // minimum of 150, a maximum of 100 and a current value of 300, the dpi is 150.
    options.dpi = std::clamp(settings.PrintCurrResolution(), settings.PrintMinResolution(),
                             std::max(settings.PrintMinResolution(), settings.PrintMaxResolution()));
    // Multisampling is kept between 1 and 8.
    options.multisampling = std::clamp(settings.PrintMultisampling(), 1, 8);
    options.tileEngine = settings.TileEngineEnabled();
    options.maxBackBuffer = PrintBackBufferLimit();
    options.projectFolder = pages.path().toStdString();
    render::CPrintJob job(*album, options);
    RunPrintJobWithProgress(frame, job);

    if (job.IsCancelled()) {
        prompt.ShowMessage(res::Text(res::IDS_PDF_STOPPED).toStdString(), caption.toStdString(),
                           model::PromptIcon::Information);
        return false;
    }
    // Only a PDF of every page: one left out would go unnoticed.
    bool complete = job.JobError().empty() && int(job.Pages().size()) == job.PageCountToPrint();
    std::vector<render::SPdfPage> pdf;
    QStringList problems;
    for (const render::SPrintedPage& page : job.Pages()) {
        if (!page.error.empty() || page.files.empty()) {
            complete = false;
            problems << res::Text(res::IDS_PRINT_PAGE_FAILED).arg(page.number).arg(QString::fromStdString(page.error));
        }
        for (const std::string& missing : page.missingPictures)
            problems << res::Text(res::IDS_PRINT_PAGE_MISSING).arg(page.number).arg(QString::fromStdString(missing));
        // Every page is collected, but the PDF is written only when the run is complete.
        pdf.push_back({page.widthMm, page.heightMm, job.ReadableFiles(page)});
    }
    std::string error;
    if (!complete) {
        // A job error, when there is one, replaces the list of page problems as the reason.
        const QString why =
                job.JobError().empty() ? problems.join(QLatin1Char('\n')) : QString::fromStdString(job.JobError());
        prompt.ShowMessage(res::Text(res::IDS_PDF_NOT_WRITTEN).arg(why).toStdString(), caption.toStdString(),
                           model::PromptIcon::Warning);
        return false;
    }
    if (!render::WritePdfPages(pdf, out.toStdString(), project.fileName().toStdString(), &error)) {
        prompt.ShowMessage(res::Text(res::IDS_PDF_NOT_WRITTEN).arg(QString::fromStdString(error)).toStdString(),
                           caption.toStdString(), model::PromptIcon::Error);
        return false;
    }
    QString text = res::Text(res::IDS_PDF_DONE).arg(QDir::toNativeSeparators(out)).arg(pdf.size());
    // At this point only missing-picture lines can remain, since any failed page has already
    // returned false.
    if (!problems.isEmpty())
        text += QStringLiteral("\n\n") + problems.join(QLatin1Char('\n'));
    prompt.ShowMessage(text.toStdString(), caption.toStdString(),
                       problems.isEmpty() ? model::PromptIcon::Information : model::PromptIcon::Warning);
    return true;
}

bool PrintAlbumSheets(CMainFrame& frame, QPrinter& printer, const SSheetJob& sheets)
{
    treeNode::CVelanzaTreeNode* album = frame.Flows().Album();
    model::CVelanzaDoc* doc = frame.Flows().Doc();
    if (!album || !doc || album->PageCount() < 1)
        return false;
    model::CUserPrompt& prompt = frame.Prompt();
    const std::string caption = res::Text(res::IDS_APP_TITLE).toStdString();
    // Shows the reason as a print failure and returns false, so callers can write return
    // fail(...).
    const auto fail = [&](const QString& why) {
        prompt.ShowMessage(res::Text(res::IDS_PRINT_FAILED).arg(why).toStdString(), caption,
                           model::PromptIcon::Warning);
        return false;
    };

    // The pages go into a private folder inside the project, gone at the end.
    render::SSheetOptions options;
    options.firstPage = sheets.firstPage;
    options.lastPage = sheets.lastPage;
    options.dpi = sheets.dpi;
    options.topMm = sheets.topMm;
    options.gutterMm = sheets.gutterMm;
    options.pagesPerAlbum = sheets.pagesPerAlbum;
    options.tileEngine = app::Settings().TileEngineEnabled();
    options.maxBackBuffer = PrintBackBufferLimit();
    options.projectFolder = doc->ProjectFolder();
    render::CSheetPages pages(*album, options);
    // The private folder could not be made; its error becomes the reason.
    if (!pages.Ready())
        return fail(pages.FolderError());
    RunPrintJobWithProgress(frame, pages.Job());
    if (pages.Job().IsCancelled()) {
        prompt.ShowMessage(res::Text(res::IDS_SHEETS_STOPPED).toStdString(), caption, model::PromptIcon::Information);
        return false;
    }
    if (!pages.Complete()) {
        QStringList lines;
        // Pages with an error or with no files are listed, and any job error is put first.
        for (const render::SPrintedPage& page : pages.Job().Pages())
            if (!page.error.empty() || page.files.empty())
                lines << res::Text(res::IDS_PRINT_PAGE_FAILED).arg(page.number).arg(QString::fromStdString(page.error));
        if (!pages.Job().JobError().empty())
            lines.prepend(QString::fromStdString(pages.Job().JobError()));
        return fail(lines.join(QLatin1Char('\n')));
    }

    // A printer writing PDF gets both passes in one document.
    render::SSheetOutput output;
    // With PDF output, both passes go into one document.
    output.oneDocument = printer.outputFormat() == QPrinter::PdfFormat;
    // Called for each pass with front telling the pass apart; it sets full-page mode and the
    // pass's document name, and always returns the same printer.
    output.device = [&printer](bool front) -> QPagedPaintDevice* {
        printer.setFullPage(true);
        printer.setDocName(res::Text(front ? res::IDS_PRINT_DOC_FRONT : res::IDS_PRINT_DOC_BACK));
        return &printer;
    };
    // True only when the user answers Ok.
    output.reload = [&] {
        return prompt.AskOkCancel(res::Text(res::IDS_ASK_RELOAD_SHEETS).toStdString(), caption,
                                  model::PromptIcon::Information)
               == model::PromptAnswer::Ok;
    };
    QString error;
    switch (render::PrintSheetPasses(pages, output, &error)) {
    case render::ESheetsResult::Printed:
    // A run that printed only the front pass still counts as success.
    case render::ESheetsResult::FrontOnly: return true;
    case render::ESheetsResult::CannotBegin:
        // The message names the printer that could not start.
        return fail(res::Text(res::IDS_SHEETS_NO_PRINTER).arg(printer.printerName()));
    case render::ESheetsResult::Failed: break;
    }
    return fail(error);
}

bool RunPrinterJob(CMainFrame& frame)
{
    treeNode::CVelanzaTreeNode* album = frame.Flows().Album();
    if (!album || album->PageCount() < 1)
        return false;
    // The printer is made at high resolution before the dialog configures it.
    QPrinter printer(QPrinter::HighResolution);
    CMyPrintDialog dlg(&printer, album->PageCount(), &frame);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // PDF output with no file name means no print queue was offered, so nothing is rendered.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        // The system has no print queue (the dialog had none to offer and no
        // printing to a file): say so before rendering anything.
        frame.Prompt().ShowMessage(res::Text(res::IDS_SHEETS_NO_QUEUE).toStdString(),
                                   res::Text(res::IDS_APP_TITLE).toStdString(), model::PromptIcon::Warning);
        return false;
    }
    SSheetJob job;
    // CurrentPage prints only the current page (index 4 gives page 5), PageRange uses the
    // printer's from and to, and every other choice prints the whole album.
    switch (dlg.printRange()) {
    case QAbstractPrintDialog::CurrentPage: job.firstPage = job.lastPage = album->CurrentPageIndex() + 1; break;
    case QAbstractPrintDialog::PageRange:
        job.firstPage = printer.fromPage();
        job.lastPage = printer.toPage();
        break;
    default:
        job.firstPage = 1;
        job.lastPage = album->PageCount();
        break;
    }
    const app::Settings settings;
    // These limits match the ranges of the number boxes in CMyPrintDialog.
    job.dpi = std::clamp(settings.PrintResolution(), 10, 1000);
    job.topMm = std::clamp(settings.TopMargin(), 0, 100);
    job.gutterMm = std::clamp(settings.Gutter(), 0, 100);
    // The multi-album page count is 0 when the option is off, and a negative count also becomes 0.
    job.pagesPerAlbum = settings.MultiAlbum() ? std::max(0, settings.MultiAlbumPages()) : 0;
    return PrintAlbumSheets(frame, printer, job);
}
