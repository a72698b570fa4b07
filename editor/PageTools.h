#pragma once
// The pointer tools of the page view. Each tool turns pointer events, given
// in view units, into operations on the current page or on the view's pan
// and zoom; none of them knows the widget or the GL device, so tests drive
// them with plain events through a host of their own.
//
// View units: the control is 1.0 high and centred on 0, x to the right, y
// upwards; a client pixel (px, py) of a W x H control is
// x = px / H - (W / H) / 2, y = 0.5 - py / H. Page units relate to them
// through the view transform: view = page x zoom + pan.
#include "app/core/CommandEngine.h"
#include "model/TreeNode.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>

namespace treeNode {
class CPaginaTreeNode;
}

namespace editor {

// One pointer event with the keys held at that moment.
struct SPointerEvent {
    QPointF view;       // the pointer in view units
    QPoint screen;      // the pointer in screen pixels (where menus open)
    bool inside = true; // the pointer lies over the control
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool space = false;
};

// What the tools need of the view that hosts them.
class IToolHost {
public:
    virtual ~IToolHost() = default;
    // The page being edited, or nothing without an open project or page.
    virtual treeNode::CPaginaTreeNode* Page() const = 0;
    // Zoom, pan, tool mode and guides of the view.
    virtual app::ViewState& View() = 0;
    // The overlap menu at a screen point: entries for the objects (and,
    // unless listOnly, "Seleziona tutto" first). While an entry is
    // highlighted its object shows selected. Returns the chosen object's
    // index, kSelectAll, or kNoChoice.
    static constexpr int kSelectAll = -1;
    static constexpr int kNoChoice = -2;
    virtual int ChooseObject(const treeNode::NodeList& objects, bool listOnly, QPoint screen) = 0;
    // The rubber band, a rectangle in view units (y upwards), or none.
    virtual void SetBand(bool visible, const QRectF& rect) = 0;
    // The document changed (app::Change bits): the view redraws and tells
    // whoever follows the document.
    virtual void Changed(unsigned changes) = 0;
    // The page changed in the middle of a drag: redraw only; the drag
    // tells the document once it ends.
    virtual void Redraw() = 0;
    // Runs a command of the table on behalf of the pointer; false when the
    // program has no action for it (the host says so to the user).
    virtual bool RunCommand(int id, bool shift) = 0;
    virtual bool CommandAvailable(int id) const = 0;
    // The context menu at a screen point.
    virtual void ShowContextMenu(QPoint screen) = 0;
};

// A pointer mode: press starts what it does, moves continue it, the
// release ends it.
class CPageTool {
public:
    explicit CPageTool(IToolHost& host)
        : m_host(host)
    {}
    virtual ~CPageTool() = default;
    virtual void Press(const SPointerEvent& e) = 0;
    virtual void Move(const SPointerEvent& e) = 0;
    virtual void Release(const SPointerEvent& e) = 0;
    // Drops whatever is in progress without a release (Escape, page change).
    virtual void Cancel() = 0;
    // The tool follows the pointer (it captured it at the press).
    virtual bool Tracking() const = 0;

protected:
    IToolHost& m_host;
};

// Select mode: click selection (with the overlap menu), CTRL toggling,
// moving the selection, handle drags, the rotate handle, the rubber band,
// and dropping the selection into a masked frame with CTRL at the release.
class CSelectTool : public CPageTool {
public:
    enum class Drag { None, Move, Handle, Rotate, Band };

    using CPageTool::CPageTool;
    void Press(const SPointerEvent& e) override;
    void Move(const SPointerEvent& e) override;
    void Release(const SPointerEvent& e) override;
    void Cancel() override;
    bool Tracking() const override { return m_drag != Drag::None; }
    Drag CurrentDrag() const { return m_drag; }
    bool MovingSelection() const { return m_drag == Drag::Move; }

private:
    // Applies a choice of the overlap menu to the selection.
    void ApplyChoice(treeNode::CPaginaTreeNode& page, const treeNode::NodeList& hits, int choice, bool toggle);
    void PutSelectionIntoFrame(treeNode::CPaginaTreeNode& page, const SPointerEvent& e);
    void SelectInBand(treeNode::CPaginaTreeNode& page, const SPointerEvent& e);
    void End();

    Drag m_drag = Drag::None;
    int m_handleCode = 0;
    bool m_undoPending = false;
    bool m_changed = false;                      // the drag changed the page
    QPointF m_press;                             // press point (view units)
    QPointF m_last;                              // last point a drag used
    treeNode::CPaginaTreeNode* m_page = nullptr; // page the drag works on
};

// Pan: the page follows the pointer (in Pan mode, or while SPACE is held).
class CPanTool : public CPageTool {
public:
    using CPageTool::CPageTool;
    void Press(const SPointerEvent& e) override;
    void Move(const SPointerEvent& e) override;
    void Release(const SPointerEvent& e) override;
    void Cancel() override { m_tracking = false; }
    bool Tracking() const override { return m_tracking; }

private:
    bool m_tracking = false;
    QPointF m_last;
};

// Zoom click: the release zooms in by 1.1, or out by 0.9 with ALT.
class CZoomTool : public CPageTool {
public:
    using CPageTool::CPageTool;
    void Press(const SPointerEvent& e) override;
    void Move(const SPointerEvent&) override {}
    void Release(const SPointerEvent& e) override;
    void Cancel() override { m_pending = false; }
    bool Tracking() const override { return false; }

private:
    bool m_pending = false;
};

} // namespace editor
