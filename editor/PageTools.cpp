/*
 * The three pointer tools of the page view, driven by CPageInteraction through IToolHost. The
 * select tool sorts each press into a drag kind: handle, rotate, move or band. Some presses
 * instead ask the host which object is meant, and start no drag. Move applies the pointer delta
 * since m_last to the page. Release finishes a band selection or drops the selection into a frame,
 * then End resets all drag state. The pan tool shifts the view while dragging. The zoom tool zooms
 * once per press and release.
 */
#include "editor/PageTools.h"

#include "app/core/DocumentEvents.h"
#include "model/Nodes.h"

#include <algorithm>
#include <cmath>

namespace editor {

using treeNode::CPaginaTreeNode;
using treeNode::CTreeNode;
using treeNode::NodeList;

namespace {

bool AnySelected(const NodeList& nodes)
{
    return std::any_of(nodes.begin(), nodes.end(), [](const CTreeNode* n) { return n->IsSelected(); });
}

NodeList HitsAt(CPaginaTreeNode& page, QPointF p, bool includeLocked)
{
    NodeList hits;
    page.HitTest(float(p.x()), float(p.y()), &hits, includeLocked);
    return hits;
}

// A pointer delta in view units as page units: the object under the pointer
// follows it at any zoom.
QPointF ToPageDelta(QPointF d, const app::ViewState& v)
{
    // A zero zoom passes the delta through unchanged. With zoomX 2 a 10-unit pointer move becomes
    // 5 page units.
    return {v.zoomX != 0.0f ? d.x() / v.zoomX : d.x(), v.zoomY != 0.0f ? d.y() / v.zoomY : d.y()};
}

} // namespace

// ---------------------------------------------------------------- select

void CSelectTool::ApplyChoice(CPaginaTreeNode& page, const NodeList& hits, int choice, bool toggle)
{
    // A negative or out-of-range choice changes nothing.
    if (choice == IToolHost::kSelectAll) {
        for (CTreeNode* n : hits)
            n->SetSelected(true);
    } else if (choice >= 0 && size_t(choice) < hits.size()) {
        CTreeNode* n = hits[size_t(choice)];
        if (toggle) {
            n->ToggleSelected();
        } else if (!n->IsSelected()) {
            page.ClearSelection();
            n->SetSelected(true);
        }
    }
}

void CSelectTool::Press(const SPointerEvent& e)
{
    m_undoPending = false;
    // A press while a move drag is still open is ignored, and that drag continues.
    if (m_drag == Drag::Move || !e.inside)
        return;
    CPaginaTreeNode* page = m_host.Page();
    if (!page)
        return;
    m_drag = Drag::None;
    m_changed = false;
    const float x = float(e.view.x()), y = float(e.view.y());
    // Handles are tested before objects, so a handle over another object wins.
    m_handleCode = page->HandleAt(x, y);
    if (m_handleCode != treeNode::kHandleNone) {
        // Nothing is changed on the press itself, so a click with no motion leaves the objects
        // untouched.
        m_drag = m_handleCode == treeNode::kHandleRotate ? Drag::Rotate : Drag::Handle;
    } else {
        const NodeList hits = HitsAt(*page, e.view, e.shift);
        // Pressing on a pile of objects that contains a selected one moves the selection without
        // asking.
        if (hits.size() >= 2 && !e.ctrl && AnySelected(hits)) {
            m_drag = Drag::Move;
        } else if (hits.size() >= 2) {
            // Which of the objects under the pointer? No drag follows.
            ApplyChoice(*page, hits, m_host.ChooseObject(hits, false, e.screen), e.ctrl);
        } else if (hits.size() == 1) {
            CTreeNode* hit = hits.front();
            if (e.ctrl) {
                hit->ToggleSelected();
            } else if (!hit->IsSelected()) {
                page->ClearSelection();
                hit->SetSelected(true);
            }
            // After a CTRL toggle turns the hit off, nothing selected lies under the pointer and
            // no move drag starts.
            if (AnySelected(HitsAt(*page, e.view, e.shift)))
                m_drag = Drag::Move;
        } else {
            // CTRL keeps the current selection, so the band adds to it.
            if (!e.ctrl)
                page->ClearSelection();
            m_drag = Drag::Band;
        }
    }
    // Undo is recorded lazily on the first real motion, so a click without a drag leaves no undo
    // record.
    m_undoPending = m_drag == Drag::Move || m_drag == Drag::Handle || m_drag == Drag::Rotate;
    m_page = page;
    // m_press anchors the band; m_last is where each motion delta starts.
    m_press = m_last = e.view;
    m_host.Changed(app::Selection);
}

void CSelectTool::Move(const SPointerEvent& e)
{
    if (m_drag == Drag::None || !e.inside)
        return;
    CPaginaTreeNode* page = m_host.Page();
    if (!page || page != m_page) {
        // The page went away under the drag (another page, an undo).
        Cancel();
        return;
    }
    // A band never updates m_last, so for it this test compares against the press point.
    if (e.view == m_last)
        return;
    unsigned changes = 0;
    // Only the first step of a drag announces the undo and content change; later steps just
    // redraw, and Release reports the content.
    if (m_undoPending) {
        m_undoPending = false;
        page->RecordUndo();
        changes |= app::UndoStacks | app::PageContent;
    }
    const float b = float(e.view.x()), c = float(e.view.y());
    const float p = float(m_last.x()), q = float(m_last.y());
    switch (m_drag) {
    case Drag::Rotate:
        if (CTreeNode* owner = page->HandleOwner()) {
            // The angle comes from the owner's DragAngle, using the current and previous pointer
            // points.
            const float angle = owner->DragAngle(b, c, p, q);
            for (CTreeNode* n : NodeList(page->SelectionList()))
                if (n->IsSelectable())
                    n->RotateBy(angle);
            m_changed = true;
        }
        m_last = e.view;
        break;
    case Drag::Handle: {
        const QPointF d = ToPageDelta(e.view - m_last, m_host.View());
        page->DragHandle(m_handleCode, float(d.x()), float(d.y()), !e.shift);
        m_changed = true;
        m_last = e.view;
        break;
    }
    case Drag::Band: {
        const QRectF band = QRectF(m_press, e.view).normalized();
        // A band with zero width or height is not shown.
        if (band.width() != 0.0 && band.height() != 0.0)
            m_host.SetBand(true, band);
        break;
    }
    case Drag::Move: {
        const QPointF d = ToPageDelta(e.view - m_last, m_host.View());
        page->MoveSelection(float(d.x()), float(d.y()));
        m_changed = true;
        m_last = e.view;
        break;
    }
    case Drag::None: break;
    }
    if (changes)
        m_host.Changed(changes);
    else
        m_host.Redraw();
}

void CSelectTool::SelectInBand(CPaginaTreeNode& page, const SPointerEvent& e)
{
    // A click without motion selects nothing through the band.
    if (e.view == m_press)
        return;
    const QRectF r = QRectF(m_press, e.view).normalized();
    NodeList hits;
    if (!page.SelectInRect(float(r.left()), float(r.bottom()), float(r.right()), float(r.top()), &hits, e.shift))
        return;
    if (e.alt) {
        // Only what lies inside groups and frames.
        page.ClearSelection();
        // Drops the page's direct children and keeps only objects nested inside groups and frames.
        hits.erase(std::remove_if(hits.begin(), hits.end(), [&page](CTreeNode* n) { return n->GetParent() == &page; }),
                   hits.end());
    }
    for (CTreeNode* n : hits)
        n->SetSelected(true);
    m_host.Changed(app::Selection);
}

void CSelectTool::PutSelectionIntoFrame(CPaginaTreeNode& page, const SPointerEvent& e)
{
    // Locked frames too: a frame laid over the whole page is locked.
    NodeList frames = HitsAt(page, e.view, true);
    // Keeps only masked frames. Locked objects were included in the hit test.
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](CTreeNode* n) {
                                    auto* f = dynamic_cast<treeNode::CCorniceTreeNode*>(n);
                                    return !f || !f->IsMasked();
                                }),
                 frames.end());
    CTreeNode* frame = nullptr;
    if (frames.size() >= 2) {
        const int choice = m_host.ChooseObject(frames, true, e.screen);
        if (choice >= 0 && size_t(choice) < frames.size())
            frame = frames[size_t(choice)];
    } else if (frames.size() == 1) {
        frame = frames.front();
    }
    // A selected frame is left alone, since it would be one of the objects being moved.
    if (!frame || frame->IsSelected())
        return;
    NodeList moving;
    for (const auto& child : page.Children())
        if (child->IsSelected() && child.get() != frame)
            moving.push_back(child.get());
    if (moving.empty())
        return;
    // A single undo record covers the whole move into the frame.
    page.RecordUndo();
    // The window under the release point becomes each moved object's level inside the frame.
    const int window = frame->FrameWindowAt(float(e.view.x()), float(e.view.y()));
    for (CTreeNode* n : moving) {
        treeNode::NodePtr owned = page.RemoveChild(n);
        if (!owned)
            continue;
        owned->SetLevel(window);
        frame->AddChild(std::move(owned), true);
    }
    // Every child of the frame, including the ones just moved, is deselected, leaving the frame as
    // the selection.
    for (const auto& child : frame->Children())
        child->SetSelected(false);
    frame->SetSelected(true);
    m_host.Changed(app::PageContent | app::Selection | app::UndoStacks);
}

