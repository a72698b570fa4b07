// Whole-page operations of the album, per-page undo and the album's own
// steps of undo (page moves, changes of the project data).
#include "EditFixture.h"

#include <gtest/gtest.h>

using namespace edittest;

namespace {

// Marks each page with a photograph named after its original index, so that
// moves and cuts can be followed.
std::string Tag(const CPaginaTreeNode& page)
{
    if (page.ChildCount() == 0)
        return "-";
    return static_cast<const CImgTreeNode*>(page.Child(0))->PictureName();
}

std::string Tags(const CVelanzaTreeNode& album)
{
    std::string out;
    for (int i = 0; i < album.PageCount(); ++i)
        out += Tag(*album.Page(i)) + (i + 1 < album.PageCount() ? "," : "");
    return out;
}

struct TaggedAlbum : AlbumFixture {
    explicit TaggedAlbum(int pages)
        : AlbumFixture(pages)
    {
        for (int i = 0; i < pages; ++i)
            photo(page(i), std::string("p").append(std::to_string(i)));
    }
};

TEST(PageOperations, NewPageInsertsAfterTheCurrentPageOrAppends)
{
    struct Case {
        int current;
        int expectedIndex;
    } cases[] = {{2, 3}, {4, 5}, {-1, 0}};
    for (const Case& c : cases) {
        TaggedAlbum f(5);
        f.album->SetCurrentPageIndex(c.current);
        ASSERT_TRUE(f.album->NewPage());
        EXPECT_EQ(f.album->PageCount(), 6);
        EXPECT_EQ(f.album->CurrentPageIndex(), c.expectedIndex) << "current " << c.current;
        EXPECT_EQ(f.album->Page(c.expectedIndex)->ChildCount(), 0u);
        EXPECT_EQ(int(f.album->PageUndoList().size()), 6);
        EXPECT_EQ(f.album->LastPageChange().kind, SPageChange::kInserted);
        EXPECT_EQ(f.album->LastPageChange().first, c.expectedIndex);
        EXPECT_TRUE(f.album->StructureChanged());
        EXPECT_TRUE(f.album->PagesChanged());
    }
}

TEST(PageOperations, NewPageRefusedAtTheMaximum)
{
    TaggedAlbum f(3);
    f.album->SetPageLimits(1, 3);
    EXPECT_FALSE(f.album->NewPage());
    EXPECT_EQ(f.album->PageCount(), 3);
}

TEST(PageOperations, CuttingThePageMakesTheOneTakingItsPlaceCurrent)
{
    TaggedAlbum f(3);
    ASSERT_TRUE(f.album->CutPage());
    EXPECT_EQ(Tags(*f.album), "p1,p2");
    EXPECT_EQ(f.album->LastPageChange().kind, SPageChange::kRemoved);
    EXPECT_EQ(f.album->LastPageChange().first, 0);
    // The cut page is in the clipboard and its photograph no longer counts.
    ASSERT_NE(f.album->PageClipboard(), nullptr);
    EXPECT_EQ(Tag(*f.album->PageClipboard()), "p0");
    EXPECT_EQ(f.uses("p0"), 0);
    EXPECT_EQ(f.uses("p1"), 1);
    EXPECT_EQ(int(f.album->PageUndoList().size()), 2);

    // The page after the cut one moves into its place and is shown; cutting
    // the last page shows the new last page; only an album left without
    // pages has no current page.
    struct Case {
        int pages, cut;
        const char* tags;
        int current;
    } cases[] = {
            {3, 0, "p1,p2", 0},
            {3, 1, "p0,p2", 1},
            {3, 2, "p0,p1", 1},
            {1, 0, "", -1},
    };
    for (const Case& c : cases) {
        TaggedAlbum t(c.pages);
        t.album->SetPageLimits(0, 30);
        ASSERT_TRUE(t.album->GoToPage(c.cut));
        ASSERT_TRUE(t.album->CutPage());
        EXPECT_EQ(Tags(*t.album), c.tags) << "cut " << c.cut << " of " << c.pages;
        EXPECT_EQ(t.album->CurrentPageIndex(), c.current) << "cut " << c.cut << " of " << c.pages;
        if (c.current >= 0) {
            ASSERT_NE(t.album->CurrentPage(), nullptr);
            EXPECT_EQ(Tag(t.current()), std::string(c.tags).substr(size_t(c.current) * 3, 2));
        }
    }
}

TEST(PageOperations, CutRefusedAtTheMinimumOrWithoutCurrentPage)
{
    TaggedAlbum f(2);
    f.album->SetPageLimits(2, 30);
    EXPECT_FALSE(f.album->CutPage());
    EXPECT_EQ(f.album->PageCount(), 2);
    EXPECT_EQ(f.album->PageClipboard(), nullptr);

    f.album->SetPageLimits(0, 30);
    f.album->SetCurrentPageIndex(-1);
    EXPECT_FALSE(f.album->CutPage());
    EXPECT_EQ(f.album->PageCount(), 2);
}

TEST(PageOperations, PasteInsertsACopyAfterTheCurrentPageAndCanRepeat)
{
    TaggedAlbum f(3);
    f.album->GoToPage(1);
    ASSERT_TRUE(f.album->CopyPage());
    f.album->GoToPage(2);
    ASSERT_TRUE(f.album->PastePage());
    ASSERT_TRUE(f.album->PastePage());
    EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p1,p1");
    EXPECT_EQ(f.album->CurrentPageIndex(), 4);
    EXPECT_EQ(f.uses("p1"), 3);
    EXPECT_EQ(int(f.album->PageUndoList().size()), 5);
    // The pasted copies are distinct pages.
    EXPECT_NE(f.album->Page(3), f.album->Page(4));
}

TEST(PageOperations, PasteWithoutCurrentPageGoesFirst)
{
    TaggedAlbum f(2);
    f.album->GoToPage(1);
    f.album->CutPage();
    f.album->SetCurrentPageIndex(-1);
    ASSERT_TRUE(f.album->PastePage());
    EXPECT_EQ(Tags(*f.album), "p1,p0");
    EXPECT_EQ(f.album->CurrentPageIndex(), 0);
}

TEST(PageOperations, MovesCarryTheUndoRecordsAlong)
{
    TaggedAlbum f(3);
    f.album->GoToPage(1);
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f);
    CPageUndo* record = f.album->UndoRecord(1);
    ASSERT_TRUE(f.album->MovePageBefore());
    EXPECT_EQ(Tags(*f.album), "p1,p0,p2");
    EXPECT_EQ(f.album->CurrentPageIndex(), 0);
    EXPECT_EQ(f.album->UndoRecord(0), record);
    EXPECT_EQ(f.album->LastPageChange().kind, SPageChange::kMoved);
    EXPECT_EQ(f.album->LastPageChange().first, 1);
    EXPECT_EQ(f.album->LastPageChange().second, 0);
    EXPECT_FALSE(f.album->MovePageBefore());
    ASSERT_TRUE(f.album->MovePageAfter());
    ASSERT_TRUE(f.album->MovePageAfter());
    EXPECT_EQ(Tags(*f.album), "p0,p2,p1");
    EXPECT_FALSE(f.album->MovePageAfter());
    // Undo takes the three moves back, newest first, then the moved page's
    // own edit: that page's, not its old neighbour's.
    for (const char* order : {"p0,p1,p2", "p1,p0,p2", "p0,p1,p2"}) {
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(Tags(*f.album), order);
        EXPECT_EQ(Tag(f.current()), "p1");
    }
    ASSERT_TRUE(f.album->Undo());
    EXPECT_FLOAT_EQ(f.current().Child(0)->GetX(), 0.0f);
    EXPECT_EQ(Tag(f.current()), "p1");
}

