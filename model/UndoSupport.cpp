/*
 * Walks node trees recursively to change photo use counts in the album's image list, clear
 * selection flags and add up a rough byte estimate. Also turns a node into child indices from a
 * page down and back, which CopySelection uses to select the same places in a copy of the same
 * shape.
 */
#include "model/UndoSupport.h"

#include "model/ImageList.h"

#include <algorithm>

namespace treeNode {

namespace {

void ChangeBelow(velz_imagelist::CMImageList& list, CTreeNode& node, int delta)
{
    // Only photo-kind nodes that are CImgTreeNode touch the list; the sign of delta picks add or
    // remove.
    if (node.Kind() == kKindPhoto)
        if (auto* img = dynamic_cast<CImgTreeNode*>(&node))
            (void)(delta > 0 ? list.AddReference(img->PictureName()) : list.RemoveReference(img->PictureName()));
    for (const auto& c : node.Children())
        ChangeBelow(list, *c, delta);
}

size_t NodeBytes(const CTreeNode& node)
{
    // Counts 320 bytes per node plus capacities; e.g. name capacity 15, four child slots, 8-byte
    // pointers: 320+15+32=367 before children.
    size_t bytes = 320 + node.Name().capacity() + node.Children().capacity() * sizeof(void*);
    if (auto* img = dynamic_cast<const CImgTreeNode*>(&node))
        bytes += img->PictureName().capacity();
    else if (auto* text = dynamic_cast<const CTestoTreeNode*>(&node))
        bytes += text->Text().capacity() + text->Font().faceName.capacity();
    for (const auto& c : node.Children())
        bytes += NodeBytes(*c);
    return bytes;
}

} // namespace

void ChangePhotoReferences(CVelanzaTreeNode& album, CTreeNode& node, int delta)
{
    if (delta == 0)
        return;
    // Any delta counts as one step, so delta 5 adds one use, not five.
    ChangeBelow(album.ImageList(), node, delta > 0 ? 1 : -1);
}

void RecountPhotoReferences(CVelanzaTreeNode& album) { album.ImageList().RecountReferences(album); }

void DeselectSubtree(CTreeNode& node)
{
    node.SetSelected(false);
    for (const auto& c : node.Children())
        DeselectSubtree(*c);
}

bool PathInPage(const CPaginaTreeNode& page, const CTreeNode* node, NodePath& path)
{
    path.clear();
    // A node outside page reaches a null parent and fails; the page itself yields an empty path.
    for (const CTreeNode* n = node; n != &page; n = n->GetParent()) {
        const CTreeNode* parent = n ? n->GetParent() : nullptr;
        if (!parent)
            return false;
        const int i = parent->IndexOfChild(n);
        if (i < 0)
            return false;
        path.push_back(size_t(i));
    }
    // Indices were gathered leaf upward; reversing makes them read from the page down.
    std::reverse(path.begin(), path.end());
    return true;
}

CTreeNode* NodeAtPath(const CPaginaTreeNode& page, const NodePath& path)
{
    const CTreeNode* n = &page;
    for (size_t i : path) {
        // An index past the child count returns null instead of reading outside the children.
        if (i >= n->ChildCount())
            return nullptr;
        n = n->Child(i);
    }
    return const_cast<CTreeNode*>(n);
}

void CopySelection(const CPaginaTreeNode& original, CPaginaTreeNode& copy)
{
    NodePath path;
    for (const CTreeNode* n : original.SelectionList()) {
        // Skips the page itself, whose path is empty.
        if (!PathInPage(original, n, path) || path.empty())
            continue;
        if (CTreeNode* twin = NodeAtPath(copy, path))
            twin->SetSelected(true);
    }
}

size_t EstimatePageBytes(const CPaginaTreeNode& page)
{
    size_t bytes = NodeBytes(page);
    // The background is added separately from the page's own subtree.
    if (const CSfondoTreeNode* bg = page.Background())
        bytes += NodeBytes(*bg);
    return bytes;
}

} // namespace treeNode
