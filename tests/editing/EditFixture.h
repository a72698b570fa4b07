/*
 * Builds an album tree with a given number of pages, plus helpers that add photographs, library
 * graphics, frames and effects under a parent node, keep the album's image list in step with the
 * photographs placed, and set a page's selection. Each helper hands the new node to its parent
 * through AddChild or SetEffect and returns a raw pointer into the tree, which the tests keep
 * using afterwards. Photographs are the only nodes that touch the image list: each one gets an
 * entry if none exists and adds one use to it.
 */
#pragma once
// Small albums built in the tests: pages, photographs with image list
// entries, library graphics, frames and groups.
#include "model/ImageList.h"
#include "model/Nodes.h"

#include <memory>
#include <string>

namespace edittest {

using namespace treeNode;

struct AlbumFixture {
    std::unique_ptr<CVelanzaTreeNode> album = std::make_unique<CVelanzaTreeNode>(nullptr);

    // Page 0 is made current and the structure flag is cleared, so each test starts from an album
    // with nothing marked as changed.
    explicit AlbumFixture(int pages = 1)
    {
        for (int i = 0; i < pages; ++i)
            album->NewPage();
        album->GoToPage(0);
        album->SetStructureChanged(false);
    }

    CPaginaTreeNode& page(int i) const { return *album->Page(i); }
    CPaginaTreeNode& current() const { return *album->CurrentPage(); }

    // Returns the entry with this thumb, or appends one whose thumb and name are both set to
    // thumb, so two calls for the same thumb give one entry.
    velz_imagelist::CMImg& entry(const std::string& thumb)
    {
        if (velz_imagelist::CMImg* e = album->ImageList().Find(thumb))
            return *e;
        auto e = std::make_unique<velz_imagelist::CMImg>();
        e->thumb = thumb;
        e->name = thumb;
        return *album->ImageList().Append(std::move(e));
    }

    // The natural height is always 1, so the default naturalWidth of 1.5 gives a 3:2 shape.
    static void Place(CImgTreeNode& n, float x, float y, float sx, float sy, float naturalWidth = 1.5f)
    {
        n.SetNaturalSize(naturalWidth, 1.0f);
        n.SetPosition(x, y);
        n.SetScale(sx, sy);
    }

    // A photograph of the image list placed on the page (one more use).
    CImgTreeNode* photo(CTreeNode& parent, const std::string& thumb, float x = 0, float y = 0, float sx = 0.2f,
                        float sy = 0.2f)
    {
        // The entry must exist before AddReference below counts this use.
        entry(thumb);
        auto node = std::make_unique<CImgTreeNode>("immagine", &parent, kKindPhoto, thumb);
        // The pointer is taken before the move, because the parent then owns the node.
        CImgTreeNode* raw = node.get();
        Place(*raw, x, y, sx, sy);
        parent.AddChild(std::move(node), true);
        album->ImageList().AddReference(thumb);
        return raw;
    }

    CImageTreeNode* graphic(CTreeNode& parent, float x = 0, float y = 0, float sx = 0.2f, float sy = 0.2f)
    {
        auto node = std::make_unique<CImageTreeNode>(&parent, "flower.png");
        CImageTreeNode* raw = node.get();
        Place(*raw, x, y, sx, sy);
        parent.AddChild(std::move(node), true);
        return raw;
    }

    CCorniceTreeNode* frame(CTreeNode& parent, float x = 0, float y = 0, float sx = 0.4f, float sy = 0.4f)
    {
        auto node = std::make_unique<CCorniceTreeNode>(&parent, "oval.png");
        CCorniceTreeNode* raw = node.get();
        Place(*raw, x, y, sx, sy);
        parent.AddChild(std::move(node), true);
        return raw;
    }

    static void AddEffect(CImgTreeNode& target)
    {
        target.SetEffect(std::make_unique<CEffectTreeNode>(&target, "glow.png"));
    }

    int uses(const std::string& thumb) const
    {
        const velz_imagelist::CMImg* e = album->ImageList().Find(thumb);
        // -1 tells a thumb with no entry apart from an entry with no uses.
        return e ? e->useCount : -1;
    }

    // Selects the nodes in the order given, after clearing the selection.
    static void Select(CPaginaTreeNode& page, std::initializer_list<CTreeNode*> nodes)
    {
        page.ClearSelection();
        for (CTreeNode* n : nodes)
            n->SetSelected(true);
    }
};

} // namespace edittest