// Each page gets one edit (its photograph moved right by a step of its own),
// then the page list is rearranged; every page must still undo to its own
// content and only its own, and pages that came in as copies start without
// history.
TEST(PageOperations, EachPageKeepsItsHistoryThroughRearrangements)
{
    struct Case {
        const char* name;
        void (*rearrange)(CVelanzaTreeNode&);
        const char* tags;
        const char* history; // per page: 'h' keeps its edit, 'n' came in without history
    } cases[] = {
            {"move before",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(2);
                 a.MovePageBefore();
             },
             "p0,p2,p1,p3", "hhhh"},
            {"move after twice",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(0);
                 a.MovePageAfter();
                 a.MovePageAfter();
             },
             "p1,p2,p0,p3", "hhhh"},
            {"cut and paste at the end",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(1);
                 a.CutPage();
                 a.LastPage();
                 a.PastePage();
             },
             "p0,p2,p3,p1", "hhhn"},
            {"copy and paste in the middle",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(3);
                 a.CopyPage();
                 a.GoToPage(0);
                 a.PastePage();
             },
             "p0,p3,p1,p2,p3", "hnhhh"},
            {"new page in front of the second",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(0);
                 a.NewPage();
             },
             "p0,-,p1,p2,p3", "hnhhh"},
            {"undone page moved",
             [](CVelanzaTreeNode& a) {
                 // Undo replaces the page node; the history must follow the
                 // node that now stands for the page.
                 a.GoToPage(3);
                 a.Undo();
                 a.Redo();
                 a.MovePageBefore();
                 a.MovePageBefore();
             },
             "p0,p3,p1,p2", "hhhh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        for (int i = 0; i < 4; ++i) {
            f.album->GoToPage(i);
            f.current().SelectAll();
            f.current().MoveBy(0.1f * float(i + 1), 0.0f);
        }
        c.rearrange(*f.album);
        ASSERT_EQ(Tags(*f.album), c.tags);
        // Moves are steps of the album: taken back to the order before them
        // and redone. From there on only the pages' own histories.
        std::vector<std::string> orders;
        while (f.album->NextUndoIsPageMove()) {
            ASSERT_TRUE(f.album->Undo());
            orders.push_back(Tags(*f.album));
        }
        for (size_t n = orders.size(); n-- > 0;) {
            ASSERT_TRUE(f.album->NextRedoIsPageMove());
            ASSERT_TRUE(f.album->Redo());
            ASSERT_EQ(Tags(*f.album), n > 0 ? orders[n - 1] : std::string(c.tags));
        }
        f.album->ForgetPageMoves();
        for (int i = 0; i < f.album->PageCount(); ++i) {
            SCOPED_TRACE(testing::Message() << "page " << i);
            ASSERT_TRUE(f.album->GoToPage(i));
            const std::string tag = Tag(f.current());
            if (c.history[i] == 'n') {
                EXPECT_FALSE(f.album->CanUndo());
                EXPECT_FALSE(f.album->CanRedo());
                continue;
            }
            const float step = 0.1f * float(tag[1] - '0' + 1);
            EXPECT_NEAR(f.current().Child(0)->GetX(), step, 1e-5f);
            ASSERT_TRUE(f.album->Undo());
            EXPECT_EQ(Tag(f.current()), tag);
            EXPECT_NEAR(f.current().Child(0)->GetX(), 0.0f, 1e-5f);
            EXPECT_FALSE(f.album->CanUndo());
            ASSERT_TRUE(f.album->Redo());
            EXPECT_NEAR(f.current().Child(0)->GetX(), step, 1e-5f);
        }
        // Copies of pages never carry a history: the clipboard's nor a whole
        // album copy's (as a print job takes).
        if (f.album->PageClipboard()) {
            EXPECT_TRUE(f.album->PageClipboard()->UndoRecord().Empty());
        }
        const auto copy = f.album->CloneAlbum(nullptr);
        for (int i = 0; i < copy->PageCount(); ++i)
            EXPECT_TRUE(copy->Page(i)->UndoRecord().Empty());
    }
}

