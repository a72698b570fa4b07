/*
 * Implements the generic node of the scene tree: it owns its children through unique pointers,
 * maps each kind to its element name through a table indexed by NodeKind, and saves itself and its
 * subtree to XML recursively. Geometry, colour, selection and resource calls are forwarded to
 * every child, while context queries (renderer, resolution, undo, bookmarks, images) climb the
 * parent chain until some ancestor overrides them. Selection changes bubble up through
 * OnChildSelected. Removing a child first makes the owning page forget that subtree. Subclasses
 * override the leaf behaviour, and these base versions serve as the container behaviour.
 */
#include "model/TreeNode.h"

#include "model/Nodes.h"
#include "model/TreeNodeHelper.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace treeNode {

namespace {

// clang-format off
const std::string kElementNames[] = {
    "immagine", "cornice", "effetto", "image", "gruppo",
    "velanza", "pagina", "testo", "sfondo", "dati", "variabile",
};
// clang-format on
constexpr int kKindCount = int(std::size(kElementNames));

} // namespace

// The table index is the enum value, so the table must list names in NodeKind order. A kind out of
// range, such as 11, returns a static empty string, so callers always get a valid reference.
const std::string& ElementName(NodeKind kind)
{
    static const std::string none;
    return kind >= 0 && kind < kKindCount ? kElementNames[kind] : none;
}

// Linear, case-sensitive exact match. On failure, kind is left untouched.
bool KindOfElement(const char* name, NodeKind& kind)
{
    if (!name)
        return false;
    for (int k = 0; k < kKindCount; ++k)
        if (kElementNames[k] == name) {
            kind = NodeKind(k);
            return true;
        }
    return false;
}

// Only stores the parent; the node is not added to the parent's children here.
CTreeNode::CTreeNode(NodeKind kind, CTreeNode* parent)
    : m_parent(parent)
    , m_kind(kind)
{}

// Each reset runs that child's destructor, which clears its own children first, so the whole
// subtree is destroyed depth first in list order.
CTreeNode::~CTreeNode()
{
    // Children go depth first, in list order.
    for (auto& child : m_children)
        child.reset();
}

// TinyXML owns the element once it is linked. Children are written after the attributes and in
// list order; since ReadChildElements appends, reloading rebuilds the same drawing order.
void CTreeNode::SaveXml(TiXmlNode* parentElement)
{
    auto* element = new TiXmlElement(Name().c_str());
    parentElement->LinkEndChild(element);
    WriteAttributes(element);
    for (auto& child : m_children)
        child->SaveXml(element);
}

void CTreeNode::WriteAttributes(TiXmlElement* element) { WriteLockedLevel(element); }

void CTreeNode::WriteLockedLevel(TiXmlElement* element) const
{
    model::SetIntAttribute(element, "locked", m_locked ? 1 : 0);
    model::SetIntAttribute(element, "level", m_level);
}

void CTreeNode::ReadLockedLevel(const TiXmlElement* element)
{
    int locked = 0;
    // Locked changes only when the attribute was read; any nonzero value means locked.
    if (model::ReadInt(element, "locked", locked))
        m_locked = locked != 0;
    model::ReadInt(element, "level", m_level);
}

bool CTreeNode::SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked)
{
    bool hit = false;
    for (auto& child : m_children)
        hit = child->SelectInRect(x1, y1, x2, y2, hits, includeLocked) || hit;
    return hit;
}

bool CTreeNode::HitTest(float x, float y, NodeList* hits, bool includeLocked)
{
    bool hit = false;
    for (auto& child : m_children)
        hit = child->HitTest(x, y, hits, includeLocked) || hit;
    return hit;
}

// 0 means no frame window.
int CTreeNode::FrameWindowAt(float, float) { return 0; }

// Forward swaps with the next index, which moves the node toward the front since index 0 is drawn
// at the back. For example, i=2 moves to 3. At either end, or when the node is missing from its
// parent (i=-1), nothing happens. A selected neighbour is never swapped past.
void CTreeNode::StepZOrder(bool forward)
{
    if (!m_parent)
        return;
    const int i = m_parent->IndexOfChild(this);
    const int j = forward ? i + 1 : i - 1;
    if (i < 0 || j < 0 || j >= int(m_parent->ChildCount()))
        return;
    if (m_parent->Child(size_t(j))->IsSelected())
        return;
    m_parent->SwapChildren(size_t(i), size_t(j));
}

void CTreeNode::ScaleBy(float fx, float fy)
{
    for (auto& c : m_children)
        c->ScaleBy(fx, fy);
}

void CTreeNode::SetScale(float sx, float sy)
{
    for (auto& c : m_children)
        c->SetScale(sx, sy);
}

void CTreeNode::RotateBy(float angle)
{
    for (auto& c : m_children)
        c->RotateBy(angle);
}

void CTreeNode::MoveBy(float dx, float dy)
{
    for (auto& c : m_children)
        c->MoveBy(dx, dy);
}

void CTreeNode::SetPosition(float x, float y)
{
    for (auto& c : m_children)
        c->SetPosition(x, y);
}

