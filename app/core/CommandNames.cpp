/*
 * Translates between numeric command identifiers and the lower-case, hyphen-joined names that
 * scripts use, from one list of id/name pairs that both lookups scan in order. CommandName
 * searches the list by id and CommandIdByName searches it by name, so a pair reads the same in
 * both directions as long as each id and each name is listed once; with a duplicate, the earlier
 * row wins. The names are literal strings written per row, not computed from the identifiers
 * (ID_PROJECT_SAVE is "save", ID_ALIGN_RULER_LEFT is "align-guide-left"), so a new command needs
 * its own row here. The list is built once before use and only read afterwards.
 */
#include "app/core/CommandNames.h"

#include "app/core/CommandTable.h"

#include <utility>
#include <vector>

namespace app {

namespace {

// clang-format off
const std::vector<std::pair<int, const char*>> kNames = {
    {ID_PROJECT_NEW, "project-new"},
    {ID_PROJECT_OPEN, "project-open"},
    {ID_PROJECT_SAVE, "save"},
    {ID_PROJECT_SAVE_TEMPLATE, "project-save-template"},
    {ID_PROJECT_CLOSE, "project-close"},
    {ID_PROJECT_DATA, "project-data"},
    {ID_LOAD_CD, "load-cd"},
    {ID_LOAD_IMAGES, "load-images"},
    {ID_PROJECT_PRINT, "print"},
    {ID_FILE_PRINT_DIRECT, "print-direct"},
    {ID_EXPORT_PDF, "export-pdf"},
    {ID_SEND_TO_LAB, "send-to-lab"},
    {ID_APP_EXIT, "exit"},
    {ID_SELECT_ALL, "select-all"},
    {ID_CLEAR_SELECTION, "select-none"},
    {ID_EDIT_UNDO, "undo"},
    {ID_EDIT_REDO, "redo"},
    {ID_EDIT_CUT, "cut"},
    {ID_EDIT_COPY, "copy"},
    {ID_EDIT_PASTE, "paste"},
    {ID_OBJECT_DELETE, "delete"},
    {ID_PAGE_NEW, "page-new"},
    {ID_PAGE_SAVE_TEMPLATE, "page-save-template"},
    {ID_PAGE_INSERT_TEMPLATE, "page-insert-template"},
    {ID_PAGE_COVER, "page-cover"},
    {ID_PAGE_EXTEND_RIGHT, "page-extend-right"},
    {ID_PAGE_EXTEND_LEFT, "page-extend-left"},
    {ID_PAGE_SHOW_PREVIOUS_LEFT, "page-show-previous-left"},
    {ID_PAGE_SHOW_NEXT_RIGHT, "page-show-next-right"},
    {ID_PAGE_HIDE_LEFT, "page-hide-left"},
    {ID_PAGE_HIDE_RIGHT, "page-hide-right"},
    {ID_PAGE_CUT, "page-cut"},
    {ID_PAGE_COPY, "page-copy"},
    {ID_PAGE_PASTE, "page-paste"},
    {ID_PAGE_DELETE, "page-delete"},
    {ID_PAGE_MOVE_EARLIER, "page-move-earlier"},
    {ID_PAGE_MOVE_LATER, "page-move-later"},
    {ID_PAGE_FIRST, "page-first"},
    {ID_PAGE_PREVIOUS, "page-previous"},
    {ID_PAGE_NEXT, "page-next"},
    {ID_PAGE_LAST, "page-last"},
    {ID_BACKGROUND_REMOVE, "background-remove"},
    {ID_BACKGROUND_COLOR, "background-color"},
    {ID_BACKGROUND_ROTATE, "background-rotate"},
    {ID_PAN_CENTER, "pan-center"},
    {ID_PAN_LEFT, "pan-left"},
    {ID_PAN_UP, "pan-up"},
    {ID_PAN_RIGHT, "pan-right"},
    {ID_PAN_DOWN, "pan-down"},
    {ID_ZOOM_NORMAL, "zoom-normal"},
    {ID_ZOOM_IN, "zoom-in"},
    {ID_ZOOM_OUT, "zoom-out"},
    {ID_GROUP, "group"},
    {ID_UNGROUP, "ungroup"},
    {ID_ORDER_TO_FRONT, "order-to-front"},
    {ID_ORDER_TO_BACK, "order-to-back"},
    {ID_ORDER_FORWARD, "order-forward"},
    {ID_ORDER_BACKWARD, "order-backward"},
    {ID_ALIGN_SELECTION_LEFT, "align-left"},
    {ID_ALIGN_SELECTION_RIGHT, "align-right"},
    {ID_ALIGN_SELECTION_TOP, "align-top"},
    {ID_ALIGN_SELECTION_BOTTOM, "align-bottom"},
    {ID_ALIGN_SELECTION_VERTICAL, "align-vertical"},
    {ID_ALIGN_SELECTION_HORIZONTAL, "align-horizontal"},
    {ID_ALIGN_RULER_LEFT, "align-guide-left"},
    {ID_ALIGN_RULER_RIGHT, "align-guide-right"},
    {ID_ALIGN_RULER_TOP, "align-guide-top"},
    {ID_ALIGN_RULER_BOTTOM, "align-guide-bottom"},
    {ID_ALIGN_RULER_VERTICAL, "align-guide-vertical"},
    {ID_ALIGN_RULER_HORIZONTAL, "align-guide-horizontal"},
    {ID_ALIGN_PAGE_VERTICAL, "align-page-vertical"},
    {ID_ALIGN_PAGE_HORIZONTAL, "align-page-horizontal"},
    {ID_ALIGN_PAGE_LEFT_OF_CENTRE, "align-page-left-of-centre"},
    {ID_ALIGN_PAGE_RIGHT_OF_CENTRE, "align-page-right-of-centre"},
    {ID_ALIGN_CROP, "align-crop"},
    {ID_ROTATE_NONE, "rotate-0"},
    {ID_ROTATE_10, "rotate-10"},
    {ID_ROTATE_45, "rotate-45"},
    {ID_ROTATE_90, "rotate-90"},
    {ID_ROTATE_180, "rotate-180"},
    {ID_MATCH_HEIGHT, "match-height"},
    {ID_MATCH_WIDTH, "match-width"},
    {ID_MATCH_SIZE, "match-size"},
    {ID_FIT_HALF_PAGE, "fit-half-page"},
    {ID_FIT_PAGE, "fit-page"},
    {ID_RESTORE_ASPECT, "restore-aspect"},
    {ID_TEXT_ADD, "text-add"},
    {ID_TEXT_EDIT, "text-edit"},
    {ID_LOCK, "lock"},
    {ID_UNLOCK, "unlock"},
    {ID_COLOR, "color"},
    {ID_EFFECT_REMOVE, "effect-remove"},
    {ID_EFFECT_ROTATE_0, "effect-rotate-0"},
    {ID_EFFECT_ROTATE_90, "effect-rotate-90"},
    {ID_EFFECT_ROTATE_180, "effect-rotate-180"},
    {ID_EFFECT_ROTATE_270, "effect-rotate-270"},
    {ID_EFFECT_MIRROR_HORIZONTAL, "effect-mirror-horizontal"},
    {ID_EFFECT_MIRROR_VERTICAL, "effect-mirror-vertical"},
    {ID_CREATE_CLIP, "create-clip"},
    {ID_EDIT_IMAGE, "edit-image"},
    {ID_COMPLETE_TEMPLATE_PAGE, "complete-template-page"},
    {ID_COMPLETE_TEMPLATE_ALL, "complete-template-all"},
    {ID_OPTIONS, "options"},
    {ID_VIEW_TOOLBAR, "view-toolbar"},
    {ID_VIEW_STATUS_BAR, "view-status-bar"},
    {ID_VIEW_PHOTO_BAR, "view-photo-bar"},
    {ID_VIEW_GRAPHICS_BAR, "view-graphics-bar"},
    {ID_VIEW_PAGE_BAR, "view-page-bar"},
    {ID_VIEW_RULER, "view-ruler"},
    {ID_APP_ABOUT, "about"},
    {ID_TOOL_SELECT, "tool-select"},
    {ID_TOOL_PAN, "tool-pan"},
    {ID_TOOL_ZOOM, "tool-zoom"},
    {ID_NEXT_PANE, "pane-next"},
    {ID_PREV_PANE, "pane-previous"},
    {ID_EDIT_CLEAR, "clear"},
    {ID_PHOTO_DELETE, "photo-delete"},
};
// clang-format on

} // namespace

// Linear scan over every row, so the cost grows with the table; the matching literal is copied
// into the returned std::string. Example: ID_EDIT_UNDO gives "undo" and ID_CLEAR_SELECTION gives
// "select-none".
std::string CommandName(int id)
{
    // Stops at the first row whose id matches, so row order decides the result if an id were ever
    // listed twice.
    for (const auto& [known, name] : kNames)
        if (known == id)
            return name;
    // An empty result means the id has no row; every listed name is non-empty, so callers can tell
    // a miss apart from a hit with empty().
    return {};
}

// Reverse lookup over the same rows. The std::string is compared by content against each C string,
// exactly and case-sensitively, so "undo" yields ID_EDIT_UNDO while "Undo" or "undo " yields 0.
int CommandIdByName(const std::string& name)
{
    // The first row whose name matches wins, so a name listed twice would always resolve to the
    // earlier id.
    for (const auto& [id, known] : kNames)
        if (name == known)
            return id;
    // 0 is the no-match result; an empty name always ends here because no row has an empty name.
    return 0;
}

} // namespace app
