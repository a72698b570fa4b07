// orlimba-cli import PROJECT FILE...: brings pictures into the project's
// image list (reference copy in rif/, 1024-pixel preview in img/), in
// ascending byte order of their paths, printing "THUMB REFERENCE NAME" for
// each as it is done and a progress line "N/TOTAL FILE" on stderr; a picture
// that fails is reported there and the others go on; a picture the project
// already holds is imported again, with a word saying so.
//
// orlimba-cli import-cd PROJECT CDFOLDER: imports the pictures listed in the
// lab CD's cd.xml (previews only), printing "THUMB NAME" for each.
//
// Both save the project as the program's "Salva" does. A project another
// program is writing is refused, or waited for with --wait.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "model/ImageList.h"
#include "model/Nodes.h"

#include <iostream>

namespace {

// Tells of one picture as soon as it is done: the result line on stdout
// ("THUMB [REFERENCE] NAME"), and one progress line on stderr, so that a job
// that is stopped shows how far it got.
velz_imagelist::ResultFn Reporter(const std::string& command, bool withReference, int& failed)
{
    return [command, withReference, &failed](const velz_imagelist::SImportResult& r, int done, int total) {
        std::string progress =
                "orlimba-cli: " + command + ": " + std::to_string(done) + "/" + std::to_string(total) + " ";
        if (!r.entry) {
            ++failed;
            // The reason names the file when it can; otherwise it is named here.
            if (r.error.find(r.source) == std::string::npos)
                progress += r.source + ": ";
            progress += "not imported: " + r.error + "\n";
            std::cerr << progress;
            return;
        }
        std::string line = r.entry->thumb + " ";
        if (withReference)
            line += r.entry->reference + " ";
        line += r.entry->name + "\n";
        std::cout << line << std::flush;
        progress += r.source;
        if (!r.sameAs.empty())
            progress += " (already in the project as " + r.sameAs + "; imported again as " + r.entry->thumb + ")";
        std::cerr << progress + "\n";
    };
}

int RunImport(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() < 2)
        return cli::usageError("import PROJECT FILE... [--wait]");
    auto project = cli::OpenProject(args[0], "import", wait ? cli::Access::WriteWait : cli::Access::Write);
    if (!project)
        return 1;
    auto& list = project->doc->Root().ImageList();
    int failed = 0;
    list.ImportImageFiles({args.begin() + 1, args.end()}, project->doc->ProjectFolder(), {},
                          Reporter("import", true, failed));
    if (!cli::SaveProject(*project, "import"))
        return 1;
    return failed > 0 ? 1 : 0;
}

int RunImportCd(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() != 2)
        return cli::usageError("import-cd PROJECT CDFOLDER [--wait]");
    auto project = cli::OpenProject(args[0], "import-cd", wait ? cli::Access::WriteWait : cli::Access::Write);
    if (!project)
        return 1;
    std::string error;
    std::vector<std::string> warnings;
    auto cdList = cd_imagelist::LoadCdList(args[1], &error, &warnings);
    if (!cdList) {
        // The program's message (its caption, then the folder), then the reason.
        std::cerr << cd_imagelist::kNoCdListCaption << "\n" << args[1] << "\n";
        std::cerr << "orlimba-cli: import-cd: " << error << "\n";
        return 1;
    }
    for (const auto& w : warnings)
        std::cerr << "orlimba-cli: import-cd: " << cd_imagelist::kCdListFileName << ": " << w << "\n";
    auto& list = project->doc->Root().ImageList();
    int failed = 0;
    cdList->ImportInto(list, project->doc->ProjectFolder(), args[1], {}, Reporter("import-cd", false, failed));
    if (!cli::SaveProject(*project, "import-cd"))
        return 1;
    return failed > 0 || !warnings.empty() ? 1 : 0;
}

const cli::CliRegistration
        kImport({"import", "import PROJECT FILE... [--wait]   copy pictures into the project (previews and references)",
                 RunImport});
const cli::CliRegistration
        kImportCd({"import-cd", "import-cd PROJECT CDFOLDER [--wait]   import the pictures of a lab CD", RunImportCd});

} // namespace
