#pragma once
// The scene tree of an album: the root ("velanza") holds pages ("pagina"),
// pages hold placed objects in drawing order (index 0 at the back), objects
// may hold children of their own (the effect, the photographs in a frame's
// windows, the members of a group). Each node has a kind fixed when it is
// made; the element name it is read from and written as follows from it.
#include "imaging/ImgColor.h"
#include "model/ObjectGeometry.h"

#include <memory>
#include <string>
#include <vector>

class TiXmlElement;
class TiXmlNode;

namespace velz_imagelist {
class CMImg;
}

namespace treeNode {

class CTreeNode;
class CTreeNodeHelper;

using NodeList = std::vector<CTreeNode*>;
using NodePtr = std::unique_ptr<CTreeNode>;

// What a node is. The first five are also the picture kinds the host finds
// picture files by (an effect node's picture is of kind kKindEffect).
enum NodeKind : int {
    kKindPhoto = 0,        // "immagine"
    kKindFrame = 1,        // "cornice"
    kKindEffect = 2,       // "effetto"
    kKindLibraryImage = 3, // "image"
    kKindGroup = 4,        // "gruppo"
    kKindAlbum = 5,        // "velanza"
    kKindPage = 6,         // "pagina"
    kKindText = 7,         // "testo"
    kKindBackground = 8,   // "sfondo"
    kKindData = 9,         // "dati"
    kKindVariable = 10,    // "variabile"
};

// The element name of a kind in the project file.
const std::string& ElementName(NodeKind kind);
// The kind an element name stands for; false for names the tree does not know.
bool KindOfElement(const char* name, NodeKind& kind);

// Device resources a node keeps between frames (textures, meshes). Made and
// owned on behalf of the renderer; the tree only destroys them.
class CRenderResources {
public:
    virtual ~CRenderResources() = default;
    // The frame window under a view point (frames with a window map); 0 when none.
    virtual int WindowAt(float x, float y) const { return 0; }
};

class CTreeNode {
public:
    CTreeNode(NodeKind kind, CTreeNode* parent);
    virtual ~CTreeNode();
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    // --- persistence
    // Appends an element named after the node to parentElement, writes the
    // attributes, then the children in order.
    virtual void SaveXml(TiXmlNode* parentElement);
    virtual void WriteAttributes(TiXmlElement* element);

    // --- hit testing (view coordinates)
    virtual bool SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked);
    virtual bool HitTest(float x, float y, NodeList* hits, bool includeLocked);
    virtual int FrameWindowAt(float x, float y);

    // --- z-order and geometry
    virtual void StepZOrder(bool forward);
    virtual void ScaleBy(float fx, float fy);
    virtual void SetScale(float sx, float sy);
    virtual void RotateBy(float angle);
    virtual void MoveBy(float dx, float dy);
    virtual void SetPosition(float x, float y);
    virtual void SetRotation(float angle);
    virtual float GetX() const { return 0.0f; }
    virtual float GetY() const { return 0.0f; }
    virtual float GetNaturalHeight() const { return 0.0f; }
    virtual float GetNaturalWidth() const { return 0.0f; }
    virtual float GetScaleX() const { return 1.0f; }
    virtual float GetScaleY() const { return 1.0f; }
    virtual float GetRotation() const { return 1.0f; }
    virtual void DragHandle(int code, float dx, float dy, bool keepAspect);
    virtual void DragScaleFactors(float x1, float y1, float x2, float y2, float& fx, float& fy) const;
    virtual float DragAngle(float x1, float y1, float x2, float y2) const;
    virtual int MirrorHandle(int code) const;
    // Union of the children's bounds (selected children only when asked);
    // stays inverted when nothing contributes.
    virtual void GetBounds(SRect& rect, bool selectedOnly) const;
    virtual void RestoreAspect();