TEST(PageMoveUndo, AMoveIsOneStepThatUndoAndRedoTakeBackAndAgain)
{
    struct Case {
        const char* name;
        void (*move)(CVelanzaTreeNode&);
        const char* moved;
        int current;  // after the move
        int original; // the moved page's place before it
    } cases[] = {
            {"dragged from first to last", [](CVelanzaTreeNode& a) { a.MovePage(0, 3); }, "p1,p2,p3,p0", 3, 0},
            {"dragged from last to second", [](CVelanzaTreeNode& a) { a.MovePage(3, 1); }, "p0,p3,p1,p2", 1, 3},
            {"Sposta prima",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(2);
                 a.MovePageBefore();
             },
             "p0,p2,p1,p3", 1, 2},
            {"Sposta dopo",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(1);
                 a.MovePageAfter();
             },
             "p0,p2,p1,p3", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        EXPECT_FALSE(f.album->CanUndo());
        c.move(*f.album);
        ASSERT_EQ(Tags(*f.album), c.moved);
        EXPECT_EQ(f.album->CurrentPageIndex(), c.current);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(f.album->NextUndoIsPageMove());
            ASSERT_TRUE(f.album->Undo());
            EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p3");
            EXPECT_EQ(f.album->CurrentPageIndex(), c.original);
            EXPECT_EQ(f.album->LastPageChange().kind, SPageChange::kMoved);
            // One step, whatever the distance.
            EXPECT_FALSE(f.album->CanUndo());
            ASSERT_TRUE(f.album->CanRedo());
            ASSERT_TRUE(f.album->Redo());
            EXPECT_EQ(Tags(*f.album), c.moved);
            EXPECT_EQ(f.album->CurrentPageIndex(), c.current);
            EXPECT_FALSE(f.album->CanRedo());
        }
    }
    TaggedAlbum f(2);
    EXPECT_FALSE(f.album->MovePage(1, 1));
    EXPECT_FALSE(f.album->MovePage(0, 2));
    EXPECT_FALSE(f.album->MovePage(-1, 0));
    EXPECT_FALSE(f.album->CanUndo());
}

TEST(PageMoveUndo, EditsAndMovesAreTakenBackNewestFirst)
{
    TaggedAlbum f(4);
    f.album->GoToPage(0);
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f);
    ASSERT_TRUE(f.album->MovePage(0, 2));
    ASSERT_EQ(Tags(*f.album), "p1,p2,p0,p3");
    f.current().SelectAll();
    f.current().MoveBy(0.2f, 0.0f);
    auto x = [&] { return f.current().Child(0)->GetX(); };
    // The edit after the move, the move, the edit before it.
    ASSERT_FALSE(f.album->NextUndoIsPageMove());
    ASSERT_TRUE(f.album->Undo());
    EXPECT_NEAR(x(), 0.1f, 1e-5f);
    EXPECT_EQ(Tags(*f.album), "p1,p2,p0,p3");
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p3");
    EXPECT_EQ(f.album->CurrentPageIndex(), 0);
    ASSERT_TRUE(f.album->Undo());
    EXPECT_NEAR(x(), 0.0f, 1e-5f);
    EXPECT_FALSE(f.album->CanUndo());
    // Redo in the opposite order.
    ASSERT_TRUE(f.album->Redo());
    EXPECT_NEAR(x(), 0.1f, 1e-5f);
    EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p3");
    ASSERT_TRUE(f.album->Redo());
    EXPECT_EQ(Tags(*f.album), "p1,p2,p0,p3");
    ASSERT_TRUE(f.album->Redo());
    EXPECT_NEAR(x(), 0.3f, 1e-5f);
    EXPECT_FALSE(f.album->CanRedo());

    // An edit of another page after the move: on that page its edit goes
    // first, then the move (the album's step) is taken back from there; the
    // page shown stays the current one.
    f.album->GoToPage(3);
    f.current().SelectAll();
    f.current().MoveBy(0.5f, 0.0f);
    ASSERT_TRUE(f.album->Undo());
    EXPECT_NEAR(f.page(3).Child(0)->GetX(), 0.0f, 1e-5f);
    EXPECT_EQ(Tags(*f.album), "p1,p2,p0,p3");
    ASSERT_TRUE(f.album->NextUndoIsPageMove());
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p3");
    EXPECT_EQ(Tag(f.current()), "p3");
    EXPECT_EQ(f.album->CurrentPageIndex(), 3);
}

TEST(PageMoveUndo, UndoJoinsTheSpreadsAMoveSplitAndKeepsThePageShown)
{
    TaggedAlbum f(5);
    // Pages 1 and 2 form a spread; page 0 is carried through it to the end.
    f.album->GoToPage(1);
    ASSERT_TRUE(f.album->ToggleExtension(CVelanzaTreeNode::kJoinedRight));
    const std::vector<int> joined = {0, 2, 1, 0, 0};
    auto joins = [&] {
        std::vector<int> out;
        for (int i = 0; i < f.album->PageCount(); ++i)
            out.push_back(f.page(i).Extension());
        return out;
    };
    ASSERT_EQ(joins(), joined);
    ASSERT_TRUE(f.album->MovePage(0, 4));
    const std::vector<int> split = joins();
    EXPECT_NE(split, joined);
    // Looking at page p3 when undoing: it stays in view.
    f.album->GoToPage(2);
    ASSERT_EQ(Tag(f.current()), "p3");
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p3,p4");
    EXPECT_EQ(joins(), joined);
    EXPECT_EQ(Tag(f.current()), "p3");
    ASSERT_TRUE(f.album->Redo());
    EXPECT_EQ(Tags(*f.album), "p1,p2,p3,p4,p0");
    EXPECT_EQ(joins(), split);
    EXPECT_EQ(Tag(f.current()), "p3");
}

TEST(PageMoveUndo, RedoTakesTheMostRecentlyUndoneStepAgain)
{
    // An edit undone before the move stays on the page's redo stack; the
    // move undone after it is redone first, so undo and redo give each
    // other's state back.
    TaggedAlbum f(3);
    f.album->GoToPage(0);
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f);
    ASSERT_TRUE(f.album->Undo());
    ASSERT_TRUE(f.album->MovePage(0, 1));
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(Tags(*f.album), "p0,p1,p2");
    ASSERT_TRUE(f.album->NextRedoIsPageMove());
    ASSERT_TRUE(f.album->Redo());
    EXPECT_EQ(Tags(*f.album), "p1,p0,p2");
    EXPECT_NEAR(f.current().Child(0)->GetX(), 0.0f, 1e-5f);
    ASSERT_TRUE(f.album->Redo());
    EXPECT_NEAR(f.current().Child(0)->GetX(), 0.1f, 1e-5f);
    // A new move drops the moves waiting to be redone.
    ASSERT_TRUE(f.album->Undo());
    ASSERT_TRUE(f.album->Undo());
    ASSERT_TRUE(f.album->MovePage(2, 0));
    EXPECT_FALSE(f.album->NextRedoIsPageMove());
}

