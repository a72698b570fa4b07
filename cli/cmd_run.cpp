// orlimba-cli run PROJECT SCRIPT: opens the project (its signature must
// verify), runs the script's lines against the program's command table and
// saves the project at the end when anything changed (signed, crash-safe).
// The project is locked for the whole run: a project another program is
// writing is refused, or waited for with --wait.
//
// Script words, one command a line (blank lines and lines starting with '#'
// are skipped):
//   page N           make page N current (1-based)
//   select I...      select direct children of the current page by 0-based
//                    index, in the order given, after clearing the selection
//   cmd ID [shift]   run command ID as the menu would (SHIFT held with
//                    "shift"); a disabled command prints "disabled ID", a
//                    command that needs a dialog prints "unavailable ID"
//   undo, redo       the menu's "Annulla" and "Ripristina"
//   save             save now
//   print-state      one line per page: number, cover flag, extension,
//                    drawing mode, then element name, position, scales and
//                    rotation of each direct child
// Anything else stops the script with its line number (exit 2).
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/CommandEngine.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/Nodes.h"
#include "model/XmlText.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using treeNode::CImgTreeNode;
using treeNode::CPaginaTreeNode;
using treeNode::CTreeNode;
using treeNode::CVelanzaTreeNode;

// Gives every placed picture the natural size the program gets when it
// loads the picture (height 1, width its aspect ratio), reading only the
// file's header.
void LoadNaturalSize(CTreeNode& node, treeNode::CTreeNodeHelper& host)
{
    auto* img = dynamic_cast<CImgTreeNode*>(&node);
    if (img && img->Kind() != treeNode::kKindGroup && !img->PictureName().empty()) {
        const std::string path = host.GetPicturePath(img->Kind(), true, img->PictureName(), img->IsPersonal());
        int width = 0, height = 0;
        if (!path.empty() && imaging::GetImageFileSize(path, width, height) && width > 0 && height > 0)
            img->SetNaturalSize(float(width) / float(height), 1.0f);
    }
    for (const auto& child : node.Children())
        LoadNaturalSize(*child, host);
}

void LoadNaturalSizes(CVelanzaTreeNode& album, treeNode::CTreeNodeHelper& host)
{
    for (int i = 0; i < album.PageCount(); ++i) {
        CPaginaTreeNode* page = album.Page(i);
        if (!page)
            continue;
        LoadNaturalSize(*page, host);
        if (treeNode::CSfondoTreeNode* background = page->Background()) {
            LoadNaturalSize(*background, host);
            background->FitImage();
        }
    }
}

std::string Real(float v) { return model::FormatReal(v); }

void PrintState(const CVelanzaTreeNode& album, std::ostream& out)
{
    for (int i = 0; i < album.PageCount(); ++i) {
        const CPaginaTreeNode* page = album.Page(i);
        out << "page " << i + 1 << " cover " << (page->IsCover() ? 1 : 0) << " extension " << page->Extension()
            << " mode " << page->DrawingMode();
        for (const auto& child : page->Children())
            out << " | " << child->Name() << ' ' << Real(child->GetX()) << ' ' << Real(child->GetY()) << ' '
                << Real(child->GetScaleX()) << ' ' << Real(child->GetScaleY()) << ' ' << Real(child->GetRotation());
        out << "\n";
    }
}

bool AnythingChanged(const CVelanzaTreeNode& album)
{
    if (album.StructureChanged())
        return true;
    for (int i = 0; i < album.PageCount(); ++i)
        if (album.Page(i)->IsModified())
            return true;
    return false;
}

int ScriptError(const std::string& script, int line, const std::string& what)
{
    std::cerr << "orlimba-cli: run: " << script << ":" << line << ": " << what << "\n";
    return 2;
}

void Report(app::CommandEngine::Result result, int id)
{
    if (result == app::CommandEngine::Result::Disabled)
        std::cout << "disabled " << id << "\n";
    else if (result == app::CommandEngine::Result::Unavailable)
        std::cout << "unavailable " << id << "\n";
}

int RunScript(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() != 2)
        return cli::usageError("run PROJECT SCRIPT [--wait]");
    const std::string& scriptPath = args[1];
    std::ifstream script(model::Utf8Path(scriptPath));
    if (!script) {
        std::cerr << "orlimba-cli: run: cannot read " << scriptPath << "\n";
        return 1;
    }
    auto project = cli::OpenProject(args[0], "run", wait ? cli::Access::WriteWait : cli::Access::Write);
    if (!project)
        return 1;
    CVelanzaTreeNode& album = project->doc->Root();
    LoadNaturalSizes(album, *project->host);

    app::CommandEngine engine;
    engine.SetAlbum(&album);
    bool saveFailed = false;
    auto save = [&] {
        if (!cli::SaveProject(*project, "run"))
            saveFailed = true;
    };
    engine.SetHandler(app::ID_PROJECT_SAVE, save);

    std::string line;
    int lineNumber = 0;
    while (std::getline(script, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string& verb = w[0];
        if (verb == "page") {
            int n = 0;
            if (w.size() != 2 || !cli::ParseNumber(w[1], n) || n < 1 || n > album.PageCount())
                return ScriptError(scriptPath, lineNumber, "page: no such page");
            album.GoToPage(n - 1);
        } else if (verb == "select") {
            CPaginaTreeNode* page = album.CurrentPage();
            if (!page)
                return ScriptError(scriptPath, lineNumber, "select: no current page");
            std::vector<CTreeNode*> chosen;
            for (size_t k = 1; k < w.size(); ++k) {
                int index = -1;
                if (!cli::ParseNumber(w[k], index) || index < 0 || size_t(index) >= page->ChildCount())
                    return ScriptError(scriptPath, lineNumber, "select: no child " + w[k]);
                chosen.push_back(page->Child(size_t(index)));
            }
            page->ClearSelection();
            for (CTreeNode* n : chosen)
                n->SetSelected(true);
        } else if (verb == "cmd") {
            int id = 0;
            const bool shift = w.size() == 3 && w[2] == "shift";
            if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !shift) || !cli::ParseNumber(w[1], id)
                || !engine.Known(id))
                return ScriptError(scriptPath, lineNumber, "cmd: unknown command");
            Report(engine.Run(id, shift), id);
        } else if (verb == "undo" || verb == "redo") {
            if (w.size() != 1)
                return ScriptError(scriptPath, lineNumber, verb + " takes no arguments");
            const int id = verb == "undo" ? app::ID_EDIT_UNDO : app::ID_EDIT_REDO;
            Report(engine.Run(id), id);
        } else if (verb == "save") {
            if (w.size() != 1)
                return ScriptError(scriptPath, lineNumber, "save takes no arguments");
            save();
        } else if (verb == "print-state") {
            if (w.size() != 1)
                return ScriptError(scriptPath, lineNumber, "print-state takes no arguments");
            PrintState(album, std::cout);
        } else {
            return ScriptError(scriptPath, lineNumber, "unknown word '" + verb + "'");
        }
        std::cout.flush();
    }
    if (AnythingChanged(album))
        save();
    return saveFailed ? 1 : 0;
}

const cli::CliRegistration
        kRun({"run", "run PROJECT SCRIPT [--wait]   run a script of page and object commands on a project", RunScript});

} // namespace
