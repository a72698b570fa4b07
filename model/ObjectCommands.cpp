// Commands on the selected objects of a page: selection, delete, the object
// clipboard, grouping, stacking order, alignment, sizes, effects, background.
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/UndoSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace treeNode {

namespace {

// Indices of the selected direct children, in child order.
std::vector<size_t> SelectedChildIndices(const CTreeNode& page)
{
    // Indices are ascending, so callers can walk them from the back. Removing the child at one
    // index then leaves every smaller index pointing at the same child.
    std::vector<size_t> out;
    for (size_t i = 0; i < page.ChildCount(); ++i)
        if (page.Child(i)->IsSelected())
            out.push_back(i);
    return out;
}

// The kind alone does not decide: the node must also be a CImgTreeNode. A null node gives false.
bool IsPhotoOrFrame(const CTreeNode* node)
{
    return node && (node->Kind() == kKindPhoto || node->Kind() == kKindFrame)
           && dynamic_cast<const CImgTreeNode*>(node);
}

// Folds a group's (or frame's) colour into a member's own: each component
// that is not neutral in the group multiplies the member's; contrast, whose
// neutral value is 0.5, multiplies twice the product.
CImgColor FoldColour(const CImgColor& member, const CImgColor& group)
{
    const CImgColor neutral;
    CImgColor c = member;
    // Example: a member red of 0.8 under a non-neutral group red of 0.5 becomes 0.4. A member
    // contrast of 0.6 under a group contrast of 0.7 becomes 0.6 * 0.7 * 2 = 0.84.
    auto fold = [](float& m, float g, float n, float factor) {
        if (g != n)
            m = m * g * factor;
    };
    fold(c.red, group.red, neutral.red, 1.0f);
    fold(c.green, group.green, neutral.green, 1.0f);
    fold(c.blue, group.blue, neutral.blue, 1.0f);
    fold(c.brightness, group.brightness, neutral.brightness, 1.0f);
    fold(c.contrast, group.contrast, neutral.contrast, 2.0f);
    fold(c.saturation, group.saturation, neutral.saturation, 1.0f);
    fold(c.alpha, group.alpha, neutral.alpha, 1.0f);
    return c;
}

} // namespace

void CPaginaTreeNode::SelectAll()
{
    // Only direct children are visited.
    for (const auto& child : m_children)
        child->SetSelected(true);
}

bool CPaginaTreeNode::CanUngroup() const
{
    // Fails unless exactly one object is selected. m_selectionList is checked as well because
    // front() below needs a non-empty list.
    if (CountSelected() != 1 || m_selectionList.empty())
        return false;
    // A group or frame selected inside another group (with Alt) is not
    // taken apart: only one that lies on the page itself.
    const CTreeNode* first = m_selectionList.front();
    return first->GetParent() == this && (first->Kind() == kKindGroup || first->Kind() == kKindFrame);
}

bool CPaginaTreeNode::DeleteSelection()
{
    if (CountSelected() == 0)
        return false;
    // The undo state is taken before any child leaves the page.
    RecordUndo();
    CVelanzaTreeNode* album = Album();
    std::vector<NodePtr> removed;
    const std::vector<size_t> indices = SelectedChildIndices(*this);
    // Walking from the highest index down keeps the remaining indices valid after each removal.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        CTreeNode* node = Child(*it);
        // Selection is cleared on the node and its subtree before it is detached. With an album,
        // the photographs it holds stop counting as placed.
        DeselectSubtree(*node);
        if (album)
            ChangePhotoReferences(*album, *node, -1);
        // The removed nodes are held until the method returns, so they are all destroyed together
        // after the loop.
        removed.push_back(RemoveChildAt(*it));
    }
    return true;
}

bool CPaginaTreeNode::CopyObjects()
{
    CVelanzaTreeNode* album = Album();
    if (!album || CountSelected() == 0)
        return false;
    // The clipboard belongs to the album, which is also the parent of its
    // nodes: they outlive the page they were copied from.
    std::vector<NodePtr>& clipboard = album->ObjectClipboard();
    // A copy replaces whatever the clipboard held. Copy takes the nodes in selection order. Unlike
    // cut, it leaves the photo reference counts alone, since the originals stay on the page.
    clipboard.clear();
    for (CTreeNode* node : m_selectionList)
        clipboard.push_back(node->Clone(album));
    return true;
}

