// orlimba-cli save-template PROJECT OUT.vzt [--page N]: writes a project
// template of the album, or a page template of page N (counted from 1). The
// project is not changed.
//
// orlimba-cli fill PROJECT [--page N] [--from J] [--wait]: gives the photographs of
// every page (or of page N) the pictures of the image list in list order,
// starting at index J (from 0) and going round the list, then saves the
// project as "Salva" does. It prints one line a slot it filled, in the order
// it filled them: "page P slot S: THUMB (NAME)" (P counted from 1, S from 1
// within the page, NAME the picture's imported name), and a count on stderr.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Templates.h"

#include <iostream>
#include <set>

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
    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "save-template", cannotOpen);
    if (!project)
        return cannotOpen;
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

// A photograph fill gives a picture to, with its place.
struct Slot {
    int page = 0; // from 1
    int slot = 0; // from 1 within the page
    const treeNode::CImgTreeNode* node = nullptr;
};

// The slots of the pages fill goes through (page < 0: every page), in the
// order it fills them: the photographs of a page that carry a bookmark.
std::vector<Slot> SlotsOf(treeNode::CVelanzaTreeNode& album, int page)
{
    std::vector<Slot> found;
    const int first = page < 0 ? 0 : page, last = page < 0 ? album.PageCount() - 1 : page;
    for (int p = first; p <= last; ++p) {
        treeNode::CPaginaTreeNode* pg = album.Page(p);
        if (!pg)
            continue;
        treeNode::NodeList photos;
        pg->CollectByKind(treeNode::kKindPhoto, photos);
        int n = 0;
        for (treeNode::CTreeNode* node : photos) {
            const auto* img = dynamic_cast<const treeNode::CImgTreeNode*>(node);
            if (img && img->Bookmark() != 0)
                found.push_back({p + 1, ++n, img});
        }
    }
    return found;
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
    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "fill", wait ? cli::Access::WriteWait : cli::Access::Write, cannotOpen);
    if (!project)
        return cannotOpen;
    auto& album = project->doc->Root();
    int page = -1;
    if (onePage && !PageIndex(pageText, album, "fill", page))
        return 2;
    const auto thumbs = album.ImageList().ThumbNames();
    if (!thumbs.empty() && from >= int(thumbs.size())) {
        std::cerr << "orlimba-cli: fill: --from " << from << ": the image list has " << thumbs.size() << " pictures\n";
        return 2;
    }
    const std::vector<Slot> filled = SlotsOf(album, page);
    model::FillSlots(album, thumbs, from, page);
    const std::string where = page < 0 ? "the album" : "page " + std::to_string(page + 1);
    if (thumbs.empty()) {
        std::cerr << "orlimba-cli: fill: the image list is empty, nothing was filled (orlimba-cli import adds "
                     "pictures)\n";
    } else if (filled.empty()) {
        std::cerr << "orlimba-cli: fill: " << where << " has no photograph slots, nothing was filled\n";
    } else {
        std::set<int> pages;
        for (const Slot& s : filled) {
            const std::string& thumb = s.node->PictureName();
            const velz_imagelist::CMImg* entry = album.ImageList().Find(thumb);
            std::cout << "page " << s.page << " slot " << s.slot << ": " << cli::shown(thumb) << " ("
                      << cli::shown(entry ? entry->name : std::string()) << ")\n";
            pages.insert(s.page);
        }
        std::cerr << "orlimba-cli: fill: " << filled.size() << (filled.size() == 1 ? " slot" : " slots") << " on "
                  << pages.size() << (pages.size() == 1 ? " page" : " pages") << " filled from " << thumbs.size()
                  << (thumbs.size() == 1 ? " picture" : " pictures") << " of the image list\n";
    }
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
