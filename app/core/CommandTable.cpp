// The command table of the main window and the rules that enable its commands.
#include "app/core/CommandTable.h"

#include "resources/StringIds.h"
#include "resources/Strings.h"

namespace app {

namespace {

using E = EnableRule;
using C = CheckRule;

// clang-format off
const std::vector<CommandDef> kCommands = {
    {ID_PROJECT_NEW, res::IDS_CMD_PROJECT_NEW, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::Always, C::None},
    {ID_PROJECT_OPEN, res::IDS_CMD_PROJECT_OPEN, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::Always, C::None},
    {ID_PROJECT_SAVE, res::IDS_CMD_PROJECT_SAVE, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PROJECT_SAVE_TEMPLATE, res::IDS_CMD_PROJECT_SAVE_TEMPLATE, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PROJECT_CLOSE, res::IDS_CMD_PROJECT_CLOSE, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PROJECT_DATA, res::IDS_CMD_PROJECT_DATA, {res::IDS_POPUP_FILE, 0, 0}, true, {nullptr, nullptr}, E::Project, C::None},
    {ID_LOAD_CD, res::IDS_CMD_LOAD_CD, {res::IDS_POPUP_FILE, 0, 0}, true, {nullptr, nullptr}, E::Project, C::None},
    {ID_LOAD_IMAGES, res::IDS_CMD_LOAD_IMAGES, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PROJECT_PRINT, res::IDS_CMD_PROJECT_PRINT, {res::IDS_POPUP_FILE, 0, 0}, true, {nullptr, nullptr}, E::ProjectWithPages, C::None},
    {ID_FILE_PRINT_DIRECT, res::IDS_CMD_FILE_PRINT_DIRECT, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::ProjectWithPages, C::None},
    {ID_EXPORT_PDF, res::IDS_CMD_EXPORT_PDF, {res::IDS_POPUP_FILE, 0, 0}, false, {nullptr, nullptr}, E::ProjectWithPages, C::None},
    {ID_SEND_TO_LAB, res::IDS_CMD_SEND_TO_LAB, {res::IDS_POPUP_FILE, 0, 0}, true, {nullptr, nullptr}, E::Project, C::None},
    {ID_APP_EXIT, res::IDS_CMD_APP_EXIT, {res::IDS_POPUP_FILE, 0, 0}, true, {nullptr, nullptr}, E::Always, C::None},
    {ID_SELECT_ALL, res::IDS_CMD_SELECT_ALL, {res::IDS_POPUP_EDIT, 0, 0}, false, {nullptr, nullptr}, E::CurrentPage, C::None},
    {ID_CLEAR_SELECTION, res::IDS_CMD_CLEAR_SELECTION, {res::IDS_POPUP_EDIT, 0, 0}, false, {nullptr, nullptr}, E::DirectSelection, C::None},
    {ID_EDIT_UNDO, res::IDS_CMD_EDIT_UNDO, {res::IDS_POPUP_EDIT, 0, 0}, true, {"Ctrl+Z", "Alt+Backspace"}, E::CanUndo, C::None},
    {ID_EDIT_REDO, res::IDS_CMD_EDIT_REDO, {res::IDS_POPUP_EDIT, 0, 0}, false, {nullptr, nullptr}, E::CanRedo, C::None},
    {ID_EDIT_CUT, res::IDS_CMD_EDIT_CUT, {res::IDS_POPUP_EDIT, 0, 0}, true, {"Ctrl+X", "Shift+Del"}, E::DirectSelection, C::None},
    {ID_EDIT_COPY, res::IDS_CMD_EDIT_COPY, {res::IDS_POPUP_EDIT, 0, 0}, false, {"Ctrl+C", "Ctrl+Ins"}, E::DirectSelection, C::None},
    {ID_EDIT_PASTE, res::IDS_CMD_EDIT_PASTE, {res::IDS_POPUP_EDIT, 0, 0}, false, {"Ctrl+V", "Shift+Ins"}, E::PasteObjects, C::None},
    {ID_OBJECT_DELETE, res::IDS_CMD_OBJECT_DELETE, {res::IDS_POPUP_EDIT, 0, 0}, false, {"Del", nullptr}, E::DirectSelection, C::None},
    {ID_PAGE_NEW, res::IDS_CMD_PAGE_NEW, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::PageBelowMaximum, C::None},
    {ID_PAGE_SAVE_TEMPLATE, res::IDS_CMD_PAGE_SAVE_TEMPLATE, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::CurrentPage, C::None},
    {ID_PAGE_INSERT_TEMPLATE, res::IDS_CMD_PAGE_INSERT_TEMPLATE, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::CurrentPage, C::None},
    {ID_PAGE_COVER, res::IDS_CMD_PAGE_COVER, {res::IDS_POPUP_PAGES, 0, 0}, true, {nullptr, nullptr}, E::Project, C::Cover},
    {ID_PAGE_EXTEND_RIGHT, res::IDS_CMD_PAGE_EXTEND_RIGHT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_EXTENSIONS, res::IDS_POPUP_EXTEND}, false, {nullptr, nullptr}, E::CurrentPage, C::ExtendedRight},
    {ID_PAGE_EXTEND_LEFT, res::IDS_CMD_PAGE_EXTEND_LEFT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_EXTENSIONS, res::IDS_POPUP_EXTEND}, false, {nullptr, nullptr}, E::CurrentPage, C::ExtendedLeft},
    {ID_PAGE_SHOW_PREVIOUS_LEFT, res::IDS_CMD_PAGE_SHOW_PREVIOUS_LEFT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_EXTENSIONS, res::IDS_POPUP_EXT_VIEW}, false, {nullptr, nullptr}, E::ExtendedLeft, C::ExtensionFlag1},
    {ID_PAGE_SHOW_NEXT_RIGHT, res::IDS_CMD_PAGE_SHOW_NEXT_RIGHT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_EXTENSIONS, res::IDS_POPUP_EXT_VIEW}, false, {nullptr, nullptr}, E::ExtendedRight, C::ExtensionFlag2},
    {ID_PAGE_HIDE_LEFT, res::IDS_CMD_PAGE_HIDE_LEFT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_EXTENSIONS, res::IDS_POPUP_EXT_VIEW}, false, {nullptr, nullptr}, E::ExtendedLeft, C::ExtensionFlag4},
    {ID_PAGE_HIDE_RIGHT, res::IDS_CMD_PAGE_HIDE_RIGHT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_EXTENSIONS, res::IDS_POPUP_EXT_VIEW}, false, {nullptr, nullptr}, E::ExtendedRight, C::ExtensionFlag8},
    {ID_PAGE_CUT, res::IDS_CMD_PAGE_CUT, {res::IDS_POPUP_PAGES, 0, 0}, true, {nullptr, nullptr}, E::PageRemovable, C::None},
    {ID_PAGE_COPY, res::IDS_CMD_PAGE_COPY, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::CurrentPage, C::None},
    {ID_PAGE_PASTE, res::IDS_CMD_PAGE_PASTE, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::PagePaste, C::None},
    {ID_PAGE_DELETE, res::IDS_CMD_PAGE_DELETE, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::PageRemovable, C::None},
    {ID_PAGE_MOVE_EARLIER, res::IDS_CMD_PAGE_MOVE_EARLIER, {res::IDS_POPUP_PAGES, 0, 0}, true, {nullptr, nullptr}, E::NotFirstPage, C::None},
    {ID_PAGE_MOVE_LATER, res::IDS_CMD_PAGE_MOVE_LATER, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::NotLastPage, C::None},
    {ID_PAGE_FIRST, res::IDS_CMD_PAGE_FIRST, {res::IDS_POPUP_PAGES, 0, 0}, true, {nullptr, nullptr}, E::NotFirstPage, C::None},
    {ID_PAGE_PREVIOUS, res::IDS_CMD_PAGE_PREVIOUS, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::NotFirstPage, C::None},
    {ID_PAGE_NEXT, res::IDS_CMD_PAGE_NEXT, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::NotLastPage, C::None},
    {ID_PAGE_LAST, res::IDS_CMD_PAGE_LAST, {res::IDS_POPUP_PAGES, 0, 0}, false, {nullptr, nullptr}, E::NotLastPage, C::None},
    {ID_BACKGROUND_REMOVE, res::IDS_CMD_BACKGROUND_REMOVE, {res::IDS_POPUP_PAGES, res::IDS_POPUP_BACKGROUND, 0}, true, {nullptr, nullptr}, E::PageHasBackground, C::None},
    {ID_BACKGROUND_COLOR, res::IDS_CMD_BACKGROUND_COLOR, {res::IDS_POPUP_PAGES, res::IDS_POPUP_BACKGROUND, 0}, false, {nullptr, nullptr}, E::CurrentPage, C::None},
    {ID_BACKGROUND_ROTATE, res::IDS_CMD_BACKGROUND_ROTATE, {res::IDS_POPUP_PAGES, res::IDS_POPUP_BACKGROUND, 0}, false, {nullptr, nullptr}, E::BackgroundHasPicture, C::None},
    {ID_PAN_CENTER, res::IDS_CMD_PAN_CENTER, {res::IDS_POPUP_PAGES, res::IDS_POPUP_PAN, 0}, false, {nullptr, nullptr}, E::PanNotCentred, C::None},
    {ID_PAN_LEFT, res::IDS_CMD_PAN_LEFT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_PAN, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PAN_UP, res::IDS_CMD_PAN_UP, {res::IDS_POPUP_PAGES, res::IDS_POPUP_PAN, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PAN_RIGHT, res::IDS_CMD_PAN_RIGHT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_PAN, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_PAN_DOWN, res::IDS_CMD_PAN_DOWN, {res::IDS_POPUP_PAGES, res::IDS_POPUP_PAN, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_ZOOM_NORMAL, res::IDS_CMD_ZOOM_NORMAL, {res::IDS_POPUP_PAGES, res::IDS_POPUP_ZOOM, 0}, false, {nullptr, nullptr}, E::ZoomNotOne, C::None},
    {ID_ZOOM_IN, res::IDS_CMD_ZOOM_IN, {res::IDS_POPUP_PAGES, res::IDS_POPUP_ZOOM, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_ZOOM_OUT, res::IDS_CMD_ZOOM_OUT, {res::IDS_POPUP_PAGES, res::IDS_POPUP_ZOOM, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_GROUP, res::IDS_CMD_GROUP, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_GROUPS, 0}, false, {nullptr, nullptr}, E::DirectSelectionMany, C::None},
    {ID_UNGROUP, res::IDS_CMD_UNGROUP, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_GROUPS, 0}, false, {nullptr, nullptr}, E::CanUngroup, C::None},
    {ID_ORDER_TO_FRONT, res::IDS_CMD_ORDER_TO_FRONT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ORDER, 0}, false, {nullptr, nullptr}, E::DirectSelection, C::None},
    {ID_ORDER_TO_BACK, res::IDS_CMD_ORDER_TO_BACK, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ORDER, 0}, false, {nullptr, nullptr}, E::DirectSelection, C::None},
    {ID_ORDER_FORWARD, res::IDS_CMD_ORDER_FORWARD, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ORDER, 0}, false, {nullptr, nullptr}, E::DirectSelection, C::None},
    {ID_ORDER_BACKWARD, res::IDS_CMD_ORDER_BACKWARD, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ORDER, 0}, false, {nullptr, nullptr}, E::DirectSelection, C::None},
    {ID_ALIGN_SELECTION_LEFT, res::IDS_CMD_ALIGN_SELECTION_LEFT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_SEL}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_ALIGN_SELECTION_RIGHT, res::IDS_CMD_ALIGN_SELECTION_RIGHT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_SEL}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_ALIGN_SELECTION_TOP, res::IDS_CMD_ALIGN_SELECTION_TOP, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_SEL}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_ALIGN_SELECTION_BOTTOM, res::IDS_CMD_ALIGN_SELECTION_BOTTOM, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_SEL}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_ALIGN_SELECTION_VERTICAL, res::IDS_CMD_ALIGN_SELECTION_VERTICAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_SEL}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_ALIGN_SELECTION_HORIZONTAL, res::IDS_CMD_ALIGN_SELECTION_HORIZONTAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_SEL}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_ALIGN_RULER_LEFT, res::IDS_CMD_ALIGN_RULER_LEFT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_RULER}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_RULER_RIGHT, res::IDS_CMD_ALIGN_RULER_RIGHT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_RULER}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_RULER_TOP, res::IDS_CMD_ALIGN_RULER_TOP, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_RULER}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_RULER_BOTTOM, res::IDS_CMD_ALIGN_RULER_BOTTOM, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_RULER}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_RULER_VERTICAL, res::IDS_CMD_ALIGN_RULER_VERTICAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_RULER}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_RULER_HORIZONTAL, res::IDS_CMD_ALIGN_RULER_HORIZONTAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_RULER}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_PAGE_VERTICAL, res::IDS_CMD_ALIGN_PAGE_VERTICAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_PAGE}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_PAGE_HORIZONTAL, res::IDS_CMD_ALIGN_PAGE_HORIZONTAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_PAGE}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_PAGE_LEFT_OF_CENTRE, res::IDS_CMD_ALIGN_PAGE_LEFT_OF_CENTRE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_PAGE}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_PAGE_RIGHT_OF_CENTRE, res::IDS_CMD_ALIGN_PAGE_RIGHT_OF_CENTRE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, res::IDS_POPUP_ALIGN_PAGE}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ALIGN_CROP, res::IDS_CMD_ALIGN_CROP, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ALIGN, 0}, false, {nullptr, nullptr}, E::CropAlign, C::None},
    {ID_ROTATE_NONE, res::IDS_CMD_ROTATE_NONE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ROTATION, 0}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ROTATE_10, res::IDS_CMD_ROTATE_10, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ROTATION, 0}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ROTATE_45, res::IDS_CMD_ROTATE_45, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ROTATION, 0}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ROTATE_90, res::IDS_CMD_ROTATE_90, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ROTATION, 0}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_ROTATE_180, res::IDS_CMD_ROTATE_180, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_ROTATION, 0}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_MATCH_HEIGHT, res::IDS_CMD_MATCH_HEIGHT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_SIZE, 0}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_MATCH_WIDTH, res::IDS_CMD_MATCH_WIDTH, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_SIZE, 0}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_MATCH_SIZE, res::IDS_CMD_MATCH_SIZE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_SIZE, 0}, false, {nullptr, nullptr}, E::SelectionMany, C::None},
    {ID_FIT_HALF_PAGE, res::IDS_CMD_FIT_HALF_PAGE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_SIZE, 0}, true, {nullptr, nullptr}, E::Selection, C::None},
    {ID_FIT_PAGE, res::IDS_CMD_FIT_PAGE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_SIZE, 0}, false, {nullptr, nullptr}, E::Selection, C::None},
    {ID_RESTORE_ASPECT, res::IDS_CMD_RESTORE_ASPECT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_SIZE, 0}, true, {nullptr, nullptr}, E::Selection, C::None},
    {ID_TEXT_ADD, res::IDS_CMD_TEXT_ADD, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_TEXT, 0}, false, {nullptr, nullptr}, E::Project, C::None},
    {ID_TEXT_EDIT, res::IDS_CMD_TEXT_EDIT, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_TEXT, 0}, false, {nullptr, nullptr}, E::SingleText, C::None},
    {ID_LOCK, res::IDS_CMD_LOCK, {res::IDS_POPUP_TOOLS, 0, 0}, true, {nullptr, nullptr}, E::Always, C::None},
    {ID_UNLOCK, res::IDS_CMD_UNLOCK, {res::IDS_POPUP_TOOLS, 0, 0}, false, {nullptr, nullptr}, E::Always, C::None},
    {ID_COLOR, res::IDS_CMD_COLOR, {res::IDS_POPUP_TOOLS, 0, 0}, true, {nullptr, nullptr}, E::Selection, C::None},
    {ID_EFFECT_REMOVE, res::IDS_CMD_EFFECT_REMOVE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, false, {nullptr, nullptr}, E::SinglePhotoOrFrame, C::None},
    {ID_EFFECT_ROTATE_0, res::IDS_CMD_EFFECT_ROTATE_0, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, true, {nullptr, nullptr}, E::SingleWithEffect, C::EffectRotation0},
    {ID_EFFECT_ROTATE_90, res::IDS_CMD_EFFECT_ROTATE_90, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, false, {nullptr, nullptr}, E::SingleWithEffect, C::EffectRotation90},
    {ID_EFFECT_ROTATE_180, res::IDS_CMD_EFFECT_ROTATE_180, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, false, {nullptr, nullptr}, E::SingleWithEffect, C::EffectRotation180},
    {ID_EFFECT_ROTATE_270, res::IDS_CMD_EFFECT_ROTATE_270, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, false, {nullptr, nullptr}, E::SingleWithEffect, C::EffectRotation270},
    {ID_EFFECT_MIRROR_HORIZONTAL, res::IDS_CMD_EFFECT_MIRROR_HORIZONTAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, true, {nullptr, nullptr}, E::SingleWithEffect, C::EffectMirrorHorizontal},
    {ID_EFFECT_MIRROR_VERTICAL, res::IDS_CMD_EFFECT_MIRROR_VERTICAL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_EFFECT, 0}, false, {nullptr, nullptr}, E::SingleWithEffect, C::EffectMirrorVertical},
    {ID_CREATE_CLIP, res::IDS_CMD_CREATE_CLIP, {res::IDS_POPUP_TOOLS, 0, 0}, true, {nullptr, nullptr}, E::SinglePhoto, C::None},
    {ID_EDIT_IMAGE, res::IDS_CMD_EDIT_IMAGE, {res::IDS_POPUP_TOOLS, 0, 0}, false, {nullptr, nullptr}, E::ExternalEdit, C::None},
    {ID_COMPLETE_TEMPLATE_PAGE, res::IDS_CMD_COMPLETE_TEMPLATE_PAGE, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_COMPLETE, 0}, true, {nullptr, nullptr}, E::CurrentPage, C::None},
    {ID_COMPLETE_TEMPLATE_ALL, res::IDS_CMD_COMPLETE_TEMPLATE_ALL, {res::IDS_POPUP_TOOLS, res::IDS_POPUP_COMPLETE, 0}, false, {nullptr, nullptr}, E::ProjectWithAlbum, C::None},
    {ID_OPTIONS, res::IDS_CMD_OPTIONS, {res::IDS_POPUP_TOOLS, 0, 0}, true, {nullptr, nullptr}, E::Always, C::None},
    {ID_VIEW_TOOLBAR, res::IDS_CMD_VIEW_TOOLBAR, {res::IDS_POPUP_VIEW, 0, 0}, false, {nullptr, nullptr}, E::Always, C::ToolbarVisible},
    {ID_VIEW_STATUS_BAR, res::IDS_CMD_VIEW_STATUS_BAR, {res::IDS_POPUP_VIEW, 0, 0}, false, {nullptr, nullptr}, E::Always, C::StatusBarVisible},
    {ID_VIEW_PHOTO_BAR, res::IDS_CMD_VIEW_PHOTO_BAR, {res::IDS_POPUP_VIEW, 0, 0}, true, {nullptr, nullptr}, E::PhotoBarListInside, C::PhotoBarVisible},
    {ID_VIEW_GRAPHICS_BAR, res::IDS_CMD_VIEW_GRAPHICS_BAR, {res::IDS_POPUP_VIEW, 0, 0}, false, {nullptr, nullptr}, E::GraphicsBarListInside, C::GraphicsBarVisible},
    {ID_VIEW_PAGE_BAR, res::IDS_CMD_VIEW_PAGE_BAR, {res::IDS_POPUP_VIEW, 0, 0}, false, {nullptr, nullptr}, E::PageBarListInside, C::PageBarVisible},
    {ID_VIEW_RULER, res::IDS_CMD_VIEW_RULER, {res::IDS_POPUP_VIEW, 0, 0}, true, {nullptr, nullptr}, E::Always, C::RulersVisible},
    {ID_APP_ABOUT, res::IDS_CMD_APP_ABOUT, {res::IDS_POPUP_HELP, 0, 0}, false, {nullptr, nullptr}, E::Always, C::None},
    {ID_TOOL_SELECT, res::IDS_CMD_TOOL_SELECT, {0, 0, 0}, false, {nullptr, nullptr}, E::ToolModeNotSelect, C::ToolModeSelect},
    {ID_TOOL_PAN, res::IDS_CMD_TOOL_PAN, {0, 0, 0}, false, {nullptr, nullptr}, E::ToolModeNotPan, C::ToolModePan},
    {ID_TOOL_ZOOM, res::IDS_CMD_TOOL_ZOOM, {0, 0, 0}, false, {nullptr, nullptr}, E::ToolModeNotZoom, C::ToolModeZoom},
    {ID_NEXT_PANE, 0, {0, 0, 0}, false, {"F6", nullptr}, E::Always, C::None},
    {ID_PREV_PANE, 0, {0, 0, 0}, false, {"Shift+F6", nullptr}, E::Always, C::None},
    {ID_EDIT_CLEAR, res::IDS_CMD_EDIT_CLEAR, {0, 0, 0}, false, {nullptr, nullptr}, E::Never, C::None},
    {ID_PHOTO_DELETE, res::IDS_CMD_PHOTO_DELETE, {0, 0, 0}, false, {nullptr, nullptr}, E::Always, C::None},
};

