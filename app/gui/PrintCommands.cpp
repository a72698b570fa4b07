#include "app/gui/PrintCommands.h"

#include "app/core/CommandTable.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "app/gui/MainFrame.h"
#include "app/gui/PrintDlg.h"
#include "app/gui/PrintWaitDlg.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "render/PrintJob.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDir>

#include <atomic>

namespace {

std::atomic<int> g_backBufferLimit{4096};

// The page view draws nothing while a job reads the album; it draws again
// when the scope ends.
class CBusyView {
public:
    explicit CBusyView(CMainFrame& frame)
        : m_view(frame.PageControl() ? frame.PageControl()->GLWidget() : nullptr)
    {
        if (m_view)
            m_view->SetBusy(true);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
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

void SetPrintBackBufferLimit(int pixels) { g_backBufferLimit = std::max(16, pixels); }
int PrintBackBufferLimit() { return g_backBufferLimit.load(); }

void InstallPrintCommands(CMainFrame& frame)
{
    frame.Commands().SetHandler(app::ID_PROJECT_PRINT, [&frame] { RunProjectPrint(frame); });
}

void RunPrintJobWithProgress(CMainFrame& frame, render::CPrintJob& job)
{
    const render::SPrintOptions& o = job.Options();
    CBusyView busy(frame);
    CMPrintWaitDialog wait(CMPrintWaitDialog::ForJob(job), o.firstPage, o.lastPage, o.dpi, &frame);
    wait.exec();
}

bool RunProjectPrint(CMainFrame& frame)
{
    treeNode::CVelanzaTreeNode* album = frame.Flows().Album();
    model::CVelanzaDoc* doc = frame.Flows().Doc();
    if (!album || !doc || album->PageCount() < 1)
        return false;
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
    if (!job.JobError().empty())
        text = res::Text(res::IDS_PRINT_FAILED).arg(QString::fromStdString(job.JobError()));
    else if (job.IsCancelled())
        text = res::Text(res::IDS_PRINT_STOPPED).arg(written).arg(where);
    else
        text = res::Text(res::IDS_PRINT_DONE).arg(written).arg(where);
    if (!problems.isEmpty())
        text += QStringLiteral("\n\n") + problems.join(QLatin1Char('\n'));
    const bool clean = job.Succeeded() && problems.isEmpty();
    prompt.ShowMessage(text.toStdString(), res::Text(res::IDS_APP_TITLE).toStdString(),
                       clean ? model::PromptIcon::Information : model::PromptIcon::Warning);
}
