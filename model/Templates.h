#pragma once
// Templates (".vzt"): an album layout whose photographs are numbered empty
// slots. A project template holds a whole album, a page template one page.
// Both are project files written from a copy of the album with renumbering
// on, so every photograph is written without its name and with its slot
// number 1, 2, 3, ... in depth-first album order. A template has no image
// list and no signature.
#include <memory>
#include <string>
#include <vector>

namespace treeNode {
class CVelanzaTreeNode;
class IRenderContext;
}

namespace model {

// Writes a template of the album to path: the whole album, or (pageOnly)
// only the current page. The album itself is not changed. False (with a
// reason) when there is no current page for a page template or the file
// cannot be written.
bool SaveTemplate(const treeNode::CVelanzaTreeNode& album, const std::string& path, bool pageOnly,
                  std::string* error = nullptr);

// The template's file text (what SaveTemplate writes).
std::string TemplateText(const treeNode::CVelanzaTreeNode& album, bool pageOnly);

// Reads a template (no signature check).
std::unique_ptr<treeNode::CVelanzaTreeNode>
LoadTemplate(const std::string& path, treeNode::IRenderContext* renderContext, std::string* error = nullptr);

// "Inserisci Template": appends a copy of every page of the template at path
// to the album, each with an empty undo record, and marks the album changed.
// Returns the number of pages added, or -1 (with a reason) when the template
// cannot be read.
int AppendTemplatePages(treeNode::CVelanzaTreeNode& album, const std::string& path, std::string* error = nullptr);

// Drops a page template on the album's current page: records an undo
// snapshot, then adds a copy of every object of the template's current page.
// Returns the number of objects added, or -1 (with a reason) when there is
// no current page or the template cannot be read.
int DropPageTemplate(treeNode::CVelanzaTreeNode& album, const std::string& path, std::string* error = nullptr);

// "Completa Template": gives the photographs of the page (page >= 0) or of
// every page (page < 0) the names of thumbs, starting at index start and
// going round the list. Every "immagine" node whose bookmark is not 0 takes
// the next name (template slots, and ordinary photographs too); its old
// entry loses a use and the new one gains a use; its picture is reloaded.
// Returns the index that comes next.
int FillSlots(treeNode::CVelanzaTreeNode& album, const std::vector<std::string>& thumbs, int start, int page = -1);

} // namespace model
