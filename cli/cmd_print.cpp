// orlimba-cli print PROJECT [--dpi N] [--aa M] [--from A --to B | --current] [--proof] [--pdf OUT.pdf]
// Prints album pages at photographic resolution into PROJECT/prt, the files
// the program's "Stampa progetto" writes: one JPEG per page with the
// resolution in its header and the sRGB profile embedded, a cover page as
// retro.jpg and fronte.jpg. With --pdf the same pages also go into one PDF,
// a page per album page at its physical size with the JPEG files embedded as
// they are. Progress goes to stderr, the files written to stdout. Ctrl+C
// stops after the current row of tiles.
#include "cli/CliCommand.h"
#include "cli/PrintRun.h"
#include "cli/ProjectAccess.h"

#include "app/core/Settings.h"
#include "model/Nodes.h"
#include "render/PdfPages.h"
#include "render/PrintJob.h"

#include <iostream>

namespace {

const char* kUsage = "print PROJECT [--dpi N] [--aa M] [--from A --to B | --current] [--proof] [--pdf OUT.pdf]";

int Fail(const std::string& text)
{
    std::cerr << "orlimba-cli: print: " << text << "\n";
    return 1;
}

int RunPrint(const cli::Args& input)
{
    cli::Args args = input;
    const app::Settings settings;
    std::string dpiText, aaText, fromText, toText, pdf;
    const bool hasPdf = cli::takeOption(args, "--pdf", pdf);
    const bool hasDpi = cli::takeOption(args, "--dpi", dpiText);
    const bool hasAa = cli::takeOption(args, "--aa", aaText);
    const bool hasFrom = cli::takeOption(args, "--from", fromText);
    const bool hasTo = cli::takeOption(args, "--to", toText);
    const bool current = cli::takeFlag(args, "--current");
    const bool proof = cli::takeFlag(args, "--proof");
    if (args.size() != 1 || hasFrom != hasTo || (current && hasFrom) || (hasPdf && pdf.empty()))
        return cli::usageError(kUsage);

    int dpi = settings.PrintCurrResolution(), aa = settings.PrintMultisampling();
    const int minDpi = settings.PrintMinResolution(), maxDpi = settings.PrintMaxResolution();
    if (hasDpi && (!cli::ParseNumber(dpiText, dpi) || dpi < minDpi || dpi > maxDpi))
        return Fail("--dpi must be a resolution from " + std::to_string(minDpi) + " to " + std::to_string(maxDpi) + ": "
                    + dpiText);
    if (hasAa && (!cli::ParseNumber(aaText, aa) || aa < 1 || aa > 8))
        return Fail("--aa must be an antialiasing factor from 1 to 8: " + aaText);
    int from = 0, to = 0;
    if (hasFrom && (!cli::ParseNumber(fromText, from) || !cli::ParseNumber(toText, to)))
        return Fail("--from and --to must be page numbers: " + fromText + ", " + toText);

    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "print", cannotOpen);
    if (!project)
        return cannotOpen;
    const treeNode::CVelanzaTreeNode& album = project->doc->Root();
    const int count = album.PageCount();
    if (count < 1)
        return Fail("the album has no pages");

    render::SPrintOptions options;
    if (current) {
        if (!album.CurrentPage())
            return Fail("the album has no current page");
        options.firstPage = options.lastPage = album.CurrentPageIndex() + 1;
    } else if (hasFrom) {
        // As the print dialog: the two ends in either order, each clamped to the album.
        options.firstPage = from;
        options.lastPage = to;
    } else {
        options.firstPage = 1;
        options.lastPage = count;
    }
    options.dpi = dpi;
    options.multisampling = aa;
    options.proof = proof;
    options.tileEngine = settings.TileEngineEnabled();
    options.projectFolder = project->doc->ProjectFolder();

    render::CPrintJob job(album, options);
    const render::SPrintOptions& used = job.Options();
    std::cerr << "orlimba-cli: print: pages " << used.firstPage << " to " << used.lastPage << " at " << used.dpi
              << " dpi, antialiasing " << used.multisampling << (used.proof ? ", proof" : "") << "\n";
    cli::RunPrintJob(job, "print");

    bool failed = !job.Succeeded();
    for (const render::SPrintedPage& page : job.Pages()) {
        for (const auto& file : page.files)
            std::cout << file.string() << "\n";
        for (const std::string& missing : page.missingPictures)
            std::cerr << "orlimba-cli: print: page " << page.number << ": picture not drawn: " << missing << "\n";
        if (!page.error.empty())
            std::cerr << "orlimba-cli: print: page " << page.number << " not written: " << page.error << "\n";
    }
    if (!job.JobError().empty())
        std::cerr << "orlimba-cli: print: " << job.JobError() << "\n";
    if (job.IsCancelled())
        std::cerr << "orlimba-cli: print: interrupted\n";
    if (hasPdf) {
        // Only a PDF of every page asked for: a page missing would go unnoticed.
        std::vector<render::SPdfPage> pages;
        bool complete =
                job.JobError().empty() && !job.IsCancelled() && int(job.Pages().size()) == job.PageCountToPrint();
        for (const render::SPrintedPage& page : job.Pages()) {
            complete = complete && page.error.empty() && !page.files.empty();
            // Read back through the prt folder the job wrote into.
            pages.push_back({page.widthMm, page.heightMm, job.ReadableFiles(page)});
        }
        std::string error;
        if (!complete) {
            std::cerr << "orlimba-cli: print: no PDF written: not every page was printed\n";
            failed = true;
        } else if (!render::WritePdfPages(pages, pdf, options.projectFolder.filename().string(), &error)) {
            std::cerr << "orlimba-cli: print: " << error << "\n";
            failed = true;
        } else {
            std::cout << pdf << "\n";
        }
    }
    return failed ? 1 : 0;
}

const cli::CliRegistration kPrint({"print", std::string(kUsage) + "   print pages as JPEG files into PROJECT/prt",
                                   RunPrint});

} // namespace
