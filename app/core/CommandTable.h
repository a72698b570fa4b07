#pragma once
// The table of commands: every menu, toolbar and accelerator command of the
// main window with its identifier, menu text, place in the menu bar,
// accelerators and the rules that enable and check it. Menus, toolbar and
// shortcuts are built from this table only; whether a command is enabled is
// decided here from a snapshot of the program's state, never by a widget.
#include <QString>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace app {

// Command identifiers (shared with the toolbar, the context menus and the
// string table's prompts).
enum CommandId : int {
    ID_PROJECT_NEW = 32874,
    ID_PROJECT_OPEN = 32875,
    ID_PROJECT_SAVE = 32889,
    ID_PROJECT_SAVE_TEMPLATE = 33065,
    ID_PROJECT_CLOSE = 32876,
    ID_PROJECT_DATA = 33052,
    ID_LOAD_CD = 32877,
    ID_LOAD_IMAGES = 32871,
    ID_PROJECT_PRINT = 33126,
    ID_FILE_PRINT_DIRECT = 57607,
    ID_EXPORT_PDF = 33200, // "Esporta PDF...": the printed pages as one PDF
    ID_SEND_TO_LAB = 33066,
    ID_APP_EXIT = 57665,
    ID_SELECT_ALL = 32955,
    ID_CLEAR_SELECTION = 32956,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_OBJECT_DELETE = 33062,
    ID_PAGE_NEW = 33054,
    ID_PAGE_SAVE_TEMPLATE = 33092,
    ID_PAGE_INSERT_TEMPLATE = 33131,
    ID_PAGE_COVER = 33090,
    ID_PAGE_EXTEND_RIGHT = 33097,
    ID_PAGE_EXTEND_LEFT = 33098,
    ID_PAGE_SHOW_PREVIOUS_LEFT = 33123,
    ID_PAGE_SHOW_NEXT_RIGHT = 33124,
    ID_PAGE_HIDE_LEFT = 33121,
    ID_PAGE_HIDE_RIGHT = 33122,
    ID_PAGE_CUT = 33055,
    ID_PAGE_COPY = 33056,
    ID_PAGE_PASTE = 33057,
    ID_PAGE_DELETE = 33058,
    ID_PAGE_MOVE_EARLIER = 33059,
    ID_PAGE_MOVE_LATER = 33060,
    ID_PAGE_FIRST = 32958,
    ID_PAGE_PREVIOUS = 32959,
    ID_PAGE_NEXT = 32960,
    ID_PAGE_LAST = 32961,
    ID_BACKGROUND_REMOVE = 32938,
    ID_BACKGROUND_COLOR = 32939,
    ID_BACKGROUND_ROTATE = 32940,
    ID_PAN_CENTER = 32923,
    ID_PAN_LEFT = 32919,
    ID_PAN_UP = 32920,
    ID_PAN_RIGHT = 32921,
    ID_PAN_DOWN = 32922,
    ID_ZOOM_NORMAL = 32925,
    ID_ZOOM_IN = 32928,
    ID_ZOOM_OUT = 32929,
    ID_GROUP = 32894,
    ID_UNGROUP = 32896,
    ID_ORDER_TO_FRONT = 32984,
    ID_ORDER_TO_BACK = 32985,
    ID_ORDER_FORWARD = 32986,
    ID_ORDER_BACKWARD = 32987,
    ID_ALIGN_SELECTION_LEFT = 33028,
    ID_ALIGN_SELECTION_RIGHT = 33030,
    ID_ALIGN_SELECTION_TOP = 33031,
    ID_ALIGN_SELECTION_BOTTOM = 33032,
    ID_ALIGN_SELECTION_VERTICAL = 33033,
    ID_ALIGN_SELECTION_HORIZONTAL = 33034,
    ID_ALIGN_RULER_LEFT = 33105,
    ID_ALIGN_RULER_RIGHT = 33106,
    ID_ALIGN_RULER_TOP = 33107,
    ID_ALIGN_RULER_BOTTOM = 33108,
    ID_ALIGN_RULER_VERTICAL = 33109,
    ID_ALIGN_RULER_HORIZONTAL = 33110,
    ID_ALIGN_PAGE_VERTICAL = 33036,
    ID_ALIGN_PAGE_HORIZONTAL = 33037,
    ID_ALIGN_PAGE_LEFT_OF_CENTRE = 33038,
    ID_ALIGN_PAGE_RIGHT_OF_CENTRE = 33039,
    ID_ALIGN_CROP = 33078,
    ID_ROTATE_NONE = 32901,
    ID_ROTATE_10 = 32903,
    ID_ROTATE_45 = 32902,
    ID_ROTATE_90 = 32904,
    ID_ROTATE_180 = 32905,
    ID_MATCH_HEIGHT = 33067,
    ID_MATCH_WIDTH = 33068,
    ID_MATCH_SIZE = 33069,
    ID_FIT_HALF_PAGE = 33086,
    ID_FIT_PAGE = 33087,
    ID_RESTORE_ASPECT = 33070,
    ID_TEXT_ADD = 32932,
    ID_TEXT_EDIT = 32933,
    ID_LOCK = 33063,
    ID_UNLOCK = 33064,
    ID_COLOR = 32997,
    ID_EFFECT_REMOVE = 32946,
    ID_EFFECT_ROTATE_0 = 33000,
    ID_EFFECT_ROTATE_90 = 33001,
    ID_EFFECT_ROTATE_180 = 33002,
    ID_EFFECT_ROTATE_270 = 33012,
    ID_EFFECT_MIRROR_HORIZONTAL = 32951,
    ID_EFFECT_MIRROR_VERTICAL = 32950,
    ID_CREATE_CLIP = 33080,
    ID_EDIT_IMAGE = 33083,
    ID_COMPLETE_TEMPLATE_PAGE = 33102,
    ID_COMPLETE_TEMPLATE_ALL = 33103,
    ID_OPTIONS = 33076,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_PHOTO_BAR = 32886,
    ID_VIEW_GRAPHICS_BAR = 32888,
    ID_VIEW_PAGE_BAR = 32953,
    ID_VIEW_RULER = 33077,
    ID_APP_ABOUT = 57664,
    ID_TOOL_SELECT = 33017,
    ID_TOOL_PAN = 33018,
    ID_TOOL_ZOOM = 33019,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_EDIT_CLEAR = 57632,
    ID_PHOTO_DELETE = 33084,
};

