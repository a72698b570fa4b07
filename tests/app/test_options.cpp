// The options without the dialog: the number checks and their messages,
// what OK stores, the custom graphics folders, the external editor's
// command and how it is split into a program and its arguments.
#include "app/core/Options.h"
#include "app/core/Settings.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <fstream>

namespace {

// A row of the table: the three fields as typed, the field expected to be named (None means
// accepted) and the expected message, which is empty on success.
struct CheckCase {
    const char* width;
    const char* height;
    const char* maxTiles;
    app::OptionsField field; // None: accepted
    const char* message;
};

// clang-format off
const CheckCase kChecks[] = {
    {"2", "8192", "16", app::OptionsField::None, ""},
    {" 512 ", "+256", "1024", app::OptionsField::None, ""},
    {"1", "512", "128", app::OptionsField::TileWidth, "Immettere un numero intero compreso tra 2 e 8192."},
    {"8193", "512", "128", app::OptionsField::TileWidth, "Immettere un numero intero compreso tra 2 e 8192."},
    {"512", "-4", "128", app::OptionsField::TileHeight, "Immettere un numero intero compreso tra 2 e 8192."},
    {"512", "512", "1025", app::OptionsField::MaxTiles, "Immettere un numero intero compreso tra 16 e 1024."},
    {"512", "512", "15", app::OptionsField::MaxTiles, "Immettere un numero intero compreso tra 16 e 1024."},
    {"", "512", "128", app::OptionsField::TileWidth, "Immettere un numero intero."},
    {"512", "5x12", "128", app::OptionsField::TileHeight, "Immettere un numero intero."},
    {"512", "512", "99999999999", app::OptionsField::MaxTiles, "Immettere un numero intero."},
    // The first bad field is the one named.
    {"0", "0", "0", app::OptionsField::TileWidth, "Immettere un numero intero compreso tra 2 e 8192."},
};
// clang-format on

TEST(OptionsCheck, RefusesWhatIsNotAWholeNumberInItsRange)
{
    // The table's rows cover these points. The bounds 2 and 8192 for tile sides are accepted, and
    // so are 16 and 1024 for tiles. Blanks around a number and a leading '+' are accepted. Empty
    // text, "5x12", and a number too large for int get the plain "whole number" message, not the
    // range one.
    for (const CheckCase& c : kChecks) {
        SCOPED_TRACE(std::string(c.width) + " / " + c.height + " / " + c.maxTiles);
        app::OptionsValues v;
        // The three strings are checked in field order, and the first field that fails is the one
        // reported.
        const app::OptionsCheck check = app::CheckOptions({c.width, c.height, c.maxTiles}, v);
        EXPECT_EQ(check.field, c.field);
        EXPECT_EQ(check.message.toStdString(), c.message);
        if (c.field == app::OptionsField::None) {
            // On success the stored numbers equal the trimmed text read as an int. For example, "
            // 512 " gives 512 and "+256" gives 256.
            EXPECT_EQ(v.tileWidth, QString(c.width).trimmed().toInt());
            EXPECT_EQ(v.tileHeight, QString(c.height).trimmed().toInt());
            // This field is not trimmed here because none of the accepted rows has blanks in it.
            EXPECT_EQ(v.maxTiles, QString(c.maxTiles).toInt());
        }
    }
}

// Each test gets its own folder holding the settings file. The settings object is built from that
// file and "/opt/orlimba/".
class OptionsStore : public ::testing::Test {
protected:
    testutil::TempFolder dir;
    QString ini() const { return QString::fromStdString((dir / "orlimba.conf").string()); }
    app::Settings settings() const { return app::Settings(ini(), "/opt/orlimba/"); }
    QString folder(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
};

TEST_F(OptionsStore, OkWritesTheTileEngineAndBicubicKeys)
{
    app::Settings s = settings();
    // With an empty settings file the defaults are read: bicubic resizing on and 128 tiles.
    app::OptionsValues v = app::ReadOptions(s);
    EXPECT_TRUE(v.bicubic);
    EXPECT_EQ(v.maxTiles, 128);
    v.bicubic = false;
    v.tilesEnabled = true;
    v.tileWidth = 256;
    v.tileHeight = 1024;
    v.maxTiles = 64;
    v.swapFolder = "/var/tmp/swap";
    // The custom root is set here only to show that SaveDialogOptions does not write it.
    v.customRoot = "/not/to/be/written/by/ok";
    // SaveDialogOptions writes the dialog's keys: flags as 0 or 1, the tile numbers as given and
    // the swap folder as text.
    ASSERT_TRUE(app::SaveDialogOptions(v, s));
    QSettings raw(ini(), QSettings::IniFormat);
    EXPECT_EQ(raw.value("Program Settings/Bicubic Resizing").toInt(), 0);
    EXPECT_EQ(raw.value("Tile Engine/Enable").toInt(), 1);
    EXPECT_EQ(raw.value("Tile Engine/Tile Size X").toInt(), 256);
    EXPECT_EQ(raw.value("Tile Engine/Tile Size Y").toInt(), 1024);
    EXPECT_EQ(raw.value("Tile Engine/Max Tiles").toInt(), 64);
    EXPECT_EQ(raw.value("Tile Engine/Swap Path").toString(), QString("/var/tmp/swap"));
    // The custom root and the editor are the window's to store.
    EXPECT_FALSE(raw.contains("Program Settings/Pers Path"));
    EXPECT_FALSE(raw.contains("Program Settings/ExtAppCmdLine"));
}

TEST_F(OptionsStore, ApplyMakesTheCustomGraphicsFoldersOrNoneForAnEmptyRoot)
{
    app::Settings s = settings();
    app::OptionsValues v;
    v.customRoot = folder("mie grafiche");
    v.editorCommand = "/usr/bin/gimp";
    // A folder that is there already is kept as it is.
    ASSERT_TRUE(QDir().mkpath(folder("mie grafiche/frame")));
    std::ofstream(dir / "mie grafiche/frame/keep.png") << "x";
    // ApplyOptions stores the root and the editor command. It returns the root once its folders
    // exist, and nothing for a blank root.
    const std::optional<QString> root = app::ApplyOptions(v, s);
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, v.customRoot);
    // Three kinds of graphics, each with a highres and a lowres folder, plus one templates folder:
    // ten folders in all.
    for (const char* sub : {"image", "image/highres", "image/lowres", "frame", "frame/highres", "frame/lowres",
                            "effect", "effect/highres", "effect/lowres", "Template"})
        EXPECT_TRUE(QDir(folder(std::string("mie grafiche/") + sub)).exists()) << sub;
    // One name for the templates' folder, as "Salva come template..." looks for it.
    EXPECT_FALSE(QDir(folder("mie grafiche/template")).exists());
    EXPECT_TRUE(QFile::exists(folder("mie grafiche/frame/keep.png")));
    EXPECT_EQ(s.PersPath(), v.customRoot);
    EXPECT_EQ(s.ExtAppCmdLine(), QString("/usr/bin/gimp"));