namespace {

// The edits that add or remove a page of the album.
struct PageCountChange {
    const char* name;
    bool (*change)(CVelanzaTreeNode&);
};
const PageCountChange kPageCountChanges[] = {
        {"new page", [](CVelanzaTreeNode& a) { return a.NewPage(); }},
        {"cut page", [](CVelanzaTreeNode& a) { return a.CutPage(); }},
        {"paste page",
         [](CVelanzaTreeNode& a) {
             a.CopyPage();
             return a.PastePage();
         }},
};

} // namespace

TEST(PageMoveUndo, AddingOrRemovingAPageForgetsTheMoves)
{
    for (const PageCountChange& c : kPageCountChanges) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        ASSERT_TRUE(f.album->MovePage(0, 2));
        ASSERT_TRUE(f.album->Undo());
        ASSERT_TRUE(f.album->MovePage(3, 1));
        ASSERT_TRUE(c.change(*f.album));
        // The places the moves name are no longer those pages'.
        const std::string after = Tags(*f.album);
        for (int i = 0; i < f.album->PageCount(); ++i) {
            f.album->GoToPage(i);
            EXPECT_FALSE(f.album->NextUndoIsPageMove());
            EXPECT_FALSE(f.album->NextRedoIsPageMove());
            f.album->Undo();
            f.album->Redo();
            EXPECT_EQ(Tags(*f.album), after);
        }
    }
}

// The project data's variables as one text, for comparing states.
std::string DataText(const CVelanzaTreeNode& album)
{
    std::string out;
    for (const auto& [name, value] : album.Data()->Variables())
        out += name + "=" + value + ";";
    return out;
}

// What undo and redo must give back: page order, every page's photograph
// place and the project data.
std::string AlbumState(const CVelanzaTreeNode& album)
{
    std::string out = Tags(album) + " |";
    for (int i = 0; i < album.PageCount(); ++i)
        out += " " + std::to_string(int(album.Page(i)->Child(0)->GetX() * 100.0f + 0.5f));
    return out + " | " + DataText(album);
}

void EditCurrentPage(CVelanzaTreeNode& album)
{
    album.CurrentPage()->SelectAll();
    album.CurrentPage()->MoveBy(0.1f, 0.0f);
}

TEST(DataChangeUndo, StepsOfDataPagesAndMovesAreTakenBackAndAgainNewestFirst)
{
    using Op = void (*)(CVelanzaTreeNode&);
    const Op data1 = [](CVelanzaTreeNode& a) {
        ASSERT_TRUE(a.ChangeData({{"sposa", "Anna Maria"}, {"sposo", "Marco"}}));
    };
    const Op data2 = [](CVelanzaTreeNode& a) { ASSERT_TRUE(a.ChangeData({{"luogo", "Villa Reale"}})); };
    const Op edit = EditCurrentPage;
    const Op move = [](CVelanzaTreeNode& a) { ASSERT_TRUE(a.MovePage(a.CurrentPageIndex(), 2)); };
    const Op toLast = [](CVelanzaTreeNode& a) { ASSERT_TRUE(a.GoToPage(3)); };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        const char* steps; // per op: 'd' data change, 'e' page edit, 'm' page move, '-' no step
    } cases[] = {
            {"a data change alone", {data1}, "d"},
            {"data, page edit, move", {data1, edit, move}, "dem"},
            {"move, data, edit, data", {move, data1, edit, data2}, "mded"},
            {"data, then an edit of another page", {data1, toLast, edit, data2}, "d-ed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        f.album->Data()->SetVariables({{"sposa", "Anna"}, {"sposo", "Marco"}});
        f.album->SetStructureChanged(false);
        // The state before each step and after the last.
        std::vector<std::string> states;
        std::string kinds;
        for (size_t i = 0; i < c.ops.size(); ++i) {
            if (c.steps[i] != '-') {
                states.push_back(AlbumState(*f.album));
                kinds += c.steps[i];
            }
            c.ops[i](*f.album);
        }
        states.push_back(AlbumState(*f.album));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            for (size_t n = kinds.size(); n-- > 0;) {
                SCOPED_TRACE(testing::Message() << "undo of step " << n);
                EXPECT_EQ(f.album->NextUndoIsDataChange(), kinds[n] == 'd');
                EXPECT_EQ(f.album->NextUndoIsPageMove(), kinds[n] == 'm');
                f.album->SetStructureChanged(false);
                ASSERT_TRUE(f.album->Undo());
                EXPECT_EQ(AlbumState(*f.album), states[n]);
                if (kinds[n] == 'd') {
                    EXPECT_TRUE(f.album->StructureChanged()) << "the old data must reach the next save";
                }
            }
            EXPECT_FALSE(f.album->CanUndo());
            for (size_t n = 0; n < kinds.size(); ++n) {
                SCOPED_TRACE(testing::Message() << "redo of step " << n);
                EXPECT_EQ(f.album->NextRedoIsDataChange(), kinds[n] == 'd');
                EXPECT_EQ(f.album->NextRedoIsPageMove(), kinds[n] == 'm');
                f.album->SetStructureChanged(false);
                ASSERT_TRUE(f.album->Redo());
                EXPECT_EQ(AlbumState(*f.album), states[n + 1]);
                if (kinds[n] == 'd') {
                    EXPECT_TRUE(f.album->StructureChanged());
                }
            }
            EXPECT_FALSE(f.album->CanRedo());
        }
    }
}