void CTreeNode::SetRotation(float angle)
{
    for (auto& c : m_children)
        c->SetRotation(angle);
}

void CTreeNode::DragHandle(int code, float dx, float dy, bool keepAspect)
{
    // Each child gets the handle mirrored by its own flip, so a child with a negative scale is
    // dragged by the handle on its opposite side.
    for (auto& c : m_children)
        c->DragHandle(c->MirrorHandle(code), dx, dy, keepAspect);
}

void CTreeNode::DragScaleFactors(float x1, float y1, float x2, float y2, float& fx, float& fy) const
{
    // Example: natural width 100 and scaleX 0.5 give w=50. With x1=10, x2=20 and centre X=0,
    // fx=10/50=0.2; since x2 is further from the centre, fx becomes 0.8. A zero size gives 0 and
    // then 1. A resulting factor of 0 is replaced by 1, so the scale never collapses.
    const float w = GetNaturalWidth() * GetScaleX();
    const float h = GetNaturalHeight() * GetScaleY();
    fx = w != 0.0f ? std::fabs(x1 - x2) / w : 0.0f;
    fy = h != 0.0f ? std::fabs(y1 - y2) / h : 0.0f;
    fx = std::fabs(x2 - GetX()) > std::fabs(x1 - GetX()) ? 1.0f - fx : 1.0f + fx;
    fy = std::fabs(y2 - GetY()) > std::fabs(y1 - GetY()) ? 1.0f - fy : 1.0f + fy;
    if (fx == 0.0f)
        fx = 1.0f;
    if (fy == 0.0f)
        fy = 1.0f;
}

float CTreeNode::DragAngle(float x1, float y1, float x2, float y2) const
{
    SPoint centre{GetX(), GetY()};
    // The centre is mapped into view coordinates, the same space as the drag points, when a
    // renderer is reachable.
    if (const IRenderContext* rc = GetRenderer())
        centre = rc->ViewTransform().Apply(centre);
    const float ax = x1 - centre.x, ay = y1 - centre.y;
    const float bx = x2 - centre.x, by = y2 - centre.y;
    const float norms = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    if (norms == 0.0f)
        return 0.0f;
    const float cosine = (ax * bx + ay * by) / norms;
    // Rounding can push the cosine just outside [-1,1], and acos then gives NaN, which is treated
    // as no rotation.
    const float angle = std::acos(cosine);
    if (std::isnan(angle))
        return 0.0f;
    // The sign comes from the cross product. For a=(1,0) and b=(0,1), the dot product is 0, so the
    // angle is pi/2; the cross product is 1>0, so the result is -pi/2.
    return (ax * by - ay * bx) <= 0.0f ? angle : -angle;
}

// No handle and the rotation handle pass through unchanged. Otherwise codes are swapped in pairs
// by which scales are negative. With only x negative, 2↔4, 6↔8 and 5↔9, while 3 and 7 stay as they
// are.
int CTreeNode::MirrorHandle(int code) const
{
    if (code == kHandleNone || code == kHandleRotate)
        return code;
    const bool mx = GetScaleX() < 0.0f;
    const bool my = GetScaleY() < 0.0f;
    auto swap = [code](std::initializer_list<std::pair<int, int>> pairs) {
        for (auto [a, b] : pairs) {
            if (code == a)
                return b;
            if (code == b)
                return a;
        }
        return code;
    };
    if (mx && my)
        return swap({{2, 6}, {3, 7}, {4, 8}, {5, 9}});
    if (mx)
        return swap({{2, 4}, {6, 8}, {5, 9}});
    if (my)
        return swap({{2, 8}, {3, 7}, {4, 6}});
    return code;
}

void CTreeNode::GetBounds(SRect& rect, bool selectedOnly) const
{
    for (const auto& c : m_children)
        if (!selectedOnly || c->IsSelected())
            c->GetBounds(rect, false);
}

void CTreeNode::RestoreAspect()
{
    for (auto& c : m_children)
        if (c->IsSelectable())
            c->RestoreAspect();
}

void CTreeNode::CollectByKind(NodeKind kind, NodeList& out)
{
    for (auto& c : m_children) {
        // Pushed before recursing, so parents come before their descendants. This node itself is
        // never included.
        if (c->m_kind == kind)
            out.push_back(c.get());
        c->CollectByKind(kind, out);
    }
}

void CTreeNode::CollectByName(const std::string& name, NodeList& out)
{
    NodeKind kind;
    if (KindOfElement(name.c_str(), kind))
        CollectByKind(kind, out);
}

void CTreeNode::AddChild(NodePtr child, bool atEnd)
{
    if (!child)
        return;
    // The parent is set before the move, because child is empty afterwards. With atEnd false, the
    // child goes to index 0, the back of the drawing order.
    child->m_parent = this;
    if (atEnd || m_children.empty())
        m_children.push_back(std::move(child));
    else
        m_children.insert(m_children.begin(), std::move(child));
}

void CTreeNode::InsertChild(size_t index, NodePtr child)
{
    if (!child)
        return;
    child->m_parent = this;
    // The index is clamped, so index 10 with 3 children inserts at 3 (appends).
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + std::ptrdiff_t(index), std::move(child));
}

