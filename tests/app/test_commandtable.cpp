// The command table: its rows are consistent with the string table and each
// other, and the enabling rules answer as the menus need.
#include "app/core/CommandTable.h"

#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using app::CommandState;
using app::EnableRule;

// This test checks the whole table. Ids must be unique, and every nonzero text or popup id must
// have a string. Main-menu items need a text, and no accelerator key may be bound to two commands.
TEST(CommandTable, RowsAreUniqueAndTheirTextsExist)
{
    std::set<int> ids;
    std::map<std::string, int> keys;
    for (const app::CommandDef& c : app::CommandTable()) {
        EXPECT_TRUE(ids.insert(c.id).second) << "command " << c.id << " listed twice";
        if (c.textId) {
            EXPECT_FALSE(res::Text(c.textId).isEmpty()) << "command " << c.id;
        }
        if (c.inMainMenu()) {
            EXPECT_NE(c.textId, 0) << "menu item " << c.id << " without text";
        }
        for (int popup : c.popups) {
            if (popup) {
                EXPECT_FALSE(res::Text(popup).isEmpty()) << "popup of " << c.id;
            }
        }
        // The accelerators array has fixed slots, and a null pointer marks an unused slot.
        for (const char* key : c.accelerators) {
            if (!key)
                continue;
            // emplace keeps the first binding in place, so the failure message can name both
            // commands that share the key.
            auto [it, fresh] = keys.emplace(key, c.id);
            EXPECT_TRUE(fresh) << key << " bound to " << it->second << " and " << c.id;
        }
    }
    // Zero entries in the toolbar list are skipped; every other button and every menu icon must
    // refer to a command in the table.
    for (int id : app::ToolbarButtons()) {
        if (id) {
            EXPECT_NE(app::FindCommand(id), nullptr) << "toolbar button " << id;
        }
    }
    for (int id : app::MenuIconCommands())
        EXPECT_NE(app::FindCommand(id), nullptr) << "menu icon " << id;
}

// The menu order is built from each main-menu row's first popup, added only when it differs from
// the last one added. A menu whose rows are split apart would appear twice and fail the
// comparison.
TEST(CommandTable, MainMenuHasItsSixMenusInOrder)
{
    std::vector<int> order;
    for (const app::CommandDef& c : app::CommandTable())
        if (c.inMainMenu() && (order.empty() || order.back() != c.popups[0]))
            order.push_back(c.popups[0]);
    std::vector<QString> texts;
    for (int id : order)
        texts.push_back(res::Text(id));
    EXPECT_EQ(texts, (std::vector<QString>{"&File", "&Modifica", "&Pagine", "&Strumenti", "&Visualizza", "&Aiuto"}))
            << "a menu's items are not together or a menu is missing";
}

// A default CommandState has no project. Every command whose first popup is Modifica, Pagine or
// Strumenti must then be disabled, except Lock, Unlock and Options.
TEST(CommandTable, WithoutProjectOnlyLockUnlockOptionsAndRulerAreEnabled)
{
    const std::set<int> alwaysOn = {app::ID_LOCK, app::ID_UNLOCK, app::ID_OPTIONS};
    const std::set<int> menus = {res::IDS_POPUP_EDIT, res::IDS_POPUP_PAGES, res::IDS_POPUP_TOOLS};
    CommandState none;
    int checked = 0;
    for (const app::CommandDef& c : app::CommandTable()) {
        if (!menus.count(c.popups[0]))
            continue;
        ++checked;
        // A command should be enabled exactly when it is in alwaysOn.
        EXPECT_EQ(app::IsEnabled(c.enable, none), alwaysOn.count(c.id) == 1) << "command " << c.id;
    }
    // Requiring more than 80 rows guards against the popup filter matching too few rows to prove
    // anything.
    EXPECT_GT(checked, 80);
    // These commands lie outside those three menus: the ruler and Exit work without a project, but
    // Save does not.
    EXPECT_TRUE(app::IsEnabled(app::FindCommand(app::ID_VIEW_RULER)->enable, none));
    EXPECT_TRUE(app::IsEnabled(app::FindCommand(app::ID_APP_EXIT)->enable, none));
    EXPECT_FALSE(app::IsEnabled(app::FindCommand(app::ID_PROJECT_SAVE)->enable, none));
}

