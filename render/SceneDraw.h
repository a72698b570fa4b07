#pragma once
// Drawing the scene tree: the renderer walks the tree and draws each node by
// its kind (page, background, photograph, library graphic, frame, group,
// text); the tree itself knows nothing of the device. Each node keeps its
// device resources (picture textures, selection overlay) in its render
// resources slot, made on first draw and dropped by ReleaseGraphics.
#include "model/Nodes.h"
#include "render/D3DImage.h"
#include "render/D3DObj.h"
#include "render/D3DSelection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace render {

// Resources of any drawn node: the render context they belong to and the
// selection overlay (made when the node is first drawn selected). The text
// objects derive their own resources from this class.
class CNodeResources : public treeNode::CRenderResources {
public:
    explicit CNodeResources(CD3DObj* rc)
        : m_rc(rc)
        , m_serial(rc && rc->Device() ? rc->Device()->Serial() : 0)
    {}
    CD3DObj* RenderContext() const { return m_rc; }
    // Whether these resources were made on rc's current device.
    bool BelongsTo(const CD3DObj& rc) const { return m_rc == &rc && rc.Device() && rc.Device()->Serial() == m_serial; }
    CD3DSelection& Selection();

private:
    CD3DObj* m_rc;
    uint64_t m_serial;
    std::unique_ptr<CD3DSelection> m_selection;
};

// Resources of a picture node: its CD3DImage and the effect it shows.
class CImageResources : public CNodeResources {
public:
    explicit CImageResources(CD3DObj* rc)
        : CNodeResources(rc)
        , image(rc)
    {}
    int WindowAt(float x, float y) const override { return image.WindowAt(x, y); }

    CD3DImage image;
    std::string effectPath; // effect picture loaded, empty when none
};

// The picture resources of a node, made (for rc) when missing.
CImageResources& ImageResourcesOf(CD3DObj& rc, treeNode::CImgTreeNode& node);

// Loads a picture node's picture and effect (does nothing when it is loaded).
// Sets the node's natural size from the picture. False when the picture
// cannot be read; the node then tries again at its next draw.
bool LoadGraphics(CD3DObj& rc, treeNode::CImgTreeNode& node, std::string* error = nullptr);

// Draws a node and its subtree (mode and window as in D3DImage.h).
void DrawNode(CD3DObj& rc, treeNode::CTreeNode& node, uint32_t mode = kDrawNormal, int window = 0,
              bool drawSelection = true);
// The page: background, flap clipping, objects in order, outline and fold
// lines, then the selection overlays of its selected objects.
void DrawPage(CD3DObj& rc, treeNode::CPaginaTreeNode& page, uint32_t mode = kDrawNormal, int window = 0,
              bool drawSelection = true);
// The selection overlay of one node (pictures, groups, frames, texts).
void DrawSelection(CD3DObj& rc, treeNode::CTreeNode& node);
// The overlays of the selected objects inside a frame or group, at any depth.
void DrawSelectedMembers(CD3DObj& rc, treeNode::CTreeNode& node);

// Texts are drawn by the text objects (D3DText.h); a program may put another
// function in their place (nullptr restores the text objects).
using TextDrawFunction = void (*)(CD3DObj& rc, treeNode::CTestoTreeNode& text, uint32_t mode, int window);
void SetTextDrawFunction(TextDrawFunction fn);

// One frame of the page view without presenting it: clear to clearColor,
// the neighbour pages the page's drawing mode asks for (bit 0 previous, bit
// 1 next), then the page. Nothing is drawn when pageIndex is not a page.
struct SPageFrame {
    uint32_t clearColor = 0xFFCBDCF9; // the program's page background
    bool neighbours = true;
    bool selection = true;
};
bool RenderPageFrame(CD3DObj& rc, treeNode::CVelanzaTreeNode& album, int pageIndex, const SPageFrame& frame = {});

// The 256 x 128 picture of a page for the page browser, drawn on rc's device
// with the neighbours given (either may be null). 4 channels, rows bottom-up.
bool RenderPageThumbnail(CD3DObj& rc, treeNode::CPaginaTreeNode& page, treeNode::CPaginaTreeNode* previous,
                         treeNode::CPaginaTreeNode* next, imaging::CImage& out, std::string* error = nullptr);

} // namespace render
