// The scripting object of the project data page without the page: the
// working copy of the variables, what confirming writes and what cancelling
// drops, and the method names the page may call.
#include "app/core/DataScript.h"
#include "model/Nodes.h"

#include <gtest/gtest.h>

#include <QMetaObject>

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Each test gets an album whose data node holds four variables, one of them empty and "sposa"
// twice, with the script already bound to that node and album.
class DataScriptTest : public ::testing::Test {
protected:
    // The album has no parent. Its Data() node is where the variables live, and the undo and
    // structure-changed state the tests check belong to the album.
    treeNode::CVelanzaTreeNode album{nullptr};
    app::CIDispatchIEExt script;

    void SetUp() override
    {
        // The second "sposa" ("Anna Maria") lets the tests show that a later entry with the same
        // name wins. "vuota" has an empty value so it can be told apart from a name that is
        // absent.
        for (const auto& [name, value] :
             Vars{{"sposa", "Anna"}, {"vuota", ""}, {"sposo", "Marco"}, {"sposa", "Anna Maria"}})
            album.Data()->AddChild(std::make_unique<treeNode::CVariabileTreeNode>(album.Data(), name, value));
        // The script must be bound before any VELZ_ call. After Confirm or Cancel the tests bind
        // it again, because a closed script ignores further calls.
        script.BindDataNode(album.Data(), &album);
    }
    // Reads what is actually stored on the data node, in its stored order, so the tests can
    // compare it with what the script wrote.
    Vars Stored() const { return app::DataVariables(*album.Data()); }
};

TEST_F(DataScriptTest, ReadsTheVariablesALaterNameWinningAndNullForAMissingOne)
{
    // Both "sposa" entries are stored. The read returns the later one.
    EXPECT_EQ(script.VELZ_GetParam("sposa").toString(), QString("Anna Maria"));
    const QVariant empty = script.VELZ_GetParam("vuota");
    // An existing empty value comes back as a non-null empty string, so the page can tell it from
    // a missing variable.
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.toString(), QString());
    // A name with no variable gives a null QVariant.
    EXPECT_TRUE(script.VELZ_GetParam("nessuna").isNull());
    // Names compare exactly.
    EXPECT_TRUE(script.VELZ_GetParam("Sposa").isNull());
}

TEST_F(DataScriptTest, CancelDropsTheWritesAndConfirmReplacesEveryVariableInNameOrder)
{
    // Snapshot taken before any write, to prove that Cancel leaves the node exactly as it was.
    const Vars before = Stored();
    int cancelled = 0, confirmed = 0;
    // Counters for the two closing signals, used to check that each is emitted once and not again
    // after the script is closed.
    QObject::connect(&script, &app::CIDispatchIEExt::cancelled, [&] { ++cancelled; });
    QObject::connect(&script, &app::CIDispatchIEExt::confirmed, [&] { ++confirmed; });
    script.VELZ_SetParam("luogo", "Villa Reale");
    // The write to "luogo" exists only in the working copy. Cancel emits cancelled and drops it.
    script.VELZ_Cancel();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(Stored(), before);
    // Cancel does not mark the album's structure as changed.
    EXPECT_FALSE(album.StructureChanged());

    // Binding again opens a fresh working copy from the node, so the cancelled "luogo" is not
    // there.
    script.BindDataNode(album.Data(), &album);
    EXPECT_TRUE(script.VELZ_GetParam("luogo").isNull());
    // Names and values are trimmed: "  Villa Reale " is stored as "Villa Reale" and " copie " as
    // "copie". A name that is blank once trimmed is not stored at all.
    script.VELZ_SetParam("luogo", "  Villa Reale ");
    script.VELZ_SetParam("   ", "dropped: blank name");
    script.VELZ_SetParam(" copie ", "2");
    script.VELZ_SetParam("Àlbum", "ok"); // not ASCII: sorted by its bytes
    // Confirm rewrites every variable. The two "sposa" entries become one holding the later value,
    // and all names are sorted by their bytes, which leaves six entries.
    script.VELZ_Confirm();
    EXPECT_EQ(confirmed, 1);
    // "copie" sorts first. The non-ASCII name sorts last because its first byte is above every
    // ASCII byte, so it comes after "vuota".
    EXPECT_EQ(Stored(), (Vars{{"copie", "2"},
                              {"luogo", "Villa Reale"},
                              {"sposa", "Anna Maria"},
                              {"sposo", "Marco"},
                              {"vuota", ""},
                              {"\xc3\x80lbum", "ok"}}));
    // A confirm that changes the stored variables marks the album's structure as changed.
    EXPECT_TRUE(album.StructureChanged());
    // Once closed, the page can change nothing more.
    script.VELZ_SetParam("tardi", "x");
    // After Confirm the script is closed. This second Confirm emits nothing and writes nothing, so
    // "tardi" is never stored and the count stays at six.
    script.VELZ_Confirm();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(Stored().size(), 6u);
}

