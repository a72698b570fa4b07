#pragma once
// A host for the page view's pointer tools without a widget: an album of
// one page, the view state, and records of what the tools asked for (menus,
// band, commands, redraws). Events are made from page-unit points.
#include "../editing/EditFixture.h"

#include "app/core/CommandTable.h"
#include "app/core/DocumentEvents.h"
#include "editor/PageInteraction.h"

#include <deque>
#include <set>
#include <vector>

namespace tooltest {

using namespace treeNode;
using editor::SPointerEvent;

struct Keys {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool space = false;
};

class ToolHost : public editor::IToolHost, public IRenderContext, public edittest::AlbumFixture {
public:
    ToolHost()
    {
        album->SetPageSizeMm(200, 100);
        album->SetRenderContext(this);
    }
    ~ToolHost() override { CCorniceTreeNode::SetAltHeld(false); }

    // --- IToolHost
    CPaginaTreeNode* Page() const override { return album->CurrentPage(); }
    app::ViewState& View() override { return view; }
    int ChooseObject(const NodeList& objects, bool listOnly, QPoint) override
    {
        menus.push_back({objects, listOnly});
        if (answers.empty())
            return kNoChoice;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void SetBand(bool visible, const QRectF& rect) override
    {
        bandVisible = visible;
        band = rect;
    }
    void Changed(unsigned c) override { changes |= c; }
    void Redraw() override { ++redraws; }
    bool RunCommand(int id, bool) override
    {
        commands.push_back(id);
        return available.count(id) > 0;
    }
    bool CommandAvailable(int id) const override { return available.count(id) > 0; }
    void ShowContextMenu(QPoint) override { ++contextMenus; }

    // --- IRenderContext: view = page x zoom + pan.
    SViewTransform ViewTransform() const override
    {
        SViewTransform t;
        t.a = view.zoomX;
        t.d = view.zoomY;
        t.tx = view.panX;
        t.ty = view.panY;
        return t;
    }
    float ZoomX() const override { return view.zoomX; }
    float ZoomY() const override { return view.zoomY; }

    // An event at a page-unit point.
    SPointerEvent At(float x, float y, Keys k = {}) const
    {
        SPointerEvent e;
        e.view = QPointF(x * view.zoomX + view.panX, y * view.zoomY + view.panY);
        e.ctrl = k.ctrl;
        e.alt = k.alt;
        e.shift = k.shift;
        e.space = k.space;
        return e;
    }
    // An event at a view-unit point.
    static SPointerEvent AtView(float x, float y, Keys k = {})
    {
        SPointerEvent e;
        e.view = QPointF(x, y);
        e.ctrl = k.ctrl;
        e.alt = k.alt;
        e.shift = k.shift;
        e.space = k.space;
        return e;
    }

    // Press at a, move through the points, release at the last one.
    void Drag(editor::CPageInteraction& ui, SPointerEvent a, std::initializer_list<SPointerEvent> path)
    {
        ui.Press(a);
        SPointerEvent last = a;
        for (const SPointerEvent& p : path) {
            ui.Move(p);
            last = p;
        }
        ui.Release(last);
    }

    // The number of undo records of the current page (undoing them all).
    int UndoRecords()
    {
        int n = 0;
        while (album->Undo())
            ++n;
        return n;
    }

    struct Menu {
        NodeList objects;
        bool listOnly;
    };

    app::ViewState view;
    std::deque<int> answers;
    std::vector<Menu> menus;
    bool bandVisible = false;
    QRectF band;
    unsigned changes = 0;
    int redraws = 0;
    std::vector<int> commands;
    std::set<int> available;
    int contextMenus = 0;
};

} // namespace tooltest
