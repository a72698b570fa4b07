// orlimba-cli import PROJECT FILE|FOLDER...: brings pictures into the
// project's image list (reference copy in rif/, 1024-pixel preview in img/),
// in ascending byte order of their paths, printing "THUMB REFERENCE NAME" for
// each as it is done and a progress line "N/TOTAL FILE" on stderr; a picture
// that fails is reported there and the others go on; a picture the project
// already holds is imported again, with a word saying so. A FOLDER stands
// for the pictures directly in it: its files whose extension is one of the
// readers' (any case), not its sub-folders, not symbolic links, not hidden
// files. The last line on stderr counts what was imported and what failed.
//
// orlimba-cli import-cd PROJECT CDFOLDER: imports the pictures listed in the
// lab CD's cd.xml (previews only), printing "THUMB NAME" for each.
//
// Both save the project as the program's "Salva" does. A project another
// program is writing is refused, or waited for with --wait.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"

#include <filesystem>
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

// The files to import for the arguments: a file as it is given, a folder as
// the pictures directly in it. False (after a message) when a folder cannot
// be read or holds no picture; the other arguments are still expanded.
bool PicturesOf(const std::vector<std::string>& arguments, std::vector<std::string>& files)
{
    namespace fs = std::filesystem;
    bool ok = true;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        const fs::path folder = model::Utf8Path(argument);
        if (!fs::is_directory(folder, ec)) {
            files.push_back(argument); // a missing or unreadable file fails in the import, named
            continue;
        }
        size_t pictures = 0, others = 0;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = model::PathUtf8(it->path().filename());
            std::error_code kindError;
            // A link may lead anywhere, outside what the user chose: left out.
            const bool regular = it->symlink_status(kindError).type() == fs::file_type::regular;
            if (regular && name[0] != '.' && imaging::HasReadableExtension(name)) {
                files.push_back(model::PathUtf8(it->path()));
                ++pictures;
            } else {
                ++others;
            }
        }
        if (ec) {
            std::cerr << "orlimba-cli: import: " << cli::shown(argument) << ": cannot read the folder: " << ec.message()
                      << "\n";
            ok = false;
        } else if (pictures == 0) {
            std::cerr << "orlimba-cli: import: " << cli::shown(argument) << ": no pictures in this folder (" << others
                      << " other entries left out)\n";
            ok = false;
        } else if (others > 0) {
            std::cerr << "orlimba-cli: import: " << cli::shown(argument) << ": " << pictures << " pictures; " << others
                      << " other entries left out (sub-folders, links, hidden and other files)\n";
        }
    }
    return ok;
}

int RunImport(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() < 2)
        return cli::usageError("import PROJECT FILE|FOLDER... [--wait]");
    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "import", wait ? cli::Access::WriteWait : cli::Access::Write, cannotOpen);
    if (!project)
        return cannotOpen;
    std::vector<std::string> files;
    const bool foldersRead = PicturesOf({args.begin() + 1, args.end()}, files);
    auto& list = project->doc->Root().ImageList();
    int failed = 0;
    const auto results =
            list.ImportImageFiles(files, project->doc->ProjectFolder(), {}, Reporter("import", true, failed));
    const bool saved = cli::SaveProject(*project, "import");
    std::cerr << "orlimba-cli: import: " << (saved ? int(results.size()) - failed : 0) << " of " << files.size()
              << " imported, " << failed << " failed" << (saved ? "" : "; the project was not saved") << "\n";
    return saved && foldersRead && failed == 0 ? 0 : 1;
}

int RunImportCd(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() != 2)
        return cli::usageError("import-cd PROJECT CDFOLDER [--wait]");
    int cannotOpen = 0;
    auto project =
            cli::OpenProject(args[0], "import-cd", wait ? cli::Access::WriteWait : cli::Access::Write, cannotOpen);
    if (!project)
        return cannotOpen;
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
        kImport({"import",
                 "import PROJECT FILE|FOLDER... [--wait]   copy pictures (a folder: the pictures in it) into the "
                 "project (previews and references)",
                 RunImport});
const cli::CliRegistration
        kImportCd({"import-cd", "import-cd PROJECT CDFOLDER [--wait]   import the pictures of a lab CD", RunImportCd});

} // namespace
