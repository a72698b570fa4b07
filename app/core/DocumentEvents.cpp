#include "app/core/DocumentEvents.h"

#include "app/core/CommandTable.h"

namespace app {

void DocumentEvents::Notify(unsigned changes)
{
    if (changes != 0)
        emit changed(changes);
}

unsigned ChangesOfCommand(int id)
{
    // An edit of the current page changes its content, possibly what is
    // selected, and always what undo would do.
    constexpr unsigned kEdit = PageContent | Selection | UndoStacks;
    // Page structure: the list, which page is current, the undo stacks.
    constexpr unsigned kPages = PageList | CurrentPage | PageContent | Selection | UndoStacks;
    switch (id) {
    case ID_SELECT_ALL:
    case ID_CLEAR_SELECTION: return Selection;
    case ID_EDIT_COPY: return Clipboard;
    case ID_EDIT_CUT: return kEdit | Clipboard;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO: return kEdit | PageList;
    case ID_PAGE_COPY: return Clipboard;
    case ID_PAGE_CUT:
    case ID_PAGE_DELETE: return kPages | Clipboard;
    case ID_PAGE_NEW:
    case ID_PAGE_PASTE:
    case ID_PAGE_MOVE_EARLIER:
    case ID_PAGE_MOVE_LATER:
    case ID_PAGE_COVER:
    case ID_PAGE_EXTEND_LEFT:
    case ID_PAGE_EXTEND_RIGHT:
    case ID_PAGE_SHOW_PREVIOUS_LEFT:
    case ID_PAGE_SHOW_NEXT_RIGHT:
    case ID_PAGE_HIDE_LEFT:
    case ID_PAGE_HIDE_RIGHT:
    case ID_PAGE_INSERT_TEMPLATE: return kPages;
    case ID_PAGE_FIRST:
    case ID_PAGE_PREVIOUS:
    case ID_PAGE_NEXT:
    case ID_PAGE_LAST: return CurrentPage | Selection | UndoStacks;
    case ID_PAN_CENTER:
    case ID_PAN_LEFT:
    case ID_PAN_UP:
    case ID_PAN_RIGHT:
    case ID_PAN_DOWN:
    case ID_ZOOM_NORMAL:
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
    case ID_TOOL_SELECT:
    case ID_TOOL_PAN:
    case ID_TOOL_ZOOM:
    case ID_VIEW_RULER:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_VIEW_PHOTO_BAR:
    case ID_VIEW_GRAPHICS_BAR:
    case ID_VIEW_PAGE_BAR: return View;
    case ID_PROJECT_SAVE:
    case ID_PROJECT_SAVE_TEMPLATE:
    case ID_PAGE_SAVE_TEMPLATE:
    case ID_APP_ABOUT:
    case ID_SEND_TO_LAB:
        // Saving clears the modified mark; sending may save first.
        return Project;
    default: break;
    }
    if (const CommandDef* c = FindCommand(id)) {
        // Everything else in the Modifica, Pagine and Strumenti menus edits
        // the current page (objects, background, order, alignment, effects).
        if (c->enable != EnableRule::Always && c->enable != EnableRule::Never)
            return kEdit;
    }
    return All;
}

} // namespace app
