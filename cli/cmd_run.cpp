// orlimba-cli run PROJECT SCRIPT [--wait]: opens the project (its signature
// must verify), runs the script's lines against the program's command table
// and saves the project at the end when anything changed (signed,
// crash-safe). The project is locked for the whole run: a project another
// program is writing is refused, or waited for with --wait.
// orlimba-cli run --list: the script lines and every command's name, number
// and menu text.
//
// Script lines, one a line (blank lines and lines starting with '#' are
// skipped):
//   page N           make page N current (1-based)
//   select I...      select direct children of the current page by 0-based
//                    index, in the order given, after clearing the selection
//   cmd NAME|ID [shift]
//   NAME [shift]     run a command as the menu would (SHIFT held with
//                    "shift"); a disabled command prints "disabled ID", a
//                    command that needs a dialog prints "unavailable ID"
//   undo, redo       the menu's "Annulla" and "Ripristina"
//   add-photo NAME [X Y [HEIGHT]]
//                    place the photograph NAME of the image list (its thumb,
//                    or the name it was imported under) on the current page
//                    as a drop from the photo browser does: centre (X, Y) and
//                    HEIGHT in page units (the page is 1 high, (0, 0) its
//                    centre); by default centred and a third of the page high
//   add-text TEXT [X Y [HEIGHT]]
//                    place a 3-D text with the text dialog's first settings
//                    (face, colours, depth) on the current page, as "Aggiungi
//                    testo" does: centre (X, Y) and HEIGHT in page units as
//                    for add-photo; by default centred and a tenth of the
//                    page high. TEXT is one word, or a text in double quotes
//                    (\" and \\ inside stand for " and \), in UTF-8.
//   save             save now
//   print-state      one line per page: number, cover flag, extension,
//                    drawing mode, then element name, position, scales and
//                    rotation of each direct child
// Anything else stops the script with its line number (exit 2).
// A project that cannot be opened ends the run with cli::kCannotOpen (3).
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/CommandEngine.h"
#include "app/core/CommandNames.h"
#include "app/core/TextSettings.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/PhotoDrop.h"
#include "model/XmlText.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iomanip>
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

const char* kListHint = "'orlimba-cli run --list' lists the commands";

void Report(app::CommandEngine::Result result, int id)
{
    if (result == app::CommandEngine::Result::Disabled)
        std::cout << "disabled " << id << "\n";
    else if (result == app::CommandEngine::Result::Unavailable)
        std::cout << "unavailable " << id << "\n";
}

// A command of the table by name or number; 0 when there is none.
int CommandId(const app::CommandEngine& engine, const std::string& word)
{
    int id = 0;
    if (cli::ParseNumber(word, id))
        return engine.Known(id) ? id : 0;
    return app::CommandIdByName(word);
}

// A real number in the C locale's form; false when the text is not a finite one.
bool ParseReal(const std::string& text, float& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, err] = std::from_chars(text.data(), end, value);
    return err == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

// The entry of the image list that NAME means: its thumb, else the one entry
// imported under that name. Empty, with the reason, when there is none or
// the name is ambiguous.
std::string FindPhoto(const velz_imagelist::CMImageList& list, const std::string& name, std::string& error)
{
    if (list.Find(name))
        return name;
    std::vector<std::string> thumbs;
    for (const auto& e : list.Entries())
        if (e->name == name)
            thumbs.push_back(e->thumb);
    if (thumbs.size() == 1)
        return thumbs.front();
    if (thumbs.empty()) {
        error = "add-photo: the image list has no photograph " + name;
    } else {
        error = "add-photo: " + std::to_string(thumbs.size()) + " photographs were imported as " + name
                + "; name one by its thumb:";
        for (const auto& t : thumbs)
            error += " " + t;
    }
    return {};
}

// add-photo NAME [X Y [HEIGHT]]; empty when placed, else what is wrong.
std::string AddPhoto(CVelanzaTreeNode& album, treeNode::CTreeNodeHelper& host, const std::vector<std::string>& w)
{
    if (w.size() != 2 && w.size() != 4 && w.size() != 5)
        return "add-photo NAME [X Y [HEIGHT]]: give NAME, then X and Y together, then HEIGHT";
    if (!album.CurrentPage())
        return "add-photo: there is no current page";
    treeNode::SPhotoDrop drop;
    drop.scale = 1.0f / 3.0f;
    if (w.size() >= 4) {
        if (!ParseReal(w[2], drop.x))
            return "add-photo: X must be a number in page units (0 is the centre): " + w[2];
        if (!ParseReal(w[3], drop.y))
            return "add-photo: Y must be a number in page units (0 is the centre): " + w[3];
    }
    if (w.size() == 5 && (!ParseReal(w[4], drop.scale) || drop.scale <= 0.0f || drop.scale > 100.0f))
        return "add-photo: HEIGHT must be a number above 0 and up to 100 in page units (the page is 1 high): " + w[4];
    std::string error;
    const std::string thumb = FindPhoto(album.ImageList(), w[1], error);
    if (thumb.empty())
        return error;
    drop.loadPicture = [&host](treeNode::CImgTreeNode& node) { LoadNaturalSize(node, host); };
    if (!treeNode::AddPhotoAt(album, thumb, drop))
        return "add-photo: cannot place " + w[1];
    return {};
}

