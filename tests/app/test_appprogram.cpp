// Program folder and name from the executable's path; colours of the string table.
#include "app/core/AppProgram.h"

#include <gtest/gtest.h>

namespace {

// The folder keeps its final slash. The name drops only the last extension, so "my.prog.exe" gives
// "my.prog", while a leading-dot name such as ".hidden" stays whole. An empty path gives "./" and
// "Orlimba".
TEST(AppProgram, FolderAndNameFromExecutablePath)
{
    struct Case {
        const char* module;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
            {"/opt/orlimba/orlimba", "/opt/orlimba/", "orlimba"},
            {"/usr/bin/album.bin", "/usr/bin/", "album"},
            {"/a/b/my.prog.exe", "/a/b/", "my.prog"},
            {"/x/.hidden", "/x/", ".hidden"},
            {"", "./", "Orlimba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ProgramFolderFromModule(c.module), c.folder) << c.module;
        EXPECT_EQ(app::ProgramNameFromModule(c.module), c.name) << c.module;
    }
}

// This test holds only when run from the tests_app binary, whose path is the folder followed by
// the name.
TEST(AppProgram, RunningExecutableIsFound)
{
    QString folder = app::ProgramFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(app::ProgramName(), "tests_app");
    EXPECT_EQ(folder + "tests_app", app::ModulePath());
}

// Only an upper-case "RGB(" is parsed. Blanks before a number are skipped, but a blank before a
// comma ends the parse. Each component keeps only its low byte (256 gives 0, -1 gives 255, 513
// gives 1), and missing components stay 0.
TEST(AppProgram, RgbStringsParseLikeTheResourceFormat)
{
    struct Case {
        const char* text;
        app::Rgb want;
    };
    const Case cases[] = {
            {"RGB(203,220,249)", {203, 220, 249}},
            {"RGB(203,220,249", {203, 220, 249}}, // no closing parenthesis
            {"RGB(1,2)", {1, 2, 0}},
            {"RGB( 7, 8, 9)", {7, 8, 9}},     // blanks before numbers
            {"RGB(7 ,8,9)", {7, 0, 0}},       // blank before a comma stops
            {"RGB(256,-1,513)", {0, 255, 1}}, // low byte only
            {"RGB(99999999999,0,0)", {255, 0, 0}},
            {"azzurro", {0, 0, 0}},
            {"rgb(1,2,3)", {0, 0, 0}},
            {"", {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::ParseRgb(c.text), c.want) << c.text;
}

// ToOpaqueArgb puts alpha 0xFF above red, green and blue. ToColorRef reverses the order under a
// zero top byte: 203, 220, 249 become 0x00F9DCCB.
TEST(AppProgram, ColourForms)
{
    EXPECT_EQ(app::ToOpaqueArgb({255, 0, 0}), 0xFFFF0000u);
    EXPECT_EQ(app::ToOpaqueArgb({203, 220, 249}), 0xFFCBDCF9u);
    EXPECT_EQ(app::ToColorRef({203, 220, 249}), 0x00F9DCCBu);
}

} // namespace
