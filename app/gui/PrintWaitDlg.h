#pragma once
// CMPrintWaitDialog: "Stampa in corso", the modal window in front of a print
// job that runs on its own thread. It starts the job, shows the pages, the
// resolution, the page being printed and the tiles done, and closes when the
// job ends. "Interrompi" (or closing the window) asks the job to stop after
// the current row of tiles and waits for it, the window still answering.
#include "render/PrintJob.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class CMPrintWaitDialog : public QDialog {
    Q_OBJECT
public:
    // Control identifiers, used as object names ("control1120", ...).
    enum Control {
        IDC_PAGES = 1120,
        IDC_RESOLUTION = 1121,
        IDC_CURRENT = 1122,
        IDC_PROGRESS = 1123,
        IDC_STOP = 1124,
    };

    // A job as the window drives it. start receives the function the job
    // calls (on any thread) after every tile and page; the others are called
    // on the window's thread.
    struct Work {
        std::function<void(std::function<void()> notify)> start;
        std::function<void()> cancel;
        std::function<render::SPrintProgress()> progress;
        std::function<bool()> running;
        std::function<void()> wait; // joins the job's thread
    };
    // The job of a project print.
    static Work ForJob(render::CPrintJob& job);

    CMPrintWaitDialog(Work work, int firstPage, int lastPage, int dpi, QWidget* parent = nullptr);
    ~CMPrintWaitDialog() override;

    // Starts the job and shows the window until the job has ended.
    int exec() override;
    // "Interrompi" was chosen (or the window closed) before the job ended.
    bool WasStopped() const { return m_stopped; }
    QWidget* Control(int id) const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnProgress();
    void Stop();

    Work m_work;
    bool m_started = false;
    bool m_stopped = false;
    bool m_ended = false;
    QLabel* m_current = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
};
