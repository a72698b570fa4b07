#pragma once
// The node classes of the scene tree.
#include "model/TreeNode.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace velz_imagelist {
class CMImageList;
}

namespace treeNode {

class CPaginaTreeNode;
class CSfondoTreeNode;
class CDatiTreeNode;
class CEffectTreeNode;
class CGruppoTreeNode;
class CImgTreeNode;

// Effect mirror codes.
enum EffectMirror : int { kMirrorBoth = -1, kMirrorHorizontal = 0, kMirrorVertical = 1, kMirrorNone = 2 };

// Undo and redo snapshots of one page (copies of the page node). Every page
// owns one; snapshots and pages in a clipboard keep theirs empty.
class CPageUndo {
public:
    std::vector<std::unique_ptr<CPaginaTreeNode>> undo;
    std::vector<std::unique_ptr<CPaginaTreeNode>> redo;
    CPageUndo();
    ~CPageUndo();
    bool Empty() const { return undo.empty() && redo.empty(); }
    void Clear();
    void Swap(CPageUndo& other) noexcept;
};

// The project data's variables as (name, value) pairs, in node order.
using VariableList = std::vector<std::pair<std::string, std::string>>;

// What changed in the page list since the page browser last looked.
struct SPageChange {
    enum Kind : int32_t { kNone = 0, kInserted = 1, kRemoved = 2, kMoved = 3 };
    Kind kind = kNone;
    int first = 0;  // inserted or removed index, or old index of a moved page
    int second = 0; // new index of a moved page
};

// ---------------------------------------------------------------- album
class CVelanzaTreeNode : public CTreeNode {
public:
    // A new, empty album: 100 x 50 mm, trim 2, pages 0..999, no current page.
    explicit CVelanzaTreeNode(IRenderContext* renderContext);
    // An album read from a file (defaults of the file: pages 1..30, current 0).
    CVelanzaTreeNode(const TiXmlElement* element, IRenderContext* renderContext);
    ~CVelanzaTreeNode() override;

    void SaveXml(TiXmlNode* parentElement) override;
    void WriteAttributes(TiXmlElement* element) override;
    IRenderContext* GetRenderer() const override { return m_renderContext; }
    bool IsLowResolution() const override { return m_lowResolution; }
    void RecordUndo() override;
    bool IsRenumbering() const override { return m_renumbering; }
    int NextBookmark() override { return ++m_bookmarkCounter; }
    velz_imagelist::CMImg* FindImage(const std::string& pictureName) const override;
    NodePtr Clone(CTreeNode* newParent) const override;

    // A copy of the whole album for another device (printing).
    std::unique_ptr<CVelanzaTreeNode> CloneAlbum(IRenderContext* renderContext) const;
    void SetLowResolution(bool low) { m_lowResolution = low; }
    void SetRenderContext(IRenderContext* rc) { m_renderContext = rc; }

    // Pages.
    int PageCount() const { return int(ChildCount()); }
    CPaginaTreeNode* Page(int index) const;
    // The current page, or nothing when the index lies outside the page list.
    CPaginaTreeNode* CurrentPage() const;
    int CurrentPageIndex() const { return m_currentPage; }
    void SetCurrentPageIndex(int index) { m_currentPage = index; }
    // Width of a page in page units: page width / page height (2 when the
    // height is not positive), x1.5 for one extension bit, x2 for both.
    float PageAspect(int extension) const;

    int PageWidthMm() const { return m_pageWidth; }
    int PageHeightMm() const { return m_pageHeight; }
    void SetPageSizeMm(int width, int height)
    {
        m_pageWidth = width;
        m_pageHeight = height;
    }
    int Trim() const { return m_trim; }
    void SetTrim(int trim) { m_trim = trim; }
    int MinPages() const { return m_minPages; }
    int MaxPages() const { return m_maxPages; }
    void SetPageLimits(int minPages, int maxPages)
    {
        m_minPages = minPages;
        m_maxPages = maxPages;
    }

    CDatiTreeNode* Data() const { return m_data.get(); }
    velz_imagelist::CMImageList& ImageList() const { return *m_imageList; }
    void SetImageList(std::unique_ptr<velz_imagelist::CMImageList> list);