TEST(DataChangeUndo, AnUnchangedDataAddsNoStepAndANewChangeDropsWhatWasUndone)
{
    TaggedAlbum f(2);
    const VariableList start = {{"sposa", "Anna"}, {"sposo", "Marco"}};
    f.album->Data()->SetVariables(start);
    // The same variables: no step, nothing to save.
    EXPECT_FALSE(f.album->ChangeData(start));
    EXPECT_FALSE(f.album->CanUndo());
    EXPECT_FALSE(f.album->StructureChanged());
    // Order counts: the file keeps the variables in order.
    ASSERT_TRUE(f.album->ChangeData({{"sposo", "Marco"}, {"sposa", "Anna"}}));
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(f.album->Data()->Variables(), start);
    // Confirming the data as it now is keeps the change waiting for redo.
    EXPECT_FALSE(f.album->ChangeData(start));
    EXPECT_TRUE(f.album->NextRedoIsDataChange());
    // A new change, or a new move, drops the steps of the album undone before it.
    ASSERT_TRUE(f.album->MovePage(0, 1));
    ASSERT_TRUE(f.album->Undo());
    ASSERT_TRUE(f.album->ChangeData({{"sposa", "Beatrice"}}));
    EXPECT_FALSE(f.album->CanRedo());
    ASSERT_TRUE(f.album->Undo());
    ASSERT_TRUE(f.album->MovePage(1, 0));
    EXPECT_FALSE(f.album->CanRedo());
    EXPECT_EQ(f.album->Data()->Variables(), start);
}

TEST(DataChangeUndo, AddingOrRemovingAPageForgetsTheMovesButNotTheDataChanges)
{
    const VariableList before = {{"sposa", "Anna"}};
    const VariableList first = {{"sposa", "Anna Maria"}};
    const VariableList second = {{"sposa", "Beatrice"}};
    for (const PageCountChange& c : kPageCountChanges) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        f.album->Data()->SetVariables(before);
        // Data changed, a page moved, the data changed again and taken back.
        ASSERT_TRUE(f.album->ChangeData(first));
        ASSERT_TRUE(f.album->MovePage(0, 2));
        ASSERT_TRUE(f.album->ChangeData(second));
        ASSERT_TRUE(f.album->Undo());
        ASSERT_TRUE(c.change(*f.album));
        const std::string pages = Tags(*f.album);
        // The change undone is redone; undo takes both back, the move no more.
        ASSERT_TRUE(f.album->NextRedoIsDataChange());
        ASSERT_TRUE(f.album->Redo());
        EXPECT_EQ(f.album->Data()->Variables(), second);
        ASSERT_TRUE(f.album->NextUndoIsDataChange());
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(f.album->Data()->Variables(), first);
        ASSERT_TRUE(f.album->NextUndoIsDataChange());
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(f.album->Data()->Variables(), before);
        EXPECT_EQ(Tags(*f.album), pages);
        EXPECT_FALSE(f.album->NextUndoIsPageMove());
    }
    // A fresh history (a project opened) has none of them.
    TaggedAlbum f(2);
    ASSERT_TRUE(f.album->ChangeData(first));
    ASSERT_TRUE(f.album->MovePage(0, 1));
    ASSERT_TRUE(f.album->Undo());
    f.album->ResetUndoRecords();
    EXPECT_FALSE(f.album->CanUndo());
    EXPECT_FALSE(f.album->CanRedo());
}

TEST(PageOperations, NavigationStaysInsideThePageList)
{
    TaggedAlbum f(3);
    EXPECT_FALSE(f.album->PreviousPage());
    EXPECT_FALSE(f.album->GoToPage(3));
    EXPECT_FALSE(f.album->GoToPage(-1));
    EXPECT_TRUE(f.album->LastPage());
    EXPECT_EQ(f.album->CurrentPageIndex(), 2);
    EXPECT_FALSE(f.album->NextPage());
    EXPECT_TRUE(f.album->PreviousPage());
    EXPECT_EQ(f.album->CurrentPageIndex(), 1);
    EXPECT_TRUE(f.album->FirstPage());
    EXPECT_EQ(f.album->CurrentPageIndex(), 0);

    AlbumFixture empty(0);
    empty.album->FirstPage();
    EXPECT_EQ(empty.album->CurrentPageIndex(), -1);
    empty.album->LastPage();
    EXPECT_EQ(empty.album->CurrentPageIndex(), -1);
}

int CoverIndex(const CVelanzaTreeNode& album, int* count)
{
    int first = -1;
    *count = 0;
    for (int i = 0; i < album.PageCount(); ++i)
        if (album.Page(i)->IsCover()) {
            if (first < 0)
                first = i;
            ++*count;
        }
    return first;
}

TEST(PageOperations, OnlyOnePageIsTheCover)
{
    TaggedAlbum f(4);
    int count = 0;
    f.album->GoToPage(1);
    ASSERT_TRUE(f.album->SetCover(true));
    f.album->GoToPage(3);
    ASSERT_TRUE(f.album->SetCover(true));
    EXPECT_EQ(CoverIndex(*f.album, &count), 3);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(f.album->StructureChanged()) << "a cover change must be saved";
    // "Copertina" again on the cover page leaves no cover.
    ASSERT_TRUE(f.album->SetCover(false));
    EXPECT_EQ(CoverIndex(*f.album, &count), -1);
    EXPECT_FALSE(f.album->SetCover(false));
}

TEST(PageOperations, PastedCoverGivesWayToAnEarlierCover)
{
    struct Case {
        int pasteAfter;
        int expectedCover;
    } cases[] = {{2, 0}, {-1, 0}};
    // pasteAfter -1: pasted before the old cover, so it is the earlier one.
    for (const Case& c : cases) {
        TaggedAlbum f(3);
        f.album->GoToPage(0);
        f.album->SetCover(true);
        f.album->CopyPage();
        f.album->SetCurrentPageIndex(c.pasteAfter);
        ASSERT_TRUE(f.album->PastePage());
        int count = 0;
        EXPECT_EQ(CoverIndex(*f.album, &count), c.expectedCover);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(Tag(*f.album->Page(c.expectedCover)), "p0");
    }
}

std::string Extensions(const CVelanzaTreeNode& album)
{
    std::string out;
    for (int i = 0; i < album.PageCount(); ++i)
        out += char('0' + album.Page(i)->Extension());
    return out;
}

