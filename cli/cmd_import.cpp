// orlimba-cli import PROJECT FILE...: brings pictures into the project's
// image list (reference copy in rif/, 1024-pixel preview in img/), in
// ascending byte order of their paths, printing "THUMB REFERENCE NAME" for
// each; a picture that fails is reported on stderr and the others go on.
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

int Report(const std::vector<velz_imagelist::SImportResult>& results, const std::string& command, bool withReference)
{
    int failed = 0;
    for (const auto& r : results) {
        if (!r.entry) {
            std::cerr << "orlimba-cli: " << command << ": " << r.source << ": " << r.error << "\n";
            ++failed;
            continue;
        }
        std::cout << r.entry->thumb << " ";
        if (withReference)
            std::cout << r.entry->reference << " ";
        std::cout << r.entry->name << "\n";
    }
    return failed;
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
    const auto results = list.ImportImageFiles({args.begin() + 1, args.end()}, project->doc->ProjectFolder());
    const int failed = Report(results, "import", true);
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
        std::cerr << cd_imagelist::kNoCdListCaption << "\n" << args[1] << ": " << error << "\n";
        return 1;
    }
    for (const auto& w : warnings)
        std::cerr << "orlimba-cli: import-cd: " << cd_imagelist::kCdListFileName << ": " << w << "\n";
    auto& list = project->doc->Root().ImageList();
    const auto results = cdList->ImportInto(list, project->doc->ProjectFolder(), args[1]);
    const int failed = Report(results, "import-cd", false);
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
