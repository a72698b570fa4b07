// orlimba-cli save-template PROJECT OUT.vzt [--page N]: writes a project
// template of the album, or a page template of page N (counted from 1). The
// project is not changed.
//
// orlimba-cli fill PROJECT [--page N] [--from J] [--wait]: gives the photographs of
// every page (or of page N) the pictures of the image list in list order,
// starting at index J (from 0) and going round the list, then saves the
// project as "Salva" does.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Templates.h"

#include <iostream>

namespace {

// The page index of "--page N" (N from 1). False (after a message) when N
// is not a page of the album.
bool PageIndex(const std::string& text, const treeNode::CVelanzaTreeNode& album, const std::string& command, int& index)
{
    int n = 0;
    if (!cli::ParseNumber(text, n) || n < 1 || n > album.PageCount()) {
        std::cerr << "orlimba-cli: " << command << ": --page " << text << ": the album has pages 1 to "
                  << album.PageCount() << "\n";
        return false;
    }
    index = n - 1;
    return true;
}

int RunSaveTemplate(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    std::string pageText;
    const bool pageOnly = cli::takeOption(args, "--page", pageText);
    if (args.size() != 2)
        return cli::usageError("save-template PROJECT OUT.vzt [--page N]");
    auto project = cli::OpenProject(args[0], "save-template");
    if (!project)
        return 1;
    auto& album = project->doc->Root();
    // A page template is made of the page asked for, as if it were current.
    const int current = album.CurrentPageIndex();
    if (pageOnly) {
        int page = -1;
        if (!PageIndex(pageText, album, "save-template", page))
            return 2;
        album.SetCurrentPageIndex(page);
    }
    std::string error;
    const bool ok = model::SaveTemplate(album, args[1], pageOnly, &error);
    album.SetCurrentPageIndex(current);
    if (!ok) {
        std::cerr << "orlimba-cli: save-template: " << args[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}

int RunFill(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    std::string pageText, fromText;
    const bool onePage = cli::takeOption(args, "--page", pageText);
    const bool hasFrom = cli::takeOption(args, "--from", fromText);
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() != 1)
        return cli::usageError("fill PROJECT [--page N] [--from J] [--wait]");
    int from = 0;
    if (hasFrom && (!cli::ParseNumber(fromText, from) || from < 0)) {
        std::cerr << "orlimba-cli: fill: --from " << fromText << ": not an index\n";
        return 2;
    }
    auto project = cli::OpenProject(args[0], "fill", wait ? cli::Access::WriteWait : cli::Access::Write);
    if (!project)
        return 1;
    auto& album = project->doc->Root();
    int page = -1;
    if (onePage && !PageIndex(pageText, album, "fill", page))
        return 2;
    const auto thumbs = album.ImageList().ThumbNames();
    if (!thumbs.empty() && from >= int(thumbs.size())) {
        std::cerr << "orlimba-cli: fill: --from " << from << ": the image list has " << thumbs.size() << " pictures\n";
        return 2;
    }
    model::FillSlots(album, thumbs, from, page);
    return cli::SaveProject(*project, "fill") ? 0 : 1;
}

const cli::CliRegistration kSaveTemplate({"save-template",
                                          "save-template PROJECT OUT.vzt [--page N]   write a project template, or a "
                                          "page template of page N (from 1)",
                                          RunSaveTemplate});
const cli::CliRegistration kFill({"fill",
                                  "fill PROJECT [--page N] [--from J] [--wait]   fill photographs from the image list, "
                                  "starting at index J",
                                  RunFill});

} // namespace
