// orlimba-cli check PROJECT [--dpi N] [--fonts LIST.vzf]: checks the project
// before it is printed or sent to the lab and prints one line per finding:
//
//   SEVERITY<TAB>PAGE<TAB>OBJECT<TAB>WHAT<TAB>FIGURE
//
// e.g. "error	page 3	photo 12.jpg (object 2)	low resolution	142 ppi (254 x 170 mm)".
// PAGE is "page N" (1-based) or "album"; OBJECT names the object and its
// place on the page ("object 2", "object 2.1" for the first photograph in the
// second object's windows, "background"). A summary goes to stderr. Text
// that comes from the project (names, texts, font faces) is printed escaped
// (cli::shown): a line is always one finding, and nothing in a project can
// reach the terminal as a control sequence.
//
// Resolution thresholds come from the settings ("Check Warning PPI", "Check
// Error PPI"); --dpi N warns below N and reports errors below the same
// fraction of N; page sizes are judged at the resolution print uses (--dpi N
// when given, else the "Print" settings, with their antialiasing). Fonts the
// lab knows come from --fonts, else the "Font list" setting. Nothing in the
// project is changed, and pictures are not decoded.
//
// Exit status: 0 nothing found, 1 warnings only, 2 errors, 3 the project
// could not be opened (or the arguments are wrong).
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/Settings.h"
#include "model/FontList.h"
#include "model/Preflight.h"

#include <QFile>

#include <algorithm>
#include <iostream>

namespace {

// Wrong arguments end as an unreadable project does: 2 means errors found.
constexpr int kCannotCheck = cli::kCannotOpen;
const char* kUsage = "check PROJECT [--dpi N] [--fonts LIST.vzf]";

std::string Place(const model::PreflightFinding& f)
{
    if (f.page < 0)
        return {};
    if (f.inBackground && f.path.empty())
        return "background";
    std::string place = f.inBackground ? "background" : "object";
    for (size_t i = 0; i < f.path.size(); ++i)
        place += (i == 0 && !f.inBackground ? " " : ".") + std::to_string(f.path[i] + 1);
    return f.path.empty() ? std::string() : place;
}

int RunCheck(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    std::string dpiText, fontsPath;
    const bool dpiGiven = cli::takeOption(args, "--dpi", dpiText);
    const bool fontsGiven = cli::takeOption(args, "--fonts", fontsPath);
    int dpi = 0;
    if (args.size() != 1 || (dpiGiven && (!cli::ParseNumber(dpiText, dpi) || dpi < 1))) {
        cli::usageError(kUsage);
        return kCannotCheck;
    }

    const app::Settings settings;
    model::PreflightOptions options;
    options.warningPpi = settings.CheckWarningPpi();
    options.errorPpi = settings.CheckErrorPpi();
    if (dpiGiven)
        model::ScaleThresholds(options, dpi);
    options.printDpi = dpiGiven ? dpi : settings.PrintCurrResolution();
    options.printMultisampling = std::max(1, settings.PrintMultisampling());

    model::CFontList fonts;
    std::vector<std::string> warnings;
    if (fontsGiven) {
        std::string error;
        if (!fonts.Load(fontsPath, &error, &warnings)) {
            std::cerr << "orlimba-cli: check: " << cli::shown(fontsPath) << ": " << cli::shown(error) << "\n";
            return kCannotCheck;
        }
    } else if (std::optional<QString> path = settings.FontListPath()) {
        fonts.Load(QFile::encodeName(*path).toStdString(), nullptr, &warnings);
    }
    for (const auto& w : warnings)
        std::cerr << "orlimba-cli: check: font list: " << cli::shown(w) << "\n";

    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "check", cannotOpen);
    if (!project)
        return cannotOpen;
    options.knownFonts = &fonts;
    options.projectFolder = project->doc->ProjectFolder();
    options.host = project->host.get();
    const model::PreflightReport report = model::RunPreflight(project->doc->Root(), options);
    for (const model::PreflightFinding& f : report.findings) {
        const std::string place = Place(f);
        std::cout << model::SeverityName(f.severity) << '\t'
                  << (f.page < 0 ? std::string("album") : "page " + std::to_string(f.page + 1)) << '\t'
                  << cli::shown(f.object) << (place.empty() ? std::string() : " (" + place + ")") << '\t'
                  << model::IssueName(f.issue) << '\t' << cli::shown(f.figure) << '\n';
    }
    std::cerr << "orlimba-cli: check: " << model::CountText(report.Errors(), "error", "errors") << ", "
              << model::CountText(report.Warnings(), "warning", "warnings") << "\n";
    return report.Status();
}

const cli::CliRegistration kCheck({"check", std::string(kUsage) + "   check the project before printing or the lab",
                                   RunCheck});

} // namespace
