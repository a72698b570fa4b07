// Project folders the program writes in: opened without following a link,
// and held so that what is put in their place afterwards is never reached.
#include "model/ProjectSubfolder.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using model::CProjectSubfolder;
using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;
namespace fs = std::filesystem;

namespace {

TEST(ProjectSubfolder, WhatStandsInTheFolderPlace)
{
    // Each case plants something at project/img and then opens it in the given mode; opens is the
    // expected result and errorHolds is a piece of the expected error text.
    struct Case {
        const char* what;
        std::function<void(const fs::path& project, const fs::path& outside)> plant;
        CProjectSubfolder::Mode mode;
        bool opens;
        const char* errorHolds;
    };
    const Case cases[] = {
            {"a real folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p / "img"); },
             CProjectSubfolder::Mode::OpenExisting, true, ""},
            {"nothing, created", [](const fs::path&, const fs::path&) {}, CProjectSubfolder::Mode::CreateIfMissing,
             true, ""},
            {"nothing, not created", [](const fs::path&, const fs::path&) {}, CProjectSubfolder::Mode::OpenExisting,
             false, "No such file"},
            {"a link to a folder outside",
             [](const fs::path& p, const fs::path& o) { fs::create_directory_symlink(o, p / "img"); },
             CProjectSubfolder::Mode::CreateIfMissing, false, "symbolic link"},
            {"a link to the project itself",
             [](const fs::path& p, const fs::path&) { fs::create_directory_symlink(".", p / "img"); },
             CProjectSubfolder::Mode::CreateIfMissing, false, "symbolic link"},
            {"a dangling link",
             [](const fs::path& p, const fs::path& o) { fs::create_directory_symlink(o / "absent", p / "img"); },
             CProjectSubfolder::Mode::CreateIfMissing, false, "symbolic link"},
            {"a file", [](const fs::path& p, const fs::path&) { WriteFile(p / "img", "x"); },
             CProjectSubfolder::Mode::CreateIfMissing, false, "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        const fs::path project = tmp / "Sposi", outside = tmp / "Outside";
        fs::create_directories(project);
        fs::create_directories(outside);
        c.plant(project, outside);
        std::string error;
        CProjectSubfolder folder = CProjectSubfolder::Open(project, "img", c.mode, &error);
        EXPECT_EQ(folder.IsOpen(), c.opens) << error;
        // An empty errorHolds matches any error text, since find of an empty string returns 0.
        EXPECT_NE(error.find(c.errorHolds), std::string::npos) << error;
        // ProjectSubfolderProblem finds nothing for a real folder or a missing one, and reports
        // links and files; a missing folder fails OpenExisting yet is not a problem here.
        EXPECT_EQ(model::ProjectSubfolderProblem(project, "img").empty(),
                  c.opens || std::string(c.errorHolds) == "No such file");
        if (folder.IsOpen()) {
            // A write through the opened folder must land in the real project/img.
            WriteFile(folder.File("a.jpg"), "photo");
            EXPECT_EQ(ReadFile(project / "img" / "a.jpg"), "photo");
        }
        EXPECT_TRUE(fs::is_empty(outside)); // nothing was ever written outside
    }
}

TEST(ProjectSubfolder, FolderSwappedForALinkAfterOpeningIsNotReached)
{
    TempFolder tmp;
    const fs::path project = tmp / "Sposi", outside = tmp / "Outside";
    fs::create_directories(project / "prt");
    fs::create_directories(outside);
    CProjectSubfolder folder = CProjectSubfolder::Open(project, "prt", CProjectSubfolder::Mode::OpenExisting);
    ASSERT_TRUE(folder.IsOpen());
    // Moves the opened folder away and puts a link to outside under its old name.
    fs::rename(project / "prt", project / "prt-moved");
    fs::create_directory_symlink(outside, project / "prt");
    // The write goes to the folder opened earlier, now prt-moved, not through the new link.
    WriteFile(folder.File("page1.jpg"), "page");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFile(project / "prt-moved" / "page1.jpg"), "page");
    // ShownPath still gives the path the folder was opened by.
    EXPECT_EQ(folder.ShownPath(), project / "prt");
}

TEST(ProjectSubfolder, OnlyPlainNames)
{
    TempFolder tmp;
    fs::create_directories(tmp / "p" / "img");
    std::string error;
    // A name with a parent step is refused, even though it leads back to the same folder.
    EXPECT_FALSE(
            CProjectSubfolder::Open(tmp / "p", "../p/img", CProjectSubfolder::Mode::OpenExisting, &error).IsOpen());
    CProjectSubfolder folder = CProjectSubfolder::Open(tmp / "p", "img", CProjectSubfolder::Mode::OpenExisting);
    ASSERT_TRUE(folder.IsOpen());
    // File returns an empty path for a name that would leave the folder and for an empty name.
    EXPECT_TRUE(folder.File("../x").empty());
    EXPECT_TRUE(folder.File("").empty());
}

} // namespace