    // The undo records of the pages, in page order (each page owns its own).
    std::vector<CPageUndo*> PageUndoList() const;
    // The undo record of a page; nothing when index is not a page.
    CPageUndo* UndoRecord(int page) const;
    // Empties the undo record of every page.
    void ResetUndoRecords();

    std::unique_ptr<CPaginaTreeNode>& PageClipboard() { return m_pageClipboard; }
    std::vector<NodePtr>& ObjectClipboard() { return m_objectClipboard; }

    bool StructureChanged() const { return m_structureChanged; }
    void SetStructureChanged(bool v) { m_structureChanged = v; }
    bool PagesChanged() const { return m_pagesChanged; }
    void SetPagesChanged(bool v) { m_pagesChanged = v; }
    SPageChange& LastPageChange() { return m_lastPageChange; }

    void SetRenumbering(bool on) { m_renumbering = on; }
    int BookmarkCounter() const { return m_bookmarkCounter; }
    void SetBookmarkCounter(int v) { m_bookmarkCounter = v; }

    // Page operations (PageOperations.cpp). Each does nothing and returns
    // false when its condition does not hold.
    bool NewPage();
    bool CutPage(); // also the page "Elimina"
    bool CopyPage();
    bool PastePage();
    bool MovePageBefore();
    bool MovePageAfter();
    bool GoToPage(int index);
    bool FirstPage();
    bool PreviousPage();
    bool NextPage();
    bool LastPage();
    bool SetCover(bool cover);
    void EnforceSingleCover();
    enum ExtensionSide : int { kJoinedLeft = 1, kJoinedRight = 2 };
    bool ToggleExtension(int side);
    void PropagateExtension(int start);
    // Flips one bit (1, 2, 4, 8) of the current page's extension drawing mode.
    bool ToggleDrawingMode(int bit);
    // Sets every photograph's use count to the number of its placements.
    void RecountReferences();

    // Undo and redo (Undo.cpp): of the current page's edits (its own
    // snapshots) and of the album's steps (page moves and changes of the
    // project data); each takes the most recent of the two.
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();
    // Moves page from to place to as one step of undo; it becomes current.
    bool MovePage(int from, int to);
    // Replaces the project data's variables by these as one step of undo and
    // marks the album changed; false, with no step and nothing marked, when
    // the data holds exactly these already.
    bool ChangeData(const VariableList& variables);
    // Whether Undo / Redo would take a page move back or again (the page
    // shown stays the current one, wherever it goes).
    bool NextUndoIsPageMove() const;
    bool NextRedoIsPageMove() const;
    // Whether Undo / Redo would take a change of the project data back or again.
    bool NextUndoIsDataChange() const;
    bool NextRedoIsDataChange() const;
    // Forgets the page moves of undo and redo (pages were added or removed,
    // so the places they name are no longer those pages'). Changes of the
    // project data name no page and stay.
    void ForgetPageMoves();
    // Bound on the (estimated) memory held by all undo and redo snapshots;
    // the oldest snapshots are dropped beyond it.
    static constexpr size_t kDefaultUndoMemoryLimit = size_t(256) << 20;
    void SetUndoMemoryLimit(size_t bytes) { m_undoMemoryLimit = bytes; }
    // The limit every album made from now on starts with.
    static void SetDefaultUndoMemoryLimit(size_t bytes);
    static size_t DefaultUndoMemoryLimit();
    size_t UndoMemoryLimit() const { return m_undoMemoryLimit; }
    size_t UndoMemoryInUse() const;

private:
    void InitCommon();
    // Makes index current, releasing the device resources of the page that
    // stops being current.
    void ChangeCurrentPage(int index);
    void InsertPageAt(int index, std::unique_ptr<CPaginaTreeNode> page);
    bool StepUndo(bool undo);
    bool StepAlbum(bool undo);
    // Carries the page at from to place to; joins whose two pages stay side
    // by side are kept. Returns the joins it split, each by the index of its
    // left page before the move.
    std::vector<int> ShiftPage(int from, int to);
    // Joins each page at index i of lefts to the page after it.
    void JoinPairs(const std::vector<int>& lefts);
    void TrimUndoMemory();

