// orlimba-cli resave IN OUT: reads a project file (no signature check) and
// writes it back in the program's own form.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <iostream>

namespace {

int RunResave(const cli::Args& args)
{
    if (args.size() != 2)
        return cli::usageError("resave IN OUT");
    std::string error;
    auto root = model::LoadTree(args[0], nullptr, {}, &error);
    if (!root) {
        std::cerr << res::Text(res::IDS_OPEN_PROJECT_FAILED).toStdString() << "\n";
        if (!error.empty())
            std::cerr << args[0] << ": " << error << "\n";
        return cli::kCannotOpen;
    }
    if (!model::SaveTree(args[1], *root, &error)) {
        std::cerr << args[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}

const cli::CliRegistration kResave({"resave", "resave IN OUT   read a project file and write it back", RunResave});

} // namespace
