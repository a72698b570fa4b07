// Geometry, hit tests and handles shared by everything placed on a page.
#include "model/Nodes.h"

#include <algorithm>
#include <cmath>

namespace treeNode {

namespace {

// With no renderer attached, a default view transform is used, so hit tests and handle lookups
// still work on a node that is not being drawn.
SViewTransform ViewOf(const CTreeNode& node)
{
    const IRenderContext* rc = node.GetRenderer();
    return rc ? rc->ViewTransform() : SViewTransform{};
}

} // namespace

// The corners may come in any order: they are sorted so that left < right and top is the larger y.
// A locked node never matches unless includeLocked is set. With hits null, only the result is
// returned.
bool CPlacedTreeNode::SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked)
{
    if (m_locked && !includeLocked)
        return false;
    const float left = std::min(x1, x2), right = std::max(x1, x2);
    const float top = std::max(y1, y2), bottom = std::min(y1, y2);
    if (!m_geom.HitRect(left, top, right, bottom, ViewOf(*this)))
        return false;
    if (hits)
        hits->push_back(this);
    return true;
}

// The same rules as SelectInRect apply to locking and to a null hits list, but here a single point
// is tested against the node's geometry in the current view.
bool CPlacedTreeNode::HitTest(float x, float y, NodeList* hits, bool includeLocked)
{
    if (m_locked && !includeLocked)
        return false;
    if (!m_geom.HitPoint(x, y, ViewOf(*this)))
        return false;
    if (hits)
        hits->push_back(this);
    return true;
}

void CPlacedTreeNode::ScaleBy(float fx, float fy)
{
    m_geom.scaleX *= fx;
    m_geom.scaleY *= fy;
}

void CPlacedTreeNode::SetScale(float sx, float sy)
{
    m_geom.scaleX = sx;
    m_geom.scaleY = sy;
}

void CPlacedTreeNode::RotateBy(float angle) { m_geom.rotation += angle; }

void CPlacedTreeNode::MoveBy(float dx, float dy)
{
    m_geom.x += dx;
    m_geom.y += dy;
}

void CPlacedTreeNode::SetPosition(float x, float y)
{
    m_geom.x = x;
    m_geom.y = y;
}

void CPlacedTreeNode::SetRotation(float angle) { m_geom.rotation = angle; }

// The target geometry is worked out first, then applied through SetScale and MoveBy rather than
// written into m_geom, so overrides carry their content along. For example, if g.x is 0.3 and
// m_geom.x is 0.1, the call is MoveBy(0.2, …).
void CPlacedTreeNode::DragHandle(int code, float dx, float dy, bool keepAspect)
{
    if (code == kHandleNone || code == kHandleRotate)
        return;
    // Through the virtual setters, so that what a node carries follows it.
    const CObjectGeometry g = DragHandleGeometry(m_geom, code, dx, dy, keepAspect);
    const float mx = g.x - m_geom.x, my = g.y - m_geom.y;
    SetScale(g.scaleX, g.scaleY);
    MoveBy(mx, my);
}

// Without a renderer the zoom counts as 1 on both axes.
int CPlacedTreeNode::HandleAt(float x, float y)
{
    const IRenderContext* rc = GetRenderer();
    const float zx = rc ? rc->ZoomX() : 1.0f;
    const float zy = rc ? rc->ZoomY() : 1.0f;
    return SelectionHandleAt(m_geom, ViewOf(*this), zx, zy, x, y);
}

// The result is added to rect, not assigned to it, so a caller can gather the bounds of several
// nodes into one box.
void CPlacedTreeNode::GetBounds(SRect& rect, bool) const { rect.Add(m_geom.Bounds()); }

// Both scales take the larger magnitude and keep their own sign. For example, (-0.5, 0.3) gives m
// = 0.5 and becomes (-0.5, 0.5), so a mirrored side stays mirrored.
void CPlacedTreeNode::RestoreAspect()
{
    // Through SetScale, as every sizing command, so that a group's members
    // and a frame's photographs follow the new box.
    const float m = std::max(std::fabs(m_geom.scaleX), std::fabs(m_geom.scaleY));
    SetScale(std::copysign(m, m_geom.scaleX), std::copysign(m, m_geom.scaleY));
}

// A preview changes only the colour shown. RestoreColor later brings back the committed m_color.
void CPlacedTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    m_shownColor = color;
    if (!previewOnly)
        m_color = color;
}

void CPlacedTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    m_shownColor.alpha = alpha;
    if (!previewOnly)
        m_color.alpha = alpha;
}

void CPlacedTreeNode::RestoreColor() { m_shownColor = m_color; }

} // namespace treeNode