    // A step of the album's undo or redo: a page move, with the pages' joins
    // before and after it (a move splits spreads it passes through; undo
    // joins them again), or a change of the project data, with its variables
    // before and after it.
    struct SAlbumStep {
        enum Kind : int { kPageMove, kDataChange };
        Kind kind = kPageMove;
        int from = 0;
        int to = 0;
        uint64_t stamp = 0;
        // Spreads the last run of this step split, each by the index of its
        // left page; running the step the other way joins them again.
        std::vector<int> splitJoins;
        VariableList dataBefore;
        VariableList dataAfter;
    };
    static size_t AlbumStepBytes(const SAlbumStep& step);
    // The album's step on top of undo (or redo) when it is more recent than
    // the current page's own; nothing otherwise.
    const SAlbumStep* NextAlbumStep(bool undo) const;
    // Records a new step of the album: what was undone before it is not
    // redone over it.
    void PushAlbumStep(SAlbumStep step);
    std::vector<SAlbumStep> m_albumUndo;
    std::vector<SAlbumStep> m_albumRedo;
    // Counts every step put onto an undo or redo stack: the larger stamp is
    // the more recent step.
    uint64_t m_undoSerial = 0;

    IRenderContext* m_renderContext = nullptr;
    std::unique_ptr<velz_imagelist::CMImageList> m_imageList;
    std::unique_ptr<CDatiTreeNode> m_data;
    std::unique_ptr<CPaginaTreeNode> m_pageClipboard;
    std::vector<NodePtr> m_objectClipboard;
    int m_pageWidth = 100;
    int m_pageHeight = 50;
    int m_trim = 2;
    int m_currentPage = -1;
    int m_minPages = 0;
    int m_maxPages = 999;
    bool m_structureChanged = false;
    bool m_pagesChanged = false;
    SPageChange m_lastPageChange;
    bool m_renumbering = false;
    int m_bookmarkCounter = 0;
    bool m_lowResolution = true;
    size_t m_undoMemoryLimit = DefaultUndoMemoryLimit();
};

// ---------------------------------------------------------------- page
class CPaginaTreeNode : public CTreeNode {
public:
    explicit CPaginaTreeNode(CTreeNode* parent);
    CPaginaTreeNode(const TiXmlElement* element, CTreeNode* parent);
    ~CPaginaTreeNode() override;

    void SaveXml(TiXmlNode* parentElement) override;
    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;
    std::unique_ptr<CPaginaTreeNode> ClonePage(CTreeNode* newParent) const;

    // Operations on the selection (each records an undo snapshot first).
    void StepZOrder(bool forward) override;
    void ScaleBy(float fx, float fy) override;
    void RotateBy(float angle) override;
    void MoveBy(float dx, float dy) override;
    void SetRotation(float angle) override;
    void SetColor(const CImgColor& color, bool previewOnly) override;
    void SetAlpha(float alpha, bool previewOnly) override;
    void RestoreColor() override;
    const CImgColor* GetColor() const override;
    void SetLocked(bool locked) override;
    void RestoreAspect() override;
    void DragHandle(int code, float dx, float dy, bool keepAspect) override;
    int HandleAt(float x, float y) override;
    void OnChildSelected(CTreeNode* node) override;
    float GetNaturalHeight() const override { return 1.0f; }
    float GetNaturalWidth() const override;
    void ReleaseGraphics() override;

    // Moves the selection without recording (the page view records once per drag).
    void MoveSelection(float dx, float dy);