// When a command is enabled. S is the length of the current page's selection
// list, T the number of its direct children that are selected.
enum class EnableRule {
    Always,
    Never,               // shown, but has no handler
    Project,             // a project is open
    ProjectWithPages,    // a project with at least one page
    ProjectWithAlbum,    // a project whose album exists
    CurrentPage,         // the album's current page exists
    DirectSelection,     // T > 0
    DirectSelectionMany, // T > 1
    Selection,           // S > 0
    SelectionMany,       // S > 1
    CanUndo,             // project whose album can undo
    CanRedo,
    PasteObjects,         // current page and the object clipboard is not empty
    PageBelowMaximum,     // project and page count below the album's maximum
    PageRemovable,        // project, page count above the minimum, current page
    PagePaste,            // project, count below maximum, page clipboard not empty
    NotFirstPage,         // project and current index above 0
    NotLastPage,          // project and current index below page count - 1
    ExtendedLeft,         // current page extended to the left
    ExtendedRight,        // current page extended to the right
    PageHasBackground,    // current page that has a background
    BackgroundHasPicture, // current page whose background holds a picture
    PanNotCentred,        // project and the pan is not (0, 0)
    ZoomNotOne,           // project and the zoom is not (1, 1)
    CanUngroup,           // current page and the ungroup test holds
    CropAlign,            // S = 2 and the first selected object is a photograph
    SingleText,           // current page and a single selected text
    SinglePhotoOrFrame,   // S = 1, a photograph or a frame
    SingleWithEffect,     // S = 1, a photograph or a frame that has an effect
    SinglePhoto,          // S = 1, a photograph
    ExternalEdit,         // the external editor can edit the selection
    PhotoBarListInside,   // the bar's list is inside the bar (not auto-hidden)
    GraphicsBarListInside,
    PageBarListInside,
    ToolModeNotSelect, // the tool mode differs from the command's own
    ToolModeNotPan,
    ToolModeNotZoom,
};