TEST(PageOperations, JoiningAPageJoinsItsNeighbourAndUnjoiningSplitsBoth)
{
    struct Step {
        int page;
        int side;
        const char* expected;
    } steps[] = {
            {1, CVelanzaTreeNode::kJoinedRight, "0210"}, {1, CVelanzaTreeNode::kJoinedRight, "0000"},
            {2, CVelanzaTreeNode::kJoinedLeft, "0210"},  {2, CVelanzaTreeNode::kJoinedRight, "0231"},
            {2, CVelanzaTreeNode::kJoinedLeft, "0021"},  {3, CVelanzaTreeNode::kJoinedLeft, "0000"},
    };
    TaggedAlbum f(4);
    for (const Step& s : steps) {
        f.album->GoToPage(s.page);
        ASSERT_TRUE(f.album->ToggleExtension(s.side));
        EXPECT_EQ(Extensions(*f.album), s.expected) << "page " << s.page << " side " << s.side;
    }
    EXPECT_TRUE(f.album->PagesChanged());
    // No undo step for a join.
    EXPECT_FALSE(f.album->CanUndo());
}

// After pages come, go or move, a page stays joined only to a neighbour that
// is joined back; joins left without a partner are cleared.
TEST(PageOperations, PageListChangesClearJoinsThatLostTheirPartner)
{
    struct Case {
        const char* name;
        const char* before; // extension of p0, p1, ...
        void (*change)(CVelanzaTreeNode&);
        const char* tags;
        const char* after;
    } cases[] = {
            {"new page inside a spread", "0210",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(1);
                 a.NewPage();
             },
             "p0,p1,-,p2,p3", "00000"},
            {"paste inside a spread", "0210",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(0);
                 a.CopyPage();
                 a.GoToPage(1);
                 a.PastePage();
             },
             "p0,p1,p0,p2,p3", "00000"},
            {"pasted copy of a joined page", "0210",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(2);
                 a.CopyPage();
                 a.GoToPage(3);
                 a.PastePage();
             },
             "p0,p1,p2,p3,p2", "02100"},
            {"cut half of a spread", "0210",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(2);
                 a.CutPage();
             },
             "p0,p1,p3", "000"},
            {"cut the middle of three joined pages", "0231",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(2);
                 a.CutPage();
             },
             "p0,p1,p3", "021"},
            {"half of a spread moved away", "0210",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(2);
                 a.MovePageAfter();
             },
             "p0,p1,p3,p2", "0000"},
            {"half of a spread moved out in front", "0210",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(1);
                 a.MovePageBefore();
             },
             "p1,p0,p2,p3", "0000"},
            {"cut the right half of the last spread", "0021",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(3);
                 a.CutPage();
             },
             "p0,p1,p2", "000"},
            {"a join toward the end stays when pages change elsewhere", "0002",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(0);
                 a.NewPage();
             },
             "p0,-,p1,p2,p3", "00002"},
            {"a move beside a spread leaves it", "2100",
             [](CVelanzaTreeNode& a) {
                 a.GoToPage(3);
                 a.MovePageBefore();
             },
             "p0,p1,p3,p2", "2100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        for (int i = 0; i < 4; ++i)
            f.page(i).SetExtension(c.before[i] - '0');
        // An edit on every page first: undo must not bring a cleared join back.
        for (int i = 0; i < 4; ++i) {
            f.album->GoToPage(i);
            f.current().SelectAll();
            f.current().MoveBy(0.1f, 0.0f);
        }
        c.change(*f.album);
        ASSERT_EQ(Tags(*f.album), c.tags);
        EXPECT_EQ(Extensions(*f.album), c.after);
        // The pages' own undo (undoing a move itself joins its spreads again).
        f.album->ForgetPageMoves();
        for (int i = 0; i < f.album->PageCount(); ++i) {
            f.album->GoToPage(i);
            f.album->Undo();
        }
        EXPECT_EQ(Extensions(*f.album), c.after) << "after undo";
    }
}

TEST(PageOperations, AMoveKeepsTheSpreadsWhosePagesStaySideBySide)
{
    struct Case {
        const char* joins;
        int from, to;
        const char* tags;
        const char* after;
    } cases[] = {
            // A page carried across a spread: the spread stays whole.
            {"00210", 1, 4, "p0,p2,p3,p4,p1", "02100"},
            {"00210", 4, 1, "p0,p4,p1,p2,p3", "00021"},
            {"02100", 0, 4, "p1,p2,p3,p4,p0", "21000"},
            {"21000", 4, 0, "p4,p0,p1,p2,p3", "02100"},
            // A page put between the two halves splits it; so does taking a half away.
            {"02100", 4, 2, "p0,p1,p4,p2,p3", "00000"},
            {"00210", 2, 0, "p2,p0,p1,p3,p4", "00000"},
            // A whole spread of three pages moved past by its neighbour.
            {"02310", 4, 0, "p4,p0,p1,p2,p3", "00231"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.joins) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        TaggedAlbum f(5);
        for (int i = 0; i < 5; ++i)
            f.page(i).SetExtension(c.joins[i] - '0');
        ASSERT_TRUE(f.album->MovePage(c.from, c.to));
        EXPECT_EQ(Tags(*f.album), c.tags);
        EXPECT_EQ(Extensions(*f.album), c.after);
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(Extensions(*f.album), c.joins) << "after undo";
        ASSERT_TRUE(f.album->Redo());
        EXPECT_EQ(Extensions(*f.album), c.after) << "after redo";
    }
}