    // Object commands (ObjectCommands.cpp). Each does nothing and returns
    // false when its condition does not hold; otherwise it records one undo
    // snapshot (unless said otherwise) and applies to the selection.
    enum AlignEdge : int {
        kAlignLeft,
        kAlignRight,
        kAlignTop,
        kAlignBottom,
        kAlignCentreX,
        kAlignCentreY,
        kAlignCentre
    };
    enum AlignReference : int { kRefPage, kRefLastSelected, kRefGuides };
    void SelectAll();
    bool DeleteSelection();
    bool CutObjects();
    bool CopyObjects();
    bool PasteObjects();
    // Groups the selected direct children into a new group that takes the
    // stacking place of the topmost of them and is selected.
    bool GroupSelection();
    // The same without inserting the group: the caller owns it (nothing
    // when fewer than one direct child is selected).
    std::unique_ptr<CGruppoTreeNode> GroupSelectionDetached();
    bool UngroupSelection();
    bool BringToFront();
    bool SendToBack();
    // (a, b) are the guides for kRefGuides.
    bool AlignSelection(int edge, int reference, float a = 0.0f, float b = 0.0f);
    bool AlignCropToImage();
    // keep: keep each object's proportions (SHIFT not held).
    bool MatchHeight(bool keep);
    bool MatchWidth(bool keep);
    bool MatchSize(bool keep);
    // Gives every other selectable selected object the scales newScales
    // derives from its own (sx, sy) and those of the last selected (rx, ry).
    bool MatchLastSelected(
            const std::function<void(float sx, float sy, float rx, float ry, float& nx, float& ny)>& newScales);
    bool FitSelectionToPage(bool halfPage, bool keep);
    // The photograph or frame first in the selection, when it is one.
    CImgTreeNode* EffectTarget() const;
    bool RemoveEffect();
    bool ToggleEffectRotation(int degrees);
    bool ToggleEffectMirror(int axis);
    bool RemoveBackground();
    bool RotateBackground(float angle);
    // Colour levels 0..255 (clamped to 1 after dividing by 255).
    bool ApplyBackgroundColor(int red, int green, int blue);
    // The ungroup test: one selected direct child, and the first selected
    // object is a group or a frame.
    bool CanUngroup() const;
    // Adopts the first child as background when it is an "sfondo".
    void AdoptBackgroundChild();

    CSfondoTreeNode* Background() const { return m_background.get(); }
    void SetBackground(std::unique_ptr<CSfondoTreeNode> background);
    std::unique_ptr<CSfondoTreeNode> TakeBackground();

    const NodeList& SelectionList() const { return m_selectionList; }
    // Clears every selected flag of the subtree and the selection list.
    void ClearSelection();
    // Removes node and its subtree from the selection bookkeeping (before the
    // node leaves the page).
    void ForgetSubtree(const CTreeNode* node);
    CTreeNode* HandleOwner() const { return m_handleOwner; }

    bool IsCover() const { return m_cover; }
    void SetCover(bool cover) { m_cover = cover; }
    int Extension() const { return m_extension; }
    void SetExtension(int extension) { m_extension = extension; }
    int DrawingMode() const { return m_drawingMode; }
    void SetDrawingMode(int mode) { m_drawingMode = mode; }
    bool ViewChanged() const { return m_viewChanged; }
    void SetViewChanged(bool v) { m_viewChanged = v; }
    bool BackgroundMode() const { return m_backgroundMode; }
    void SetBackgroundMode(bool v) { m_backgroundMode = v; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool v) { m_modified = v; }
    // The page's undo and redo snapshots (a copy of a page starts with none).
    CPageUndo& UndoRecord() { return m_undo; }
    const CPageUndo& UndoRecord() const { return m_undo; }
    // When this snapshot went onto its undo or redo stack (the album's count).
    uint64_t UndoStamp() const { return m_undoStamp; }
    void SetUndoStamp(uint64_t stamp) { m_undoStamp = stamp; }
    bool ShowOutline() const { return m_showOutline; }
    bool ShowFoldLines() const { return m_showFoldLines; }
    void SetShowOutline(bool v) { m_showOutline = v; }
    void SetShowFoldLines(bool v) { m_showFoldLines = v; }

private:
    CVelanzaTreeNode* Album() const;
    // Selected nodes that may be edited alone (not members of a container).
    NodeList SelectableSelection() const;

