// The command table run as actions on an album: enabling, check marks,
// SHIFT, and commands without an action here.
#include "EditFixture.h"

#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace edittest;
using app::CommandEngine;

namespace {

// Main-menu popups whose commands need a project (Modifica, Pagine, Strumenti).
bool InEditingMenus(const app::CommandDef& c)
{
    // A command's first popup index places it in a main-menu popup; a default CommandDef's first
    // popup marks a command in no popup, which is excluded before any comparison.
    const int top = c.popups[0];
    // The three popups are found through one known command of each, so no menu index is written
    // here.
    return top == app::CommandDef{}.popups[0] ? false
                                              : (top == app::FindCommand(app::ID_SELECT_ALL)->popups[0]
                                                 || top == app::FindCommand(app::ID_PAGE_NEW)->popups[0]
                                                 || top == app::FindCommand(app::ID_GROUP)->popups[0]);
}

TEST(CommandEngine, WithoutAProjectOnlyTheExceptionsAreEnabled)
{
    CommandEngine engine;
    const std::set<int> exceptions = {app::ID_LOCK, app::ID_UNLOCK, app::ID_OPTIONS, app::ID_VIEW_RULER};
    int checked = 0;
    for (const app::CommandDef& c : app::CommandTable()) {
        if (!InEditingMenus(c))
            continue;
        ++checked;
        // A command whose dialog is missing here is tested with a stand-in
        // action, so that only the rule decides.
        if (!engine.Available(c.id))
            engine.SetHandler(c.id, [] {});
        EXPECT_EQ(engine.Enabled(c.id), exceptions.count(c.id) != 0) << c.id;
    }
    // Guards the loop: if the menu filter matched nothing, the loop above would pass without
    // checking, so more than 60 commands must have been seen.
    EXPECT_GT(checked, 60);
    // Run follows Enabled: LOCK runs with no project, while UNDO answers Disabled.
    EXPECT_EQ(engine.Run(app::ID_LOCK), CommandEngine::Result::Ran);
    EXPECT_EQ(engine.Run(app::ID_EDIT_UNDO), CommandEngine::Result::Disabled);
}

TEST(CommandEngine, NormalZoomStaysEnabledAfterUse)
{
    AlbumFixture f(1);
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    // Once an album is set, normal zoom is enabled in the starting view; running it gives zoomX
    // 0.9 and it stays enabled, but a zoom of exactly 1.0 disables it.
    EXPECT_TRUE(engine.Enabled(app::ID_ZOOM_NORMAL));
    EXPECT_EQ(engine.Run(app::ID_ZOOM_NORMAL), CommandEngine::Result::Ran);
    EXPECT_FLOAT_EQ(engine.View().zoomX, 0.9f);
    EXPECT_TRUE(engine.Enabled(app::ID_ZOOM_NORMAL));
    engine.View().SetZoom(1.0f, 1.0f);
    EXPECT_FALSE(engine.Enabled(app::ID_ZOOM_NORMAL));
    EXPECT_EQ(engine.Run(app::ID_ZOOM_IN), CommandEngine::Result::Ran);
    EXPECT_FLOAT_EQ(engine.View().zoomX, 1.1f);
    // Pan centre stays disabled until a pan has moved the view; PAN_LEFT gives panX +0.1, which
    // enables it.
    EXPECT_FALSE(engine.Enabled(app::ID_PAN_CENTER));
    engine.Run(app::ID_PAN_LEFT);
    EXPECT_FLOAT_EQ(engine.View().panX, 0.1f);
    EXPECT_TRUE(engine.Enabled(app::ID_PAN_CENTER));
}

TEST(CommandEngine, ToolModeButtonOfTheActiveModeIsDisabled)
{
    CommandEngine engine;
    // The select tool is the starting mode, so its button is disabled; after PAN the pan button is
    // disabled and toolMode reads 1.
    EXPECT_FALSE(engine.Enabled(app::ID_TOOL_SELECT));
    EXPECT_EQ(engine.Run(app::ID_TOOL_PAN), CommandEngine::Result::Ran);
    EXPECT_EQ(engine.View().toolMode, 1);
    EXPECT_FALSE(engine.Enabled(app::ID_TOOL_PAN));
    EXPECT_TRUE(engine.Enabled(app::ID_TOOL_SELECT));
}

TEST(CommandEngine, ShiftChoosesWhetherSizesKeepTheirProportions)
{
    for (bool shift : {false, true}) {
        AlbumFixture f(1);
        CImgTreeNode* tall = f.photo(f.current(), "t", 0, 0, 0.1f, 0.3f);
        CImgTreeNode* ref = f.photo(f.current(), "r", 0, 0, 0.4f, 0.2f);
        AlbumFixture::Select(f.current(), {tall, ref});
        CommandEngine engine;
        engine.SetAlbum(f.album.get());
        ASSERT_EQ(engine.Run(app::ID_MATCH_SIZE, shift), CommandEngine::Result::Ran);
        // tall starts at (0.1, 0.3) and ref at (0.4, 0.2). With SHIFT both scales are copied;
        // without it tall keeps its ratio: sy 0.2 and sx 0.1 × 0.2 / 0.3 = 0.2 / 3.
        EXPECT_NEAR(tall->GetScaleX(), shift ? 0.4f : 0.2f / 3.0f, 1e-5f);
        EXPECT_NEAR(tall->GetScaleY(), 0.2f, 1e-5f);
    }
}

TEST(CommandEngine, SelectionRulesUseTheRightCounts)
{
    AlbumFixture f(1);
    auto group = std::make_unique<CGruppoTreeNode>(&f.current());
    CGruppoTreeNode* g = group.get();
    f.current().AddChild(std::move(group), true);
    CImgTreeNode* m1 = f.photo(*g, "a");
    CImgTreeNode* m2 = f.photo(*g, "b");
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    // Two group members selected: S = 2, T = 0.
    AlbumFixture::Select(f.current(), {m1, m2});
    EXPECT_TRUE(engine.Enabled(app::ID_ALIGN_SELECTION_LEFT));
    EXPECT_FALSE(engine.Enabled(app::ID_EDIT_COPY));
    EXPECT_FALSE(engine.Enabled(app::ID_GROUP));
    EXPECT_TRUE(engine.Enabled(app::ID_ALIGN_CROP));
    AlbumFixture::Select(f.current(), {g});
    EXPECT_TRUE(engine.Enabled(app::ID_UNGROUP));
    EXPECT_FALSE(engine.Enabled(app::ID_ALIGN_SELECTION_LEFT));
    EXPECT_FALSE(engine.Enabled(app::ID_EFFECT_REMOVE));
}

TEST(CommandEngine, EffectCommandsAndTheirCheckMarks)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a");
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    AlbumFixture::Select(f.current(), {a});
    // Remove is enabled for a selected photograph before it has any effect, while effect rotation
    // is not.
    EXPECT_TRUE(engine.Enabled(app::ID_EFFECT_REMOVE));
    EXPECT_FALSE(engine.Enabled(app::ID_EFFECT_ROTATE_90));
    AlbumFixture::AddEffect(*a);
    // A fresh effect shows rotation 0 checked; 90 toggles on, and a second 90 toggles back to 0.
    EXPECT_TRUE(engine.Checked(app::ID_EFFECT_ROTATE_0));
    engine.Run(app::ID_EFFECT_ROTATE_90);
    EXPECT_TRUE(engine.Checked(app::ID_EFFECT_ROTATE_90));
    EXPECT_FALSE(engine.Checked(app::ID_EFFECT_ROTATE_0));
    engine.Run(app::ID_EFFECT_ROTATE_90);
    EXPECT_TRUE(engine.Checked(app::ID_EFFECT_ROTATE_0));
    engine.Run(app::ID_EFFECT_MIRROR_HORIZONTAL);
    engine.Run(app::ID_EFFECT_MIRROR_VERTICAL);
    EXPECT_TRUE(engine.Checked(app::ID_EFFECT_MIRROR_HORIZONTAL));
    EXPECT_TRUE(engine.Checked(app::ID_EFFECT_MIRROR_VERTICAL));
    // The two mirror axes are separate marks: turning horizontal off leaves the effect mirrored
    // vertically only.
    engine.Run(app::ID_EFFECT_MIRROR_HORIZONTAL);
    EXPECT_EQ(a->GetEffectMirror(), kMirrorVertical);
    EXPECT_FALSE(engine.Checked(app::ID_EFFECT_MIRROR_HORIZONTAL));
}

