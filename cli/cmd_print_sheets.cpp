// orlimba-cli print-sheets PROJECT (--pdf OUT.pdf | --printer NAME) [--paper NAME] [--dpi N]
//     [--left MM] [--right MM] [--top MM] [--bottom MM] [--gutter MM] [--sheets-per-album N]
// The program's "Stampa Immediata" without windows: every page is rendered
// at the resolution into a private folder of the project, then printed as
// album sheets, the front pass and then the back pass (the question to
// reload the sheets is answered yes). With --pdf both passes go into one
// PDF, fronts first; with --printer each pass goes to the print queue as a
// job of its own ("Album Fronte", then "Album Retro") through the system's
// lp command. Defaults come from "Print Settings" as the printer dialog
// left them. Progress goes to stderr, the PDF written to stdout.
#include "cli/CliCommand.h"
#include "cli/PrintRun.h"
#include "cli/ProjectAccess.h"

#include "app/core/Settings.h"
#include "model/Nodes.h"
#include "render/SheetPrint.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <optional>

namespace {

const char* kUsage = "print-sheets PROJECT (--pdf OUT.pdf | --printer NAME) [--paper NAME] [--dpi N] [--left MM] "
                     "[--right MM] [--top MM] [--bottom MM] [--gutter MM] [--sheets-per-album N]";

int Fail(const std::string& text)
{
    std::cerr << "orlimba-cli: print-sheets: " << text << "\n";
    return 1;
}

void Say(const std::string& text) { std::cerr << "orlimba-cli: print-sheets: " << text << "\n"; }

// Millimetres: a number from 0 to 100, decimals allowed.
std::optional<double> ParseMm(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, err] = std::from_chars(text.data(), end, value);
    if (text.empty() || err != std::errc() || ptr != end || !(value >= 0 && value <= 100))
        return std::nullopt;
    return value;
}

// A paper by its name ("A4", "a3", "Letter", "US Letter") or as
// WIDTHxHEIGHT in millimetres ("330x480").
std::optional<QPageSize> ParsePaper(const std::string& text)
{
    const QString name = QString::fromStdString(text).trimmed();
    static const QRegularExpression custom(QStringLiteral(R"(^([0-9]+(?:\.[0-9]+)?)[xX]([0-9]+(?:\.[0-9]+)?)$)"));
    if (const QRegularExpressionMatch m = custom.match(name); m.hasMatch()) {
        const double w = m.captured(1).toDouble(), h = m.captured(2).toDouble();
        if (w < 10 || h < 10 || w > 5000 || h > 5000)
            return std::nullopt;
        return QPageSize(QSizeF(w, h), QPageSize::Millimeter, name);
    }
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto pageId = QPageSize::PageSizeId(id);
        if (pageId == QPageSize::Custom)
            continue;
        if (QPageSize::key(pageId).compare(name, Qt::CaseInsensitive) == 0
            || QPageSize::name(pageId).compare(name, Qt::CaseInsensitive) == 0)
            return QPageSize(pageId);
    }
    return std::nullopt;
}

// A print queue's name as CUPS makes them: letters, digits, '_', '-', '.',
// starting with a letter or digit (no spaces, separators or quotes, and no
// leading '-' that lp could take for an option).
bool IsPlainQueueName(const std::string& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,126}$"));
    return plain.match(QString::fromStdString(name)).hasMatch();
}

// Hands a PDF to the print queue with the system's lp (an argument list, no
// shell). False with the reason when lp cannot run or refuses the job.
bool SendToQueue(const QString& lp, const QString& queue, const QString& title, const QString& file, QString* error)
{
    QProcess process;
    process.setProgram(lp);
    process.setArguments({QStringLiteral("-d"), queue, QStringLiteral("-t"), title, QStringLiteral("--"), file});
    process.start();
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("cannot run %1: %2").arg(lp, process.errorString());
        return false;
    }
    process.closeWriteChannel();
    // lp has the file spooled when it ends; a print server that does not answer is given up.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("printer %1: lp did not finish").arg(queue);
        return false;
    }
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("printer %1 refused the job%2").arg(queue, said.isEmpty() ? QString() : ": " + said);
        return false;
    }
    const QString answer = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    if (!answer.isEmpty())
        Say(answer.toStdString());
    return true;
}