    std::unique_ptr<CSfondoTreeNode> m_background;
    bool m_cover = false;
    int m_extension = 0;
    int m_drawingMode = 0;
    NodeList m_selectionList;
    CTreeNode* m_handleOwner = nullptr;
    bool m_viewChanged = false;
    bool m_backgroundMode = false;
    bool m_modified = false;
    bool m_showOutline = true;
    bool m_showFoldLines = true;
    CPageUndo m_undo;
    uint64_t m_undoStamp = 0;
};

// ---------------------------------------------------------------- placed objects
// An object placed on a page (picture, frame, group, text): a rectangle of its
// natural size, scaled, turned about its centre and moved to its position.
class CPlacedTreeNode : public CTreeNode {
public:
    using CTreeNode::CTreeNode;

    bool SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked) override;
    bool HitTest(float x, float y, NodeList* hits, bool includeLocked) override;
    void ScaleBy(float fx, float fy) override;
    void SetScale(float sx, float sy) override;
    void RotateBy(float angle) override;
    void MoveBy(float dx, float dy) override;
    void SetPosition(float x, float y) override;
    void SetRotation(float angle) override;
    float GetX() const override { return m_geom.x; }
    float GetY() const override { return m_geom.y; }
    float GetNaturalHeight() const override { return m_geom.naturalHeight; }
    float GetNaturalWidth() const override { return m_geom.naturalWidth; }
    float GetScaleX() const override { return m_geom.scaleX; }
    float GetScaleY() const override { return m_geom.scaleY; }
    float GetRotation() const override { return m_geom.rotation; }
    void DragHandle(int code, float dx, float dy, bool keepAspect) override;
    int HandleAt(float x, float y) override;
    void GetBounds(SRect& rect, bool selectedOnly) const override;
    void RestoreAspect() override;

    const CObjectGeometry& Geometry() const { return m_geom; }
    CObjectGeometry& Geometry() { return m_geom; }

    // Colour parameters: the stored ones, and those the object is shown with
    // (they differ during a preview).
    const CImgColor* GetColor() const override { return &m_color; }
    void SetColor(const CImgColor& color, bool previewOnly) override;
    void SetAlpha(float alpha, bool previewOnly) override;
    void RestoreColor() override;
    const CImgColor& ShownColor() const { return m_shownColor; }

protected:
    CObjectGeometry m_geom;
    CImgColor m_color;
    CImgColor m_shownColor;
};

// ---------------------------------------------------------------- placed pictures
class CImgTreeNode : public CPlacedTreeNode {
public:
    // A fresh node of a picture kind (photograph, library graphic, frame,
    // group); with a picture name, a photograph copies the placement values
    // (crop x, crop y, ratio) of its image list entry.
    CImgTreeNode(CTreeNode* parent, NodeKind kind, const std::string& pictureName = {});
    // The same for callers that spell the element name too ("immagine" for a
    // photograph); the kind decides what the node is.
    CImgTreeNode(const std::string& elementName, CTreeNode* parent, NodeKind kind, const std::string& pictureName = {});
    CImgTreeNode(const TiXmlElement* element, CTreeNode* parent, NodeKind kind);

    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;
    void ReleaseGraphics() override;

    // Scale so that the object is width x height; with keep aspect both
    // scales take the smaller factor.
    void SetFittedSize(bool keepAspect, float width, float height);
    void SetEffectRotation(int degrees);
    int GetEffectRotation() const;
    void SetEffectMirror(int code);
    int GetEffectMirror() const;
    CEffectTreeNode* GetEffect() const;
    // Replaces the effect (deleting an existing one) with effect, or removes it.
    void SetEffect(std::unique_ptr<CEffectTreeNode> effect);
    // Places this photograph over other with the crop values and ratio.
    void FitToObject(const CTreeNode& other);

    // The picture's natural size, set when it is loaded.
    void SetNaturalSize(float width, float height);
    const std::string& PictureName() const { return m_pictureName; }
    void SetPictureName(const std::string& name) { m_pictureName = name; }
    int Bookmark() const { return m_bookmark; }
    void SetBookmark(int b) { m_bookmark = b; }
    bool IsPersonal() const { return m_personal; }
    void SetPersonal(bool p) { m_personal = p; }
    float CropX() const { return m_cropX; }
    float CropY() const { return m_cropY; }
    float Ratio() const { return m_ratio; }
    void SetCrop(float cropX, float cropY, float ratio)
    {
        m_cropX = cropX;
        m_cropY = cropY;
        m_ratio = ratio;
    }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool v) { m_loaded = v; }
    bool IsHighResLoaded() const { return m_highResLoaded; }
    void SetHighResLoaded(bool v) { m_highResLoaded = v; }
    bool IsGeometryLoaded() const { return m_geometryLoaded; }
    void SetGeometryLoaded(bool v) { m_geometryLoaded = v; }

