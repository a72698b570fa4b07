#pragma once
// Page-unit geometry shared by every placed object: the natural rectangle
// (natural width x natural height, centred on the origin) scaled, rotated about
// its centre and moved to its position. Page units: origin at the page centre,
// x to the right, y upwards, page height 1.
#include <array>
#include <cfloat>

namespace treeNode {

struct SPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Rectangle with y upwards: top >= bottom when not empty. Inverted() is the
// start value of a union, which stays inverted when nothing was added.
struct SRect {
    float left = FLT_MAX;
    float top = -FLT_MAX;
    float right = -FLT_MAX;
    float bottom = FLT_MAX;

    static SRect Inverted() { return {}; }
    void Add(float x, float y);
    void Add(const SRect& r);
    bool IsInverted() const { return left > right || bottom > top; }
    float Width() const { return right - left; }
    float Height() const { return top - bottom; }
};

// The render context's view transform (zoom and pan) as a 2-D affine map:
// x' = a*x + c*y + tx, y' = b*x + d*y + ty. Identity when there is no device.
struct SViewTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    SPoint Apply(SPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool Invert(SViewTransform& out) const;
};

// What the scene tree needs of the device that draws it.
class IRenderContext {
public:
    virtual ~IRenderContext() = default;
    // Page units -> view coordinates (the space of mouse points).
    virtual SViewTransform ViewTransform() const = 0;
    virtual float ZoomX() const = 0;
    virtual float ZoomY() const = 0;
};

struct CObjectGeometry {
    float x = 0.0f;
    float y = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f; // radians, counter-clockwise
    float naturalWidth = 1.0f;
    float naturalHeight = 1.0f;

    // Maps a point of the natural rectangle (object axes) to page units.
    SPoint ToPage(float u, float v) const;
    // Corners in page units: top-left, top-right, bottom-right, bottom-left.
    std::array<SPoint, 4> Corners() const;
    SRect Bounds() const;

    // Point hit test in view coordinates: inside the quad enlarged by hitScale.
    bool HitPoint(float px, float py, const SViewTransform& view, float hitScale = 1.0f) const;
    // Rectangle hit test in view coordinates (y up: top > bottom): overlap of
    // the quad and the rectangle.
    bool HitRect(float left, float top, float right, float bottom, const SViewTransform& view) const;
};

// Handle codes of a selected object.
enum HandleCode : int {
    kHandleNone = 0,
    kHandleRotate = 1,
    kHandleTopLeft = 2,
    kHandleTop = 3,
    kHandleTopRight = 4,
    kHandleRight = 5,
    kHandleBottomRight = 6,
    kHandleBottom = 7,
    kHandleBottomLeft = 8,
    kHandleLeft = 9,
};

// The rectangle after dragging handle `code` by (dx, dy) page units: the
// dragged edges follow the mouse in the object's own axes; with keep aspect a
// corner drag keeps the width-to-height ratio and the opposite corner.
CObjectGeometry DragHandleGeometry(const CObjectGeometry& g, int code, float dx, float dy, bool keepAspect);

// The handle of a selection overlay under a view point: resize handles are
// 0.02 view heights at any zoom, the rotate handle 0.02 page units placed
// 0.03 above the top centre; both hit-tested with scale 2. The rotate handle
// wins, then 2..9 in order.
int SelectionHandleAt(const CObjectGeometry& g, const SViewTransform& view, float zoomX, float zoomY, float px,
                      float py);

// The two handle pictures: position, scale and rotation of handle `code`
// (1..9) for the overlay of g; shared by drawing and hit testing.
CObjectGeometry SelectionHandleGeometry(const CObjectGeometry& g, int code, float zoomX, float zoomY);

} // namespace treeNode
