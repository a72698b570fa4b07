/*
 * Implements the placed-object geometry. An object's natural rectangle is scaled, rotated about
 * its centre and moved by ToPage, and its four Corners give the page-unit Bounds. Mouse tests run
 * in view coordinates: HitPoint inverts the view transform and undoes position, rotation and
 * scale, and HitRect builds on HitPoint plus a segment-crossing check. Selection handles are small
 * object geometries made by SelectionHandleGeometry, so drawing and SelectionHandleAt share one
 * placement. DragHandleGeometry turns a handle drag in page units into new scales and a new
 * centre.
 */
#include "model/ObjectGeometry.h"

#include <algorithm>
#include <cmath>

namespace treeNode {

// With y upwards, the lower value goes to bottom and the higher to top. Starting from the inverted
// defaults, the first point sets all four sides.
void SRect::Add(float x, float y)
{
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
}

void SRect::Add(const SRect& r)
{
    // An inverted rectangle is skipped so its FLT_MAX start values never spread into the union.
    // Otherwise its two opposite corners suffice.
    if (r.IsInverted())
        return;
    Add(r.left, r.top);
    Add(r.right, r.bottom);
}

bool SViewTransform::Invert(SViewTransform& out) const
{
    // Inverts the 2x2 part with the determinant, then maps the translation back through it.
    // Example: a = d = 2, tx = 4 give out.a 0.5 and out.tx -2, so x' = 6 returns to 1. A zero or
    // non-finite determinant fails and leaves out untouched.
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det))
        return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

SPoint CObjectGeometry::ToPage(float u, float v) const
{
    // Scale first, then the counter-clockwise turn about the centre, then the move. Example:
    // rotation pi/2 at (0, 0) with unit scales maps (1, 0) to about (0, 1).
    const float sx = u * scaleX;
    const float sy = v * scaleY;
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    return {c * sx - s * sy + x, s * sx + c * sy + y};
}

std::array<SPoint, 4> CObjectGeometry::Corners() const
{
    // Half sizes, with v up, so the first corner (-h, v) is top-left.
    const float h = naturalWidth / 2.0f;
    const float v = naturalHeight / 2.0f;
    return {ToPage(-h, v), ToPage(h, v), ToPage(h, -v), ToPage(-h, -v)};
}

SRect CObjectGeometry::Bounds() const
{
    SRect r;
    for (const SPoint& p : Corners())
        r.Add(p.x, p.y);
    return r;
}

bool CObjectGeometry::HitPoint(float px, float py, const SViewTransform& view, float hitScale) const
{
    // Into page units, then into the object's unscaled axes.
    SViewTransform inv;
    // A singular view maps nothing back, so no point hits.
    if (!view.Invert(inv))
        return false;
    const SPoint p = inv.Apply({px, py});
    const float dx = p.x - x;
    const float dy = p.y - y;
    // Turning by -rotation undoes the object's turn. Dividing by the scales then gives
    // natural-rectangle coordinates, which are compared with half the natural sizes times
    // hitScale. A zero scale never hits.
    const float c = std::cos(-rotation);
    const float s = std::sin(-rotation);
    const float u = c * dx - s * dy;
    const float v = s * dx + c * dy;
    if (scaleX == 0.0f || scaleY == 0.0f)
        return false;
    const float lu = u / scaleX;
    const float lv = v / scaleY;
    return std::fabs(lu) <= naturalWidth * hitScale / 2.0f && std::fabs(lv) <= naturalHeight * hitScale / 2.0f;
}