// An open album of 5 pages (minimum 2, maximum 10), page 3 current.
CommandState OpenAlbum()
{
    CommandState s;
    s.project = s.album = true;
    s.pageCount = 5;
    s.currentIndex = 2;
    s.currentPage = true;
    s.minPages = 2;
    s.maxPages = 10;
    return s;
}

// Each case starts from OpenAlbum and changes one field. The page rules compare pageCount with
// maxPages and minPages, so 10 of 10 pages blocks a new page, and 2 of 2 blocks cutting one.
TEST(CommandTable, EnablingRulesFollowTheState)
{
    struct Case {
        const char* what;
        EnableRule rule;
        void (*change)(CommandState&);
        bool enabled;
    };
    // The default state has zoom exactly 1 and a centred pan, so the zoom and pan resets start
    // disabled. Extension 2 fails ExtendedLeft while 3 passes. A selection of 2 with nothing
    // directly selected still blocks grouping.
    const Case cases[] = {
            {"open album, new page", EnableRule::PageBelowMaximum, [](CommandState&) {}, true},
            {"album at its maximum", EnableRule::PageBelowMaximum, [](CommandState& s) { s.pageCount = 10; }, false},
            {"cut page above minimum", EnableRule::PageRemovable, [](CommandState&) {}, true},
            {"cut page at minimum", EnableRule::PageRemovable, [](CommandState& s) { s.pageCount = 2; }, false},
            {"cut page, index outside", EnableRule::PageRemovable, [](CommandState& s) { s.currentPage = false; },
             false},
            {"paste page, empty clipboard", EnableRule::PagePaste, [](CommandState&) {}, false},
            {"paste page", EnableRule::PagePaste, [](CommandState& s) { s.pageClipboard = true; }, true},
            {"first page, go back", EnableRule::NotFirstPage, [](CommandState& s) { s.currentIndex = 0; }, false},
            {"last page, go on", EnableRule::NotLastPage, [](CommandState& s) { s.currentIndex = 4; }, false},
            {"middle page, go on", EnableRule::NotLastPage, [](CommandState&) {}, true},
            {"print empty album", EnableRule::ProjectWithPages, [](CommandState& s) { s.pageCount = 0; }, false},
            {"zoom set by Normale", EnableRule::ZoomNotOne, [](CommandState& s) { s.zoomX = s.zoomY = 0.9f; }, true},
            {"zoom exactly one", EnableRule::ZoomNotOne, [](CommandState&) {}, false},
            {"pan at centre", EnableRule::PanNotCentred, [](CommandState&) {}, false},
            {"pan moved", EnableRule::PanNotCentred, [](CommandState& s) { s.panY = -0.1f; }, true},
            {"group one object", EnableRule::DirectSelectionMany, [](CommandState& s) { s.directSelection = 1; },
             false},
            {"group two objects", EnableRule::DirectSelectionMany, [](CommandState& s) { s.directSelection = 2; },
             true},
            {"group members only", EnableRule::DirectSelection, [](CommandState& s) { s.selection = 2; }, false},
            {"align two", EnableRule::SelectionMany, [](CommandState& s) { s.selection = 2; }, true},
            {"crop align photo first", EnableRule::CropAlign,
             [](CommandState& s) {
                 // Crop alignment takes exactly two selected objects with the photo first; the
                 // next case shows that three are refused.
                 s.selection = 2;
                 s.firstSelectedIsPhoto = true;
             },
             true},
            {"crop align three", EnableRule::CropAlign,
             [](CommandState& s) {
                 s.selection = 3;
                 s.firstSelectedIsPhoto = true;
             },
             false},
            {"effect of a frame", EnableRule::SingleWithEffect,
             [](CommandState& s) {
                 s.selection = 1;
                 s.singleKind = 1;
                 s.singleHasEffect = true;
             },
             true},
            {"effect of a graphic", EnableRule::SingleWithEffect,
             [](CommandState& s) {
                 // The effect rule depends on the kind: kind 1 passes and kind 3 is refused, even
                 // though both have an effect.
                 s.selection = 1;
                 s.singleKind = 3;
                 s.singleHasEffect = true;
             },
             false},
            {"clip of a frame", EnableRule::SinglePhoto,
             [](CommandState& s) {
                 // SinglePhoto refuses kind 1, the same kind that SingleWithEffect accepts above.
                 s.selection = 1;
                 s.singleKind = 1;
             },
             false},
            {"left flags, extended right", EnableRule::ExtendedLeft, [](CommandState& s) { s.extension = 2; }, false},
            {"left flags, extended both", EnableRule::ExtendedLeft, [](CommandState& s) { s.extension = 3; }, true},
            {"rotate plain background", EnableRule::BackgroundHasPicture,
             [](CommandState& s) { s.hasBackground = true; }, false},
            {"paste objects", EnableRule::PasteObjects, [](CommandState& s) { s.objectClipboard = 1; }, true},
            {"pan mode while panning", EnableRule::ToolModeNotPan, [](CommandState& s) { s.toolMode = 1; }, false},
            {"pan mode while selecting", EnableRule::ToolModeNotPan, [](CommandState&) {}, true},
    };
    // Each case gets a fresh copy of the state, so no change carries over into the next case.
    for (const Case& c : cases) {
        CommandState s = OpenAlbum();
        c.change(s);
        EXPECT_EQ(app::IsEnabled(c.rule, s), c.enabled) << c.what;
    }
}