protected:
    void CopyImageFieldsInto(CImgTreeNode& copy) const;
    // Position at the centre of the children's bounding box, no rotation,
    // scales spanning the box.
    void FitRectToChildren();
    // Attributes shared by photographs, graphics, frames and groups.
    void WriteImageAttributes(TiXmlElement* element);

    std::string m_pictureName;
    int m_bookmark = -1;
    bool m_personal = false;
    float m_cropX = 0.0f;
    float m_cropY = 0.0f;
    float m_ratio = 0.0f;
    bool m_loaded = false;
    bool m_highResLoaded = false;
    bool m_geometryLoaded = false;
};

class CImageTreeNode : public CImgTreeNode {
public:
    CImageTreeNode(CTreeNode* parent, const std::string& pictureName = {});
    CImageTreeNode(const TiXmlElement* element, CTreeNode* parent);
    NodePtr Clone(CTreeNode* newParent) const override;
};

class CCorniceTreeNode : public CImgTreeNode {
public:
    CCorniceTreeNode(CTreeNode* parent, const std::string& pictureName = {});
    CCorniceTreeNode(const TiXmlElement* element, CTreeNode* parent);
    void WriteAttributes(TiXmlElement* element) override;
    bool SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked) override;
    bool HitTest(float x, float y, NodeList* hits, bool includeLocked) override;
    int FrameWindowAt(float x, float y) override;
    bool IsContainer() const override { return m_container && !m_masked; }
    NodePtr Clone(CTreeNode* newParent) const override;
    // The photographs follow the frame's moves, scales and turns (except for
    // a masked frame while Alt is held), and show its colour over their own.
    void MoveBy(float dx, float dy) override;
    void SetPosition(float x, float y) override;
    void ScaleBy(float fx, float fy) override;
    void SetScale(float sx, float sy) override;
    void RotateBy(float angle) override;
    void SetRotation(float angle) override;
    void SetColor(const CImgColor& color, bool previewOnly) override;
    void SetAlpha(float alpha, bool previewOnly) override;
    void RestoreColor() override;
    void SetMasked(bool masked) { m_masked = masked; }
    bool IsMasked() const { return m_masked; }
    // Sets the frame to the bounding box of its photographs.
    void FitToChildren() { FitRectToChildren(); }
    // The Alt key of the page view: hit tests report every hit child, and a
    // masked frame moves without its photographs.
    static void SetAltHeld(bool held);
    static bool AltHeld();

private:
    bool ChildrenFollow() const;
    void ShowColorOnChildren();

private:
    bool m_masked = false;
};

class CGruppoTreeNode : public CImgTreeNode {
public:
    explicit CGruppoTreeNode(CTreeNode* parent);
    CGruppoTreeNode(const TiXmlElement* element, CTreeNode* parent);
    bool SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked) override;
    bool HitTest(float x, float y, NodeList* hits, bool includeLocked) override;
    void ScaleBy(float fx, float fy) override;
    void SetScale(float sx, float sy) override;
    void RotateBy(float angle) override;
    void MoveBy(float dx, float dy) override;
    void SetPosition(float x, float y) override;
    void SetRotation(float angle) override;
    void SetColor(const CImgColor& color, bool previewOnly) override;
    void SetAlpha(float alpha, bool previewOnly) override;
    void RestoreColor() override;
    void DragHandle(int code, float dx, float dy, bool keepAspect) override;
    NodePtr Clone(CTreeNode* newParent) const override;
    // Sets the group's own rectangle to the bounding box of its members.
    void FitToMembers() { FitRectToChildren(); }
};

// ---------------------------------------------------------------- text
// Windows logical font fields as the project file stores them.
struct SLogFont {
    int height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    int italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0;
    int clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName;
};

