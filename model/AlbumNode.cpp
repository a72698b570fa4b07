// The album root and the page node.
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/UndoSupport.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>

namespace treeNode {

CPageUndo::CPageUndo() = default;
CPageUndo::~CPageUndo() = default;

// Empties both stacks of this record; ResetUndoRecords calls it once per page.
void CPageUndo::Clear()
{
    undo.clear();
    redo.clear();
}

// Exchanges both stacks with the other record without copying any snapshot.
void CPageUndo::Swap(CPageUndo& other) noexcept
{
    undo.swap(other.undo);
    redo.swap(other.redo);
}

// ---------------------------------------------------------------- album

void CVelanzaTreeNode::InitCommon()
{
    // A fresh, empty image list is made on every call. The data node is made only when none exists
    // yet, so a data element already read from the file is kept.
    m_imageList = std::make_unique<velz_imagelist::CMImageList>();
    if (!m_data)
        m_data = std::make_unique<CDatiTreeNode>(this);
}

CVelanzaTreeNode::CVelanzaTreeNode(IRenderContext* renderContext)
    : CTreeNode(kKindAlbum, nullptr)
    , m_renderContext(renderContext)
{
    InitCommon();
}

// The current page and the page limits get their defaults before the attributes are read, so an
// attribute missing from the file leaves the default in place.
CVelanzaTreeNode::CVelanzaTreeNode(const TiXmlElement* element, IRenderContext* renderContext)
    : CTreeNode(kKindAlbum, nullptr)
    , m_renderContext(renderContext)
{
    m_currentPage = 0;
    m_minPages = 1;
    m_maxPages = 30;
    for (const TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        NodePtr node = MakeNodeFromElement(e, this);
        if (!node)
            continue;
        if (node->Kind() == kKindData) {
            // A child of kind kKindData is taken as the album's data node. Its ownership moves out
            // of the NodePtr, and the cast relies on that kind always being a CDatiTreeNode.
            m_data.reset(static_cast<CDatiTreeNode*>(node.release()));
        } else if (node->Kind() == kKindPage) {
            AddChild(std::move(node), true);
        }
        // Anything else directly inside the album is not a page: skipped.
    }
    // InitCommon runs after the loop, so it makes a data node only when the file held none.
    InitCommon();
    model::ReadInt(element, "paginacorrente", m_currentPage);
    model::ReadInt(element, "numMinPage", m_minPages);
    model::ReadInt(element, "numMaxPage", m_maxPages);
    model::ReadInt(element, "pageWidth", m_pageWidth);
    model::ReadInt(element, "pageHeight", m_pageHeight);
    model::ReadInt(element, "rifilo", m_trim);
    // An out-of-range stored page falls back to the first one. For example, paginacorrente 5 in a
    // three-page album becomes 0, and an album without pages ends at -1.
    if (m_currentPage < 0 || m_currentPage >= PageCount())
        m_currentPage = 0;
    if (PageCount() == 0)
        m_currentPage = -1;
}

CVelanzaTreeNode::~CVelanzaTreeNode()
{
    // Pages first (their nodes may look up the image list), then the rest.
    m_children.clear();
    m_pageClipboard.reset();
    m_objectClipboard.clear();
}

// LinkEndChild hands the new element to the parent document. Attributes and the data element come
// first, then one element per page in child order.
void CVelanzaTreeNode::SaveXml(TiXmlNode* parentElement)
{
    auto* element = new TiXmlElement(Name().c_str());
    parentElement->LinkEndChild(element);
    WriteAttributes(element);
    for (auto& page : m_children)
        page->SaveXml(element);
}

void CVelanzaTreeNode::WriteAttributes(TiXmlElement* element)
{
    model::SetIntAttribute(element, "paginacorrente", m_currentPage);
    // m_data is never null here: both constructors end in InitCommon, which makes one if needed.
    m_data->SaveXml(element);
    model::SetIntAttribute(element, "numMinPage", m_minPages);
    model::SetIntAttribute(element, "numMaxPage", m_maxPages);
    model::SetIntAttribute(element, "pageWidth", m_pageWidth);
    model::SetIntAttribute(element, "pageHeight", m_pageHeight);
    model::SetIntAttribute(element, "rifilo", m_trim);
    // Saving counts as taking in the structure changes, so the flag is reset here.
    m_structureChanged = false;
}

void CVelanzaTreeNode::RecordUndo()
{
    // Only the current page is snapshotted; with no valid current page, nothing is recorded or
    // marked.
    CPaginaTreeNode* page = CurrentPage();
    if (!page)
        return;
    page->SetModified(true);
    page->SetViewChanged(true);
    // The snapshot keeps the selection (flags and order); the redo stack stays.
    std::unique_ptr<CPaginaTreeNode> snapshot = page->ClonePage(this);
    CopySelection(*page, *snapshot);
    // Each snapshot gets the next value of an album-wide serial, so stamps rise across all pages.
    snapshot->SetUndoStamp(++m_undoSerial);
    page->UndoRecord().undo.push_back(std::move(snapshot));
    // Memory is trimmed after every push.
    TrimUndoMemory();
}

velz_imagelist::CMImg* CVelanzaTreeNode::FindImage(const std::string& pictureName) const
{
    // With no image list, every lookup misses.
    return m_imageList ? m_imageList->Find(pictureName) : nullptr;
}

// The requested parent is ignored; the copy is a new root that shares this album's render context.
NodePtr CVelanzaTreeNode::Clone(CTreeNode*) const { return CloneAlbum(m_renderContext); }

std::unique_ptr<CVelanzaTreeNode> CVelanzaTreeNode::CloneAlbum(IRenderContext* renderContext) const
{
    // Only the fields assigned below are copied. The data node is cloned with the copy as parent,
    // and the image list is copied by assignment into the empty one the constructor made.
    auto copy = std::make_unique<CVelanzaTreeNode>(renderContext);
    copy->m_locked = m_locked;
    copy->m_level = m_level;
    copy->m_pageWidth = m_pageWidth;
    copy->m_pageHeight = m_pageHeight;
    copy->m_trim = m_trim;
    copy->m_minPages = m_minPages;
    copy->m_maxPages = m_maxPages;
    copy->m_currentPage = m_currentPage;
    copy->m_lowResolution = m_lowResolution;
    copy->m_data.reset(static_cast<CDatiTreeNode*>(m_data->Clone(copy.get()).release()));
    *copy->m_imageList = *m_imageList;
    for (const auto& page : m_children)
        copy->AddChild(page->Clone(copy.get()), true);
    return copy;
}

CPaginaTreeNode* CVelanzaTreeNode::Page(int index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    // Returns null when the child at a valid index is not a page.
    return dynamic_cast<CPaginaTreeNode*>(Child(size_t(index)));
}

CPaginaTreeNode* CVelanzaTreeNode::CurrentPage() const { return Page(m_currentPage); }

float CVelanzaTreeNode::PageAspect(int extension) const
{
    // The base aspect is width over height, or 2 when the height is not positive. Extension bits 1
    // and 2 widen it: one bit gives ×1.5, both give ×2. For example, 200×100 with extension 3
    // gives 2 × 2 = 4, and with extension 1 gives 3.
    float w = m_pageHeight > 0 ? float(m_pageWidth) / float(m_pageHeight) : 2.0f;
    const int bits = ((extension & 1) ? 1 : 0) + ((extension & 2) ? 1 : 0);
    if (bits == 1)
        w *= 1.5f;
    else if (bits == 2)
        w *= 2.0f;
    return w;
}

void CVelanzaTreeNode::SetImageList(std::unique_ptr<velz_imagelist::CMImageList> list)
{
    // A null list is replaced by an empty one, so m_imageList is never null afterwards.
    m_imageList = list ? std::move(list) : std::make_unique<velz_imagelist::CMImageList>();
}

std::vector<CPageUndo*> CVelanzaTreeNode::PageUndoList() const
{
    // One entry per child index; an entry is null where that child is not a page.
    std::vector<CPageUndo*> out;
    for (int i = 0; i < PageCount(); ++i)
        out.push_back(UndoRecord(i));
    return out;
}

CPageUndo* CVelanzaTreeNode::UndoRecord(int page) const
{
    CPaginaTreeNode* p = Page(page);
    return p ? &p->UndoRecord() : nullptr;
}

void CVelanzaTreeNode::ResetUndoRecords()
{
    m_albumUndo.clear();
    m_albumRedo.clear();
    for (int i = 0; i < PageCount(); ++i)
        if (CPaginaTreeNode* page = Page(i))
            page->UndoRecord().Clear();
}

// ---------------------------------------------------------------- page

CPaginaTreeNode::CPaginaTreeNode(CTreeNode* parent)
    : CTreeNode(kKindPage, parent)
{}

CPaginaTreeNode::CPaginaTreeNode(const TiXmlElement* element, CTreeNode* parent)
    : CTreeNode(kKindPage, parent)
{
    int cover = 0;
    // The cover flag changes only when the attribute is present, and only the value 1 makes a
    // cover.
    if (model::ReadInt(element, "copertina", cover))
        m_cover = cover == 1;
    model::ReadInt(element, "estesa", m_extension);
    model::ReadInt(element, "modo_disegno_esteso", m_drawingMode);
    ReadChildElements(element);
    // Must follow ReadChildElements: it takes the background out of the children that were just
    // read.
    AdoptBackgroundChild();
}

CPaginaTreeNode::~CPaginaTreeNode()
{
    m_selectionList.clear();
    m_handleOwner = nullptr;
}

void CPaginaTreeNode::AdoptBackgroundChild()
{
    // Only the first child is checked, which matches SaveXml writing the background element ahead
    // of every other child. The cast relies on kKindBackground always being a CSfondoTreeNode.
    if (m_children.empty() || m_children.front()->Kind() != kKindBackground)
        return;
    NodePtr node = std::move(m_children.front());
    m_children.erase(m_children.begin());
    m_background.reset(static_cast<CSfondoTreeNode*>(node.release()));
    m_background->SetParent(this);
}

void CPaginaTreeNode::SaveXml(TiXmlNode* parentElement)
{
    auto* element = new TiXmlElement(Name().c_str());
    parentElement->LinkEndChild(element);
    // The background is written as the first child element, so that on reload
    // AdoptBackgroundChild, which checks only the front child, finds it.
    if (m_background)
        m_background->SaveXml(element);
    WriteAttributes(element);
    // Saving clears the modified flag, including when the page is only serialised for a
    // comparison.
    m_modified = false;
    for (auto& child : m_children)
        child->SaveXml(element);
}

void CPaginaTreeNode::WriteAttributes(TiXmlElement* element)
{
    // "copertina" is written only for a cover page; on load, its absence leaves the cover flag as
    // initialised.
    if (m_cover)
        model::SetIntAttribute(element, "copertina", 1);
    model::SetIntAttribute(element, "estesa", m_extension);
    model::SetIntAttribute(element, "modo_disegno_esteso", m_drawingMode);
}

std::unique_ptr<CPaginaTreeNode> CPaginaTreeNode::ClonePage(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CPaginaTreeNode>(newParent);
    CloneBaseInto(*copy);
    copy->m_cover = m_cover;
    copy->m_extension = m_extension;
    copy->m_drawingMode = m_drawingMode;
    copy->m_showOutline = m_showOutline;
    copy->m_showFoldLines = m_showFoldLines;
    if (m_background)
        copy->m_background = m_background->CloneBackground(copy.get());
    return copy;
}

NodePtr CPaginaTreeNode::Clone(CTreeNode* newParent) const { return ClonePage(newParent); }

// Null when the parent is not an album.
CVelanzaTreeNode* CPaginaTreeNode::Album() const { return dynamic_cast<CVelanzaTreeNode*>(m_parent); }

float CPaginaTreeNode::GetNaturalWidth() const
{
    if (CVelanzaTreeNode* album = Album())
        return album->PageAspect(m_extension);
    // Without an album, this uses the same default aspect as PageAspect.
    return 2.0f;
}

NodeList CPaginaTreeNode::SelectableSelection() const
{
    // Keeps the selection order and drops nodes that are not selectable.
    NodeList out;
    for (CTreeNode* n : m_selectionList)
        if (n->IsSelectable())
            out.push_back(n);
    return out;
}

void CPaginaTreeNode::StepZOrder(bool forward)
{
    // Undo is recorded before any node moves, so the snapshot holds the old stacking order.
    RecordUndo();
    // Forward walks the selection from its back, backward from its front.
    NodeList sel = SelectableSelection();
    if (forward)
        std::reverse(sel.begin(), sel.end());
    for (CTreeNode* n : sel)
        n->StepZOrder(forward);
}

void CPaginaTreeNode::ScaleBy(float fx, float fy)
{
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->ScaleBy(fx, fy);
}

void CPaginaTreeNode::RotateBy(float angle)
{
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->RotateBy(angle);
}

void CPaginaTreeNode::MoveBy(float dx, float dy)
{
    RecordUndo();
    // MoveSelection moves without recording undo; MoveBy records a snapshot first.
    MoveSelection(dx, dy);
}

void CPaginaTreeNode::MoveSelection(float dx, float dy)
{
    for (CTreeNode* n : SelectableSelection())
        n->MoveBy(dx, dy);
}

void CPaginaTreeNode::SetRotation(float angle)
{
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->SetRotation(angle);
}

void CPaginaTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    // In background mode, only the background changes and no undo is recorded. Otherwise a
    // snapshot is taken even for a preview-only change.
    if (m_backgroundMode) {
        if (m_background)
            m_background->SetColor(color, previewOnly);
        return;
    }
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->SetColor(color, previewOnly);
}

void CPaginaTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    if (m_backgroundMode) {
        if (m_background)
            m_background->SetAlpha(alpha, previewOnly);
        return;
    }
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->SetAlpha(alpha, previewOnly);
}

void CPaginaTreeNode::RestoreColor()
{
    if (m_backgroundMode) {
        if (m_background)
            m_background->RestoreColor();
        return;
    }
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->RestoreColor();
}

const CImgColor* CPaginaTreeNode::GetColor() const
{
    // Only the background reports a colour; outside background mode this is always null.
    if (m_backgroundMode)
        return m_background ? m_background->GetColor() : nullptr;
    return nullptr;
}

void CPaginaTreeNode::SetLocked(bool locked)
{
    RecordUndo();
    // Unlike the other edits, this reaches every selected node, selectable or not.
    for (CTreeNode* n : m_selectionList)
        n->SetLocked(locked);
}

void CPaginaTreeNode::RestoreAspect()
{
    RecordUndo();
    for (CTreeNode* n : SelectableSelection())
        n->RestoreAspect();
}

void CPaginaTreeNode::DragHandle(int code, float dx, float dy, bool keepAspect)
{
    // No undo is recorded here. The code is first mirrored through the node whose handle was hit
    // in HandleAt, then each node mirrors it again for itself.
    if (m_handleOwner)
        code = m_handleOwner->MirrorHandle(code);
    for (CTreeNode* n : SelectableSelection())
        n->DragHandle(n->MirrorHandle(code), dx, dy, keepAspect);
}