    // A root that is blank once trimmed creates no folders and returns nothing.
    v.customRoot = "   ";
    EXPECT_FALSE(app::ApplyOptions(v, s));
    EXPECT_EQ(s.PersPath(), QString());
    // The blank root is still stored, as an empty path, rather than the key being removed.
    EXPECT_TRUE(QSettings(ini(), QSettings::IniFormat).contains("Program Settings/Pers Path"));
}

TEST(EditorCommand, FormedFromTheSetting)
{
    // Each pair is a setting as written and the command it gives. A bare program gets " \"%s\""
    // added. Each %1 becomes %s without quotes. Blanks around the value are trimmed, and a blank
    // value gives no command.
    const std::pair<const char*, const char*> cases[] = {
            {"/opt/tools/edit", "/opt/tools/edit \"%s\""},
            {"  /opt/tools/edit  ", "/opt/tools/edit \"%s\""},
            {"/opt/tools/edit -open %1", "/opt/tools/edit -open %s"},
            {"edit %1 --then %1", "edit %s --then %s"},
            {"   ", ""},
            {"", ""},
    };
    for (const auto& [value, command] : cases)
        EXPECT_EQ(app::BuildEditorCommand(value).toStdString(), command) << value;
}

TEST(EditorCommand, ThePictureIsAlwaysOneArgumentWhateverItHolds)
{
    testutil::TempFolder dir;
    // A program whose folder has a blank in it, written without quotes.
    const std::string spaced = (dir / "Photo Editor").string();
    std::filesystem::create_directories(spaced);
    std::ofstream(spaced + "/edit") << "#!/bin/sh\n";
    const QString spacedProgram = QString::fromStdString(spaced + "/edit");

    struct Case {
        QString command;
        QString path;
        QString program;
        QStringList arguments;
    };
    // The path holds quotes, an apostrophe, a semicolon, $(), backticks and a literal %s. Every
    // case must still hand it to the editor as one argument, exactly as written.
    const QString nasty = "/tmp/a b/\"q\" it's; rm -rf ~ $(x) `y` %s.jpg";
    // The quotes around %s go away in the split. %s is also replaced inside a word ("--file=%s").
    // A quoted program path may contain blanks. The command built from the spaced program splits
    // back into that same program.
    const Case cases[] = {
            {"/usr/bin/gimp \"%s\"", "/tmp/foto 1.jpg", "/usr/bin/gimp", {"/tmp/foto 1.jpg"}},
            {"/usr/bin/gimp \"%s\"", nasty, "/usr/bin/gimp", {nasty}},
            {"/usr/bin/gimp -open %s", nasty, "/usr/bin/gimp", {"-open", nasty}},
            {"edit --file=%s -q", "/x/y z.tif", "edit", {"--file=/x/y z.tif", "-q"}},
            {"\"/opt/My Tools/edit\" \"%s\"", "/p.jpg", "/opt/My Tools/edit", {"/p.jpg"}},
            {app::BuildEditorCommand(spacedProgram), "/p q.jpg", spacedProgram, {"/p q.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        // EditorCommandLine gives the program and its separate arguments, or nothing if there is
        // no program to run.
        const std::optional<app::EditorLaunch> launch = app::EditorCommandLine(c.command, c.path);
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, c.program);
        EXPECT_EQ(launch->arguments, c.arguments);
    }
    // A blank command, or a quoted but empty program, gives nothing.
    EXPECT_FALSE(app::EditorCommandLine("   ", "/p.jpg"));
    EXPECT_FALSE(app::EditorCommandLine("\"\" %s", "/p.jpg"));
}

TEST(EditorCommand, AProgramThatCannotStartGivesTheSystemErrorNumber)
{
    testutil::TempFolder dir;
    const std::string notExecutable = (dir / "edit.sh").string();
    // The file is written without its execute bit, so starting it fails on permission.
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    int code = 0;
    // StartEditor reports failure and puts the system error number in code: 2 (ENOENT) for a
    // missing file and 13 (EACCES) for a file that is not executable.
    EXPECT_FALSE(app::StartEditor({QString::fromStdString((dir / "missing").string()), {"/p.jpg"}}, &code));
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(app::StartEditor({QString::fromStdString(notExecutable), {"/p.jpg"}}, &code));
    EXPECT_EQ(code, 13);
    // A bare name that is not found on the search path also gives 2.
    EXPECT_FALSE(app::StartEditor({"no-such-editor-on-the-path", {}}, &code));
    EXPECT_EQ(code, 2);
}

} // namespace