TEST(CommandEngine, PageCommandsFollowTheAlbum)
{
    AlbumFixture f(3);
    // Three pages with limits 3 and 4, as the messages below read them, so the album starts at its
    // minimum.
    f.album->SetPageLimits(3, 4);
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_CUT)) << "exactly the minimum";
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_DELETE));
    EXPECT_EQ(engine.Run(app::ID_PAGE_CUT), CommandEngine::Result::Disabled);
    EXPECT_EQ(f.album->PageCount(), 3);
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_PREVIOUS));
    // The new page becomes current at index 1, and with four pages the maximum is reached.
    EXPECT_EQ(engine.Run(app::ID_PAGE_NEW), CommandEngine::Result::Ran);
    EXPECT_EQ(f.album->CurrentPageIndex(), 1);
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_NEW)) << "maximum reached";
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_PASTE));
    engine.Run(app::ID_PAGE_COPY);
    // Paste stays off even with a copied page because the album is at its maximum; cut is now on
    // because 4 is above the minimum.
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_PASTE)) << "still at the maximum";
    EXPECT_TRUE(engine.Enabled(app::ID_PAGE_CUT));

    EXPECT_FALSE(engine.Checked(app::ID_PAGE_COVER));
    engine.Run(app::ID_PAGE_COVER);
    EXPECT_TRUE(engine.Checked(app::ID_PAGE_COVER));
    // Hide right needs the page extended right; after extending and hiding on this page, the next
    // page shows EXTEND_LEFT checked and not the cover mark set here.
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_HIDE_RIGHT));
    engine.Run(app::ID_PAGE_EXTEND_RIGHT);
    EXPECT_TRUE(engine.Checked(app::ID_PAGE_EXTEND_RIGHT));
    EXPECT_TRUE(engine.Enabled(app::ID_PAGE_HIDE_RIGHT));
    EXPECT_FALSE(engine.Enabled(app::ID_PAGE_HIDE_LEFT));
    engine.Run(app::ID_PAGE_HIDE_RIGHT);
    EXPECT_TRUE(engine.Checked(app::ID_PAGE_HIDE_RIGHT));
    engine.Run(app::ID_PAGE_NEXT);
    EXPECT_TRUE(engine.Checked(app::ID_PAGE_EXTEND_LEFT));
    EXPECT_FALSE(engine.Checked(app::ID_PAGE_COVER));
}