// Everything the text's render object draws with.
struct STextParams {
    float scaleZ = 0.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    uint32_t color = 0; // 0x00BBGGRR
    float alpha = 1.0f;
    uint32_t specularColor = 0; // 0x00BBGGRR
    float specularHighlights = 0.0f;
    bool shadow = false;
    float lightDistance = 0.5f;
    float lightPosition = 0.785375f;
    int shadowBlur = 0;
    uint32_t shadowColor = 0; // 0x00BBGGRR
};

class CTestoTreeNode : public CPlacedTreeNode {
public:
    explicit CTestoTreeNode(CTreeNode* parent);
    CTestoTreeNode(const TiXmlElement* element, CTreeNode* parent);
    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;
    // The stored opacity is also the text's own alpha.
    void SetColor(const CImgColor& color, bool previewOnly) override;
    void SetAlpha(float alpha, bool previewOnly) override;

    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text)
    {
        m_text = text;
        m_fontApplied = false;
    }
    const SLogFont& Font() const { return m_font; }
    void SetFont(const SLogFont& font)
    {
        m_font = font;
        m_fontApplied = false;
    }
    STextParams& Params() { return m_params; }
    const STextParams& Params() const { return m_params; }
    bool FontApplied() const { return m_fontApplied; }
    void SetFontApplied(bool v) { m_fontApplied = v; }

private:
    std::string m_text;
    SLogFont m_font;
    STextParams m_params;
    bool m_fontApplied = false;
};

// ---------------------------------------------------------------- effect, background, data
class CEffectTreeNode : public CTreeNode {
public:
    CEffectTreeNode(CTreeNode* parent, const std::string& pictureName = {});
    CEffectTreeNode(const TiXmlElement* element, CTreeNode* parent);
    void SaveXml(TiXmlNode* parentElement) override;
    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;
    void ReleaseGraphics() override;

    const std::string& PictureName() const { return m_pictureName; }
    int Rotation() const { return m_rotation; }
    void SetRotationDegrees(int degrees) { m_rotation = degrees; }
    int Mirror() const { return m_mirror; }
    void SetMirror(int code) { m_mirror = code; }
    bool IsPersonal() const { return m_personal; }
    void SetPersonal(bool p) { m_personal = p; }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool v) { m_loaded = v; }

private:
    std::string m_pictureName;
    int m_rotation = 0;
    int m_mirror = kMirrorNone;
    bool m_personal = false;
    bool m_loaded = false;
};

class CSfondoTreeNode : public CTreeNode {
public:
    explicit CSfondoTreeNode(CTreeNode* parent);
    CSfondoTreeNode(const TiXmlElement* element, CTreeNode* parent);
    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;
    std::unique_ptr<CSfondoTreeNode> CloneBackground(CTreeNode* newParent) const;
    void RotateBy(float angle) override;
    void SetRotation(float angle) override;
    const CImgColor* GetColor() const override;
    void SetColor(const CImgColor& color, bool previewOnly) override;
    void SetAlpha(float alpha, bool previewOnly) override;
    void RestoreColor() override;

    // Makes image the only picture (deleting the old one) and fits it to cover the page.
    void SetImage(std::unique_ptr<CImgTreeNode> image);
    bool HasImage() const;
    CImgTreeNode* Image() const;
    // Scales the picture to cover the page (1 x 2 before a quarter turn, else 2 x 1).
    void FitImage();

    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
};

class CVariabileTreeNode : public CTreeNode {
public:
    CVariabileTreeNode(CTreeNode* parent, const std::string& name = {}, const std::string& value = {});
    CVariabileTreeNode(const TiXmlElement* element, CTreeNode* parent);
    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;

    std::string variableName;
    std::string value;
};

class CDatiTreeNode : public CTreeNode {
public:
    explicit CDatiTreeNode(CTreeNode* parent);
    CDatiTreeNode(const TiXmlElement* element, CTreeNode* parent);
    void WriteAttributes(TiXmlElement* element) override;
    NodePtr Clone(CTreeNode* newParent) const override;

    VariableList Variables() const;
    // Replaces every variable by these, in this order.
    void SetVariables(const VariableList& variables);
};

} // namespace treeNode