// Order of the toolbar's buttons, read through ToolbarButtons. The 0 entries are not commands:
// they split the ids into groups (project, clipboard, undo, page navigation, tool modes, grouping,
// text, color, about), so anything that walks this list must skip 0 rather than look it up.
const std::vector<int> kToolbar = {
    ID_PROJECT_NEW, ID_PROJECT_OPEN, ID_PROJECT_SAVE, ID_PROJECT_CLOSE, 0,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
    ID_EDIT_UNDO, ID_EDIT_REDO, 0,
    ID_PAGE_FIRST, ID_PAGE_PREVIOUS, ID_PAGE_NEXT, ID_PAGE_LAST, 0,
    ID_TOOL_SELECT, ID_TOOL_PAN, ID_TOOL_ZOOM, 0,
    ID_GROUP, ID_UNGROUP, 0,
    ID_TEXT_ADD, ID_TEXT_EDIT, 0,
    ID_COLOR, 0,
    ID_APP_ABOUT,
};

// Ids handed out by MenuIconCommands, listed without 0 breaks; every entry also has a row in
// kCommands, so FindCommand succeeds for each of them.
const std::vector<int> kMenuIcons = {
    ID_PROJECT_NEW, ID_PROJECT_OPEN, ID_PROJECT_SAVE, ID_PROJECT_CLOSE, ID_LOAD_CD, ID_LOAD_IMAGES,
    ID_FILE_PRINT_DIRECT, ID_APP_EXIT, ID_SELECT_ALL, ID_CLEAR_SELECTION, ID_EDIT_UNDO, ID_EDIT_REDO,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_PAGE_FIRST, ID_PAGE_PREVIOUS, ID_PAGE_NEXT,
    ID_PAGE_LAST, ID_BACKGROUND_REMOVE, ID_BACKGROUND_COLOR, ID_BACKGROUND_ROTATE, ID_PAN_CENTER,
    ID_PAN_LEFT, ID_PAN_UP, ID_PAN_RIGHT, ID_PAN_DOWN, ID_ZOOM_NORMAL, ID_ZOOM_IN, ID_ZOOM_OUT,
    ID_GROUP, ID_UNGROUP, ID_ORDER_TO_FRONT, ID_ORDER_TO_BACK, ID_ORDER_FORWARD, ID_ORDER_BACKWARD,
    ID_ROTATE_NONE,
};
// clang-format on

} // namespace

