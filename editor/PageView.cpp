/*
 * Implements the page editor widget, which wraps a GL surface and filters its mouse, wheel, key
 * and focus events. Each pointer event is turned into an SPointerEvent in view units and handed to
 * the interaction object m_ui. The tools call back through the IToolHost methods here, and their
 * edits reach DocumentEvents through Changed, which returns as OnDocumentChanged and syncs the
 * render context and repaints. Without an engine, the view state comes from m_noView, so tools
 * always get a reference. SyncAlbum runs before presses, wheel turns, Escape and drops, so a
 * project switch cancels an interaction before it touches the new album.
 */
#include "editor/PageView.h"

#include "app/core/CommandEngine.h"
#include "app/core/CommandTable.h"
#include "app/core/DocumentEvents.h"
#include "editor/PageGLWidget.h"
#include "model/Nodes.h"
#include "model/PhotoDrop.h"
#include "model/PlaceObjects.h"
#include "model/Templates.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWheelEvent>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped here at global scope.
static void InitEditorResources() { Q_INIT_RESOURCE(editor); }

namespace editor {

namespace {

// The pointer shapes: the program's own pictures, and the system's arrow
// and open hand.
QCursor CursorOf(int id)
{
    // One cursor per id is built once and cached, failures included: an id whose picture is
    // missing or invalid stays the arrow and is not retried.
    static QHash<int, QCursor> cache;
    auto it = cache.find(id);
    if (it != cache.end())
        return *it;
    QCursor cursor(Qt::ArrowCursor);
    struct Picture {
        int id;
        int hotX, hotY;
    };
    static const Picture kPictures[] = {
            {kCursorZoomIn, 12, 12},
            {kCursorBand, 8, 8},
            {kCursorZoomOut, 12, 12},
            {kCursorSelectAdd, 1, 1},
    };
    // Ids that are neither the pan id nor in kPictures, such as kCursorArrow, keep the arrow set
    // above.
    if (id == kCursorPan) {
        cursor = QCursor(Qt::OpenHandCursor);
    } else {
        for (const Picture& p : kPictures) {
            if (p.id != id)
                continue;
            // The picture resource is named by the id's number; an invalid SVG breaks out and
            // leaves the arrow.
            QSvgRenderer svg(QStringLiteral(":/cursor/%1").arg(id));
            if (!svg.isValid())
                break;
            // The SVG is rendered into a 32x32 transparent pixmap, and the hot spot is given in
            // those pixels.
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            svg.render(&painter);
            painter.end();
            cursor = QCursor(pixmap, p.hotX, p.hotY);
        }
    }
    cache.insert(id, cursor);
    return cursor;
}

// The two icons of the overlap menu: a single picture, a group of pictures.
QIcon OverlapIcon(bool group)
{
    // The strip is rendered once and kept: two 16x15 icons side by side, the single picture at x 0
    // and the group at x 16.
    static QPixmap strip;
    if (strip.isNull()) {
        strip = QPixmap(32, 15);
        strip.fill(Qt::transparent);
        QSvgRenderer svg(QStringLiteral(":/bitmap/138"));
        QPainter painter(&strip);
        svg.render(&painter);
    }
    return QIcon(strip.copy(group ? 16 : 0, 0, 16, 15));
}

} // namespace

PageView::PageView(QWidget* parent)
    : QWidget(parent)
    , m_ui(*this)
{
    // The resources must be registered before CursorOf or OverlapIcon loads from them.
    InitEditorResources();
    setObjectName(QStringLiteral("pageView"));
    m_gl = new CPageGLWidget(this);
    m_gl->setObjectName(QStringLiteral("pageSurface"));
    // Tracking delivers moves without a pressed button, so the rulers and the pointer shape follow
    // a hovering pointer.
    m_gl->setMouseTracking(true);
    m_gl->setFocusPolicy(Qt::StrongFocus);
    m_gl->installEventFilter(this);
    // The surface has the focus, so Escape and SPACE reach the event filter.
    setFocusProxy(m_gl);
    // The lambda reads m_engine when called, so an engine set later is seen.
    m_gl->SetAlbumSource([this] { return m_engine ? m_engine->Album() : nullptr; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gl);
    // With no engine yet, this copies m_noView into the render context.
    SyncView();
}

PageView::~PageView() = default;

void PageView::SetEngine(app::CommandEngine* engine, app::DocumentEvents* events)
{
    // The old DocumentEvents is disconnected first; otherwise both it and the new one would call
    // OnDocumentChanged.
    if (m_events)
        disconnect(m_events, nullptr, this, nullptr);
    m_engine = engine;
    m_events = events;
    if (m_events)
        connect(m_events, &app::DocumentEvents::changed, this, &PageView::OnDocumentChanged);
    // Treating everything as changed pulls the album, view state, cursor and a repaint from the
    // new engine.
    OnDocumentChanged(app::All);
}

// ---------------------------------------------------------------- coordinates

bool PageView::ViewPointFromPixel(QPointF pixel, QPointF& view) const
{
    // Example: for an 800x400 surface, pixel (400, 200) gives view (0, 0) and pixel (0, 0) gives
    // (-1, 0.5). With no height, view is left untouched and false is returned.
    const double w = m_gl->width(), h = m_gl->height();
    if (h <= 0.0)
        return false;
    view = QPointF(pixel.x() / h - (w / h) / 2.0, 0.5 - pixel.y() / h);
    // The view point is written even for a pixel outside the control; the result only reports
    // whether it was inside.
    return pixel.x() >= 0.0 && pixel.y() >= 0.0 && pixel.x() < w && pixel.y() < h;
}

QPointF PageView::PixelFromView(QPointF view) const
{
    const double w = m_gl->width(), h = m_gl->height();
    // This is the inverse of ViewPointFromPixel: x = (view x + W/H/2) * H, y = (0.5 - view y) * H.
    return {(view.x() + (w / h) / 2.0) * h, (0.5 - view.y()) * h};
}

QPointF PageView::PageFromPixel(QPointF pixel) const
{
    // The inside flag is ignored, so a pixel outside still maps to a page point; if the height is
    // zero, v stays (0, 0).
    QPointF v;
    ViewPointFromPixel(pixel, v);
    const app::ViewState& s = CurrentView();
    // This inverts view = page x zoom + pan on each axis. Example: zoom 0.5 and pan 0.1 turn view
    // x 0.3 into (0.3 - 0.1) / 0.5 = 0.4. A zero zoom on an axis yields 0 instead of a division.
    return {s.zoomX != 0.0f ? (v.x() - s.panX) / s.zoomX : 0.0, s.zoomY != 0.0f ? (v.y() - s.panY) / s.zoomY : 0.0};
}

QPointF PageView::PixelFromPage(QPointF page) const
{
    const app::ViewState& s = CurrentView();
    return PixelFromView({page.x() * s.zoomX + s.panX, page.y() * s.zoomY + s.panY});
}

// ---------------------------------------------------------------- the document

treeNode::CPaginaTreeNode* PageView::Page() const { return m_engine ? m_engine->CurrentPage() : nullptr; }

app::ViewState& PageView::View() { return m_engine ? m_engine->View() : m_noView; }

const app::ViewState& PageView::CurrentView() const { return m_engine ? m_engine->View() : m_noView; }

void PageView::SyncAlbum()
{
    treeNode::CVelanzaTreeNode* album = m_engine ? m_engine->Album() : nullptr;
    if (m_shownAlbum != album) {
        // Another project: whatever was being dragged belonged to the old one.
        m_shownAlbum = album;
        m_ui.Cancel();
        m_gl->SetBand(false, {});
    }
    // Each album draws through this surface's render context; it is rebound only when the album
    // holds another one.
    if (album && album->GetRenderer() != &m_gl->RenderContext()) {
        album->SetRenderContext(&m_gl->RenderContext());
    }
}

void PageView::SyncView()
{
    const app::ViewState& v = View();
    render::CD3DObj& rc = m_gl->RenderContext();
    // Zoom and pan are only pushed when they differ from what the render context already holds.
    if (rc.ZoomX() != v.zoomX || rc.ZoomY() != v.zoomY)
        rc.SetZoom(v.zoomX, v.zoomY);
    if (rc.PanX() != v.panX || rc.PanY() != v.panY)
        rc.SetPan(v.panX, v.panY);
    m_gl->SetGuides(v.rulersVisible, v.guideX, v.guideY);
}

void PageView::OnDocumentChanged(unsigned changes)
{
    SyncAlbum();
    if (changes & (app::View | app::Project))
        SyncView();
    // The tool mode lives in the view state and picks the pointer shape; no event is at hand, so
    // the keys are queried now.
    if (changes & (app::View | app::Project))
        UpdateCursor(QGuiApplication::queryKeyboardModifiers());
    // Only what is on screen: the undo stacks and the clipboard are not.
    if (changes & ~(unsigned(app::UndoStacks) | unsigned(app::Clipboard)))
        m_gl->update();
}

void PageView::Changed(unsigned changes)
{
    // The render context takes the new zoom and pan at once; the notification below then comes
    // back through OnDocumentChanged, which repaints. Without events, only the repaint is done.
    if (changes & app::View)
        SyncView();
    if (m_events)
        m_events->Notify(changes);
    else
        m_gl->update();
}

void PageView::Redraw() { m_gl->update(); }

void PageView::SetBand(bool visible, const QRectF& rect) { m_gl->SetBand(visible, rect); }

bool PageView::RunCommand(int id, bool shift)
{
    // With no engine, or a command the engine reports as unavailable, the signal lets the window
    // tell the user; any other result counts as run.
    if (!m_engine || m_engine->Run(id, shift) == app::CommandEngine::Result::Unavailable) {
        emit commandUnavailable(id);
        return false;
    }
    return true;
}

bool PageView::CommandAvailable(int id) const { return m_engine && m_engine->Available(id); }

void PageView::ShowContextMenu(QPoint screen) { emit contextMenuRequested(screen); }

int PageView::ChooseObject(const treeNode::NodeList& objects, bool listOnly, QPoint screen)
{
    // One action per object is added in order, so an entry's index in entries is the object's
    // index in objects.
    QMenu menu(this);
    QAction* selectAll = nullptr;
    if (!listOnly) {
        selectAll = menu.addAction(app::PlainMenuText(app::CommandText(app::ID_SELECT_ALL)));
        menu.addSeparator();
    }
    QList<QAction*> entries;
    for (treeNode::CTreeNode* node : objects) {
        QAction* a =
                menu.addAction(OverlapIcon(node->Kind() == treeNode::kKindGroup), QString::fromStdString(node->Name()));
        a->setCheckable(true);
        a->setChecked(node->IsSelected());
        entries.push_back(a);
    }
    // While an entry is highlighted its object shows selected.
    treeNode::CTreeNode* previewed = nullptr;
    auto endPreview = [&] {
        if (previewed)
            previewed->SetSelected(false);
        previewed = nullptr;
        m_gl->update();
    };
    // Hovering an unselected object's entry selects it for the preview, after undoing the previous
    // preview; the separator and "select all" match no entry and only end the preview.
    connect(&menu, &QMenu::hovered, this, [&](QAction* a) {
        endPreview();
        const qsizetype i = entries.indexOf(a);
        if (i >= 0 && !objects[size_t(i)]->IsSelected()) {
            previewed = objects[size_t(i)];
            previewed->SetSelected(true);
        }
    });
    QAction* chosen = menu.exec(screen);
    // The preview is undone before returning, so the tool applies the real choice to a selection
    // the menu has not altered.
    endPreview();
    // A dismissed menu returns null; the null check keeps that from matching a missing "select
    // all" when listOnly is set, so it ends as kNoChoice.
    if (chosen && chosen == selectAll)
        return kSelectAll;
    const qsizetype i = entries.indexOf(chosen);
    return i >= 0 ? int(i) : kNoChoice;
}

// ---------------------------------------------------------------- events

SPointerEvent PageView::EventAt(QPointF pixel, QPoint screen, Qt::KeyboardModifiers modifiers) const
{
    SPointerEvent e;
    e.inside = ViewPointFromPixel(pixel, e.view);
    e.screen = screen;
    e.ctrl = modifiers & Qt::ControlModifier;
    e.alt = modifiers & Qt::AltModifier;
    e.shift = modifiers & Qt::ShiftModifier;
    // Qt's modifiers do not include SPACE, so the flag tracked from key events is used.
    e.space = m_space;
    return e;
}

void PageView::UpdateCursor(Qt::KeyboardModifiers modifiers)
{
    int id = kCursorArrow;
    // Without an open album the pointer is the arrow; otherwise the interaction picks it from
    // CTRL, ALT and SPACE.
    if (m_engine && m_engine->Album())
        id = m_ui.Cursor(modifiers & Qt::ControlModifier, modifiers & Qt::AltModifier, m_space);
    // setCursor runs only when the shape changes, not on every move.
    if (id == m_cursorId)
        return;
    m_cursorId = id;
    m_gl->setCursor(CursorOf(id));
}

bool PageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_gl)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The album is synced first so a switched project cancels the old drag before this press
        // starts.
        SyncAlbum();
        m_gl->setFocus(Qt::MouseFocusReason);
        const SPointerEvent e = EventAt(me->position(), me->globalPosition().toPoint(), me->modifiers());
        // Presses of other buttons are consumed without reaching the tools.
        if (me->button() == Qt::LeftButton)
            m_ui.Press(e);
        else if (me->button() == Qt::RightButton)
            m_ui.RightPress(e);
        UpdateCursor(me->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        emit pointerMoved(PageFromPixel(me->position()));
        m_ui.Move(EventAt(me->position(), me->globalPosition().toPoint(), me->modifiers()));
        UpdateCursor(me->modifiers());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
            m_ui.Release(EventAt(me->position(), me->globalPosition().toPoint(), me->modifiers()));
        UpdateCursor(me->modifiers());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
            m_ui.DoubleClick(EventAt(me->position(), me->globalPosition().toPoint(), me->modifiers()));
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(event);
        // Some systems turn a vertical wheel with SHIFT into a horizontal one.
        const int delta = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
        SyncAlbum();
        m_ui.Wheel(delta, EventAt(we->position(), we->globalPosition().toPoint(), we->modifiers()));
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Escape) {
            Escape();
            return true;
        }
        if (ke->key() == Qt::Key_Space) {
            // Auto-repeated presses leave the flag alone but are still consumed, so SPACE does not
            // reach other handlers.
            if (!ke->isAutoRepeat())
                m_space = true;
            UpdateCursor(QGuiApplication::queryKeyboardModifiers());
            return true;
        }
        // Other keys pass on to shortcuts, but CTRL or ALT may change the pointer shape, so it is
        // updated first.
        UpdateCursor(QGuiApplication::queryKeyboardModifiers());
        return false;
    }
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Auto-repeat sends release and press pairs; ignoring them keeps the flag set while SPACE
        // stays held.
        if (ke->key() == Qt::Key_Space && !ke->isAutoRepeat())
            m_space = false;
        UpdateCursor(QGuiApplication::queryKeyboardModifiers());
        return ke->key() == Qt::Key_Space;
    }
    // The release of SPACE may go to another widget after focus leaves, so the flag is cleared
    // here.
    case QEvent::FocusOut: m_space = false; return false;
    case QEvent::Enter: UpdateCursor(QGuiApplication::queryKeyboardModifiers()); return false;
    case QEvent::Leave: emit pointerLeft(); return false;
    default: return false;
    }
}

