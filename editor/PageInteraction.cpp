/*
 * Routes the page view's pointer input to one of three tools. Each press picks select, pan or zoom
 * from the view's tool mode and the keys held, cancels any other tool still active, and remembers
 * the pick in m_active. Move and Release go to that tool until the release clears m_active. Wheel,
 * double click, right press and Escape act on the page and its selection directly through the
 * host. Every entry point that reads the keys first passes ALT to CCorniceTreeNode, so hit tests
 * and frame moves see it.
 */
#include "editor/PageInteraction.h"

#include "app/core/CommandTable.h"
#include "app/core/DocumentEvents.h"
#include "model/Nodes.h"

#include <numbers>

namespace editor {

using treeNode::CPaginaTreeNode;

// Earlier tests win. In select mode an open band beats every key, and CTRL with SPACE beats CTRL
// alone. In pan mode CTRL without SPACE shows the zoom pointer: zoom out when ALT is also held,
// otherwise zoom in.
int CursorFor(int toolMode, bool ctrl, bool alt, bool space, bool band)
{
    switch (toolMode) {
    case kToolSelect:
        if (band)
            return kCursorBand;
        if (ctrl && space)
            return kCursorZoomIn;
        if (alt && space)
            return kCursorZoomOut;
        if (ctrl)
            return kCursorSelectAdd;
        if (space)
            return kCursorPan;
        return kCursorArrow;
    case kToolPan:
        if (ctrl && space)
            return kCursorZoomIn;
        if (alt && space)
            return kCursorZoomOut;
        if (!ctrl)
            return kCursorPan;
        return alt ? kCursorZoomOut : kCursorZoomIn;
    case kToolZoom:
        if (ctrl && space)
            return kCursorZoomIn;
        if (alt)
            return kCursorZoomOut;
        if (space)
            return kCursorPan;
        return kCursorZoomIn;
    default: return kCursorArrow;
    }
}

CPageInteraction::CPageInteraction(IToolHost& host)
    : m_host(host)
    , m_select(host)
    , m_pan(host)
    , m_zoom(host)
{}

// False when no drag is active, even if a tool still holds state.
bool CPageInteraction::Tracking() const { return m_active && m_active->Tracking(); }

int CPageInteraction::Cursor(bool ctrl, bool alt, bool space) const
{
    return CursorFor(m_host.View().toolMode, ctrl, alt, space, m_select.CurrentDrag() == CSelectTool::Drag::Band);
}

void CPageInteraction::Press(const SPointerEvent& e)
{
    if (!m_host.Page())
        return;
    // Alt moves a masked frame without its photographs and lets hit tests
    // reach into frames.
    treeNode::CCorniceTreeNode::SetAltHeld(e.alt);
    // Matches the cursor choice in CursorFor, so the shape shown predicts the tool the press
    // starts. In zoom mode only a plain SPACE press pans; in pan mode CTRL, or ALT with SPACE,
    // zooms.
    CPageTool* tool = nullptr;
    switch (m_host.View().toolMode) {
    case kToolPan: tool = (e.ctrl || (e.alt && e.space)) ? static_cast<CPageTool*>(&m_zoom) : &m_pan; break;
    case kToolZoom: tool = (e.ctrl || e.alt || !e.space) ? static_cast<CPageTool*>(&m_zoom) : &m_pan; break;
    default:
        if ((e.ctrl || e.alt) && e.space)
            tool = &m_zoom;
        else if (e.space)
            tool = &m_pan;
        else
            tool = &m_select;
        break;
    }
    // A press that switches tools ends the old tool's drag first, so it cannot keep a band or a
    // pending undo.
    if (m_active && m_active != tool)
        m_active->Cancel();
    m_active = tool;
    tool->Press(e);
}

void CPageInteraction::Move(const SPointerEvent& e)
{
    treeNode::CCorniceTreeNode::SetAltHeld(e.alt);
    if (m_active)
        m_active->Move(e);
}

void CPageInteraction::Release(const SPointerEvent& e)
{
    treeNode::CCorniceTreeNode::SetAltHeld(e.alt);
    // m_active is cleared before the tool's Release runs, so Tracking() already reports false
    // during it.
    CPageTool* tool = m_active;
    m_active = nullptr;
    if (tool)
        tool->Release(e);
}

void CPageInteraction::Cancel()
{
    if (m_active)
        m_active->Cancel();
    m_active = nullptr;
}

void CPageInteraction::Wheel(int delta, const SPointerEvent& e)
{
    CPaginaTreeNode* page = m_host.Page();
    // No wheel edits while the select tool is moving the selection.
    if (!page || delta == 0 || m_select.MovingSelection())
        return;
    // Nothing to turn, scale or restack: no undo record either.
    if (page->SelectionList().empty())
        return;
    treeNode::CCorniceTreeNode::SetAltHeld(e.alt);
    if (e.ctrl) {
        // One notch of 120 gives 2 degrees, turned into radians.
        const float degrees = float(delta) / 60.0f;
        page->RotateBy(degrees * std::numbers::pi_v<float> / 180.0f);
    } else if (e.shift) {
        // One notch of +120 scales by 1.05 and one of -120 by 0.95.
        const float f = 1.0f + float(delta) / 2400.0f;
        page->ScaleBy(f, f);
    } else {
        page->StepZOrder(delta > 0);
    }
    m_host.Changed(app::PageContent | app::UndoStacks);
}

void CPageInteraction::DoubleClick(const SPointerEvent& e)
{
    CPaginaTreeNode* page = m_host.Page();
    // Acts only in select mode with exactly one object selected.
    if (!page || m_host.View().toolMode != kToolSelect || page->SelectionList().size() != 1)
        return;
    const treeNode::CTreeNode* object = page->SelectionList().front();
    switch (object->Kind()) {
    case treeNode::kKindPhoto:
        if (e.shift) {
            // A clip of the photograph, undone in one step.
            if (m_host.CommandAvailable(app::ID_CREATE_CLIP)) {
                // The undo record comes before the command so the clip can be undone in one step.
                // The command runs even when it is not available.
                page->RecordUndo();
                m_host.Changed(app::UndoStacks);
            }
            m_host.RunCommand(app::ID_CREATE_CLIP, false);
        } else if (e.alt) {
            m_host.RunCommand(app::ID_EDIT_IMAGE, false);
        } else {
            m_host.RunCommand(app::ID_COLOR, false);
        }
        break;
    case treeNode::kKindLibraryImage:
    case treeNode::kKindFrame:
    case treeNode::kKindGroup: m_host.RunCommand(app::ID_COLOR, false); break;
    case treeNode::kKindText: m_host.RunCommand(app::ID_TEXT_EDIT, false); break;
    default: break;
    }
}

void CPageInteraction::RightPress(const SPointerEvent& e)
{
    CPaginaTreeNode* page = m_host.Page();
    if (!page)
        return;
    // A right press on unselected objects selects the last hit, so the menu has a target. When
    // something is already selected, the selection is kept as it is.
    if (e.inside && page->CountSelected() == 0) {
        treeNode::NodeList hits;
        page->HitTest(float(e.view.x()), float(e.view.y()), &hits, false);
        if (!hits.empty()) {
            hits.back()->SetSelected(true);
            m_host.Changed(app::Selection);
        }
    }
    // The menu opens whether or not anything was hit.
    m_host.ShowContextMenu(e.screen);
}

void CPageInteraction::Escape()
{
    // The drag ends before the selection is cleared, so no tool keeps working on nodes that are no
    // longer selected.
    Cancel();
    CPaginaTreeNode* page = m_host.Page();
    if (!page)
        return;
    page->ClearSelection();
    m_host.Changed(app::Selection);
}

} // namespace editor
