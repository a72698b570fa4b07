// Script names of the commands of the command table.
#include "app/core/CommandNames.h"
#include "app/core/CommandTable.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

// Every table command must have a lower-case name of hyphen-joined words. No name may serve two
// commands, and CommandIdByName must map each name back to the same identifier.
TEST(CommandNames, EveryCommandHasOneWellFormedNameOfItsOwn)
{
    const std::regex form("[a-z0-9]+(-[a-z0-9]+)*");
    std::set<std::string> seen;
    for (const app::CommandDef& c : app::CommandTable()) {
        const std::string name = app::CommandName(c.id);
        // SCOPED_TRACE tags every failure in this pass with the command's id, so a bad row can be
        // found.
        SCOPED_TRACE(c.id);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(std::regex_match(name, form)) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " names two commands";
        EXPECT_EQ(app::CommandIdByName(name), c.id) << name;
    }
}

// Names do not simply follow the identifiers' words: ID_ALIGN_SELECTION_LEFT is "align-left" and
// ID_ALIGN_RULER_LEFT is "align-guide-left".
TEST(CommandNames, NamesFromTheIdentifiers)
{
    const std::pair<int, const char*> cases[] = {
            {app::ID_PAGE_NEW, "page-new"},
            {app::ID_GROUP, "group"},
            {app::ID_ALIGN_SELECTION_LEFT, "align-left"},
            {app::ID_EDIT_UNDO, "undo"},
            {app::ID_EDIT_REDO, "redo"},
            {app::ID_ALIGN_RULER_LEFT, "align-guide-left"},
            {app::ID_PROJECT_SAVE, "save"},
            {app::ID_ROTATE_NONE, "rotate-0"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(app::CommandName(id), name);
    // An unknown id gives an empty name. The lookup is case-sensitive, does not accept a numeric
    // id, and answers 0 when nothing matches.
    EXPECT_EQ(app::CommandName(12345), "");
    EXPECT_EQ(app::CommandIdByName("Page-New"), 0) << "names are lower case";
    EXPECT_EQ(app::CommandIdByName("33054"), 0);
    EXPECT_EQ(app::CommandIdByName(""), 0);
}

} // namespace
