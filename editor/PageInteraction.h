#pragma once
// CPageInteraction: the pointer and key handling of the page view, without
// the widget. It chooses the tool a press starts from the tool mode and the
// keys held (SPACE pans, CTRL or ALT with SPACE zoom), forwards the drag to
// it, and handles the wheel, double clicks, the right button, Escape and
// the pointer shape.
#include "editor/PageTools.h"

namespace editor {

// Tool modes of the view (app::ViewState::toolMode).
enum ToolMode : int { kToolSelect = 0, kToolPan = 1, kToolZoom = 2 };

// Pointer shapes, by their resource numbers.
enum CursorId : int {
    kCursorZoomIn = 155,
    kCursorBand = 156,
    kCursorZoomOut = 158,
    kCursorSelectAdd = 159,
    kCursorArrow = 160,
    kCursorPan = 162,
};

// The pointer shape for a tool mode and the keys held; band: a rubber band
// is being drawn.
int CursorFor(int toolMode, bool ctrl, bool alt, bool space, bool band);

class CPageInteraction {
public:
    explicit CPageInteraction(IToolHost& host);

    void Press(const SPointerEvent& e);
    void Move(const SPointerEvent& e);
    void Release(const SPointerEvent& e);
    // delta: 120 per notch, positive away from the user.
    void Wheel(int delta, const SPointerEvent& e);
    void DoubleClick(const SPointerEvent& e);
    void RightPress(const SPointerEvent& e);
    // Escape: the selection is cleared and a drag in progress ends.
    void Escape();
    // Drops a drag in progress (the page changed under it).
    void Cancel();

    // The pointer is captured by a drag.
    bool Tracking() const;
    int Cursor(bool ctrl, bool alt, bool space) const;
    const CSelectTool& SelectTool() const { return m_select; }

private:
    IToolHost& m_host;
    CSelectTool m_select;
    CPanTool m_pan;
    CZoomTool m_zoom;
    CPageTool* m_active = nullptr;
};

} // namespace editor