// The words of an add-text line: "add-text", TEXT (unquoted), then the rest.
// Empty, with the reason, when a quoted text is not closed.
std::vector<std::string> TextLineWords(const std::string& line, std::string& error)
{
    std::vector<std::string> w{"add-text"};
    size_t i = line.find("add-text") + 8;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] == '"') {
        std::string text;
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                text += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                ++i;
                break;
            } else {
                text += line[i];
            }
        }
        if (!closed) {
            error = "add-text: the text in double quotes has no closing quote";
            return {};
        }
        if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            error = "add-text: a space must follow the closing quote";
            return {};
        }
        w.push_back(text);
    }
    std::istringstream rest(line.substr(i));
    for (std::string word; rest >> word;)
        w.push_back(word);
    return w;
}

// A text a script may place: UTF-8 without control characters.
bool PlainUtf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text);
    if (decoded.toUtf8().toStdString() != text)
        return false;
    for (const QChar c : decoded)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// add-text TEXT [X Y [HEIGHT]]; empty when placed, else what is wrong.
std::string AddTextLine(CVelanzaTreeNode& album, const std::vector<std::string>& w)
{
    if (w.size() != 2 && w.size() != 4 && w.size() != 5)
        return "add-text TEXT [X Y [HEIGHT]]: give TEXT (in double quotes when it has spaces), then X and Y "
               "together, then HEIGHT";
    CPaginaTreeNode* page = album.CurrentPage();
    if (!page)
        return "add-text: there is no current page";
    if (w[1].empty())
        return "add-text: the text is empty";
    if (!PlainUtf8(w[1]))
        return "add-text: the text must be UTF-8 without control characters";
    float x = 0.0f, y = 0.0f, height = 0.0f;
    if (w.size() >= 4) {
        if (!ParseReal(w[2], x))
            return "add-text: X must be a number in page units (0 is the centre): " + w[2];
        if (!ParseReal(w[3], y))
            return "add-text: Y must be a number in page units (0 is the centre): " + w[3];
    }
    if (w.size() == 5 && (!ParseReal(w[4], height) || height <= 0.0f || height > 100.0f))
        return "add-text: HEIGHT must be a number above 0 and up to 100 in page units (the page is 1 high): " + w[4];
    app::TextSettings settings;
    settings.text = w[1];
    treeNode::CTestoTreeNode* text = app::AddText(*page, settings);
    if (!text)
        return "add-text: cannot place the text";
    text->SetPosition(x, y);
    if (w.size() == 5)
        text->SetScale(height, height);
    return {};
}

// The engine as a script drives it: "save" saves the project.
void InstallScriptHandlers(app::CommandEngine& engine, const std::function<void()>& save)
{
    engine.SetHandler(app::ID_PROJECT_SAVE, save);
}

int ListCommands()
{
    app::CommandEngine engine;
    InstallScriptHandlers(engine, [] {});
    std::cout << "Script lines of orlimba-cli run PROJECT SCRIPT:\n"
                 "  page N                         make page N current (from 1)\n"
                 "  select I...                    select objects of the current page by index (from 0)\n"
                 "  cmd NAME|NUMBER [shift]        run a command as the menu does (\"shift\": SHIFT held)\n"
                 "  NAME [shift]                   the same\n"
                 "  add-photo NAME [X Y [HEIGHT]]  place a photograph of the image list on the current page\n"
                 "  add-text TEXT [X Y [HEIGHT]]   place a 3-D text on the current page (\"TEXT\" with spaces)\n"
                 "  save                           save now\n"
                 "  print-state                    print every page and its objects\n"
                 "\nCommands a script can run (name, number, menu text):\n";
    auto print = [](const app::CommandDef& c) {
        const QString text = c.textId ? app::PlainMenuText(app::CommandText(c.id)) : QString();
        std::cout << "  " << std::left << std::setw(28) << app::CommandName(c.id) << " " << std::right << std::setw(5)
                  << c.id;
        if (!text.isEmpty())
            std::cout << "  " << text.toStdString();
        std::cout << "\n";
    };
    for (const app::CommandDef& c : app::CommandTable())
        if (engine.Available(c.id))
            print(c);
    std::cout << "\nCommands that need the program's windows (a script reports them \"unavailable\"):\n";
    for (const app::CommandDef& c : app::CommandTable())
        if (!engine.Available(c.id))
            print(c);
    return 0;
}