void PageView::Escape()
{
    SyncAlbum();
    m_ui.Escape();
}

// ---------------------------------------------------------------- drops

QPointF PageView::DropPoint(QPoint screen) const
{
    // A point outside the view, such as a double click in a bar, places at the page origin, which
    // is the page centre.
    const QPointF pixel = m_gl->mapFromGlobal(QPointF(screen));
    QPointF view;
    if (!ViewPointFromPixel(pixel, view))
        return {0.0, 0.0};
    return PageFromPixel(pixel);
}

namespace {

treeNode::SDropKeys DropKeys(bool space)
{
    // Drops come from other widgets without an event of this view, so the keys held are queried at
    // the call.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    treeNode::SDropKeys keys;
    keys.ctrl = m & Qt::ControlModifier;
    keys.alt = m & Qt::AltModifier;
    keys.space = space;
    return keys;
}

treeNode::SPoint ToPoint(QPointF p) { return {float(p.x()), float(p.y())}; }

} // namespace

bool PageView::Dropped(treeNode::CTreeNode* placed)
{
    if (!placed)
        return false;
    // A null node means nothing was placed; otherwise the content, the selection and the undo
    // stacks changed.
    Changed(app::PageContent | app::Selection | app::UndoStacks);
    return true;
}

bool PageView::AddPhotoAt(const std::string& thumb, QPoint screen)
{
    SyncAlbum();
    treeNode::CPaginaTreeNode* page = Page();
    if (!page)
        return false;
    // Page() returned a page, so m_engine is set here. The photo is added through the album, which
    // owns the image list.
    treeNode::CVelanzaTreeNode* album = m_engine->Album();
    const QPointF at = DropPoint(screen);
    treeNode::SPhotoDrop drop;
    drop.x = float(at.x());
    drop.y = float(at.y());
    // Only CTRL matters to a photo drop: it makes the photo the background.
    drop.background = DropKeys(m_space).ctrl;
    drop.loadPicture = [](treeNode::CImgTreeNode& node) { treeNode::LoadPictureSize(node); };
    return Dropped(treeNode::AddPhotoAt(*album, thumb, drop));
}

