#pragma once
// PageView: the page editor in the middle of the main window. It hosts the
// GL surface that draws the current page and turns the mouse, the wheel and
// the keys into edits through the pointer tools (PageTools.h). It follows
// the document: it redraws when DocumentEvents says something changed, and
// tells DocumentEvents what its own edits change. Nothing is drawn on a
// timer; an idle view uses no processor time.
//
// Three coordinate systems meet here: widget pixels, view units (the
// control 1.0 high, centred, y upwards) and page units (the page's centre
// at 0, 1.0 high, y upwards): view = page x zoom + pan.
#include "editor/PageInteraction.h"

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <string>

class CPageGLWidget;
class QMenu;

namespace app {
class CommandEngine;
class DocumentEvents;
}
namespace treeNode {
class CVelanzaTreeNode;
class CImgTreeNode;
}

namespace editor {

class PageView : public QWidget, private IToolHost {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // The engine holds the open project's album and the view state (zoom,
    // pan, tool mode, guides); events carry what changed. Neither is owned.
    void SetEngine(app::CommandEngine* engine, app::DocumentEvents* events);
    app::CommandEngine* Engine() const { return m_engine; }
    CPageGLWidget* GLWidget() const { return m_gl; }

    // --- coordinates (widget pixels of this view)
    // The view point of a pixel; false when the pixel lies outside the view.
    bool ViewPointFromPixel(QPointF pixel, QPointF& view) const;
    QPointF PixelFromView(QPointF view) const;
    QPointF PageFromPixel(QPointF pixel) const;
    QPointF PixelFromPage(QPointF page) const;

    // --- drops from the browser bars. The point is in screen pixels; one
    // outside the view (a double click in a bar) places at the page centre.
    // CTRL, ALT and SPACE held at the call choose what the drop does. True
    // when the page changed.
    bool AddPhotoAt(const std::string& thumb, QPoint screen);
    bool AddGraphicAt(const std::string& name, bool personal, QPoint screen);
    bool AddFrameAt(const std::string& name, bool personal, QPoint screen);
    bool ApplyEffect(const std::string& name, bool personal);
    // The objects of the page template file at path, added to the current page.
    bool InsertPageTemplate(const std::string& path);

    // ESC: stops what the pointer was doing and clears the selection.
    void Escape();

    // The SPACE key is held (it pans and, with CTRL or ALT, zooms).
    bool SpaceHeld() const { return m_space; }
    // The resource number of the pointer shape shown now.
    int CursorId() const { return m_cursorId; }
    const CPageInteraction& Interaction() const { return m_ui; }

signals:
    // The pointer moved over the view (page units): the rulers follow it.
    void pointerMoved(QPointF pageUnits);
    // The pointer left the view.
    void pointerLeft();
    // The right button asks for the context menu at a screen point.
    void contextMenuRequested(QPoint screen);
    // A command asked for by the pointer (a double click) has no action in
    // this program yet.
    void commandUnavailable(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IToolHost
    treeNode::CPaginaTreeNode* Page() const override;
    app::ViewState& View() override;
    int ChooseObject(const treeNode::NodeList& objects, bool listOnly, QPoint screen) override;
    void SetBand(bool visible, const QRectF& rect) override;
    void Changed(unsigned changes) override;
    void Redraw() override;
    bool RunCommand(int id, bool shift) override;
    bool CommandAvailable(int id) const override;
    void ShowContextMenu(QPoint screen) override;

    const app::ViewState& CurrentView() const;
    void OnDocumentChanged(unsigned changes);
    // Binds the engine's album to the GL surface when it changed.
    void SyncAlbum();
    // Copies zoom, pan and guides of the view state to the render context.
    void SyncView();
    void UpdateCursor(Qt::KeyboardModifiers modifiers);
    SPointerEvent EventAt(QPointF pixel, QPoint screen, Qt::KeyboardModifiers modifiers) const;
    // The page point for a drop at a screen pixel (the page centre outside the view).
    QPointF DropPoint(QPoint screen) const;
    bool Dropped(treeNode::CTreeNode* placed);

    app::CommandEngine* m_engine = nullptr;
    app::DocumentEvents* m_events = nullptr;
    CPageGLWidget* m_gl = nullptr;
    CPageInteraction m_ui;
    app::ViewState m_noView; // the view state without an engine
    const treeNode::CVelanzaTreeNode* m_shownAlbum = nullptr;
    bool m_space = false;
    int m_cursorId = 0;
};

} // namespace editor