int RunScript(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    if (args.size() == 1 && args[0] == "--list")
        return ListCommands();
    const bool wait = cli::takeFlag(args, "--wait");
    if (args.size() != 2)
        return cli::usageError("run PROJECT SCRIPT [--wait] | run --list");
    const std::string& scriptPath = args[1];
    std::ifstream script(model::Utf8Path(scriptPath));
    if (!script) {
        std::cerr << "orlimba-cli: run: cannot read the script " << scriptPath << "\n";
        return 1;
    }
    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "run", wait ? cli::Access::WriteWait : cli::Access::Write, cannotOpen);
    if (!project)
        return cannotOpen;
    CVelanzaTreeNode& album = project->doc->Root();
    LoadNaturalSizes(album, *project->host);

    app::CommandEngine engine;
    engine.SetAlbum(&album);
    bool saveFailed = false;
    auto save = [&] {
        if (!cli::SaveProject(*project, "run"))
            saveFailed = true;
    };
    InstallScriptHandlers(engine, save);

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
                return ScriptError(scriptPath, lineNumber,
                                   "page: " + (w.size() == 2 ? w[1] : std::string("N"))
                                           + " is not a page (the album has pages 1 to "
                                           + std::to_string(album.PageCount()) + ")");
            album.GoToPage(n - 1);
        } else if (verb == "select") {
            CPaginaTreeNode* page = album.CurrentPage();
            if (!page)
                return ScriptError(scriptPath, lineNumber, "select: there is no current page");
            std::vector<CTreeNode*> chosen;
            for (size_t k = 1; k < w.size(); ++k) {
                int index = -1;
                if (!cli::ParseNumber(w[k], index) || index < 0 || size_t(index) >= page->ChildCount())
                    return ScriptError(scriptPath, lineNumber,
                                       "select: the current page has no object " + w[k]
                                               + (page->ChildCount() == 0
                                                          ? std::string(" (it has none)")
                                                          : " (its objects are 0 to "
                                                                    + std::to_string(page->ChildCount() - 1) + ")"));
                chosen.push_back(page->Child(size_t(index)));
            }
            page->ClearSelection();
            for (CTreeNode* n : chosen)
                n->SetSelected(true);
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
        } else if (verb == "add-photo") {
            const std::string error = AddPhoto(album, *project->host, w);
            if (!error.empty())
                return ScriptError(scriptPath, lineNumber, error);
        } else if (verb == "add-text") {
            std::string error;
            const std::vector<std::string> words = TextLineWords(line, error);
            if (error.empty())
                error = AddTextLine(album, words);
            if (!error.empty())
                return ScriptError(scriptPath, lineNumber, error);
        } else if (verb == "help" || verb == "--help" || verb == "-h") {
            return ScriptError(scriptPath, lineNumber,
                               "a script has no help line; " + std::string(kListHint) + " and the script lines");
        } else {
            // "cmd NAME|ID [shift]" or "NAME [shift]".
            const size_t first = verb == "cmd" ? 1 : 0;
            if (first >= w.size())
                return ScriptError(scriptPath, lineNumber, "cmd: which command? " + std::string(kListHint));
            const int id = CommandId(engine, w[first]);
            if (id == 0)
                return ScriptError(scriptPath, lineNumber,
                                   (first ? "cmd: no command '" : "unknown word '") + w[first] + "'; " + kListHint);
            const bool shift = w.size() == first + 2 && w[first + 1] == "shift";
            if (w.size() > first + 2 || (w.size() == first + 2 && !shift))
                return ScriptError(scriptPath, lineNumber,
                                   w[first] + ": only \"shift\" may follow a command, not '" + w[first + 1] + "'");
            Report(engine.Run(id, shift), id);
        }
        std::cout.flush();
    }
    if (AnythingChanged(album))
        save();
    return saveFailed ? 1 : 0;
}

const cli::CliRegistration kRun({"run",
                                 "run PROJECT SCRIPT [--wait] | run --list   run a script of page and object "
                                 "commands on a project; --list lists the commands",
                                 RunScript});

} // namespace
