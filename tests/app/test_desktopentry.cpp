// The desktop entry beside the program starts this build's program with the
// chosen project and shows our icon; the project file has a type of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Collects key=value lines from the "[Desktop Entry]" group only. A line starting with '['
// switches the group, and lines without '=' are skipped. The value is everything after the first
// '=', and a repeated key keeps its last value. A missing file gives an empty map.
std::map<std::string, std::string> ReadEntry(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line, group;
    while (std::getline(in, line)) {
        // Any header line, including other groups, ends the desktop entry group, so their keys are
        // not collected.
        if (!line.empty() && line.front() == '[') {
            group = line;
            continue;
        }
        const size_t eq = line.find('=');
        if (group == "[Desktop Entry]" && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

TEST(DesktopEntry, StartsTheProgramWithTheChosenProject)
{
    // The desktop entry, the program and the MIME file are all looked for in this one folder.
    const fs::path dir = ORLIMBA_BINARY_DIR;
    if (!fs::exists(dir / "orlimba"))
        GTEST_SKIP() << "built without the program";
    const auto keys = ReadEntry(dir / "orlimba.desktop");
    ASSERT_FALSE(keys.empty()) << "no desktop entry beside the program";
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Orlimba");
    // The program itself, one file argument.
    const std::string exec = keys.at("Exec");
    // " %f" is the desktop-entry field code for a single file argument. Whatever comes before it
    // must be the program path.
    const std::string suffix = " %f";
    // The Exec line must be longer than the suffix, so the substrings below cannot underflow.
    ASSERT_GT(exec.size(), suffix.size());
    EXPECT_EQ(exec.substr(exec.size() - suffix.size()), suffix);
    const fs::path program = exec.substr(0, exec.size() - suffix.size());
    // equivalent compares the filesystem objects, so a different spelling of the same path still
    // passes.
    EXPECT_TRUE(fs::equivalent(program, dir / "orlimba"));
    // access with X_OK checks that the current user can run the program.
    EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program;
    // Our icon, beside it.
    EXPECT_TRUE(fs::is_regular_file(keys.at("Icon"))) << keys.at("Icon");
    // The icon must sit in the same folder as the program.
    EXPECT_EQ(fs::path(keys.at("Icon")).parent_path(), program.parent_path());
    EXPECT_EQ(keys.at("MimeType"), "application/x-orlimba-project;");

    // The MIME description beside the program must declare the project type and match the file
    // name velanza.vzp. If the file cannot be read, the text is empty and both checks fail.
    std::ifstream mime(dir / "orlimba-mime.xml");
    const std::string text((std::istreambuf_iterator<char>(mime)), {});
    EXPECT_NE(text.find("type=\"application/x-orlimba-project\""), std::string::npos);
    EXPECT_NE(text.find("pattern=\"velanza.vzp\""), std::string::npos);
}

} // namespace
