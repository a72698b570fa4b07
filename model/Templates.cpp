/*
 * Builds, writes and applies album templates. TemplateCopy clones the album, trims the clone to
 * the current page when pageOnly is set, and turns on renumbering. TemplateText and SaveTemplate
 * write that clone, so the album itself is never touched. LoadTemplate reads a template back.
 * AppendTemplatePages and DropPageTemplate clone its pages, or the objects of its current page,
 * into the live album. FillSlots gives numbered photographs picture names and keeps the image
 * list's use counts in step.
 */
#include "model/Templates.h"

#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/XmlText.h"

namespace model {

namespace {

std::unique_ptr<treeNode::CVelanzaTreeNode> TemplateCopy(const treeNode::CVelanzaTreeNode& album, bool pageOnly)
{
    auto copy = album.CloneAlbum(album.GetRenderer());
    if (pageOnly) {
        const int current = album.CurrentPageIndex();
        // Pages after the current one are removed from the end, then those before it in descending
        // order, so no index still to be visited shifts. With 5 pages and current 2, the loops
        // remove 4, 3, then 1, 0, leaving the old page 2 at index 0.
        for (int i = copy->PageCount() - 1; i > current; --i)
            copy->RemoveChildAt(size_t(i));
        for (int i = current - 1; i >= 0; --i)
            copy->RemoveChildAt(size_t(i));
        // The copy keeps the saved album's current page index, which the file
        // records with the other album attributes; a reader opens the one
        // page the template holds.
    }
    // Slots are numbered from the album's own counter (0 for every album on
    // screen, since only copies are written with renumbering).
    copy->SetBookmarkCounter(album.BookmarkCounter());
    copy->SetRenumbering(true);
    return copy;
}

} // namespace

std::string TemplateText(const treeNode::CVelanzaTreeNode& album, bool pageOnly)
{
    auto copy = TemplateCopy(album, pageOnly);
    return TreeToText(*copy);
}

bool SaveTemplate(const treeNode::CVelanzaTreeNode& album, const std::string& path, bool pageOnly, std::string* error)
{
    // The check comes before any text is built, so a failed page template leaves no file at path.
    if (pageOnly && !album.CurrentPage()) {
        if (error)
            *error = "there is no current page";
        return false;
    }
    return WriteFileAtomically(path, TemplateText(album, pageOnly), error);
}

std::unique_ptr<treeNode::CVelanzaTreeNode> LoadTemplate(const std::string& path,
                                                         treeNode::IRenderContext* renderContext, std::string* error)
{
    return LoadTree(path, renderContext, {}, error);
}

int AppendTemplatePages(treeNode::CVelanzaTreeNode& album, const std::string& path, std::string* error)
{
    auto tmpl = LoadTemplate(path, album.GetRenderer(), error);
    if (!tmpl)
        return -1;
    int added = 0;
    // Each page is cloned with the album as its parent; the loaded template is dropped on return.
    for (int i = 0; i < tmpl->PageCount(); ++i) {
        album.AddChild(tmpl->Page(i)->Clone(&album), true);
        ++added;
    }
    // The structure is flagged even when the template had no pages; pages-changed only when
    // something was added.
    album.SetStructureChanged(true);
    if (added > 0)
        album.SetPagesChanged(true);
    return added;
}

int DropPageTemplate(treeNode::CVelanzaTreeNode& album, const std::string& path, std::string* error)
{
    treeNode::CPaginaTreeNode* page = album.CurrentPage();
    if (!page) {
        if (error)
            *error = "there is no current page";
        return -1;
    }
    auto tmpl = LoadTemplate(path, album.GetRenderer(), error);
    if (!tmpl)
        return -1;
    treeNode::CPaginaTreeNode* source = tmpl->CurrentPage();
    // A template without a current page adds nothing and returns 0 before any undo record is made.
    if (!source)
        return 0;
    // The snapshot is taken before the first object is added, so one undo removes the whole drop.
    album.RecordUndo();
    int added = 0;
    for (const auto& object : source->Children()) {
        treeNode::NodePtr copy = object->Clone(page);
        // A placed photograph counts as a use of its entry, as when the
        // editor places one.
        treeNode::NodeList photos;
        // The copy itself is checked as well as what CollectByKind gathers from it, and each named
        // photograph adds a use.
        if (copy->Kind() == treeNode::kKindPhoto)
            photos.push_back(copy.get());
        copy->CollectByKind(treeNode::kKindPhoto, photos);
        for (treeNode::CTreeNode* n : photos)
            if (auto* img = dynamic_cast<treeNode::CImgTreeNode*>(n); img && !img->PictureName().empty())
                album.ImageList().AddReference(img->PictureName());
        page->AddChild(std::move(copy), true);
        ++added;
    }
    return added;
}

int FillSlots(treeNode::CVelanzaTreeNode& album, const std::vector<std::string>& thumbs, int start, int page)
{
    const int n = int(thumbs.size());
    // A negative start counts as 0, and a negative page means every page of the album.
    int j = start < 0 ? 0 : start;
    velz_imagelist::CMImageList& list = album.ImageList();
    const int first = page < 0 ? 0 : page;
    const int last = page < 0 ? album.PageCount() - 1 : page;
    for (int p = first; p <= last; ++p) {
        treeNode::CPaginaTreeNode* pg = album.Page(p);
        if (!pg)
            continue;
        treeNode::NodeList photos;
        pg->CollectByKind(treeNode::kKindPhoto, photos);
        for (treeNode::CTreeNode* node : photos) {
            auto* img = dynamic_cast<treeNode::CImgTreeNode*>(node);
            // Photographs with bookmark 0 are skipped and keep their names.
            if (!img || img->Bookmark() == 0)
                continue;
            if (j < n) {
                // The photograph no longer shows its old picture.
                if (!img->PictureName().empty())
                    list.RemoveReference(img->PictureName());
                img->SetPictureName(thumbs[size_t(j)]);
                list.AddReference(thumbs[size_t(j)]);
                img->ReleaseGraphics();
                ++j;
            }
            // The index wraps past the last name. With 3 names, start 1 and 4 slots, the slots get
            // names 1, 2, 0, 1 and the function returns 2. With no names, nothing is assigned and
            // 0 is returned.
            if (j >= n)
                j = 0;
        }
        // Every visited page is marked for redrawing, even one whose slots were all skipped.
        pg->SetViewChanged(true);
    }
    return j;
}

} // namespace model
