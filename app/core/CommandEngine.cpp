/*
 * Turns command ids into actions on the open album, its current page and the engine's own view and
 * shell state, and builds the CommandState snapshot that the table's rules read. The constructor
 * installs the built-in actions through OnPage and OnAlbum, which wrap each action so it checks
 * again, when run, that an album or current page exists. Run decides in order: known to the table,
 * has an action, guard consulted only when the rule holds, then the dispatcher, which applies the
 * rule to a fresh snapshot. Events are told only about commands that ran. m_shift is true only
 * while a handler runs, so actions read SHIFT through it.
 */
#include "app/core/CommandEngine.h"

#include "app/core/DocumentEvents.h"
#include "app/core/ExternalEditor.h"

#include "model/Nodes.h"

namespace app {

using treeNode::CPaginaTreeNode;
using treeNode::CVelanzaTreeNode;

// Built-ins are installed first, so a later SetHandler for the same id replaces them.
CommandEngine::CommandEngine() { InstallBuiltIns(); }

CPaginaTreeNode* CommandEngine::CurrentPage() const { return m_album ? m_album->CurrentPage() : nullptr; }

// View and shell fields are always filled. Album fields are filled only with an album and page
// fields only with a current page; everything else keeps CommandState's defaults.
CommandState CommandEngine::State() const
{
    CommandState s;
    s.toolMode = m_view.toolMode;
    s.panX = m_view.panX;
    s.panY = m_view.panY;
    s.zoomX = m_view.zoomX;
    s.zoomY = m_view.zoomY;
    s.rulersVisible = m_view.rulersVisible;
    s.toolbarVisible = m_shell.toolbarVisible;
    s.statusBarVisible = m_shell.statusBarVisible;
    s.photoBarVisible = m_shell.photoBarVisible;
    s.graphicsBarVisible = m_shell.graphicsBarVisible;
    s.pageBarVisible = m_shell.pageBarVisible;
    s.photoListInside = m_shell.photoListInside;
    s.graphicsListInside = m_shell.graphicsListInside;
    s.pageListInside = m_shell.pageListInside;
    if (!m_album)
        return s;
    const CVelanzaTreeNode& album = *m_album;
    s.project = true;
    s.album = true;
    s.pageCount = album.PageCount();
    s.currentIndex = album.CurrentPageIndex();
    s.minPages = album.MinPages();
    s.maxPages = album.MaxPages();
    s.canUndo = album.CanUndo();
    s.canRedo = album.CanRedo();
    s.objectClipboard = int(m_album->ObjectClipboard().size());
    s.pageClipboard = m_album->PageClipboard() != nullptr;
    const CPaginaTreeNode* page = album.CurrentPage();
    if (!page)
        return s;
    s.currentPage = true;
    s.cover = page->IsCover();
    s.extension = page->Extension();
    s.extensionFlags = page->DrawingMode();
    s.hasBackground = page->Background() != nullptr;
    // Checks the background first, so a page without one never has HasImage called.
    s.backgroundPicture = s.hasBackground && page->Background()->HasImage();
    const treeNode::NodeList& selection = page->SelectionList();
    s.selection = int(selection.size());
    s.directSelection = page->CountSelected();
    s.canUngroup = page->CanUngroup();
    s.firstSelectedIsPhoto = !selection.empty() && selection.front()->Kind() == treeNode::kKindPhoto;
    // singleKind is set only when the single object is a CImgTreeNode; singleIsText is set for any
    // single object.
    if (selection.size() == 1) {
        const treeNode::CTreeNode* single = selection.front();
        if (auto* img = dynamic_cast<const treeNode::CImgTreeNode*>(single))
            s.singleKind = img->Kind();
        s.singleIsText = single->Kind() == treeNode::kKindText;
    }
    // Without an effect target the three effect fields keep their defaults.
    if (const treeNode::CImgTreeNode* target = page->EffectTarget()) {
        s.singleHasEffect = target->GetEffect() != nullptr;
        s.effectRotation = target->GetEffectRotation();
        s.effectMirror = target->GetEffectMirror();
    }
    // One photograph the user loaded (a lab CD's pictures are not edited).
    s.externalEdit = m_shell.externalEdit || ExternalEditor::EditablePhoto(m_album) != nullptr;
    return s;
}

// Each call builds a fresh snapshot, so the answer follows the project as it is now.
bool CommandEngine::Enabled(int id) const { return m_dispatcher.Enabled(id, State()); }

bool CommandEngine::Checked(int id) const { return m_dispatcher.Checked(id, State()); }

CommandEngine::Result CommandEngine::Run(int id, bool shift)
{
    // The order decides the result: a table id without an action is Unavailable even when its rule
    // would not hold.
    if (!Known(id))
        return Result::Unknown;
    if (!Available(id))
        return Result::Unavailable;
    // The guard is asked only when the rule holds, so a disabled command returns Disabled without
    // asking anything. The dispatcher then reads a new snapshot, in case the guard changed the
    // project.
    if (auto guard = m_guards.find(id);
        guard != m_guards.end() && m_dispatcher.Enabled(id, State()) && !guard->second())
        return Result::Stopped;
    // Reset after the call, so ShiftHeld is false outside a running action.
    m_shift = shift;
    const bool ran = m_dispatcher.Run(id, State());
    m_shift = false;
    // Disabled means the dispatcher declined to run it; nothing is told to the events then.
    if (ran && m_events)
        m_events->Notify(ChangesOfCommand(id));
    return ran ? Result::Ran : Result::Disabled;
}

void CommandEngine::SetHandler(int id, CommandDispatcher::Handler handler)
{
    m_dispatcher.SetHandler(id, std::move(handler));
}

void CommandEngine::SetGuard(int id, Guard guard)
{
    // An empty guard erases the entry, so Run finds none and goes straight to the action.
    if (guard)
        m_guards[id] = std::move(guard);
    else
        m_guards.erase(id);
}

void CommandEngine::OnPage(int id, std::function<void(CPaginaTreeNode&)> action)
{
    // The page is looked up when the command runs, not when it is installed, so the action follows
    // page changes and album swaps.
    m_dispatcher.SetHandler(id, [this, action = std::move(action)] {
        // Every handler checks its state again: nothing without a current page.
        if (CPaginaTreeNode* page = CurrentPage())
            action(*page);
    });
}

void CommandEngine::OnAlbum(int id, std::function<void(CVelanzaTreeNode&)> action)
{
    // The album is read at run time, after any SetAlbum since installation.
    m_dispatcher.SetHandler(id, [this, action = std::move(action)] {
        if (m_album)
            action(*m_album);
    });
}

void CommandEngine::InstallBuiltIns()
{
    using P = CPaginaTreeNode;
    using A = CVelanzaTreeNode;

    // Modifica
    OnPage(ID_SELECT_ALL, [](P& p) { p.SelectAll(); });
    OnPage(ID_CLEAR_SELECTION, [](P& p) { p.ClearSelection(); });
    OnAlbum(ID_EDIT_UNDO, [](A& a) { a.Undo(); });
    OnAlbum(ID_EDIT_REDO, [](A& a) { a.Redo(); });
    OnPage(ID_EDIT_CUT, [](P& p) { p.CutObjects(); });
    OnPage(ID_EDIT_COPY, [](P& p) { p.CopyObjects(); });
    OnPage(ID_EDIT_PASTE, [](P& p) { p.PasteObjects(); });
    OnPage(ID_OBJECT_DELETE, [](P& p) { p.DeleteSelection(); });

    // Pagine
    OnAlbum(ID_PAGE_NEW, [](A& a) { a.NewPage(); });
    // Toggles cover on the current page; without a current page nothing happens.
    OnAlbum(ID_PAGE_COVER, [](A& a) {
        if (const P* page = a.CurrentPage())
            a.SetCover(!page->IsCover());
    });
    OnAlbum(ID_PAGE_EXTEND_RIGHT, [](A& a) { a.ToggleExtension(A::kJoinedRight); });
    OnAlbum(ID_PAGE_EXTEND_LEFT, [](A& a) { a.ToggleExtension(A::kJoinedLeft); });
    // Drawing-mode bits 1, 2, 4 and 8 are toggled one at a time; State reports the combined value
    // as extensionFlags.
    OnAlbum(ID_PAGE_SHOW_PREVIOUS_LEFT, [](A& a) { a.ToggleDrawingMode(1); });
    OnAlbum(ID_PAGE_SHOW_NEXT_RIGHT, [](A& a) { a.ToggleDrawingMode(2); });
    OnAlbum(ID_PAGE_HIDE_LEFT, [](A& a) { a.ToggleDrawingMode(4); });
    OnAlbum(ID_PAGE_HIDE_RIGHT, [](A& a) { a.ToggleDrawingMode(8); });
    OnAlbum(ID_PAGE_CUT, [](A& a) { a.CutPage(); });
    OnAlbum(ID_PAGE_DELETE, [](A& a) { a.CutPage(); });
    OnAlbum(ID_PAGE_COPY, [](A& a) { a.CopyPage(); });
    OnAlbum(ID_PAGE_PASTE, [](A& a) { a.PastePage(); });
    OnAlbum(ID_PAGE_MOVE_EARLIER, [](A& a) { a.MovePageBefore(); });
    OnAlbum(ID_PAGE_MOVE_LATER, [](A& a) { a.MovePageAfter(); });
    OnAlbum(ID_PAGE_FIRST, [](A& a) { a.FirstPage(); });
    OnAlbum(ID_PAGE_PREVIOUS, [](A& a) { a.PreviousPage(); });
    OnAlbum(ID_PAGE_NEXT, [](A& a) { a.NextPage(); });
    OnAlbum(ID_PAGE_LAST, [](A& a) { a.LastPage(); });
    OnPage(ID_BACKGROUND_REMOVE, [](P& p) { p.RemoveBackground(); });
    // A quarter turn in radians.
    OnPage(ID_BACKGROUND_ROTATE, [](P& p) { p.RotateBackground(1.5707964f); });
    m_dispatcher.SetHandler(ID_PAN_CENTER, [this] { m_view.SetPan(0.0f, 0.0f); });
    // Pan moves in view units: view = page x zoom + pan, so ID_PAN_LEFT adds 0.1 to panX and
    // shifts the drawn page right; ID_PAN_UP subtracts 0.1 from panY.
    m_dispatcher.SetHandler(ID_PAN_LEFT, [this] { m_view.PanBy(0.1f, 0.0f); });
    m_dispatcher.SetHandler(ID_PAN_UP, [this] { m_view.PanBy(0.0f, -0.1f); });
    m_dispatcher.SetHandler(ID_PAN_RIGHT, [this] { m_view.PanBy(-0.1f, 0.0f); });
    m_dispatcher.SetHandler(ID_PAN_DOWN, [this] { m_view.PanBy(0.0f, 0.1f); });
    // "Normale" sets 0.9 while its rule compares with 1.0: it stays enabled.
    m_dispatcher.SetHandler(ID_ZOOM_NORMAL, [this] { m_view.SetZoom(0.9f, 0.9f); });
    // In and out are not inverses: 0.9 zoomed in and then out gives 0.99 and then 0.891.
    m_dispatcher.SetHandler(ID_ZOOM_IN, [this] { m_view.ZoomBy(1.1f, 1.1f); });
    m_dispatcher.SetHandler(ID_ZOOM_OUT, [this] { m_view.ZoomBy(0.9f, 0.9f); });

    // Strumenti
    OnPage(ID_GROUP, [](P& p) { p.GroupSelection(); });
    OnPage(ID_UNGROUP, [](P& p) { p.UngroupSelection(); });
    OnPage(ID_ORDER_TO_FRONT, [](P& p) { p.BringToFront(); });
    OnPage(ID_ORDER_TO_BACK, [](P& p) { p.SendToBack(); });
    OnPage(ID_ORDER_FORWARD, [](P& p) { p.StepZOrder(true); });
    OnPage(ID_ORDER_BACKWARD, [](P& p) { p.StepZOrder(false); });
    struct Align {
        int id;
        int reference;
        int edge;
    };
    // Each row gives a command, the reference it aligns to (the last selected object, the ruler
    // guides or the page), and the edge or centre used.
    static const Align kAligns[] = {
            {ID_ALIGN_SELECTION_LEFT, P::kRefLastSelected, P::kAlignLeft},
            {ID_ALIGN_SELECTION_RIGHT, P::kRefLastSelected, P::kAlignRight},
            {ID_ALIGN_SELECTION_TOP, P::kRefLastSelected, P::kAlignTop},
            {ID_ALIGN_SELECTION_BOTTOM, P::kRefLastSelected, P::kAlignBottom},
            {ID_ALIGN_SELECTION_VERTICAL, P::kRefLastSelected, P::kAlignCentreX},
            {ID_ALIGN_SELECTION_HORIZONTAL, P::kRefLastSelected, P::kAlignCentreY},
            {ID_ALIGN_RULER_LEFT, P::kRefGuides, P::kAlignLeft},
            {ID_ALIGN_RULER_RIGHT, P::kRefGuides, P::kAlignRight},
            {ID_ALIGN_RULER_TOP, P::kRefGuides, P::kAlignTop},
            {ID_ALIGN_RULER_BOTTOM, P::kRefGuides, P::kAlignBottom},
            {ID_ALIGN_RULER_VERTICAL, P::kRefGuides, P::kAlignCentreX},
            {ID_ALIGN_RULER_HORIZONTAL, P::kRefGuides, P::kAlignCentreY},
            {ID_ALIGN_PAGE_VERTICAL, P::kRefPage, P::kAlignCentreY},
            {ID_ALIGN_PAGE_HORIZONTAL, P::kRefPage, P::kAlignCentreX},
            {ID_ALIGN_PAGE_LEFT_OF_CENTRE, P::kRefPage, P::kAlignRight},
            {ID_ALIGN_PAGE_RIGHT_OF_CENTRE, P::kRefPage, P::kAlignLeft},
    };
    for (const Align& a : kAligns)
        OnPage(a.id, [this, a](P& p) { p.AlignSelection(a.edge, a.reference, m_view.guideX, m_view.guideY); });
    OnPage(ID_ALIGN_CROP, [](P& p) { p.AlignCropToImage(); });
    struct Rotation {
        int id;
        float radians;
    };
    // Radians for each named angle; every command sets the rotation itself rather than adding to
    // it.
    static const Rotation kRotations[] = {
            {ID_ROTATE_NONE, 0.0f},     {ID_ROTATE_10, 0.17453294f}, {ID_ROTATE_45, 0.7853982f},
            {ID_ROTATE_90, 1.5707964f}, {ID_ROTATE_180, 3.1415927f},
    };
    for (const Rotation& r : kRotations)
        OnPage(r.id, [r](P& p) { p.SetRotation(r.radians); });
    // Sizes keep each object's proportions unless SHIFT is held.
    OnPage(ID_MATCH_HEIGHT, [this](P& p) { p.MatchHeight(!m_shift); });
    OnPage(ID_MATCH_WIDTH, [this](P& p) { p.MatchWidth(!m_shift); });
    OnPage(ID_MATCH_SIZE, [this](P& p) { p.MatchSize(!m_shift); });
    OnPage(ID_FIT_HALF_PAGE, [this](P& p) { p.FitSelectionToPage(true, !m_shift); });
    OnPage(ID_FIT_PAGE, [this](P& p) { p.FitSelectionToPage(false, !m_shift); });
    // RestoreAspect is called only with a selection.
    OnPage(ID_RESTORE_ASPECT, [](P& p) {
        if (!p.SelectionList().empty())
            p.RestoreAspect();
    });
    // Always enabled; they do nothing without a current page or a selection.
    OnPage(ID_LOCK, [](P& p) {
        if (!p.SelectionList().empty())
            p.SetLocked(true);
    });
    OnPage(ID_UNLOCK, [](P& p) {
        if (!p.SelectionList().empty())
            p.SetLocked(false);
    });
    OnPage(ID_EFFECT_REMOVE, [](P& p) { p.RemoveEffect(); });
    // Each value is passed to ToggleEffectRotation as degrees.
    OnPage(ID_EFFECT_ROTATE_0, [](P& p) { p.ToggleEffectRotation(0); });
    OnPage(ID_EFFECT_ROTATE_90, [](P& p) { p.ToggleEffectRotation(90); });
    OnPage(ID_EFFECT_ROTATE_180, [](P& p) { p.ToggleEffectRotation(180); });
    OnPage(ID_EFFECT_ROTATE_270, [](P& p) { p.ToggleEffectRotation(-90); });
    OnPage(ID_EFFECT_MIRROR_HORIZONTAL, [](P& p) { p.ToggleEffectMirror(treeNode::kMirrorHorizontal); });
    OnPage(ID_EFFECT_MIRROR_VERTICAL, [](P& p) { p.ToggleEffectMirror(treeNode::kMirrorVertical); });

    // The view.
    m_dispatcher.SetHandler(ID_VIEW_RULER, [this] { m_view.rulersVisible = !m_view.rulersVisible; });
    // Matches the ViewState codes: 0 select, 1 pan, 2 zoom.
    m_dispatcher.SetHandler(ID_TOOL_SELECT, [this] { m_view.toolMode = 0; });
    m_dispatcher.SetHandler(ID_TOOL_PAN, [this] { m_view.toolMode = 1; });
    m_dispatcher.SetHandler(ID_TOOL_ZOOM, [this] { m_view.toolMode = 2; });
}

} // namespace app