TEST(CommandEngine, UndoAndRedoThroughTheTable)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a");
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    EXPECT_FALSE(engine.Enabled(app::ID_EDIT_UNDO));
    AlbumFixture::Select(f.current(), {a});
    // Deleting the only selected photograph releases its use; undo restores it and enables redo.
    engine.Run(app::ID_OBJECT_DELETE);
    EXPECT_EQ(f.uses("a"), 0);
    ASSERT_TRUE(engine.Enabled(app::ID_EDIT_UNDO));
    EXPECT_FALSE(engine.Enabled(app::ID_EDIT_REDO));
    engine.Run(app::ID_EDIT_UNDO);
    EXPECT_EQ(f.uses("a"), 1);
    EXPECT_TRUE(engine.Enabled(app::ID_EDIT_REDO));
    EXPECT_TRUE(engine.Enabled(app::ID_EDIT_COPY)) << "the selection came back with the page";
}

TEST(CommandEngine, CommandsWithoutADialogHereAreUnavailable)
{
    AlbumFixture f(1);
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    for (int id : {app::ID_PROJECT_PRINT, app::ID_TEXT_ADD, app::ID_COLOR, app::ID_CREATE_CLIP, app::ID_OPTIONS,
                   app::ID_PROJECT_DATA, app::ID_BACKGROUND_COLOR}) {
        // These commands have no built-in action: Available and Enabled are false and Run answers
        // Unavailable, while an id absent from the table answers Unknown.
        EXPECT_FALSE(engine.Available(id)) << id;
        EXPECT_FALSE(engine.Enabled(id)) << id;
        EXPECT_EQ(engine.Run(id), CommandEngine::Result::Unavailable) << id;
    }
    EXPECT_EQ(engine.Run(12345), CommandEngine::Result::Unknown);
    // The program supplies the dialog; then the table's rule applies.
    int runs = 0;
    engine.SetHandler(app::ID_BACKGROUND_COLOR, [&] { ++runs; });
    EXPECT_EQ(engine.Run(app::ID_BACKGROUND_COLOR), CommandEngine::Result::Ran);
    EXPECT_EQ(runs, 1);
    // Once a handler is installed the command runs; removing the album makes its table rule fail,
    // so Run answers Disabled.
    engine.SetAlbum(nullptr);
    EXPECT_EQ(engine.Run(app::ID_BACKGROUND_COLOR), CommandEngine::Result::Disabled);
}