TEST(PageMoveUndo, JoinsMadeAfterAMoveSurviveItsUndoAndRedo)
{
    struct Case {
        const char* name;
        int joinPage, side;
        const char *afterJoin, *afterUndo;
    } cases[] = {
            // p1 and p2 stay side by side whichever way the move goes.
            {"a join beside the moved page", 0, CVelanzaTreeNode::kJoinedRight, "2100", "0210"},
            // p3 and p0 meet only after the move: undo parts them, redo joins them again.
            {"a join with the moved page", 2, CVelanzaTreeNode::kJoinedRight, "0021", "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedAlbum f(4);
        ASSERT_TRUE(f.album->MovePage(0, 3));
        ASSERT_EQ(Tags(*f.album), "p1,p2,p3,p0");
        f.album->GoToPage(c.joinPage);
        ASSERT_TRUE(f.album->ToggleExtension(c.side));
        ASSERT_EQ(Extensions(*f.album), c.afterJoin);
        ASSERT_TRUE(f.album->NextUndoIsPageMove());
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(Tags(*f.album), "p0,p1,p2,p3");
        EXPECT_EQ(Extensions(*f.album), c.afterUndo);
        ASSERT_TRUE(f.album->Redo());
        EXPECT_EQ(Extensions(*f.album), c.afterJoin);
    }
}

TEST(PageOperations, JoinedPageIsWider)
{
    TaggedAlbum f(3);
    f.album->SetPageSizeMm(300, 200);
    EXPECT_FLOAT_EQ(f.page(1).GetNaturalWidth(), 1.5f);
    f.album->GoToPage(1);
    f.album->ToggleExtension(CVelanzaTreeNode::kJoinedRight);
    EXPECT_FLOAT_EQ(f.page(1).GetNaturalWidth(), 2.25f);
    f.album->ToggleExtension(CVelanzaTreeNode::kJoinedLeft);
    EXPECT_FLOAT_EQ(f.page(1).GetNaturalWidth(), 3.0f);
}

TEST(PageOperations, DrawingModeBitsToggle)
{
    TaggedAlbum f(2);
    ASSERT_TRUE(f.album->ToggleDrawingMode(4));
    ASSERT_TRUE(f.album->ToggleDrawingMode(1));
    EXPECT_EQ(f.current().DrawingMode(), 5);
    ASSERT_TRUE(f.album->ToggleDrawingMode(4));
    EXPECT_EQ(f.current().DrawingMode(), 1);
    EXPECT_FALSE(f.album->ToggleDrawingMode(3));
}

// ---------------------------------------------------------------- undo

std::vector<std::string> SelectedNames(const CPaginaTreeNode& page)
{
    std::vector<std::string> out;
    for (const CTreeNode* n : page.SelectionList())
        out.push_back(static_cast<const CImgTreeNode*>(n)->PictureName());
    return out;
}

TEST(Undo, UndoAfterTwoEditsRestoresTheStateBeforeTheSecondWithItsSelection)
{
    AlbumFixture f(1);
    CPaginaTreeNode& page = f.current();
    CImgTreeNode* a = f.photo(page, "a", -0.5f);
    CImgTreeNode* b = f.photo(page, "b", 0.0f);
    f.photo(page, "c", 0.5f);
    AlbumFixture::Select(page, {b, a});
    page.MoveBy(0.0f, 0.1f); // first edit
    AlbumFixture::Select(page, {a});
    page.SetRotation(0.5f); // second edit

    ASSERT_TRUE(f.album->Undo());
    CPaginaTreeNode& restored = f.current();
    EXPECT_NE(&restored, &page);
    EXPECT_FLOAT_EQ(restored.Child(0)->GetY(), 0.1f);
    EXPECT_FLOAT_EQ(restored.Child(0)->GetRotation(), 0.0f);
    // The selection made before the second edit: a only.
    EXPECT_EQ(SelectedNames(restored), std::vector<std::string>{"a"});

    ASSERT_TRUE(f.album->Undo());
    EXPECT_FLOAT_EQ(f.current().Child(0)->GetY(), 0.0f);
    // Before the first edit b then a were selected, in that order.
    EXPECT_EQ(SelectedNames(f.current()), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(f.current().Child(1)->IsSelected());
    EXPECT_FALSE(f.current().Child(2)->IsSelected());
    EXPECT_FALSE(f.album->Undo());

    ASSERT_TRUE(f.album->Redo());
    ASSERT_TRUE(f.album->Redo());
    EXPECT_FLOAT_EQ(f.current().Child(0)->GetRotation(), 0.5f);
    EXPECT_EQ(SelectedNames(f.current()), std::vector<std::string>{"a"});
    EXPECT_FALSE(f.album->Redo());
    EXPECT_TRUE(f.current().ViewChanged());
}

TEST(Undo, AnEditAfterUndoKeepsTheRedoStack)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a");
    AlbumFixture::Select(f.current(), {a});
    f.current().MoveBy(0.2f, 0.0f);
    ASSERT_TRUE(f.album->Undo());
    f.current().SelectAll();
    f.current().SetRotation(1.0f);
    ASSERT_TRUE(f.album->CanRedo());
    // Redo brings back the state the edit replaced: moved, not rotated.
    ASSERT_TRUE(f.album->Redo());
    EXPECT_FLOAT_EQ(f.current().Child(0)->GetX(), 0.2f);
    EXPECT_FLOAT_EQ(f.current().Child(0)->GetRotation(), 0.0f);
}

TEST(Undo, UndoGivesADeletedPhotographItsUseBack)
{
    AlbumFixture f(1);
    CImgTreeNode* a = f.photo(f.current(), "a");
    CCorniceTreeNode* fr = f.frame(f.current());
    f.photo(*fr, "a");
    EXPECT_EQ(f.uses("a"), 2);
    AlbumFixture::Select(f.current(), {a, fr});
    ASSERT_TRUE(f.current().DeleteSelection());
    EXPECT_EQ(f.uses("a"), 0);
    EXPECT_EQ(f.current().ChildCount(), 0u);
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(f.uses("a"), 2);
    ASSERT_TRUE(f.album->Redo());
    EXPECT_EQ(f.uses("a"), 0);
}

TEST(Undo, EachPageHasItsOwnStacks)
{
    AlbumFixture f(2);
    f.photo(f.page(0), "a");
    f.photo(f.page(1), "b");
    f.current().SelectAll();
    f.current().MoveBy(0.3f, 0.0f);
    f.album->GoToPage(1);
    EXPECT_FALSE(f.album->CanUndo());
    EXPECT_FALSE(f.album->Undo());
    f.album->GoToPage(0);
    EXPECT_TRUE(f.album->Undo());
    EXPECT_FLOAT_EQ(f.page(0).Child(0)->GetX(), 0.0f);
}

TEST(Undo, UndoKeepsTheSpreadItIsPartOf)
{
    AlbumFixture f(2);
    f.photo(f.page(0), "a");
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f);
    f.album->ToggleExtension(CVelanzaTreeNode::kJoinedRight);
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(f.page(0).Extension(), 2);
    EXPECT_EQ(f.page(1).Extension(), 1);
}