// Returns the whole table by reference; the vector lives at namespace scope and is never changed
// after it is built, so the reference and pointers into it stay valid for the program's lifetime.
const std::vector<CommandDef>& CommandTable() { return kCommands; }

// Linear search by id, returning a pointer into kCommands rather than a copy; because the vector
// never grows or shrinks, the pointer does not dangle. CommandText, Enabled and Checked all go
// through here, so an id missing from the table is disabled, unchecked and has no text.
const CommandDef* FindCommand(int id)
{
    // The first row with a matching id wins, so row order matters if an id were listed twice.
    for (const CommandDef& c : kCommands)
        if (c.id == id)
            return &c;
    // No row for the id, for example 0 taken from the toolbar's group breaks if no command uses
    // that value.
    return nullptr;
}

// Same lifetime as the table: the returned reference refers to a namespace-scope list that is only
// read.
const std::vector<int>& ToolbarButtons() { return kToolbar; }

const std::vector<int>& MenuIconCommands() { return kMenuIcons; }

// Reduces menu text to the characters a user sees: everything from the first tab on is dropped, a
// single '&' mnemonic marker is removed, and "&&" becomes one literal '&'. Example:
// "&Save\tCtrl+S" becomes "Save", and "Print && Export" becomes "Print & Export".
QString PlainMenuText(const QString& text)
{
    // indexOf returns -1 when there is no tab, which the next line treats as keep the whole
    // string.
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // A view over the original text avoids a copy; left(tab) keeps only the characters before the
    // tab, so "Zoom\tCtrl++" keeps "Zoom".
    QStringView shown = tab < 0 ? QStringView(text) : QStringView(text).left(tab);
    QString out;
    // The output is never longer than the shown part, since characters are only copied or dropped,
    // so one reservation is enough.
    out.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Every '&' is consumed here and the loop moves on without copying it; only a following
        // second '&' puts one into the output.
        if (shown[i] == u'&') {
            // The bounds test comes first so a trailing '&' is never read past the end; a lone
            // final '&' is simply dropped.
            if (i + 1 < shown.size() && shown[i + 1] == u'&') {
                out += QLatin1Char('&');
                // Skipping the second '&' stops it from starting a new pair. Example: "&&&x" gives
                // "&" from the first two, the third '&' is dropped as a marker before 'x', so the
                // result is "&x".
                ++i;
            }
            continue;
        }
        // Every character that is not part of an '&' marker is copied as is.
        out += shown[i];
    }
    return out;
}