bool CPaginaTreeNode::CutObjects()
{
    CVelanzaTreeNode* album = Album();
    if (!album || CountSelected() == 0)
        return false;
    RecordUndo();
    std::vector<NodePtr>& clipboard = album->ObjectClipboard();
    clipboard.clear();
    const std::vector<size_t> indices = SelectedChildIndices(*this);
    std::vector<NodePtr> taken;
    // Nodes are taken from the top index down. The second loop reverses that, so the clipboard
    // holds them in their page stacking order.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        CTreeNode* node = Child(*it);
        DeselectSubtree(*node);
        ChangePhotoReferences(*album, *node, -1);
        taken.push_back(RemoveChildAt(*it));
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        (*it)->SetParent(album);
        clipboard.push_back(std::move(*it));
    }
    return true;
}

bool CPaginaTreeNode::PasteObjects()
{
    CVelanzaTreeNode* album = Album();
    if (!album || album->ObjectClipboard().empty())
        return false;
    RecordUndo();
    ClearSelection();
    // Each paste clones the clipboard again, so the clipboard stays intact and can be pasted any
    // number of times. The held nodes never move, so repeated pastes land on the same spot.
    for (const NodePtr& held : album->ObjectClipboard()) {
        NodePtr copy = held->Clone(this);
        // The raw pointer is taken before the node is moved into the page, so it stays usable
        // after AddChild.
        CTreeNode* node = copy.get();
        // Offset 0.1 page units right and 0.1 down (y runs upwards).
        node->MoveBy(0.1f, -0.1f);
        AddChild(std::move(copy), true);
        node->SetSelected(true);
        // Pasted copies count as placed photographs, balancing the -1 of cut and delete.
        ChangePhotoReferences(*album, *node, +1);
    }
    return true;
}

std::unique_ptr<CGruppoTreeNode> CPaginaTreeNode::GroupSelectionDetached()
{
    // The group is returned unattached, and the caller decides where it goes. With nothing
    // selected, null is returned before any undo step is recorded.
    const std::vector<size_t> indices = SelectedChildIndices(*this);
    if (indices.empty())
        return nullptr;
    RecordUndo();
    auto group = std::make_unique<CGruppoTreeNode>(this);
    group->SetRotation(0.0f);
    // Members keep their order; each leaves the page (and the selection).
    std::vector<NodePtr> members;
    // Members are removed from the top down and then added in reverse, which restores their
    // bottom-to-top order inside the group.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        DeselectSubtree(*Child(*it));
        members.push_back(RemoveChildAt(*it));
    }
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        group->AddChild(std::move(*it), true);
    // Runs only after every member is added, so the fit sees the complete set.
    group->FitToMembers();
    return group;
}

bool CPaginaTreeNode::GroupSelection()
{
    const std::vector<size_t> indices = SelectedChildIndices(*this);
    // Grouping needs at least two selected children.
    if (indices.size() < 2)
        return false;
    // The group takes the stacking place of the topmost selected object.
    const size_t place = indices.back() - (indices.size() - 1);
    std::unique_ptr<CGruppoTreeNode> group = GroupSelectionDetached();
    CTreeNode* raw = group.get();
    InsertChild(place, std::move(group));
    // The members were deselected as they left, so the new group is selected in their place.
    raw->SetSelected(true);
    return true;
}