TEST(Undo, UndoRestoresACoverButKeepsItSingle)
{
    AlbumFixture f(3);
    f.album->GoToPage(2);
    f.album->SetCover(true);
    f.photo(f.current(), "a");
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f); // snapshot of page 2 as the cover
    f.album->SetCover(false);
    f.album->GoToPage(0);
    f.album->SetCover(true);
    f.album->GoToPage(2);
    ASSERT_TRUE(f.album->Undo());
    EXPECT_TRUE(f.page(0).IsCover());
    EXPECT_FALSE(f.page(2).IsCover());
}

TEST(Undo, MemoryBoundDropsTheOldestSnapshotsAndKeepsTheNewest)
{
    AlbumFixture f(1);
    for (int i = 0; i < 5; ++i)
        f.photo(f.current(), std::string("a").append(std::to_string(i)));
    f.current().SelectAll();
    f.current().MoveBy(0.01f, 0.0f);
    const size_t oneSnapshot = f.album->UndoMemoryInUse();
    ASSERT_GT(oneSnapshot, 0u);
    f.album->SetUndoMemoryLimit(oneSnapshot * 3 + oneSnapshot / 2);
    for (int i = 0; i < 10; ++i)
        f.current().MoveBy(0.01f, 0.0f);
    EXPECT_LE(f.album->UndoMemoryInUse(), f.album->UndoMemoryLimit());
    // The three newest steps still undo, in order.
    int steps = 0;
    float x = f.current().Child(0)->GetX();
    while (f.album->Undo()) {
        const float previous = f.current().Child(0)->GetX();
        EXPECT_NEAR(previous, x - 0.01f, 1e-5f);
        x = previous;
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_NEAR(x, 0.08f, 1e-5f);

    // A bound below one snapshot still keeps the one just taken.
    f.album->SetUndoMemoryLimit(1);
    f.current().MoveBy(0.01f, 0.0f);
    EXPECT_TRUE(f.album->CanUndo());
}

TEST(Undo, MemoryBoundCountsTheDataChangesAndKeepsTheNewest)
{
    TaggedAlbum f(2);
    // A lab form with long notes: each change holds the text before and after.
    auto notes = [](int i) { return VariableList{{"note", std::string(20000, char('a' + i))}}; };
    f.album->Data()->SetVariables(notes(0));
    ASSERT_TRUE(f.album->ChangeData(notes(1)));
    const size_t oneChange = f.album->UndoMemoryInUse();
    ASSERT_GT(oneChange, 40000u);
    f.album->SetUndoMemoryLimit(oneChange * 3 + oneChange / 2);
    // A page edit between the changes: the album's steps are the longer history.
    EditCurrentPage(*f.album);
    for (int i = 2; i <= 10; ++i)
        ASSERT_TRUE(f.album->ChangeData(notes(i)));
    EXPECT_LE(f.album->UndoMemoryInUse(), f.album->UndoMemoryLimit());
    // The three newest changes still undo, in order, then the page's edit.
    for (int i = 9; i >= 7; --i) {
        ASSERT_TRUE(f.album->NextUndoIsDataChange());
        ASSERT_TRUE(f.album->Undo());
        EXPECT_EQ(f.album->Data()->Variables(), notes(i));
    }
    EXPECT_FALSE(f.album->NextUndoIsDataChange());
    ASSERT_TRUE(f.album->Undo());
    EXPECT_NEAR(f.current().Child(0)->GetX(), 0.0f, 1e-5f);
    EXPECT_FALSE(f.album->CanUndo());
    // Redo brings them back.
    for (int n = 0; n < 4; ++n)
        ASSERT_TRUE(f.album->Redo());
    EXPECT_EQ(f.album->Data()->Variables(), notes(10));

    // A bound below one change still keeps the one just made.
    f.album->SetUndoMemoryLimit(1);
    ASSERT_TRUE(f.album->ChangeData(notes(11)));
    EXPECT_TRUE(f.album->NextUndoIsDataChange());
    ASSERT_TRUE(f.album->Undo());
    EXPECT_EQ(f.album->Data()->Variables(), notes(10));
}

TEST(Undo, MemoryBoundTakesFromTheLongestHistoryWhereverItsPageMoved)
{
    TaggedAlbum f(2);
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f);
    const size_t oneSnapshot = f.album->UndoMemoryInUse();
    for (int i = 0; i < 3; ++i)
        f.current().MoveBy(0.1f, 0.0f);
    ASSERT_TRUE(f.album->MovePageAfter());
    ASSERT_TRUE(f.album->GoToPage(0));
    f.album->SetUndoMemoryLimit(oneSnapshot * 3 + oneSnapshot / 2);
    f.current().SelectAll();
    f.current().MoveBy(0.1f, 0.0f);
    EXPECT_LE(f.album->UndoMemoryInUse(), f.album->UndoMemoryLimit());
    // The page just edited keeps its step; the moved page lost its two oldest.
    EXPECT_TRUE(f.album->CanUndo());
    ASSERT_TRUE(f.album->GoToPage(1));
    ASSERT_EQ(Tag(f.current()), "p0");
    // The move is a step of the album; the page's own steps are counted.
    int steps = 0;
    while (f.album->CanUndo()) {
        steps += f.album->NextUndoIsPageMove() ? 0 : 1;
        ASSERT_TRUE(f.album->Undo());
    }
    EXPECT_EQ(steps, 2);
    ASSERT_EQ(Tag(f.current()), "p0");
    EXPECT_NEAR(f.current().Child(0)->GetX(), 0.2f, 1e-5f);
}

} // namespace
