// Placing graphics, frames and effects on a page.
#include "model/PlaceObjects.h"

#include "imaging/ImageFile.h"
#include "model/Nodes.h"
#include "model/TreeNodeHelper.h"
#include "model/UndoSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace treeNode {

namespace {

// Both scales of a graphic or frame placed at a point or into a masked frame.
constexpr float kNewScale = 0.2f;

// Null when the page's parent is not an album, in which case DropUse changes no counts.
CVelanzaTreeNode* AlbumOf(const CPaginaTreeNode& page) { return dynamic_cast<CVelanzaTreeNode*>(page.GetParent()); }

void DropUse(CPaginaTreeNode& page, CTreeNode& node)
{
    if (CVelanzaTreeNode* album = AlbumOf(page))
        ChangePhotoReferences(*album, node, -1);
}

// A missing loader counts as success; a failing one makes the callers return null before
// RecordUndo, so nothing is recorded or changed.
bool Load(const PictureLoader& load, CImgTreeNode& node) { return !load || load(node); }

// The one object of the selection list, or nothing.
CTreeNode* SingleSelected(const CPaginaTreeNode& page)
{
    return page.SelectionList().size() == 1 ? page.SelectionList().front() : nullptr;
}

bool IsMaskedFrame(const CTreeNode* node)
{
    auto* frame = dynamic_cast<const CCorniceTreeNode*>(node);
    return frame && frame->IsMasked();
}

// Makes picture the page's background picture, giving back the use of a
// photograph shown there before.
void SetBackgroundPicture(CPaginaTreeNode& page, std::unique_ptr<CImgTreeNode> picture)
{
    if (!page.Background())
        page.SetBackground(std::make_unique<CSfondoTreeNode>(&page));
    CSfondoTreeNode* background = page.Background();
    // Runs even on a newly made background, and before SetImage, so the uses of the picture shown
    // there until now are given back first.
    DropUse(page, *background);
    // The node was made with the page as parent, so it is reparented to the background.
    picture->SetParent(background);
    background->SetImage(std::move(picture));
}

// Puts replacement in old's place in its parent's child list, with old's
// position, size, rotation and colours; old is deleted. The replacement is
// selected.
CTreeNode* ReplaceObject(CImgTreeNode& old, std::unique_ptr<CImgTreeNode> replacement)
{
    CTreeNode* parent = old.GetParent();
    // With no parent, or old not among its children, nothing changes and the replacement is
    // destroyed on return.
    const int index = parent ? parent->IndexOfChild(&old) : -1;
    if (index < 0)
        return nullptr;
    const CObjectGeometry& g = old.Geometry();
    replacement->SetPosition(g.x, g.y);
    replacement->SetScale(g.scaleX, g.scaleY);
    replacement->SetRotation(g.rotation);
    replacement->SetColor(*old.GetColor(), false);
    old.SetSelected(false);
    CImgTreeNode* raw = replacement.get();
    // gone keeps old alive until the function returns, after the replacement sits at the same
    // index, so stacking order is kept: old at index 2 of 5 leaves the replacement at index 2.
    NodePtr gone = parent->RemoveChildAt(size_t(index));
    parent->InsertChild(size_t(index), std::move(replacement));
    raw->SetSelected(true);
    return raw;
}

// Into the masked frame, at its centre.
CTreeNode* PutInFrame(CCorniceTreeNode& frame, std::unique_ptr<CImgTreeNode> node)
{
    node->SetScale(kNewScale, kNewScale);
    node->SetPosition(frame.GetX(), frame.GetY());
    CImgTreeNode* raw = node.get();
    frame.AddChild(std::move(node), true);
    return raw;
}

// Takes the selected direct children off the page, in stacking order,
// deselected; box is set to their bounding box.
std::vector<NodePtr> TakeSelectedChildren(CPaginaTreeNode& page, SRect& box)
{
    std::vector<NodePtr> taken;
    // Walks from the top child down so removing index i never shifts the children still to visit;
    // the reverse restores bottom-to-top order, e.g. selected 1 and 3 are taken as 3, 1 and
    // returned as 1, 3.
    for (size_t i = page.ChildCount(); i-- > 0;) {
        CTreeNode* child = page.Child(i);
        if (!child->IsSelected())
            continue;
        child->GetBounds(box, false);
        DeselectSubtree(*child);
        taken.push_back(page.RemoveChildAt(i));
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
}

CTreeNode* PutOnPage(CPaginaTreeNode& page, std::unique_ptr<CImgTreeNode> node, SPoint at)
{
    // The new object is not selected, and the earlier selection is cleared.
    page.ClearSelection();
    node->SetScale(kNewScale, kNewScale);
    node->SetPosition(at.x, at.y);
    CImgTreeNode* raw = node.get();
    page.AddChild(std::move(node), true);
    return raw;
}

} // namespace

bool LoadPictureSize(CImgTreeNode& node)
{
    CTreeNodeHelper* host = node.Host();
    if (!host)
        return false;
    const std::string path =
            host->GetPicturePath(node.Kind(), node.IsLowResolution(), node.PictureName(), node.IsPersonal());
    int width = 0, height = 0;
    if (path.empty() || !imaging::GetImageFileSize(path, width, height) || width < 1 || height < 1)
        return false;
    node.SetNaturalSize(float(width) / float(height), 1.0f);
    return true;
}

// Cases in order: CTRL background, one selected library graphic renamed in place, one selected
// photograph replaced, one selected masked frame filled, else a new object at the point.
CTreeNode* PlaceGraphic(CPaginaTreeNode& page, const std::string& name, bool personal, SPoint at, const SDropKeys& keys,
                        const PictureLoader& load)
{
    auto node = std::make_unique<CImageTreeNode>(&page, name);
    node->SetPersonal(personal);
    node->SetRotation(0.0f);
    if (!Load(load, *node))
        return nullptr;
    page.RecordUndo();
    if (keys.ctrl) {
        CImgTreeNode* raw = node.get();
        SetBackgroundPicture(page, std::move(node));
        return raw;
    }
    CTreeNode* single = SingleSelected(page);
    if (single && single->Kind() == kKindLibraryImage) {
        if (auto* graphic = dynamic_cast<CImgTreeNode*>(single)) {
            // The existing graphic keeps its geometry and only changes picture; the new node, and
            // whatever the loader did to it, is discarded on return.
            graphic->SetPictureName(name);
            graphic->SetPersonal(personal);
            graphic->SetLoaded(false);
            return graphic;
        }
    }
    if (single && single->Kind() == kKindPhoto) {
        if (auto* photo = dynamic_cast<CImgTreeNode*>(single)) {
            DropUse(page, *photo);
            return ReplaceObject(*photo, std::move(node));
        }
    }
    if (IsMaskedFrame(single))
        return PutInFrame(*static_cast<CCorniceTreeNode*>(single), std::move(node));
    return PutOnPage(page, std::move(node), at);
}

CTreeNode* PlaceFrame(CPaginaTreeNode& page, const std::string& name, bool personal, SPoint at, const SDropKeys& keys,
                      const PictureLoader& load)
{
    auto frame = std::make_unique<CCorniceTreeNode>(&page, name);
    frame->SetPersonal(personal);
    frame->SetRotation(0.0f);
    if (!Load(load, *frame))
        return nullptr;
    page.RecordUndo();
    CCorniceTreeNode* raw = frame.get();
    if (keys.ctrl && keys.space) {
        SetBackgroundPicture(page, std::move(frame));
        return raw;
    }
    if (keys.ctrl) {
        // CTRL alone: the frame covers the whole page from the origin and is locked; with ALT it
        // is masked and takes the selected children, whose box is not used.
        raw->SetFittedSize(true, page.GetNaturalWidth(), page.GetNaturalHeight());
        raw->SetPosition(0.0f, 0.0f);
        raw->SetMasked(keys.alt);
        if (keys.alt) {
            SRect box;
            for (NodePtr& member : TakeSelectedChildren(page, box))
                raw->AddChild(std::move(member), true);
        }
        raw->SetLocked(true);
        page.AddChild(std::move(frame), true);
        return raw;
    }
    raw->SetMasked(keys.alt);
    // The size and turn of the one selected object, or the box of several.
    CTreeNode* one = nullptr;
    // Only the page's direct children count; selected nodes inside groups or frames are ignored.
    int selected = 0;
    for (const auto& child : page.Children())
        if (child->IsSelected()) {
            one = child.get();
            ++selected;
        }
    if (selected == 0) {
        raw->SetScale(kNewScale, kNewScale);
        raw->SetPosition(at.x, at.y);
        page.AddChild(std::move(frame), true);
        return raw;
    }
    float width = 0.0f, height = 0.0f, rotation = 0.0f;
    if (selected == 1) {
        // One object: the frame takes its scaled size, e.g. natural 1.5 by 1 at scale 0.2 gives
        // 0.3 by 0.2, and its rotation; several give their box and rotation 0.
        width = one->GetNaturalWidth() * one->GetScaleX();
        height = one->GetNaturalHeight() * one->GetScaleY();
        rotation = one->GetRotation();
    }
    SRect box;
    // Taken after the single size is read, as this removes the objects; the box gives the centre
    // in both cases.
    std::vector<NodePtr> members = TakeSelectedChildren(page, box);
    if (selected > 1) {
        width = box.Width();
        height = box.Height();
    }
    const float nw = raw->GetNaturalWidth(), nh = raw->GetNaturalHeight();
    // The scale makes the frame's natural size match the target: 0.3 wide over a natural 1.5 gives
    // 0.2; a zero natural side uses the target itself as the scale.
    raw->SetScale(nw != 0.0f ? width / nw : width, nh != 0.0f ? height / nh : height);
    raw->SetPosition((box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f);
    raw->SetRotation(rotation);
    // The members move into the frame in stacking order; their own positions are not changed here.
    for (NodePtr& member : members)
        raw->AddChild(std::move(member), true);
    page.AddChild(std::move(frame), true);
    return raw;
}

// Only one selected photograph or frame takes an effect; the undo snapshot is recorded only then,
// just before the effect is set on it.
CTreeNode* ApplyEffectToSelection(CPaginaTreeNode& page, const std::string& name, bool personal)
{
    CTreeNode* single = SingleSelected(page);
    if (!single || !(single->Kind() == kKindPhoto || single->Kind() == kKindFrame))
        return nullptr;
    auto* target = dynamic_cast<CImgTreeNode*>(single);
    if (!target)
        return nullptr;
    auto effect = std::make_unique<CEffectTreeNode>(target, name);
    effect->SetPersonal(personal);
    page.RecordUndo();
    target->SetEffect(std::move(effect));
    return target;
}

} // namespace treeNode