TEST_F(DataScriptTest, AConfirmedFormIsOneStepOfUndoAndAnUnchangedOneNone)
{
    const Vars original = Stored();
    // Untouched, the form still drops the second "sposa" and sorts: a change.
    script.VELZ_Confirm();
    // The tidied form differs from the original in two ways: the duplicate "sposa" is gone and the
    // names are sorted.
    const Vars tidied = Stored();
    ASSERT_NE(tidied, original);
    // The flag is cleared so the next Confirm shows whether it counts as a change.
    album.SetStructureChanged(false);
    // Confirmed again as it stands: nothing to undo or save.
    script.BindDataNode(album.Data(), &album);
    // The working copy equals what is stored, so Confirm neither sets the flag nor adds an undo
    // step. The undo checks below show that.
    script.VELZ_Confirm();
    EXPECT_FALSE(album.StructureChanged());
    // The newest undo step is the data change made by the first Confirm.
    ASSERT_TRUE(album.NextUndoIsDataChange());
    // Undo brings back all four original entries, duplicate included. No further step is left,
    // which shows that the unchanged Confirm added none.
    ASSERT_TRUE(album.Undo());
    EXPECT_EQ(Stored(), original);
    EXPECT_FALSE(album.CanUndo());
    // Redo reapplies the tidied variables.
    ASSERT_TRUE(album.Redo());
    EXPECT_EQ(Stored(), tidied);

    script.BindDataNode(album.Data(), &album);
    // A real edit makes a second data-change step on the undo stack.
    script.VELZ_SetParam("sposa", "Beatrice");
    script.VELZ_Confirm();
    ASSERT_TRUE(album.NextUndoIsDataChange());
    // The flag is cleared first so the test can see that Undo sets it again.
    album.SetStructureChanged(false);
    ASSERT_TRUE(album.Undo());
    // Undoing the edit returns to the tidied form and marks the structure as changed once more.
    EXPECT_EQ(Stored(), tidied);
    EXPECT_TRUE(album.StructureChanged());
}

TEST_F(DataScriptTest, ResizeIsAskedOfTheDialog)
{
    std::vector<std::pair<int, int>> asked;
    // Each resize request is recorded as a width and height pair.
    QObject::connect(&script, &app::CIDispatchIEExt::resizeRequested, [&](int w, int h) { asked.emplace_back(w, h); });
    // The script does not resize anything itself. It emits resizeRequested once, with the numbers
    // it was given.
    script.VELZ_Resize(400, 300);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{400, 300}}));
}

TEST(DataScriptNames, OnlyTheFiveMethodsAsWritten)
{
    // The check goes through Qt's meta-object because that is what a page script can reach.
    // indexOfMethod returns -1 for a signature that is not registered.
    const QMetaObject& meta = app::CIDispatchIEExt::staticMetaObject;
    for (const char* method : {"VELZ_GetParam(QString)", "VELZ_SetParam(QString,QString)", "VELZ_Confirm()",
                               "VELZ_Cancel()", "VELZ_Resize(int,int)"})
        EXPECT_GE(meta.indexOfMethod(method), 0) << method;
    // Lookup is by exact signature, so the lower-case spelling is not found.
    EXPECT_EQ(meta.indexOfMethod("velz_getparam(QString)"), -1);
    // BindDataNode is not registered with the meta-object, so a page cannot rebind the script.
    EXPECT_EQ(meta.indexOfMethod("BindDataNode(treeNode::CDatiTreeNode*,treeNode::CVelanzaTreeNode*)"), -1);
}

} // namespace