bool PageView::AddGraphicAt(const std::string& name, bool personal, QPoint screen)
{
    SyncAlbum();
    treeNode::CPaginaTreeNode* page = Page();
    if (!page)
        return false;
    return Dropped(treeNode::PlaceGraphic(*page, name, personal, ToPoint(DropPoint(screen)), DropKeys(m_space),
                                          treeNode::LoadPictureSize));
}

bool PageView::AddFrameAt(const std::string& name, bool personal, QPoint screen)
{
    SyncAlbum();
    treeNode::CPaginaTreeNode* page = Page();
    if (!page)
        return false;
    return Dropped(treeNode::PlaceFrame(*page, name, personal, ToPoint(DropPoint(screen)), DropKeys(m_space),
                                        treeNode::LoadPictureSize));
}

bool PageView::ApplyEffect(const std::string& name, bool personal)
{
    SyncAlbum();
    treeNode::CPaginaTreeNode* page = Page();
    if (!page)
        return false;
    return Dropped(treeNode::ApplyEffectToSelection(*page, name, personal));
}

bool PageView::InsertPageTemplate(const std::string& path)
{
    SyncAlbum();
    treeNode::CVelanzaTreeNode* album = m_engine ? m_engine->Album() : nullptr;
    if (!album || !album->CurrentPage())
        return false;
    // A negative result from the template drop means nothing was added.
    if (model::DropPageTemplate(*album, path) < 0)
        return false;
    Changed(app::PageContent | app::Selection | app::UndoStacks);
    return true;
}

} // namespace editor