bool CPaginaTreeNode::UngroupSelection()
{
    if (!CanUngroup())
        return false;
    RecordUndo();
    // CanUngroup guarantees that the front of the selection list is a group or frame lying on this
    // page.
    CTreeNode* g = m_selectionList.front();
    const bool frame = g->Kind() == kKindFrame;
    // A group without a colour folds as the default colour, which equals FoldColour's neutral, so
    // member colours stay as they are.
    const CImgColor groupColour = g->GetColor() ? *g->GetColor() : CImgColor();
    // Only g leaves the page; whatever else is selected (members of other
    // groups) stays where it is, selected.
    DeselectSubtree(*g);
    // owned keeps the group alive, so g stays valid for the frame case below.
    NodePtr owned = RemoveChild(g);
    if (!owned)
        return false;
    // The members move to the page on top, selected, with the group's colour
    // folded into theirs. An effect stays with its frame.
    std::vector<NodePtr> members;
    // Children are taken from the end so that indices stay valid. Effects are skipped and stay
    // inside the group node. The reverse afterwards restores the members' original order.
    for (size_t i = owned->ChildCount(); i-- > 0;) {
        if (owned->Child(i)->Kind() == kKindEffect)
            continue;
        members.push_back(owned->RemoveChildAt(i));
    }
    std::reverse(members.begin(), members.end());
    for (NodePtr& member : members) {
        CTreeNode* m = member.get();
        if (const CImgColor* own = m->GetColor())
            m->SetColor(FoldColour(*own, groupColour), false);
        AddChild(std::move(member), true);
        m->SetSelected(true);
    }
    // A frame keeps its effect children and returns to the page after its former members, selected
    // with them. A plain group is destroyed when owned goes out of scope.
    if (frame) {
        AddChild(std::move(owned), true);
        g->SetSelected(true);
    }
    return true;
}

bool CPaginaTreeNode::BringToFront()
{
    // Example: with children A B C D and B, D selected, removal leaves A C, then B and D are
    // appended, giving A C B D. The selected objects keep their relative order and end last, which
    // is the top.
    const std::vector<size_t> indices = SelectedChildIndices(*this);
    if (indices.empty())
        return false;
    RecordUndo();
    std::vector<NodePtr> moved;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        // The pointers are moved within m_children itself. No node leaves the page and no
        // deselection is done, unlike the removal commands.
        moved.push_back(std::move(m_children[*it]));
        m_children.erase(m_children.begin() + std::ptrdiff_t(*it));
    }
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        m_children.push_back(std::move(*it));
    return true;
}