void CSelectTool::Release(const SPointerEvent& e)
{
    CPaginaTreeNode* page = m_host.Page();
    if (page && page == m_page && e.inside) {
        if (m_drag == Drag::Band)
            SelectInBand(*page, e);
        else if (m_drag == Drag::Move && e.ctrl)
            PutSelectionIntoFrame(*page, e);
    }
    // The content change is reported only for the page the drag began on.
    if (m_changed && page == m_page)
        m_host.Changed(app::PageContent);
    End();
}

void CSelectTool::End()
{
    // Only a band drag has an overlay to hide.
    if (m_drag == Drag::Band)
        m_host.SetBand(false, {});
    m_drag = Drag::None;
    m_handleCode = 0;
    m_undoPending = false;
    m_changed = false;
    m_page = nullptr;
}

void CSelectTool::Cancel()
{
    // m_changed is read before End clears it.
    const bool changed = m_changed;
    End();
    if (changed)
        m_host.Changed(app::PageContent);
}

// ---------------------------------------------------------------- pan

void CPanTool::Press(const SPointerEvent& e)
{
    if (!e.inside || !m_host.Page())
        return;
    m_tracking = true;
    m_last = e.view;
}

void CPanTool::Move(const SPointerEvent& e)
{
    if (!m_tracking || !e.inside || e.view == m_last)
        return;
    app::ViewState& v = m_host.View();
    // In pan mode, or while SPACE is held, the view follows the pointer. Otherwise motion is
    // ignored but the drag stays open.
    if (v.toolMode == 1 || e.space) {
        const QPointF d = e.view - m_last;
        v.PanBy(float(d.x()), float(d.y()));
        m_last = e.view;
        m_host.Changed(app::View);
    }
}

void CPanTool::Release(const SPointerEvent&) { m_tracking = false; }

// ---------------------------------------------------------------- zoom

void CZoomTool::Press(const SPointerEvent&)
{
    // Without a page the release does nothing.
    if (m_host.Page())
        m_pending = true;
}

void CZoomTool::Release(const SPointerEvent& e)
{
    if (!m_pending)
        return;
    m_pending = false;
    // Each press and release zooms once: by 1.1, or by 0.9 with ALT.
    if (e.alt)
        m_host.View().ZoomBy(0.9f, 0.9f);
    else
        m_host.View().ZoomBy(1.1f, 1.1f);
    m_host.Changed(app::View);
}

} // namespace editor