namespace {

bool SegmentsIntersect(SPoint p1, SPoint p2, SPoint q1, SPoint q2)
{
    // Solves for t along p1-p2 at the crossing with the line through q1-q2. It then checks that
    // the crossing lies inside both segments' bounding boxes, with 1e-6 slack. Parallel segments
    // (den 0), collinear ones included, count as not crossing.
    const float d1x = p2.x - p1.x, d1y = p2.y - p1.y;
    const float d2x = q2.x - q1.x, d2y = q2.y - q1.y;
    const float den = d1x * d2y - d1y * d2x;
    if (den == 0.0f)
        return false;
    const float t = ((q1.x - p1.x) * d2y - (q1.y - p1.y) * d2x) / den;
    const float ix = p1.x + t * d1x;
    const float iy = p1.y + t * d1y;
    auto within = [](float v, float a, float b) {
        const float eps = 1e-6f;
        return v >= std::min(a, b) - eps && v <= std::max(a, b) + eps;
    };
    return within(ix, p1.x, p2.x) && within(iy, p1.y, p2.y) && within(ix, q1.x, q2.x) && within(iy, q1.y, q2.y);
}

} // namespace

bool CObjectGeometry::HitRect(float left, float top, float right, float bottom, const SViewTransform& view) const
{
    // Three cases cover an overlap: a rectangle corner inside the quad, a quad corner inside the
    // rectangle, or crossing edges. The rectangle corners stay in view coordinates, because
    // HitPoint maps them itself.
    const SPoint rc[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (const SPoint& p : rc)
        if (HitPoint(p.x, p.y, view))
            return true;
    std::array<SPoint, 4> q = Corners();
    // The quad is moved into view coordinates for the other two tests.
    for (SPoint& p : q)
        p = view.Apply(p);
    for (const SPoint& p : q)
        if (left <= p.x && p.x <= right && bottom <= p.y && p.y <= top)
            return true;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (SegmentsIntersect(q[i], q[(i + 1) % 4], rc[j], rc[(j + 1) % 4]))
                return true;
    return false;
}

CObjectGeometry SelectionHandleGeometry(const CObjectGeometry& g, int code, float zoomX, float zoomY)
{
    const float h = g.naturalWidth / 2.0f;
    CObjectGeometry handle;
    handle.naturalWidth = 1.0f;
    handle.naturalHeight = 1.0f;
    // The rotate handle sits at the top centre, moved 0.03 page units along the object's up
    // direction (-sin, cos). It is 0.02 page units in size at any zoom and turns with the object.
    if (code == kHandleRotate) {
        const SPoint top = g.ToPage(0.0f, 0.5f * g.naturalHeight);
        const float c = std::cos(g.rotation), s = std::sin(g.rotation);
        handle.x = top.x - s * 0.03f;
        handle.y = top.y + c * 0.03f;
        handle.scaleX = handle.scaleY = 0.02f;
        handle.rotation = g.rotation;
        return handle;
    }
    // Each row holds multiples of the half width and of the natural height: code 4 gives (h, 0.5 *
    // naturalHeight), the top-right corner. code must lie in 0..9 to index the table.
    static const float kPlaces[10][2] = {{0, 0}, {0, 0},     {-1, 0.5f}, {0, 0.5f},   {1, 0.5f},
                                         {1, 0}, {1, -0.5f}, {0, -0.5f}, {-1, -0.5f}, {-1, 0}};
    const float u = kPlaces[code][0] * h;
    const float v = kPlaces[code][1] * g.naturalHeight;
    const SPoint p = g.ToPage(u, v);
    handle.x = p.x;
    handle.y = p.y;
    // Dividing by the zoom keeps resize handles the same size on screen; a zero zoom falls back to
    // 0.02.
    handle.scaleX = zoomX != 0.0f ? 0.02f / zoomX : 0.02f;
    handle.scaleY = zoomY != 0.0f ? 0.02f / zoomY : 0.02f;
    return handle;
}

int SelectionHandleAt(const CObjectGeometry& g, const SViewTransform& view, float zoomX, float zoomY, float px,
                      float py)
{
    // Handles are tried in code order, so the rotate handle comes first and the first hit wins
    // where handles overlap.
    for (int code = kHandleRotate; code <= kHandleLeft; ++code)
        if (SelectionHandleGeometry(g, code, zoomX, zoomY).HitPoint(px, py, view, 2.0f))
            return code;
    return kHandleNone;
}

CObjectGeometry DragHandleGeometry(const CObjectGeometry& g, int code, float dx, float dy, bool keepAspect)
{
    // Codes outside the eight resize handles leave the geometry unchanged.
    if (code < kHandleTopLeft || code > kHandleLeft)
        return g;
    const float r = g.rotation;
    const float H = g.scaleY * g.naturalHeight;
    const float Wd = g.naturalWidth * g.scaleX;
    // Edges of the scaled rectangle in its own axes, centred on the object: top T, bottom B, right
    // R, left L.
    float T = H / 2, B = -H / 2, R = Wd / 2, L = -Wd / 2;
    // The page-unit drag is turned by -r into the object's axes, giving u along its width and v
    // along its height.
    const float u = std::cos(-r) * dx - std::sin(-r) * dy;
    const float v = std::sin(-r) * dx + std::cos(-r) * dy;
    const float T2 = T + v, B2 = B + v, R2 = R + u, L2 = L + u;
    const bool corner = code == kHandleTopLeft || code == kHandleTopRight || code == kHandleBottomRight
                        || code == kHandleBottomLeft;
    // T != B keeps the ratio k = width / height defined.
    if (keepAspect && corner && T != B) {
        const float k = (R - L) / (T - B);
        const float w = k * k + 1.0f;
        float ddy = 0, ddx = 0;
        switch (code) {
        case kHandleTopLeft:
            ddy = T2 - B;
            ddx = R - L2;
            break;
        case kHandleTopRight:
            ddy = T2 - B;
            ddx = R2 - L;
            break;
        case kHandleBottomRight:
            ddy = T - B2;
            ddx = R2 - L;
            break;
        default:
            ddy = T - B2;
            ddx = R - L2;
            break;
        }
        // D is chosen so that a box of W = k * D by D has the same diagonal as the dragged box:
        // W*W + D*D = D*D*(k*k + 1) = ddx*ddx + ddy*ddy. Example: a 2 by 1 box (k 2) with
        // top-right dragged by u 1, v 0 gives ddx 3, ddy 1, D = sqrt(10 / 5), about 1.41, and W
        // about 2.83.
        const float D = std::sqrt((ddy * ddy + ddx * ddx) / w);
        const float W = k * D;
        switch (code) {
        case kHandleTopLeft:
            T = B + D;
            L = R - W;
            break; // fixed bottom-right
        case kHandleTopRight:
            T = B + D;
            R = L + W;
            break; // fixed bottom-left
        case kHandleBottomRight:
            B = T - D;
            R = L + W;
            break; // fixed top-left
        default:
            B = T - D;
            L = R - W;
            break; // fixed top-right
        }
    } else {
        switch (code) {
        // Without keep aspect, each dragged edge takes its moved value and the other edges stay.
        case kHandleTop: T = T2; break;
        case kHandleBottom: B = B2; break;
        case kHandleRight: R = R2; break;
        case kHandleLeft: L = L2; break;
        case kHandleTopLeft:
            T = T2;
            L = L2;
            break;
        case kHandleTopRight:
            T = T2;
            R = R2;
            break;
        case kHandleBottomRight:
            B = B2;
            R = R2;
            break;
        case kHandleBottomLeft:
            B = B2;
            L = L2;
            break;
        default: break;
        }
    }
    CObjectGeometry out = g;
    // New scales are the new edge spans over the natural sizes; a zero natural size keeps the old
    // scale.
    out.scaleX = g.naturalWidth != 0.0f ? (R - L) / g.naturalWidth : g.scaleX;
    out.scaleY = g.naturalHeight != 0.0f ? (T - B) / g.naturalHeight : g.scaleY;
    // The new midpoint in object axes is turned back into page units and added, so the edges that
    // were not dragged stay where they were on the page.
    const float mx = (L + R) / 2, my = (B + T) / 2;
    out.x += std::cos(r) * mx - std::sin(r) * my;
    out.y += std::sin(r) * mx + std::cos(r) * my;
    return out;
}

} // namespace treeNode