int CPaginaTreeNode::HandleAt(float x, float y)
{
    // The first selected node, in selection order, that reports a handle wins and becomes the
    // handle owner. A miss leaves the owner unchanged.
    for (CTreeNode* n : m_selectionList) {
        const int code = n->HandleAt(x, y);
        if (code != kHandleNone) {
            m_handleOwner = n;
            return code;
        }
    }
    return kHandleNone;
}

void CPaginaTreeNode::OnChildSelected(CTreeNode* node)
{
    auto it = std::find(m_selectionList.begin(), m_selectionList.end(), node);
    // Keeps the list in step with the node's own flag. A node already listed is not added twice,
    // and a deselected node stops being the handle owner.
    if (node->IsSelected()) {
        if (it == m_selectionList.end())
            m_selectionList.push_back(node);
    } else if (it != m_selectionList.end()) {
        m_selectionList.erase(it);
        if (m_handleOwner == node)
            m_handleOwner = nullptr;
    }
}

void CPaginaTreeNode::ClearSelection()
{
    // The loop runs over a copy, so the list may change while the nodes are deselected.
    const NodeList selected = m_selectionList;
    for (CTreeNode* n : selected)
        n->SetSelected(false);
    m_selectionList.clear();
    m_handleOwner = nullptr;
}

void CPaginaTreeNode::ForgetSubtree(const CTreeNode* node)
{
    // True for the node itself and for anything below it, found by walking up the parents.
    auto inside = [node](const CTreeNode* n) {
        for (const CTreeNode* p = n; p; p = p->GetParent())
            if (p == node)
                return true;
        return false;
    };
    m_selectionList.erase(std::remove_if(m_selectionList.begin(), m_selectionList.end(), inside),
                          m_selectionList.end());
    if (m_handleOwner && inside(m_handleOwner))
        m_handleOwner = nullptr;
}

void CPaginaTreeNode::SetBackground(std::unique_ptr<CSfondoTreeNode> background)
{
    m_background = std::move(background);
    if (m_background)
        m_background->SetParent(this);
}

std::unique_ptr<CSfondoTreeNode> CPaginaTreeNode::TakeBackground()
{
    // Detaches the background, which then has no parent, and leaves the page without one.
    if (m_background)
        m_background->SetParent(nullptr);
    return std::move(m_background);
}

void CPaginaTreeNode::ReleaseGraphics()
{
    CTreeNode::ReleaseGraphics();
    // The background is outside m_children, so the base call does not reach it.
    if (m_background)
        m_background->ReleaseGraphics();
}

} // namespace treeNode
