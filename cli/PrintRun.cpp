/*
 * Runs a print job in the foreground and lets Ctrl+C stop it. A progress callback prints page and
 * percentage lines to stderr under a local mutex. The job is published in an atomic global that
 * the SIGINT handler reads to call Cancel. The handler and the callback are both undone before
 * returning.
 */
#include "cli/PrintRun.h"

#include "render/PrintJob.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <mutex>

namespace cli {
namespace {

// Null outside RunPrintJob, so a SIGINT at any other time cancels nothing.
std::atomic<render::CPrintJob*> g_job{nullptr};

extern "C" void OnInterrupt(int)
{
    if (render::CPrintJob* job = g_job.load())
        job->Cancel();
}

} // namespace

void RunPrintJob(render::CPrintJob& job, const std::string& command)
{
    const std::string prefix = "orlimba-cli: " + command + ": ";
    std::mutex printing;
    int lastPercent = -1, lastPage = 0;
    job.SetProgressCallback([&](const render::SPrintProgress& p) {
        std::lock_guard lock(printing);
        if (p.page != lastPage && p.page > 0) {
            lastPage = p.page;
            std::cerr << prefix << "page " << p.page << "\n";
        }
        // For example, 2 of 5 tiles gives 40; with no tiles it prints nothing, because of the
        // tilesDone test.
        const int percent = p.tilesTotal > 0 ? p.tilesDone * 100 / p.tilesTotal : 0;
        if (percent != lastPercent && p.tilesDone > 0) {
            lastPercent = percent;
            std::cerr << prefix << percent << "% (" << p.tilesDone << "/" << p.tilesTotal << " tiles)\n";
        }
    });
    g_job = &job;
    auto previous = std::signal(SIGINT, OnInterrupt);
    job.Start();
    job.Wait();
    // The previous handler comes back before g_job is cleared, so the handler never meets a job
    // that has left this frame.
    std::signal(SIGINT, previous);
    g_job = nullptr;
    // The callback refers to this frame's locals.
    job.SetProgressCallback({});
}

} // namespace cli