bool CPaginaTreeNode::SendToBack()
{
    // Example: with A B C D and A, C selected, moved is collected as C A. It is reversed to A C
    // and inserted at the front, giving A C B D.
    const std::vector<size_t> indices = SelectedChildIndices(*this);
    if (indices.empty())
        return false;
    RecordUndo();
    std::vector<NodePtr> moved;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        moved.push_back(std::move(m_children[*it]));
        m_children.erase(m_children.begin() + std::ptrdiff_t(*it));
    }
    std::reverse(moved.begin(), moved.end());
    m_children.insert(m_children.begin(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    return true;
}

bool CPaginaTreeNode::AlignSelection(int edge, int reference, float a, float b)
{
    // Rejects edge and reference codes outside the enum ranges. Any valid reference other than the
    // two named cases falls to the default branch below.
    if (edge < kAlignLeft || edge > kAlignCentre || reference < kRefPage || reference > kRefGuides)
        return false;
    if (m_selectionList.empty())
        return false;
    SRect ref;
    switch (reference) {
    case kRefPage:
        // The page reference is the page centre, the origin of page units, so every edge and
        // centre lines up there.
        ref.left = ref.right = ref.top = ref.bottom = 0.0f;
        a = b = 0.0f;
        break;
    case kRefLastSelected: {
        // The last selected object is the reference: its bounds give the edges and its position
        // gives the centre.
        const CTreeNode* last = m_selectionList.back();
        last->GetBounds(ref, false);
        a = last->GetX();
        b = last->GetY();
        break;
    }
    default:
        // Otherwise a and b are a guide point. The reference rectangle collapses to that point, so
        // edges and centres align on the same coordinates.
        ref.left = ref.right = a;
        ref.top = ref.bottom = b;
        break;
    }
    RecordUndo();
    // Works on a copy of the selection list, walked from the back.
    const NodeList selection = m_selectionList;
    size_t end = selection.size();
    // The reference object itself is not moved.
    if (reference == kRefLastSelected)
        --end;
    for (size_t k = end; k-- > 0;) {
        CTreeNode* node = selection[k];
        if (!node->IsSelectable())
            continue;
        SRect box;
        node->GetBounds(box, false);
        // Edges move by the gap between the reference and the object's bounds: ref.left 0.2 and
        // box.left -0.1 move the object 0.3 right. The centre cases set the position directly and
        // keep the other coordinate.
        switch (edge) {
        case kAlignLeft: node->MoveBy(ref.left - box.left, 0.0f); break;
        case kAlignRight: node->MoveBy(ref.right - box.right, 0.0f); break;
        case kAlignTop: node->MoveBy(0.0f, ref.top - box.top); break;
        case kAlignBottom: node->MoveBy(0.0f, ref.bottom - box.bottom); break;
        case kAlignCentreX: node->SetPosition(a, node->GetY()); break;
        case kAlignCentreY: node->SetPosition(node->GetX(), b); break;
        default: node->SetPosition(a, b); break;
        }
    }
    return true;
}

bool CPaginaTreeNode::AlignCropToImage()
{
    // Needs exactly two selected objects, the first a photograph. The first is fitted to the
    // second, the last selected.
    if (m_selectionList.size() != 2 || m_selectionList.front()->Kind() != kKindPhoto)
        return false;
    auto* crop = dynamic_cast<CImgTreeNode*>(m_selectionList.front());
    if (!crop)
        return false;
    RecordUndo();
    crop->FitToObject(*m_selectionList.back());
    return true;
}

bool CPaginaTreeNode::MatchLastSelected(
        const std::function<void(float sx, float sy, float rx, float ry, float& nx, float& ny)>& newScales)
{
    // The last selected object supplies the reference scales. newScales derives each other
    // object's scales from its own and the reference's, and objects that are not selectable are
    // skipped.
    if (m_selectionList.size() < 2)
        return false;
    RecordUndo();
    const float rx = m_selectionList.back()->GetScaleX();
    const float ry = m_selectionList.back()->GetScaleY();
    // Starts below the last entry, so the reference itself is never rescaled.
    for (size_t k = m_selectionList.size() - 1; k-- > 0;) {
        CTreeNode* n = m_selectionList[k];
        if (!n->IsSelectable())
            continue;
        float nx = 0.0f, ny = 0.0f;
        newScales(n->GetScaleX(), n->GetScaleY(), rx, ry, nx, ny);
        n->SetScale(nx, ny);
    }
    return true;
}

bool CPaginaTreeNode::MatchHeight(bool keep)
{
    return MatchLastSelected([keep](float sx, float sy, float, float ry, float& nx, float& ny) {
        // Takes the reference height; with keep, the width scale follows the object's ratio.
        // Example: sx 2, sy 1, ry 3 gives nx 6, ny 3. A zero sy leaves the width unchanged.
        nx = (keep && sy != 0.0f) ? sx / sy * ry : sx;
        ny = ry;
    });
}

bool CPaginaTreeNode::MatchWidth(bool keep)
{
    return MatchLastSelected([keep](float sx, float sy, float rx, float, float& nx, float& ny) {
        nx = rx;
        // Takes the reference width; with keep, the height follows the ratio. Example: sx 2, sy 1,
        // rx 4 gives ny 2.
        ny = (keep && sy != 0.0f && sx / sy != 0.0f) ? rx / (sx / sy) : sy;
    });
}

bool CPaginaTreeNode::MatchSize(bool keep)
{
    return MatchLastSelected([keep](float sx, float sy, float rx, float ry, float& nx, float& ny) {
        nx = rx;
        ny = ry;
        // With keep, a wider-than-tall object (sx > sy) takes the reference width and derives its
        // height. Otherwise it takes the reference height and derives its width. Example: sx 1, sy
        // 2 (q 0.5), rx 3, ry 4 gives nx 2, ny 4.
        if (keep && sy != 0.0f && sx / sy != 0.0f) {
            const float q = sx / sy;
            if (sx > sy)
                ny = rx / q;
            else
                nx = q * ry;
        }
    });
}

bool CPaginaTreeNode::FitSelectionToPage(bool halfPage, bool keep)
{
    if (m_selectionList.empty())
        return false;
    RecordUndo();
    // The target is the page's natural width, halved for a half page.
    float c = GetNaturalWidth();
    if (halfPage)
        c /= 2.0f;
    for (size_t k = m_selectionList.size(); k-- > 0;) {
        CTreeNode* n = m_selectionList[k];
        if (!n->IsSelectable())
            continue;
        const float W = n->GetNaturalWidth(), H = n->GetNaturalHeight();
        // f is c times the object's height-to-width ratio, and a zero side falls back to c.
        // Example: page width 2 and an object 1 by 1 give f = 2.
        const float f = (H == 0.0f || W == 0.0f) ? c : c * H / W;
        const float sx = n->GetScaleX(), sy = n->GetScaleY();
        // With keep and sx equal to sy (q = 1), f = 2 > q gives scales 2, 2. When f does not
        // exceed q, the scales become q and 1. Without keep the result is f, 1.
        if (keep && sy != 0.0f && sx / sy != 0.0f) {
            const float q = sx / sy;
            if (f > q)
                n->SetScale(f, f / q);
            else
                n->SetScale(q, 1.0f);
        } else {
            n->SetScale(f, 1.0f);
        }
    }
    return true;
}

CImgTreeNode* CPaginaTreeNode::EffectTarget() const
{
    // Only the first selected object is the target, whatever else is selected.
    if (m_selectionList.empty() || !IsPhotoOrFrame(m_selectionList.front()))
        return nullptr;
    return static_cast<CImgTreeNode*>(m_selectionList.front());
}

bool CPaginaTreeNode::RemoveEffect()
{
    CImgTreeNode* target = EffectTarget();
    if (!target || !target->GetEffect())
        return false;
    // Not an undo step, but still an edit the next save has to write.
    target->SetEffect(nullptr);
    m_modified = true;
    m_viewChanged = true;
    if (CVelanzaTreeNode* album = Album())
        album->SetStructureChanged(true);
    return true;
}

bool CPaginaTreeNode::ToggleEffectRotation(int degrees)
{
    CImgTreeNode* target = EffectTarget();
    if (!target || !target->GetEffect())
        return false;
    RecordUndo();
    // Asking for the current angle returns to 0; any other request sets it. Example: at 90,
    // ToggleEffectRotation(90) gives 0 and ToggleEffectRotation(180) gives 180.
    target->SetEffectRotation(target->GetEffectRotation() == degrees ? 0 : degrees);
    return true;
}

bool CPaginaTreeNode::ToggleEffectMirror(int axis)
{
    CImgTreeNode* target = EffectTarget();
    if (!target || !target->GetEffect() || (axis != kMirrorHorizontal && axis != kMirrorVertical))
        return false;
    RecordUndo();
    // 1 - axis is used as the other axis, which requires the two axis codes to be 0 and 1.
    const int other = 1 - axis;
    const int code = target->GetEffectMirror();
    int next = code;
    // Flips one axis of the mirror state. None becomes axis, axis becomes none, the other axis
    // becomes both, and both becomes the other axis. Any other stored code is kept.
    if (code == kMirrorNone)
        next = axis;
    else if (code == axis)
        next = kMirrorNone;
    else if (code == other)
        next = kMirrorBoth;
    else if (code == kMirrorBoth)
        next = other;
    target->SetEffectMirror(next);
    return true;
}

bool CPaginaTreeNode::RemoveBackground()
{
    // Without a background nothing is removed and no undo step is recorded.
    if (!m_background)
        return false;
    RecordUndo();
    // A photograph shown as background counts as placed: it stops counting.
    if (CVelanzaTreeNode* album = Album())
        ChangePhotoReferences(*album, *m_background, -1);
    m_background.reset();
    return true;
}

bool CPaginaTreeNode::RotateBackground(float angle)
{
    // Only a background holding an image can turn; a colour-only one returns false.
    if (!m_background || !m_background->HasImage())
        return false;
    RecordUndo();
    m_background->RotateBy(angle);
    return true;
}

bool CPaginaTreeNode::ApplyBackgroundColor(int red, int green, int blue)
{
    // The undo step is recorded before a missing background is created.
    RecordUndo();
    if (!m_background)
        SetBackground(std::make_unique<CSfondoTreeNode>(this));
    // Maps 0..255 to 0..1 and clamps input outside that range: 128 gives about 0.502, 300 gives 1
    // and -5 gives 0.
    auto level = [](int v) { return std::clamp(float(v) / 255.0f, 0.0f, 1.0f); };
    m_background->red = level(red);
    m_background->green = level(green);
    m_background->blue = level(blue);
    return true;
}

} // namespace treeNode