// effectMirror 0 checks only horizontal, 1 only vertical, -1 both, and 2 neither.
TEST(CommandTable, EffectMirrorChecksShowBothDirections)
{
    CommandState s = OpenAlbum();
    s.selection = 1;
    s.singleKind = 0;
    s.singleHasEffect = true;
    const struct {
        int mirror;
        bool horizontal, vertical;
    } cases[] = {{2, false, false}, {0, true, false}, {1, false, true}, {-1, true, true}};
    for (const auto& c : cases) {
        s.effectMirror = c.mirror;
        EXPECT_EQ(app::IsChecked(app::CheckRule::EffectMirrorHorizontal, s), c.horizontal) << c.mirror;
        EXPECT_EQ(app::IsChecked(app::CheckRule::EffectMirrorVertical, s), c.vertical) << c.mirror;
    }
    // A rotation of -90 counts as 270 degrees, so the 270 command is checked and the 90 command is
    // not.
    s.effectRotation = -90;
    EXPECT_TRUE(app::IsChecked(app::FindCommand(app::ID_EFFECT_ROTATE_270)->check, s));
    EXPECT_FALSE(app::IsChecked(app::FindCommand(app::ID_EFFECT_ROTATE_90)->check, s));
}

// A command runs only when it has a handler and its rule enables it for the given state. A handler
// set for an id outside the table never runs, and a null handler removes the one before it.
TEST(CommandTable, CommandsWithoutHandlerAreDisabledAndDoNotRun)
{
    app::CommandDispatcher d;
    int runs = 0;
    CommandState none;
    EXPECT_FALSE(d.Enabled(app::ID_APP_EXIT, none));
    EXPECT_FALSE(d.Run(app::ID_APP_EXIT, none));
    d.SetHandler(app::ID_APP_EXIT, [&] { ++runs; });
    d.SetHandler(app::ID_PROJECT_SAVE, [&] { ++runs; });
    d.SetHandler(99999, [&] { ++runs; }); // not a command of the table
    EXPECT_TRUE(d.Run(app::ID_APP_EXIT, none));
    // Refused runs do not call the handler, so only Exit has been counted so far.
    EXPECT_FALSE(d.Run(app::ID_PROJECT_SAVE, none)) << "Salva needs a project";
    EXPECT_FALSE(d.Run(99999, none));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(d.Run(app::ID_PROJECT_SAVE, OpenAlbum()));
    EXPECT_EQ(runs, 2);
    d.SetHandler(app::ID_APP_EXIT, nullptr);
    EXPECT_FALSE(d.HasHandler(app::ID_APP_EXIT));
}

// PlainMenuText cuts the text at the tab before the accelerator and drops each single &, including
// a trailing one. A doubled && becomes one &.
TEST(CommandTable, PlainMenuTextDropsMnemonicsAndAccelerator)
{
    const std::pair<const char*, const char*> cases[] = {
            {"&Annulla\tCtrl+Z", "Annulla"},
            {"Elimina\tCANC", "Elimina"},
            {"Stam&pa...", "Stampa..."},
            {"Carta && penna", "Carta & penna"},
            {"fine&", "fine"},
            {"", ""},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(app::PlainMenuText(in), out) << in;
    // CommandText gives the command's plain menu text, and a null QString for an id outside the
    // table.
    EXPECT_EQ(app::CommandText(app::ID_APP_ABOUT), "Informazioni su Orlimba...");
    EXPECT_EQ(app::CommandText(123), QString());
}

} // namespace
