#pragma once
// CD3DSelection: the overlay of a selected object: a red outline around its
// quad, eight resize handles that keep their size on screen at any zoom and
// a rotate handle above the top edge. Without handles it draws the outline
// alone in view coordinates (the page view's rubber band).
#include "model/ObjectGeometry.h"
#include "render/D3DImage.h"
#include "render/Matrix.h"

#include <array>
#include <memory>

namespace render {

class CD3DObj;

class CD3DSelection {
public:
    explicit CD3DSelection(CD3DObj* renderContext);
    ~CD3DSelection();

    // Makes the handle pictures once; false when the device is missing.
    bool CreateResources();
    void ReleaseResources();
    bool IsCreated() const { return m_created; }

    void SetPosition(float x, float y);
    void SetScale(float sx, float sy);
    void SetRotation(float radians);
    void SetWidth(float width) { m_width = width; }
    // Position, scales, rotation and natural width of a node.
    void SetGeometry(const treeNode::CObjectGeometry& g);

    void Draw(bool withHandles);
    // The handle under a view point: 1 rotate, 2..9 corners and edges
    // clockwise from top-left, 0 none.
    int HandleAt(float x, float y) const;

private:
    treeNode::CObjectGeometry Geometry() const;

    CD3DObj* m_rc;
    float m_x = 0, m_y = 0, m_scaleX = 1, m_scaleY = 1, m_rotation = 0, m_width = 0;
    Mat4 m_world;
    bool m_created = false;
    std::array<std::unique_ptr<CD3DImage>, 10> m_handles; // index = handle code (1..9)
};

} // namespace render