// A PDF device for one document of the sheets: the paper in full-page mode
// (placement from the paper's corner), one device pixel per page pixel.
std::unique_ptr<QPdfWriter> MakeWriter(QIODevice* file, const QPageSize& paper, int dpi, const QString& title)
{
    auto writer = std::make_unique<QPdfWriter>(file);
    writer->setResolution(dpi);
    QPageLayout layout(paper, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    writer->setPageLayout(layout);
    writer->setTitle(title);
    writer->setCreator(QStringLiteral("Orlimba"));
    return writer;
}

int RunPrintSheets(const cli::Args& input)
{
    cli::Args args = input;
    const app::Settings settings;
    std::string pdf, printer, paperText, dpiText, perAlbumText;
    const bool hasPdf = cli::takeOption(args, "--pdf", pdf);
    const bool hasPrinter = cli::takeOption(args, "--printer", printer);
    const bool hasPaper = cli::takeOption(args, "--paper", paperText);
    const bool hasDpi = cli::takeOption(args, "--dpi", dpiText);
    const bool hasPerAlbum = cli::takeOption(args, "--sheets-per-album", perAlbumText);
    struct MmOption {
        const char* name;
        double value;
    };
    MmOption margins[] = {{"--left", double(settings.LeftMargin())},
                          {"--right", double(settings.RightMargin())},
                          {"--top", double(settings.TopMargin())},
                          {"--bottom", double(settings.BottomMargin())},
                          {"--gutter", double(settings.Gutter())}};
    std::vector<std::pair<const char*, std::string>> typedMargins;
    for (MmOption& m : margins) {
        std::string text;
        if (cli::takeOption(args, m.name, text))
            typedMargins.emplace_back(m.name, text);
        m.value = std::clamp(m.value, 0.0, 100.0);
    }
    if (args.size() != 1 || hasPdf == hasPrinter || (hasPdf && pdf.empty()))
        return cli::usageError(kUsage);

    for (const auto& [name, text] : typedMargins) {
        const std::optional<double> mm = ParseMm(text);
        if (!mm)
            return Fail(std::string(name) + " must be millimetres from 0 to 100: " + text);
        for (MmOption& m : margins)
            if (std::string(m.name) == name)
                m.value = *mm;
    }
    const double topMm = margins[2].value, gutterMm = margins[4].value;
    int dpi = std::clamp(settings.PrintResolution(), 10, 1000);
    if (hasDpi && (!cli::ParseNumber(dpiText, dpi) || dpi < 10 || dpi > 1000))
        return Fail("--dpi must be a resolution from 10 to 1000: " + dpiText);
    int perAlbum = settings.MultiAlbum() ? std::max(0, settings.MultiAlbumPages()) : 0;
    if (hasPerAlbum && (!cli::ParseNumber(perAlbumText, perAlbum) || perAlbum < 0))
        return Fail("--sheets-per-album must be a page count (0: one album): " + perAlbumText);
    QPageSize paper(QPageSize::A4);
    if (hasPaper) {
        const std::optional<QPageSize> named = ParsePaper(paperText);
        if (!named)
            return Fail("--paper must be a paper name (A4, A3, Letter, ...) or WIDTHxHEIGHT in millimetres: "
                        + paperText);
        paper = *named;
    }
    if (hasPrinter && !IsPlainQueueName(printer))
        return Fail("--printer must be the plain name of a print queue: " + printer);
    // Looked for before any page is rendered.
    const QString lp = hasPrinter ? QStandardPaths::findExecutable(QStringLiteral("lp")) : QString();
    if (hasPrinter && lp.isEmpty())
        return Fail("cannot send to printer " + printer + ": the lp command (the CUPS client) is not installed");

    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "print-sheets", cannotOpen);
    if (!project)
        return cannotOpen;
    const treeNode::CVelanzaTreeNode& album = project->doc->Root();
    const int count = album.PageCount();
    if (count < 1)
        return Fail("the album has no pages");
    const QSizeF paperMm = paper.size(QPageSize::Millimeter);
    if (album.PageWidthMm() * 0.5 + gutterMm > paperMm.width() + 1e-6
        || album.PageHeightMm() + topMm > paperMm.height() / 2 + 1e-6)
        Say("warning: half a " + std::to_string(album.PageWidthMm()) + " x " + std::to_string(album.PageHeightMm())
            + " mm page does not fit twice on " + paper.name().toStdString() + " with these margins");

    render::SSheetOptions options;
    options.firstPage = 1;
    options.lastPage = count;
    options.dpi = dpi;
    options.topMm = topMm;
    options.gutterMm = gutterMm;
    options.pagesPerAlbum = perAlbum;
    options.tileEngine = settings.TileEngineEnabled();
    options.projectFolder = project->doc->ProjectFolder();
    render::CSheetPages pages(album, options);
    if (!pages.Ready())
        return Fail("cannot make the folder of the pages: " + pages.FolderError().toStdString());

    render::CPrintJob& job = pages.Job();
    Say("pages 1 to " + std::to_string(count) + " at " + std::to_string(dpi) + " dpi on " + paper.name().toStdString()
        + (perAlbum > 0 ? ", albums of " + std::to_string(perAlbum) + " pages" : ""));
    cli::RunPrintJob(job, "print-sheets");
    if (job.IsCancelled())
        return Fail("interrupted: no sheets printed");
    std::vector<std::string> problems;
    if (!pages.Complete(&problems)) {
        for (const std::string& problem : problems)
            Say(problem);
        return Fail("no sheets printed: not every page was rendered");
    }
    int missingPictures = 0;
    for (const render::SPrintedPage& page : job.Pages())
        for (const std::string& missing : page.missingPictures) {
            Say("page " + std::to_string(page.number) + ": picture not drawn: " + missing);
            ++missingPictures;
        }

    const render::SSheetPlan plan = pages.Plan();
    const QString projectName = QString::fromStdString(options.projectFolder.filename().string());
    const QString frontTitle = res::Text(res::IDS_PRINT_DOC_FRONT), backTitle = res::Text(res::IDS_PRINT_DOC_BACK);
    render::SSheetOutput output;
    output.reload = [&plan] {
        Say(res::Text(res::IDS_ASK_RELOAD_SHEETS).toStdString() + ": yes");
        Say("back pass: " + std::to_string(plan.back.size()) + " sheets");
        return true;
    };
    Say("front pass: " + std::to_string(plan.front.size()) + " sheets");
    QString error;
    render::ESheetsResult result = render::ESheetsResult::Failed;
    if (hasPdf) {
        // Both passes in one file, written whole or not at all.
        QSaveFile file(QString::fromStdString(pdf));
        if (!file.open(QIODevice::WriteOnly))
            return Fail("cannot write " + pdf + ": " + file.errorString().toStdString());
        const std::unique_ptr<QPdfWriter> writer = MakeWriter(&file, paper, dpi, projectName);
        output.oneDocument = true;
        output.device = [&](bool) -> QPagedPaintDevice* { return writer.get(); };
        result = render::PrintSheetPasses(pages, output, &error);
        if (result == render::ESheetsResult::Printed && !file.commit())
            return Fail("cannot write " + pdf + ": " + file.errorString().toStdString());
        if (result == render::ESheetsResult::Printed)
            std::cout << pdf << "\n";
    } else {
        // Each pass is a PDF of its own in a private folder, handed to the queue and removed.
        const QString queue = QString::fromStdString(printer);
        QTemporaryDir spool(QDir(QDir::tempPath()).filePath(QStringLiteral("orlimba-sheets-XXXXXX")));
        if (!spool.isValid())
            return Fail("cannot make a private temporary folder: " + spool.errorString().toStdString());
        std::unique_ptr<QFile> file;
        std::unique_ptr<QPdfWriter> writer;
        output.oneDocument = false;
        output.device = [&](bool front) -> QPagedPaintDevice* {
            writer.reset();
            file = std::make_unique<QFile>(
                    spool.filePath(front ? QStringLiteral("front.pdf") : QStringLiteral("back.pdf")));
            if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return nullptr;
            writer = MakeWriter(file.get(), paper, dpi, front ? frontTitle : backTitle);
            return writer.get();
        };
        output.ended = [&](bool front, QString* why) {
            writer.reset();
            file->close();
            const QString title = front ? frontTitle : backTitle;
            if (!SendToQueue(lp, queue, title, file->fileName(), why))
                return false;
            Say(title.toStdString() + " sent to " + printer);
            return true;
        };
        result = render::PrintSheetPasses(pages, output, &error);
    }
    switch (result) {
    case render::ESheetsResult::Printed:
        // Printed, but with marks where pictures are missing: as print does, that is not a success.
        return missingPictures > 0
                       ? Fail("sheets printed with " + std::to_string(missingPictures) + " missing picture(s) marked")
                       : 0;
    case render::ESheetsResult::FrontOnly: return Fail("the back pass was not printed");
    case render::ESheetsResult::CannotBegin:
        return Fail(hasPdf ? "cannot write " + pdf : "cannot make the document for printer " + printer);
    case render::ESheetsResult::Failed: break;
    }
    return Fail(error.toStdString());
}

const cli::CliRegistration kPrintSheets({"print-sheets",
                                         std::string(kUsage)
                                                 + "   print album sheets, front then back, as a PDF "
                                                   "or on a print queue",
                                         RunPrintSheets});

} // namespace
