// orlimba-cli send-to-lab PROJECT FOLDER [--fonts LIST.vzf] [--overwrite]:
// packages the project into FOLDER/<project folder name>_xlab for the lab.
// An earlier export is replaced only with --overwrite; without it the
// command stops with the program's question and exit code 1. Fonts the
// lab's font list knows (--fonts, else the "Font list" setting) stay out.
// The package is all or nothing: every file that could not be exported is
// printed on stderr and no package is left (exit 1); on success the package
// folder is printed.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/Settings.h"
#include "model/FontList.h"
#include "model/SendToLab.h"
#include "model/UserPrompt.h"

#include <QFile>

#include <iostream>

namespace {

int RunSendToLab(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    std::string fontsPath;
    const bool fontsGiven = cli::takeOption(args, "--fonts", fontsPath);
    const bool overwrite = cli::takeFlag(args, "--overwrite");
    if (args.size() != 2)
        return cli::usageError("send-to-lab PROJECT FOLDER [--fonts LIST.vzf] [--overwrite]");

    model::CFontList fonts;
    std::vector<std::string> warnings;
    std::string error;
    if (fontsGiven) {
        if (!fonts.Load(fontsPath, &error, &warnings)) {
            std::cerr << "orlimba-cli: send-to-lab: " << fontsPath << ": " << error << "\n";
            return 1;
        }
    } else {
        // As the program does: the "Font list" setting, no message when unreadable.
        const QString setting = app::Settings().FontList().trimmed();
        if (!setting.isEmpty())
            fonts.Load(QFile::encodeName(setting).toStdString(), nullptr, &warnings);
    }
    for (const auto& w : warnings)
        std::cerr << "orlimba-cli: send-to-lab: font list: " << w << "\n";

    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "send-to-lab", cannotOpen);
    if (!project)
        return cannotOpen;
    model::CPolicyPrompt prompt(overwrite ? model::PromptAnswer::Ok : model::PromptAnswer::Cancel);
    model::SLabExportSource source;
    source.album = &project->doc->Root();
    source.projectFolder = project->doc->ProjectFolder();
    source.host = project->host.get();
    imaging::CCryptoEngine& crypto = project->crypto;
    source.sign = [&crypto](const std::string& path, std::string* err) {
        if (crypto.SignFile(path))
            return true;
        if (err)
            *err = crypto.GetErrorText();
        return false;
    };
    source.knownFonts = &fonts;
    source.prompt = &prompt;
    // One line per file copied, so that a job stopped part-way shows how far
    // it got (stderr is unbuffered).
    source.progress = [](int done, int total) {
        if (total > 0 && done > 0)
            std::cerr << "orlimba-cli: send-to-lab: " << done << "/" << total << " files copied\n";
        return true;
    };

    const model::SLabExportResult result = model::SendToLab(args[1], source);
    if (result.declined) {
        std::cerr << "orlimba-cli: send-to-lab: " << result.folder
                  << " already holds a package of this project; --overwrite replaces it\n";
        return 1;
    }
    for (const auto& f : result.failures)
        std::cerr << "orlimba-cli: send-to-lab: " << f << "\n";
    if (result.cancelled)
        std::cerr << "orlimba-cli: send-to-lab: stopped; no package was written\n";
    else if (!result.complete())
        std::cerr << "orlimba-cli: send-to-lab: no package was written to " << result.folder << "\n";
    if (!result.complete())
        return 1;
    std::cout << result.folder << "\n";
    return 0;
}

const cli::CliRegistration kSendToLab({"send-to-lab",
                                       "send-to-lab PROJECT FOLDER [--fonts LIST.vzf] [--overwrite]   package the "
                                       "project for the lab",
                                       RunSendToLab});

} // namespace