// When a command shows a check mark.
enum class CheckRule {
    None,
    Cover, // the current page is a cover
    ExtendedRight,
    ExtendedLeft,
    ExtensionFlag1, // bits of the current page's extension drawing flags
    ExtensionFlag2,
    ExtensionFlag4,
    ExtensionFlag8,
    EffectRotation0, // effect rotation of the single selected object
    EffectRotation90,
    EffectRotation180,
    EffectRotation270,      // -90
    EffectMirrorHorizontal, // mirror 0 or -1 (both)
    EffectMirrorVertical,   // mirror 1 or -1
    ToolbarVisible,
    StatusBarVisible,
    PhotoBarVisible,
    GraphicsBarVisible,
    PageBarVisible,
    RulersVisible,
    ToolModeSelect, // the pointer's tool mode is the command's own
    ToolModePan,
    ToolModeZoom,
};

// One command.
struct CommandDef {
    int id;
    int textId;                              // string table id of the menu text (0: none)
    std::array<int, 3> popups;               // string ids of the popups of the main menu
                                             // that lead to the item, outermost first;
                                             // all 0 when the command is not in it
    bool separatorBefore;                    // a separator precedes what this row adds to
                                             // its menu: the item, or the popup it opens
    std::array<const char*, 2> accelerators; // portable key texts ("Ctrl+Z"), or nullptr
    EnableRule enable;
    CheckRule check;

    bool inMainMenu() const { return popups[0] != 0; }
};

// Every command, in the order of the main menu (commands outside it last).
const std::vector<CommandDef>& CommandTable();
const CommandDef* FindCommand(int id);
// Buttons of the main toolbar, in order; 0 stands for a separator.
const std::vector<int>& ToolbarButtons();
// Commands whose menu items show an icon.
const std::vector<int>& MenuIconCommands();
// The menu text without its accelerator part and mnemonic marks
// ("&Annulla\tCtrl+Z" -> "Annulla"; "&&" stays one "&"), e.g. for tool tips.
QString PlainMenuText(const QString& text);
// The command's menu text from the string table (local.lng applies).
QString CommandText(int id);

// A snapshot of the program's state that the rules look at. The main window
// fills it from the open project, the page view and its own bars.
struct CommandState {
    bool project = false;
    bool album = false; // the project's album exists
    int pageCount = 0;
    int currentIndex = -1;    // the album's current-page index
    bool currentPage = false; // that index lies in the page list and the page exists
    int minPages = 0;
    int maxPages = 0;
    bool canUndo = false;
    bool canRedo = false;
    int objectClipboard = 0;    // objects in the object clipboard
    bool pageClipboard = false; // the page clipboard holds a page
    bool cover = false;         // the current page is a cover
    int extension = 0;          // 0 none, 1 left, 2 right, 3 both
    int extensionFlags = 0;     // drawing flags of the extended page
    bool hasBackground = false;
    bool backgroundPicture = false;
    float panX = 0, panY = 0;
    float zoomX = 1, zoomY = 1;
    int selection = 0;       // S
    int directSelection = 0; // T
    bool canUngroup = false;
    bool firstSelectedIsPhoto = false;
    int singleKind = -1; // kind of the single selected object (0 photo, 1 frame...), -1 otherwise
    bool singleIsText = false;
    bool singleHasEffect = false;
    int effectRotation = 0; // 0, 90, 180, -90
    int effectMirror = 2;   // 2 none, 0 horizontal, 1 vertical, -1 both
    bool externalEdit = false;
    int toolMode = 0; // 0 select, 1 pan, 2 zoom
    bool toolbarVisible = true;
    bool statusBarVisible = true;
    bool photoBarVisible = true, graphicsBarVisible = true, pageBarVisible = true;
    bool photoListInside = true, graphicsListInside = true, pageListInside = true;
    bool rulersVisible = false;
};

bool IsEnabled(EnableRule rule, const CommandState& state);
bool IsChecked(CheckRule rule, const CommandState& state);

// The handlers of the commands. A command without a handler is shown
// disabled whatever its rule says; Run does nothing for a disabled command.
class CommandDispatcher {
public:
    using Handler = std::function<void()>;

    void SetHandler(int id, Handler handler);
    bool HasHandler(int id) const;
    bool Enabled(int id, const CommandState& state) const;
    bool Checked(int id, const CommandState& state) const;
    // Runs the command when it is enabled; returns whether it ran.
    bool Run(int id, const CommandState& state) const;

private:
    std::unordered_map<int, Handler> m_handlers;
};

} // namespace app