TEST(CommandEngine, EveryEditingCommandOfTheTableIsKnownAndPagesOnesHaveActions)
{
    CommandEngine engine;
    // Each listed command has a built-in action even with no album set, so Available is true.
    for (int id : {app::ID_SELECT_ALL,     app::ID_CLEAR_SELECTION,   app::ID_EDIT_UNDO,
                   app::ID_EDIT_REDO,      app::ID_EDIT_CUT,          app::ID_EDIT_COPY,
                   app::ID_EDIT_PASTE,     app::ID_OBJECT_DELETE,     app::ID_PAGE_NEW,
                   app::ID_PAGE_COVER,     app::ID_PAGE_CUT,          app::ID_PAGE_MOVE_LATER,
                   app::ID_GROUP,          app::ID_UNGROUP,           app::ID_ALIGN_RULER_HORIZONTAL,
                   app::ID_ALIGN_CROP,     app::ID_ROTATE_180,        app::ID_FIT_HALF_PAGE,
                   app::ID_RESTORE_ASPECT, app::ID_EFFECT_ROTATE_270, app::ID_BACKGROUND_ROTATE,
                   app::ID_PAN_DOWN})
        EXPECT_TRUE(engine.Available(id)) << id;
}

TEST(CommandEngine, RulerAlignmentUsesTheGuidesOfTheView)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a", 0.1f, 0.1f);
    AlbumFixture::Select(f.current(), {a});
    CommandEngine engine;
    engine.SetAlbum(f.album.get());
    // The guides live in the engine's view: vertical ruler alignment uses guideX for x, and
    // horizontal uses guideY for y.
    engine.View().guideX = -0.4f;
    engine.View().guideY = 0.25f;
    engine.Run(app::ID_ALIGN_RULER_VERTICAL);
    engine.Run(app::ID_ALIGN_RULER_HORIZONTAL);
    EXPECT_FLOAT_EQ(a->GetX(), -0.4f);
    EXPECT_FLOAT_EQ(a->GetY(), 0.25f);
    // Only y moves, to the page centre at 0; x stays where the guide put it.
    engine.Run(app::ID_ALIGN_PAGE_VERTICAL); // centre y on the page
    EXPECT_FLOAT_EQ(a->GetY(), 0.0f);
    EXPECT_FLOAT_EQ(a->GetX(), -0.4f);
}

} // namespace

