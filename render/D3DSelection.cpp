/*
 * Draws an object's selection: a red outline of its rectangle and, once resources exist, one
 * handle picture per handle code from kHandleRotate to kHandleLeft. CreateResources must run while
 * the render context has a device; it makes every handle from two program bitmaps. Each Draw
 * places the handles again from SelectionHandleGeometry at the current zoom, and HandleAt
 * hit-tests against that same geometry.
 */
#include "render/D3DSelection.h"

#include "render/Bitmaps.h"
#include "render/D3DObj.h"

namespace render {

CD3DSelection::CD3DSelection(CD3DObj* renderContext)
    : m_rc(renderContext)
{}

CD3DSelection::~CD3DSelection() = default;

bool CD3DSelection::CreateResources()
{
    // Repeated calls do nothing once the handles exist.
    if (m_created)
        return true;
    if (!m_rc || !m_rc->Device())
        return false;
    imaging::CImage resize, rotate;
    // Each bitmap is made once and loaded into every handle's own tiles.
    const bool haveResize = MakeProgramBitmap(kBitmapResizeHandle, resize);
    const bool haveRotate = MakeProgramBitmap(kBitmapRotateHandle, rotate);
    for (int code = treeNode::kHandleRotate; code <= treeNode::kHandleLeft; ++code) {
        auto handle = std::make_unique<CD3DImage>(m_rc);
        handle->SetHitScale(2.0f);
        // This scale is only a starting value; Draw replaces it with the handle geometry.
        handle->SetScale(0.02f, 0.02f);
        const bool isRotate = code == treeNode::kHandleRotate;
        // A picture that cannot be made leaves its handle empty (invisible).
        if ((isRotate && haveRotate) || (!isRotate && haveResize))
            handle->LoadFromImage(isRotate ? rotate : resize);
        // Handles are indexed by their code, so the array needs at least kHandleLeft + 1 entries.
        m_handles[size_t(code)] = std::move(handle);
    }
    m_created = true;
    return true;
}

void CD3DSelection::ReleaseResources()
{
    for (auto& h : m_handles)
        h.reset();
    m_created = false;
}

void CD3DSelection::SetPosition(float x, float y)
{
    m_x = x;
    m_y = y;
}

void CD3DSelection::SetScale(float sx, float sy)
{
    m_scaleX = sx;
    m_scaleY = sy;
}

void CD3DSelection::SetRotation(float radians) { m_rotation = radians; }

void CD3DSelection::SetGeometry(const treeNode::CObjectGeometry& g)
{
    m_x = g.x;
    m_y = g.y;
    m_scaleX = g.scaleX;
    m_scaleY = g.scaleY;
    m_rotation = g.rotation;
    m_width = g.naturalWidth;
}

treeNode::CObjectGeometry CD3DSelection::Geometry() const
{
    treeNode::CObjectGeometry g;
    g.x = m_x;
    g.y = m_y;
    g.scaleX = m_scaleX;
    g.scaleY = m_scaleY;
    g.rotation = m_rotation;
    g.naturalWidth = m_width;
    g.naturalHeight = 1.0f;
    return g;
}

void CD3DSelection::Draw(bool withHandles)
{
    if (!m_rc || !m_rc->Device())
        return;
    m_world = Mat4::Scaling(m_scaleX, m_scaleY, 1.0f) * Mat4::RotationZ(m_rotation) * Mat4::Translation(m_x, m_y, 0.0f);
    // Without handles the view is left out, so the outline ignores pan and zoom.
    const Mat4 transform = withHandles ? m_world * m_rc->View() * m_rc->Projection() : m_world * m_rc->Projection();
    const float h = m_width / 2.0f;
    // A closed five-point rectangle centred on the origin, m_width wide and 1 high; width 1.5
    // gives x = ±0.75, y = ±0.5.
    const float outline[] = {h, 0.5f, h, -0.5f, -h, -0.5f, -h, 0.5f, h, 0.5f};
    m_rc->Device()->DrawLineStrip(outline, 5, transform, 0xFFFF0000);
    if (!withHandles || !m_created)
        return;
    const treeNode::CObjectGeometry g = Geometry();
    for (int code = treeNode::kHandleRotate; code <= treeNode::kHandleLeft; ++code) {
        CD3DImage* handle = m_handles[size_t(code)].get();
        if (!handle || !handle->HasTextures())
            continue;
        // Placement is worked out again on every draw because it depends on the current zoom.
        const treeNode::CObjectGeometry hg = treeNode::SelectionHandleGeometry(g, code, m_rc->ZoomX(), m_rc->ZoomY());
        handle->SetPosition(hg.x, hg.y);
        handle->SetScale(hg.scaleX, hg.scaleY);
        handle->SetRotation(hg.rotation);
        handle->Draw(kDrawNormal, 0);
    }
}

int CD3DSelection::HandleAt(float x, float y) const
{
    if (!m_rc)
        return treeNode::kHandleNone;
    const treeNode::CObjectGeometry g = Geometry();
    for (int code = treeNode::kHandleRotate; code <= treeNode::kHandleLeft; ++code) {
        const CD3DImage* handle = m_handles[size_t(code)].get();
        // A handle without picture is never hit.
        if (m_created && (!handle || !handle->HasTextures()))
            continue;
        const treeNode::CObjectGeometry hg = treeNode::SelectionHandleGeometry(g, code, m_rc->ZoomX(), m_rc->ZoomY());
        if (hg.HitPoint(x, y, m_rc->ViewTransform(), 2.0f))
            return code;
    }
    return treeNode::kHandleNone;
}

} // namespace render