namespace {
CPaginaTreeNode* OwningPage(CTreeNode* node)
{
    // Starts at the node itself, so a page finds itself.
    for (CTreeNode* n = node; n; n = n->GetParent())
        if (auto* page = dynamic_cast<CPaginaTreeNode*>(n))
            return page;
    return nullptr;
}
} // namespace

NodePtr CTreeNode::RemoveChildAt(size_t index)
{
    if (index >= m_children.size())
        return nullptr;
    // Done while the child is still in place, so the page can clear its records of the subtree
    // before ownership moves. Clearing the parent afterwards makes context lookups from the
    // detached child stop at it.
    if (CPaginaTreeNode* page = OwningPage(this))
        page->ForgetSubtree(m_children[index].get());
    NodePtr child = std::move(m_children[index]);
    m_children.erase(m_children.begin() + std::ptrdiff_t(index));
    child->m_parent = nullptr;
    return child;
}

NodePtr CTreeNode::RemoveChild(CTreeNode* node)
{
    const int i = IndexOfChild(node);
    return i < 0 ? nullptr : RemoveChildAt(size_t(i));
}

void CTreeNode::SwapChildren(size_t i, size_t j)
{
    // Out-of-range indices are ignored silently.
    if (i < m_children.size() && j < m_children.size())
        std::swap(m_children[i], m_children[j]);
}

int CTreeNode::IndexOfChild(const CTreeNode* node) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == node)
            return int(i);
    return -1;
}

void CTreeNode::CloneBaseInto(CTreeNode& copy) const
{
    // Selection is never copied; kind comes from the clone's constructor, and render resources are
    // left empty. Children are cloned with the copy as their parent and appended in order.
    copy.m_locked = m_locked;
    copy.m_container = m_container;
    copy.m_level = m_level;
    copy.m_selected = false;
    for (const auto& c : m_children)
        copy.AddChild(c->Clone(&copy), true);
}

void CTreeNode::ReadChildElements(const TiXmlElement* element)
{
    for (const TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement())
        if (NodePtr child = MakeNodeFromElement(e, this))
            AddChild(std::move(child), true);
}

NodePtr CTreeNode::Clone(CTreeNode* newParent) const
{
    // Builds a plain node of the same kind, so a subclass whose fields must survive a copy
    // overrides this.
    auto copy = std::make_unique<CTreeNode>(m_kind, newParent);
    CloneBaseInto(*copy);
    return copy;
}

bool CTreeNode::ToggleSelected()
{
    // Returns the state before the toggle.
    const bool previous = m_selected;
    SetSelected(!previous);
    return previous;
}

void CTreeNode::SelectChildren(bool selected)
{
    // Reaches direct children only.
    for (auto& c : m_children)
        c->SetSelected(selected);
}

int CTreeNode::HandleAt(float, float) { return kHandleNone; }

int CTreeNode::CountSelected() const
{
    int n = 0;
    for (const auto& c : m_children)
        if (c->IsSelected())
            ++n;
    return n;
}

void CTreeNode::SetSelected(bool selected)
{
    // No notification when nothing changes. Otherwise notification starts at the parent and climbs
    // through OnChildSelected until an override stops it.
    if (m_selected == selected)
        return;
    m_selected = selected;
    if (m_parent)
        m_parent->OnChildSelected(this);
}

void CTreeNode::OnChildSelected(CTreeNode* node)
{
    if (m_parent)
        m_parent->OnChildSelected(node);
}

// A root node has no parent and is therefore selectable.
bool CTreeNode::IsSelectable() const { return !(m_parent && m_parent->IsContainer()); }

void CTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    for (auto& c : m_children)
        c->SetColor(color, previewOnly);
}

void CTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    for (auto& c : m_children)
        c->SetAlpha(alpha, previewOnly);
}

void CTreeNode::RestoreColor()
{
    for (auto& c : m_children)
        c->RestoreColor();
}

// A detached node gets no renderer; with no ancestor answering, low resolution defaults to true.
IRenderContext* CTreeNode::GetRenderer() const { return m_parent ? m_parent->GetRenderer() : nullptr; }
bool CTreeNode::IsLowResolution() const { return m_parent ? m_parent->IsLowResolution() : true; }

void CTreeNode::RecordUndo()
{
    if (m_parent)
        m_parent->RecordUndo();
}

// With no ancestor, renumbering is false and the bookmark is 0.
bool CTreeNode::IsRenumbering() const { return m_parent ? m_parent->IsRenumbering() : false; }
int CTreeNode::NextBookmark() { return m_parent ? m_parent->NextBookmark() : 0; }

velz_imagelist::CMImg* CTreeNode::FindImage(const std::string& pictureName) const
{
    return m_parent ? m_parent->FindImage(pictureName) : nullptr;
}

// Ignores the tree and returns the process-wide helper.
CTreeNodeHelper* CTreeNode::Host() const { return GetTreeNodeHelper(); }

void CTreeNode::ReleaseGraphics()
{
    // This node's resources go first, then those of every descendant.
    m_render.reset();
    for (auto& c : m_children)
        c->ReleaseGraphics();
}

} // namespace treeNode