// Resolves the row's text resource through res::Text. An id with no row, or a row whose text id is
// 0 such as ID_NEXT_PANE and ID_PREV_PANE, which carry only key sequences, yields an empty QString
// instead of a lookup.
QString CommandText(int id)
{
    const CommandDef* c = FindCommand(id);
    return c && c->textId ? res::Text(c->textId) : QString();
}

// Turns an enable rule into a yes/no answer from one CommandState snapshot; it reads the snapshot
// only and keeps no state. Example: project and currentPage set, selection 1, singleKind 1,
// singleHasEffect set: SingleWithEffect and SinglePhotoOrFrame are true, but SinglePhoto is false
// because it needs singleKind 0.
bool IsEnabled(EnableRule rule, const CommandState& s)
{
    const bool project = s.project;
    // page needs a project as well, so a currentPage flag left set without a project still
    // disables every page-based rule.
    const bool page = s.project && s.currentPage;
    // Counts as single only when exactly one object is selected and its singleKind is 0 or 1; any
    // other kind disables SinglePhotoOrFrame and SingleWithEffect even with one object selected.
    const bool single = s.selection == 1 && (s.singleKind == 0 || s.singleKind == 1);
    switch (rule) {
    case E::Always: return true;
    case E::Never: return false;
    case E::Project: return project;
    case E::ProjectWithPages: return project && s.pageCount > 0;
    case E::ProjectWithAlbum: return project && s.album;
    case E::CurrentPage: return page;
    // The DirectSelection rules use the directSelection count, while the Selection rules below use
    // the separate selection count; the two counts can disagree, so cut and align can differ in
    // state for the same selection.
    case E::DirectSelection: return page && s.directSelection > 0;
    case E::DirectSelectionMany: return page && s.directSelection > 1;
    case E::Selection: return page && s.selection > 0;
    case E::SelectionMany: return page && s.selection > 1;
    case E::CanUndo: return project && s.canUndo;
    case E::CanRedo: return project && s.canRedo;
    case E::PasteObjects: return page && s.objectClipboard > 0;
    // Needs only a project, not a current page. Example: pageCount 10 with maxPages 10 gives
    // false; pageCount 9 gives true.
    case E::PageBelowMaximum: return project && s.pageCount < s.maxPages;
    // Needs more pages than the minimum and a current page. Example: minPages 1 and pageCount 1
    // gives false, so the last allowed page cannot be cut or deleted.
    case E::PageRemovable: return project && s.pageCount > s.minPages && page;
    // Needs a filled page clipboard and room for one more page, but no current page.
    case E::PagePaste: return project && s.pageCount < s.maxPages && s.pageClipboard;
    case E::NotFirstPage: return project && s.currentIndex > 0;
    // Example: pageCount 3 with currentIndex 2 gives false (2 < 2 fails); currentIndex 1 gives
    // true.
    case E::NotLastPage: return project && s.currentIndex < s.pageCount - 1;
    // Bit 1 of extension stands for the left extension and bit 2 for the right; IsChecked tests
    // the same bits, so ExtendedLeft and ExtendedRight enable and check from one value.
    case E::ExtendedLeft: return page && (s.extension & 1) != 0;
    case E::ExtendedRight: return page && (s.extension & 2) != 0;
    case E::PageHasBackground: return page && s.hasBackground;
    // The picture flag counts only when the page also has a background, so a stale
    // backgroundPicture alone does not enable rotation.
    case E::BackgroundHasPicture: return page && s.hasBackground && s.backgroundPicture;
    // Exact float comparison: any non-zero pan, however small, enables centring; -0.0f compares
    // equal to 0 and counts as centred.
    case E::PanNotCentred: return project && (s.panX != 0.0f || s.panY != 0.0f);
    // Also exact: a zoom of 1.0f on both axes disables the reset, while 0.999f on either axis
    // enables it.
    case E::ZoomNotOne: return project && (s.zoomX != 1.0f || s.zoomY != 1.0f);
    case E::CanUngroup: return page && s.canUngroup;
    // Needs exactly two selected objects with the first of them a photo; one or three selected
    // objects disable it.
    case E::CropAlign: return page && s.selection == 2 && s.firstSelectedIsPhoto;
    case E::SingleText: return page && s.selection == 1 && s.singleIsText;
    case E::SinglePhotoOrFrame: return page && single;
    case E::SingleWithEffect: return page && single && s.singleHasEffect;
    case E::SinglePhoto: return page && s.selection == 1 && s.singleKind == 0;
    // The external-edit flag is combined with the page test, so it has no effect without a project
    // and a current page.
    case E::ExternalEdit: return page && s.externalEdit;
    // The three list-inside rules do not require a project, so these view items can be enabled
    // with nothing open.
    case E::PhotoBarListInside: return s.photoListInside;
    case E::GraphicsBarListInside: return s.graphicsListInside;
    case E::PageBarListInside: return s.pageListInside;
    // toolMode 0, 1 and 2 match the select, pan and zoom rules; each tool command is disabled in
    // its own mode, the same state in which IsChecked reports it checked.
    case E::ToolModeNotSelect: return s.toolMode != 0;
    case E::ToolModeNotPan: return s.toolMode != 1;
    case E::ToolModeNotZoom: return s.toolMode != 2;
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // such a rule is treated as disabled.
    return false;
}

// Turns a check rule into a checked state from the same kind of snapshot. Only page-based rules
// need a project; the bar, ruler and tool-mode rules read their flags directly.
bool IsChecked(CheckRule rule, const CommandState& s)
{
    const bool page = s.project && s.currentPage;
    // Unlike SingleWithEffect in IsEnabled, this test does not look at singleKind, only at a
    // single selected object that has an effect.
    const bool effect = page && s.selection == 1 && s.singleHasEffect;
    switch (rule) {
    case C::None: return false;
    case C::Cover: return page && s.cover;
    case C::ExtendedRight: return page && (s.extension & 2) != 0;
    case C::ExtendedLeft: return page && (s.extension & 1) != 0;
    // Bits 1, 2, 4 and 8 of extensionFlags each belong to one of the four extension-view commands,
    // so several can be checked at once.
    case C::ExtensionFlag1: return page && (s.extensionFlags & 1) != 0;
    case C::ExtensionFlag2: return page && (s.extensionFlags & 2) != 0;
    case C::ExtensionFlag4: return page && (s.extensionFlags & 4) != 0;
    case C::ExtensionFlag8: return page && (s.extensionFlags & 8) != 0;
    case C::EffectRotation0: return effect && s.effectRotation == 0;
    case C::EffectRotation90: return effect && s.effectRotation == 90;
    case C::EffectRotation180: return effect && s.effectRotation == 180;
    // The 270-degree item is checked when effectRotation is -90; a stored value of 270 checks none
    // of the four rotation items.
    case C::EffectRotation270: return effect && s.effectRotation == -90;
    // effectMirror -1 checks both mirror items, 0 only the horizontal one and 1 only the vertical
    // one; any other value checks neither.
    case C::EffectMirrorHorizontal: return effect && (s.effectMirror == 0 || s.effectMirror == -1);
    case C::EffectMirrorVertical: return effect && (s.effectMirror == 1 || s.effectMirror == -1);
    // The visibility flags are read straight from the snapshot and do not depend on a project.
    case C::ToolbarVisible: return s.toolbarVisible;
    case C::StatusBarVisible: return s.statusBarVisible;
    case C::PhotoBarVisible: return s.photoBarVisible;
    case C::GraphicsBarVisible: return s.graphicsBarVisible;
    case C::PageBarVisible: return s.pageBarVisible;
    case C::RulersVisible: return s.rulersVisible;
    case C::ToolModeSelect: return s.toolMode == 0;
    case C::ToolModePan: return s.toolMode == 1;
    case C::ToolModeZoom: return s.toolMode == 2;
    }
    // Same fallback as IsEnabled: an out-of-range rule is reported unchecked.
    return false;
}

// Registers, replaces or removes the handler for one id; a later call for the same id overwrites
// the earlier handler.
void CommandDispatcher::SetHandler(int id, Handler handler)
{
    // A handler that tests false, an empty one, erases the entry instead of being stored, so
    // HasHandler and Enabled report false and Run cannot call an empty handler.
    if (handler)
        m_handlers[id] = std::move(handler);
    else
        m_handlers.erase(id);
}

// Only tests whether an entry exists; it says nothing about whether the id has a row in the
// command table.
bool CommandDispatcher::HasHandler(int id) const { return m_handlers.count(id) != 0; }

// A command is enabled only when it has a row, a handler is registered and its rule passes.
// Example: ID_APP_ABOUT is rule Always yet stays disabled until a handler is set, and
// ID_EDIT_CLEAR, rule Never, stays disabled even with a handler.
bool CommandDispatcher::Enabled(int id, const CommandState& state) const
{
    const CommandDef* c = FindCommand(id);
    return c && HasHandler(id) && IsEnabled(c->enable, state);
}

// Unlike Enabled, no handler is needed, so a command can show as checked while it cannot be run;
// an id with no row is unchecked.
bool CommandDispatcher::Checked(int id, const CommandState& state) const
{
    const CommandDef* c = FindCommand(id);
    return c && IsChecked(c->check, state);
}

// Runs a command only through the same test the menus use; the state is checked once, before the
// call, and returns false without calling anything when the command is disabled.
bool CommandDispatcher::Run(int id, const CommandState& state) const
{
    if (!Enabled(id, state))
        return false;
    // at cannot throw here, because Enabled has just confirmed that a handler is registered for
    // this id.
    m_handlers.at(id)();
    return true;
}

} // namespace app