    // --- tree
    // Every node of the kind below this one, depth first, parents before children.
    void CollectByKind(NodeKind kind, NodeList& out);
    // The same by element name (nothing for a name the tree does not know).
    void CollectByName(const std::string& name, NodeList& out);
    // Appends the child (at end, or when there are no children yet) or makes
    // it the first child; this node becomes its parent.
    virtual void AddChild(NodePtr child, bool atEnd = true);
    void InsertChild(size_t index, NodePtr child);
    // Detaches a child (first removing it and its subtree from the page's
    // selection). Returns nothing when node is not a child.
    NodePtr RemoveChild(CTreeNode* node);
    NodePtr RemoveChildAt(size_t index);
    void SwapChildren(size_t i, size_t j);
    int IndexOfChild(const CTreeNode* node) const;
    size_t ChildCount() const { return m_children.size(); }
    CTreeNode* Child(size_t i) const { return m_children[i].get(); }
    const std::vector<NodePtr>& Children() const { return m_children; }
    CTreeNode* FirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    CTreeNode* GetParent() const { return m_parent; }
    void SetParent(CTreeNode* parent) { m_parent = parent; }
    NodeKind Kind() const { return m_kind; }
    // The element name the node is written as (for code that reads or
    // writes elements; everything else asks Kind()).
    const std::string& Name() const { return ElementName(m_kind); }
    bool IsNamed(const char* name) const { return Name() == name; }
    virtual NodePtr Clone(CTreeNode* newParent) const;

    // --- selection
    bool ToggleSelected();
    virtual void SelectChildren(bool selected);
    virtual int HandleAt(float x, float y);
    virtual int CountSelected() const;
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected);
    virtual void OnChildSelected(CTreeNode* node);
    bool IsLocked() const { return m_locked; }
    virtual void SetLocked(bool locked) { m_locked = locked; }
    virtual bool IsContainer() const { return m_container; }
    void SetContainer(bool container) { m_container = container; }
    bool IsSelectable() const;
    int GetLevel() const { return m_level; }
    void SetLevel(int level) { m_level = level; }

    // --- colour
    virtual const CImgColor* GetColor() const { return nullptr; }
    virtual void SetColor(const CImgColor& color, bool previewOnly);
    virtual void SetAlpha(float alpha, bool previewOnly);
    virtual void RestoreColor();

    // --- context reached through the parents
    virtual IRenderContext* GetRenderer() const;
    virtual bool IsLowResolution() const;
    virtual void RecordUndo();
    virtual bool IsRenumbering() const;
    virtual int NextBookmark();
    virtual velz_imagelist::CMImg* FindImage(const std::string& pictureName) const;
    CTreeNodeHelper* Host() const;

    // --- device resources
    virtual void ReleaseGraphics();
    CRenderResources* RenderResources() const { return m_render.get(); }
    void SetRenderResources(std::unique_ptr<CRenderResources> r) { m_render = std::move(r); }

protected:
    // Copies the base fields (name is given by the constructor) into a clone
    // and clones the children into it.
    void CloneBaseInto(CTreeNode& copy) const;
    // Builds a node for each child element (skipping unknown names) and appends it.
    void ReadChildElements(const TiXmlElement* element);
    void WriteLockedLevel(TiXmlElement* element) const;
    void ReadLockedLevel(const TiXmlElement* element);

    CTreeNode* m_parent = nullptr;
    std::vector<NodePtr> m_children;
    NodeKind m_kind;
    bool m_selected = false;
    bool m_locked = false;
    bool m_container = false;
    int m_level = 0;
    std::unique_ptr<CRenderResources> m_render;
};

// Builds the node named by the element ("velanza", "pagina", "immagine",
// "image", "cornice", "gruppo", "testo", "effetto", "sfondo", "dati",
// "variabile") with its attributes and, recursively, its child elements.
// Any other element yields nothing and is skipped with its subtree.
NodePtr MakeNodeFromElement(const TiXmlElement* element, CTreeNode* parent);

} // namespace treeNode
