/*
 * Builds the progress window of a print job and drives the job through the Work functions. exec
 * starts the job once. Each notification the job sends from its thread comes back as a queued
 * OnProgress call, which updates the label and the bar; once the job no longer runs, OnProgress
 * joins it and closes the window as Accepted, or as Rejected after a stop. Stop, Escape and
 * closing the window only cancel the job, and the window stays until the job's end reaches
 * OnProgress. The destructor cancels and joins a job that is still running.
 */
#include "app/gui/PrintWaitDlg.h"

#include "app/gui/DialogControl.h"
#include "app/gui/VelanzaApp.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using dlg::Named;

// "%1!d!" as the string table writes a number.
QString WithNumbers(int id, int a, int b = 0)
{
    // Fills the string table's %1!d! and %2!d! markers; b matters only when the string holds
    // %2!d!.
    QString text = res::Text(id);
    text.replace(QStringLiteral("%1!d!"), QString::number(a));
    text.replace(QStringLiteral("%2!d!"), QString::number(b));
    return text;
}

} // namespace

CMPrintWaitDialog::Work CMPrintWaitDialog::ForJob(render::CPrintJob& job)
{
    Work w;
    // Each function holds the job by reference, so the job must outlive the returned Work and any
    // window using it. The progress callback drops its argument, because the window reads the
    // progress itself on its own thread.
    w.start = [&job](std::function<void()> notify) {
        job.SetProgressCallback([notify](const render::SPrintProgress&) { notify(); });
        job.Start();
    };
    w.cancel = [&job] { job.Cancel(); };
    w.progress = [&job] { return job.Progress(); };
    w.running = [&job] { return job.IsRunning(); };
    w.wait = [&job] { job.Wait(); };
    return w;
}

CMPrintWaitDialog::CMPrintWaitDialog(Work work, int firstPage, int lastPage, int dpi, QWidget* parent)
    : QDialog(parent)
    , m_work(std::move(work))
{
    setWindowTitle(res::Text(res::IDS_DLG_PRINT_PROGRESS));
    setObjectName(QStringLiteral("dialog180"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (CVelanzaApp* theApp = CVelanzaApp::Get()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theApp->BackgroundColor());
        setPalette(pal);
        setAutoFillBackground(true);
    }
    // A single page is shown as one number, a range as its first and last page.
    const QString pages = firstPage == lastPage ? WithNumbers(res::IDS_PRINT_PROGRESS_PAGE, firstPage)
                                                : WithNumbers(res::IDS_PRINT_PROGRESS_RANGE, firstPage, lastPage);
    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(res::Text(res::IDS_PRINT_PROGRESS_PAGES), this), 0, 0);
    facts->addWidget(Named(new QLabel(pages, this), IDC_PAGES), 0, 1);
    facts->addWidget(new QLabel(res::Text(res::IDS_PRINT_RESOLUTION) + QStringLiteral(":"), this), 1, 0);
    // The resolution is written through the same one-number string as a single page, followed by
    // the dpi unit.
    facts->addWidget(Named(new QLabel(WithNumbers(res::IDS_PRINT_PROGRESS_PAGE, dpi) + QStringLiteral(" ")
                                              + res::Text(res::IDS_PRINT_DPI),
                                      this),
                           IDC_RESOLUTION),
                     1, 1);
    facts->setColumnStretch(1, 1);
    facts->setHorizontalSpacing(12);

    m_current = Named(new QLabel(WithNumbers(res::IDS_PRINT_PROGRESS_LABEL, firstPage), this), IDC_CURRENT);
    m_bar = Named(new QProgressBar(this), IDC_PROGRESS);
    // Until the first notification brings a tile count, the bar shows 0 of 1.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(320);
    m_stop = Named(new QPushButton(res::Text(res::IDS_PRINT_STOP), this), IDC_STOP);
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, &CMPrintWaitDialog::Stop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_stop);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(facts);
    layout->addSpacing(8);
    layout->addWidget(m_current);
    layout->addWidget(m_bar);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CMPrintWaitDialog::~CMPrintWaitDialog()
{
    // Never leave a job running behind a window that is gone.
    if (m_started && !m_ended) {
        m_work.cancel();
        m_work.wait();
    }
}

QWidget* CMPrintWaitDialog::Control(int id) const { return dlg::FindControl(this, id); }

int CMPrintWaitDialog::exec()
{
    if (!m_started) {
        // m_started is set before the job starts, so from here on the destructor, reject and
        // closeEvent treat the job as running.
        m_started = true;
        QPointer<CMPrintWaitDialog> self(this);
        // The job calls from its own thread: its news reach the window as
        // queued calls (dropped if the window is gone).
        m_work.start([self] {
            if (self)
                QMetaObject::invokeMethod(self, &CMPrintWaitDialog::OnProgress, Qt::QueuedConnection);
        });
    }
    return QDialog::exec();
}

void CMPrintWaitDialog::OnProgress()
{
    // Notifications still queued after done was called are ignored.
    if (m_ended)
        return;
    if (!m_work.running()) {
        // Joins the job's thread before closing; the result is Rejected only when the user stopped
        // the job.
        m_work.wait();
        m_ended = true;
        done(m_stopped ? QDialog::Rejected : QDialog::Accepted);
        return;
    }
    const render::SPrintProgress p = m_work.progress();
    if (p.tilesTotal > 0) {
        // The bar's range has one more step than there are tiles: 40 tiles give 0..41, and the
        // value is capped at 41.
        m_bar->setRange(0, p.tilesTotal + 1);
        m_bar->setValue(std::min(p.tilesDone, p.tilesTotal + 1));
    }
    // After a stop the label keeps its stopping text.
    if (!m_stopped && p.page > 0)
        m_current->setText(WithNumbers(res::IDS_PRINT_PROGRESS_LABEL, p.page));
}

void CMPrintWaitDialog::Stop()
{
    // A repeated stop, or a stop after the end, does nothing.
    if (m_stopped || m_ended)
        return;
    m_stopped = true;
    m_work.cancel();
    m_stop->setEnabled(false);
    m_current->setText(res::Text(res::IDS_PRINT_STOPPING));
    // The job's last news closes the window; it may have ended already.
    QMetaObject::invokeMethod(this, &CMPrintWaitDialog::OnProgress, Qt::QueuedConnection);
}

void CMPrintWaitDialog::reject()
{
    // Escape: the same as "Interrompi"; the window stays until the job ends.
    if (m_started && !m_ended)
        Stop();
    else
        QDialog::reject();
}

void CMPrintWaitDialog::closeEvent(QCloseEvent* event)
{
    if (m_started && !m_ended) {
        event->ignore();
        Stop();
        return;
    }
    QDialog::closeEvent(event);
}