TEST(CommandEngine, CommandsThatRanTellWhatTheyChanged)
{
    // Two pages so that PAGE_NEXT has somewhere to go.
    AlbumFixture f(2);
    f.photo(f.current(), "a");
    CommandEngine engine;
    app::DocumentEvents events;
    engine.SetEvents(&events);
    engine.SetAlbum(f.album.get());
    std::vector<unsigned> told;
    // Every changed signal's flag set is collected, so a run that emits twice or not at all shows
    // in the count.
    QObject::connect(&events, &app::DocumentEvents::changed, [&](unsigned c) { told.push_back(c); });

    struct Case {
        int id;
        unsigned mustInclude;
    };
    // The cases run in order on one album: SELECT_ALL gives the delete something to remove, and
    // the delete gives UNDO something to undo. Each flag set only needs to include the listed
    // bits.
    const Case cases[] = {
            {app::ID_SELECT_ALL, app::Selection},
            {app::ID_EDIT_COPY, app::Clipboard},
            {app::ID_OBJECT_DELETE, app::PageContent | app::Selection | app::UndoStacks},
            {app::ID_EDIT_UNDO, app::PageContent | app::UndoStacks},
            {app::ID_PAGE_NEXT, app::CurrentPage},
            {app::ID_PAGE_NEW, app::PageList | app::CurrentPage},
            {app::ID_PAGE_COPY, app::Clipboard},
            {app::ID_ZOOM_IN, app::View},
            {app::ID_TOOL_PAN, app::View},
    };
    for (const Case& c : cases) {
        told.clear();
        ASSERT_EQ(engine.Run(c.id), CommandEngine::Result::Ran) << c.id;
        ASSERT_EQ(told.size(), 1u) << c.id;
        EXPECT_EQ(told[0] & c.mustInclude, c.mustInclude) << c.id;
    }

    // A command whose rule does not hold changes nothing and tells nothing.
    told.clear();
    engine.SetAlbum(nullptr);
    EXPECT_EQ(engine.Run(app::ID_EDIT_UNDO), CommandEngine::Result::Disabled);
    EXPECT_TRUE(told.empty());
    // A command the program installs tells everything unless it is known.
    engine.SetHandler(app::ID_OPTIONS, [] {});
    engine.Run(app::ID_OPTIONS);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], unsigned(app::All));
}

TEST(CommandEngine, AGuardDecidesWhetherAnEnabledCommandRuns)
{
    // A stand-in for the print action, guarded: the guard is asked once per
    // run of an enabled command and its answer decides.
    AlbumFixture f(1);
    CommandEngine engine;
    app::DocumentEvents events;
    engine.SetEvents(&events);
    int told = 0;
    QObject::connect(&events, &app::DocumentEvents::changed, [&](unsigned) { ++told; });
    int printed = 0, asked = 0;
    bool answer = false;
    engine.SetHandler(app::ID_PROJECT_PRINT, [&] { ++printed; });
    engine.SetGuard(app::ID_PROJECT_PRINT, [&] {
        ++asked;
        return answer;
    });

    // Each case gives the album state, the guard's answer, the expected result and the counts of
    // guard calls, action runs and change signals.
    struct Case {
        const char* what;
        bool project;
        bool answer;
        CommandEngine::Result result;
        int asked, printed, told;
    };
    // Together the cases fix the order of checks: the rule comes first, and a failing rule means
    // the guard is not called; a passing rule asks the guard once, and a refusal gives Stopped
    // with no action and no signal.
    const Case cases[] = {
            {"guard says no", true, false, CommandEngine::Result::Stopped, 1, 0, 0},
            {"guard says yes", true, true, CommandEngine::Result::Ran, 1, 1, 1},
            {"no project: disabled, never asked", false, true, CommandEngine::Result::Disabled, 0, 0, 0},
            {"no project, a guard that would stop", false, false, CommandEngine::Result::Disabled, 0, 0, 0},
    };
    for (const Case& c : cases) {
        engine.SetAlbum(c.project ? f.album.get() : nullptr);
        // The counters are reset for each case because the lambdas keep adding to them across
        // runs.
        asked = printed = told = 0;
        answer = c.answer;
        EXPECT_EQ(engine.Run(app::ID_PROJECT_PRINT), c.result) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
        EXPECT_EQ(told, c.told) << c.what;
    }

    // The guard belongs to its command only, and an empty one removes it.
    engine.SetAlbum(f.album.get());
    asked = 0;
    answer = false;
    EXPECT_EQ(engine.Run(app::ID_PAGE_NEW), CommandEngine::Result::Ran);
    EXPECT_EQ(asked, 0);
    engine.SetGuard(app::ID_PROJECT_PRINT, {});
    printed = 0;
    EXPECT_EQ(engine.Run(app::ID_PROJECT_PRINT), CommandEngine::Result::Ran);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(printed, 1);
    // A guard on a command without an action is never asked.
    engine.SetGuard(app::ID_SEND_TO_LAB, [&] { return ++asked, true; });
    EXPECT_EQ(engine.Run(app::ID_SEND_TO_LAB), CommandEngine::Result::Unavailable);
    EXPECT_EQ(asked, 0);
}
