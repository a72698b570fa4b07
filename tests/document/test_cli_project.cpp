// orlimba-cli new, open, sign, verify and genkey, run as the user runs them.
#include "imaging/CryptoEngine.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "tests/common/CliProcess.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;
namespace fs = std::filesystem;

namespace {

using Result = testcli::CliResult;

// Each test gets its own temp folder with a fresh 1024-bit key file in it, and Run passes that key
// to every command unless told not to.
class CliProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cli = testcli::CliPath();
        // Stops the test before any command runs if the CLI binary is missing.
        ASSERT_TRUE(testcli::CliIsBuilt());
        std::string error;
        // The key file must exist before any command runs, because Run appends --key with this
        // path by default.
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(m_key, 1024, error)) << error;
    }

    // Runs orlimba-cli with its settings in the test's own folder.
    Result Run(std::vector<std::string> args, bool withKey = true)
    {
        // Passing withKey false lets a test supply its own --key, or none, without a second --key
        // being appended after it.
        if (withKey) {
            args.push_back("--key");
            args.push_back(m_key);
        }
        return testcli::RunCliArgs(args, m_dir.path(), m_dir / "config");
    }

    TempFolder m_dir;
    std::string m_cli;
    // m_key is built from m_dir, so m_dir must stay declared above it, since members are
    // initialised in declaration order.
    std::string m_key = m_dir / "test.key";
};

TEST_F(CliProjectTest, NewProjectIsSavedSignedWithOnePageAndOpens)
{
    const std::string parent = m_dir / "albums";
    fs::create_directory(parent);
    // The command prints the folder it made, and velanza.sig next to velanza.vzp shows that the
    // project was signed when saved.
    Result made = Run({"new", parent, "Rossi", "--size", "300x200"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, parent + "/Rossi\n");
    EXPECT_TRUE(fs::exists(parent + "/Rossi/velanza.sig"));

    // The same name a second time must produce a folder with the suffix _1 rather than overwrite
    // the first project.
    Result second = Run({"new", parent, "Rossi", "--size", "300x200"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, parent + "/Rossi_1\n");

    // open accepts either the project folder or the .vzp inside it, and prints the name, the size
    // in millimetres and the page count.
    for (const std::string& path : {parent + "/Rossi", parent + "/Rossi/velanza.vzp"}) {
        Result opened = Run({"open", path});
        EXPECT_EQ(opened.code, 0) << opened.err;
        EXPECT_EQ(opened.out, "Rossi (300 x 200)\npages: 1\n") << path;
    }
    EXPECT_EQ(Run({"verify", parent + "/Rossi/velanza.vzp"}).code, 0);
}

TEST_F(CliProjectTest, NewFromTemplateKeepsItsPages)
{
    // Builds a four-page 250x250 album in memory and saves it as a template; the new project must
    // take both its size and its pages from it.
    treeNode::CVelanzaTreeNode album(nullptr);
    album.SetPageSizeMm(250, 250);
    for (int i = 0; i < 4; ++i)
        album.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&album));
    ASSERT_TRUE(model::SaveTree(m_dir / "t.vzt", album));
    Result made = Run({"new", m_dir.path(), "Sposi", "--template", m_dir / "t.vzt"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(Run({"open", m_dir / "Sposi"}).out, "Sposi (250 x 250)\npages: 4\n");
}

TEST_F(CliProjectTest, FailuresGiveTheirTextsAndExitCodes)
{
    ASSERT_EQ(Run({"new", m_dir.path(), "Rossi", "--size", "300x200"}).code, 0);
    const std::string file = m_dir / "Rossi/velanza.vzp";
    std::string text = ReadFile(file);
    const size_t at = text.find("pageWidth=\"300\"");
    ASSERT_NE(at, std::string::npos) << text;
    // at points at the 'p'. p to h occupy offsets 0-8, '=' is 9, the quote is 10 and the digits
    // are 11-13, so offset 13 is the last '0' of 300.
    text[at + 13] = '1'; // one byte: 300 -> 301 mm
    WriteFile(file, text);

    // The edited text no longer matches its signature. verify exits with 1 and open exits with 3;
    // both start stderr with the same message, and open prints nothing to stdout.
    Result verify = Run({"verify", file});
    EXPECT_EQ(verify.code, 1);
    EXPECT_EQ(verify.err.rfind("Impossibile aprire il progetto.\n", 0), 0u) << verify.err;
    Result open = Run({"open", m_dir / "Rossi"});
    EXPECT_EQ(open.code, 3);
    EXPECT_EQ(open.err.rfind("Impossibile aprire il progetto.\n", 0), 0u) << open.err;
    EXPECT_TRUE(open.out.empty());

    // Signing the changed file makes it open again.
    EXPECT_EQ(Run({"sign", file}).code, 0);
    EXPECT_EQ(Run({"open", m_dir / "Rossi"}).out, "Rossi (301 x 200)\npages: 1\n");
    // Signing a file that does not exist fails with exit code 1.
    EXPECT_EQ(Run({"sign", m_dir / "missing.vzp"}).code, 1);
    // Without the key nothing verifies.
    EXPECT_EQ(Run({"verify", file, "--key", m_dir / "missing.key"}, false).code, 1);

    // A parent folder that does not exist fails with exit code 1 and the create-directory message.
    Result noParent = Run({"new", m_dir / "missing", "Rossi", "--size", "300x200"});
    EXPECT_EQ(noParent.code, 1);
    EXPECT_EQ(noParent.err.rfind("Impossibile creare la directory per il nuovo progetto.\n", 0), 0u);
    // A size with no height, a zero width, no size or template at all, and open with no path are
    // usage errors with code 2. None of them may create project X, which is checked after the
    // loop.
    for (const auto& bad : {std::vector<std::string>{"new", m_dir.path(), "X", "--size", "300"},
                            std::vector<std::string>{"new", m_dir.path(), "X", "--size", "0x10"},
                            std::vector<std::string>{"new", m_dir.path(), "X"}, std::vector<std::string>{"open"}}) {
        EXPECT_EQ(Run(bad).code, 2) << bad[0] << " " << bad.back();
    }
    EXPECT_FALSE(fs::exists(m_dir / "X"));
}

TEST_F(CliProjectTest, GenkeyMakesAPrivateKeyOnceAndNeverReplacesIt)
{
    const std::string key = m_dir / "private.key";
    Result made = Run({"genkey", key, "--bits", "1024"}, false);
    ASSERT_EQ(made.code, 0) << made.err;
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // A new key file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string first = ReadFile(key);
    // genkey on an existing path still exits with 0 but leaves the key's bytes unchanged.
    EXPECT_EQ(Run({"genkey", key}, false).code, 0);
    EXPECT_EQ(ReadFile(key), first);
    // A 2048-bit request is refused with code 1 and leaves no file behind.
    EXPECT_EQ(Run({"genkey", m_dir / "big.key", "--bits", "2048"}, false).code, 1);
    EXPECT_FALSE(fs::exists(m_dir / "big.key"));
    // The key serves the other commands.
    ASSERT_EQ(Run({"new", m_dir.path(), "Rossi", "--size", "20x30", "--key", key}, false).code, 0);
    EXPECT_EQ(Run({"verify", m_dir / "Rossi/velanza.vzp", "--key", key}, false).code, 0);
    // The default Run appends the fixture's key, not the one the project was signed with, so
    // verification fails.
    EXPECT_EQ(Run({"verify", m_dir / "Rossi/velanza.vzp"}).code, 1); // another key
}

TEST_F(CliProjectTest, NewSaysWhatIsWrongWithThePageSize)
{
    struct Case {
        const char* size;
        int code;
        const char* says; // in the error output, or nothing for a made project
    } cases[] = {
            {"20x2000", 0, nullptr},
            {"2000x20", 0, nullptr},
            {"19x200", 2, "width must be 20 to 2000 millimetres, not 19"},
            {"300x2001", 2, "height must be 20 to 2000 millimetres, not 2001"},
            {"0x0", 2, "width must be 20 to 2000 millimetres"},
            {"-300x200", 2, "width must be 20 to 2000 millimetres"},
            {"300", 2, "WIDTHxHEIGHT in whole millimetres"},
            {"300x", 2, "WIDTHxHEIGHT in whole millimetres"},
            {"30.5x20", 2, "WIDTHxHEIGHT in whole millimetres"},
            {"99999999999x200", 2, "WIDTHxHEIGHT in whole millimetres"},
    };
    int made = 0;
    // 20 and 2000 are inclusive limits on each side. 19 and 2001 are reported together with their
    // value. Input that is not whole numbers in WxH form, or a number too large to read, gets the
    // format message instead.
    for (const Case& c : cases) {
        // Every run uses the name P, so the first success creates P and the second creates P_1.
        const Result r = Run({"new", m_dir.path(), "P", "--size", c.size});
        EXPECT_EQ(r.code, c.code) << c.size << ": " << r.err;
        if (c.says) {
            // Each error also echoes the option and its value, for example "--size 19x200: ".
            EXPECT_NE(r.err.find(std::string("--size ") + c.size + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.size << ": " << r.err;
        } else {
            ++made;
        }
    }
    // P_1 exists only if both good sizes made a project, and the absence of P_2 shows that no bad
    // size made a third.
    EXPECT_TRUE(fs::exists(m_dir / "P_1")) << "both good sizes made a project";
    EXPECT_FALSE(fs::exists(m_dir / "P_2")) << "no bad size made one";
    EXPECT_EQ(made, 2);
    const Result help = Run({"--help"}, false);
    EXPECT_NE(help.out.find("millimetres (20 to 2000)"), std::string::npos) << help.out;
    // With neither --size nor --template, the command exits with code 2 and prints a hint naming
    // --size.
    const Result neither = Run({"new", m_dir.path(), "Q"});
    EXPECT_EQ(neither.code, 2);
    EXPECT_NE(neither.err.find("--size WxH, in millimetres"), std::string::npos) << neither.err;
}

// The command line prints the program's text and, under it, why: the reason
// names the file and what is wrong; the exit status says what failed.
TEST_F(CliProjectTest, FailuresPrintTheirReason)
{
    ASSERT_EQ(Run({"new", m_dir.path(), "Rossi", "--size", "300x200"}).code, 0);
    const std::string file = m_dir / "Rossi/velanza.vzp";
    // A single appended space is enough to break the signature for the first case.
    WriteFile(file, ReadFile(file) + " ");
    // A folder carrying the project file's name, so that open finds a directory where the file
    // should be.
    fs::create_directories(m_dir / "Folder/velanza.vzp");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string text, reason;
    };
    const Case cases[] = {
            {{"open", m_dir / "Rossi"}, 3, "Impossibile aprire il progetto.", "the signature does not match"},
            {{"open", m_dir / "Folder"}, 3, "Impossibile aprire il progetto.", "a folder, not a file"},
            {{"new", m_dir / "missing", "Verdi", "--size", "300x200"},
             1,
             "Impossibile creare la directory per il nuovo progetto.",
             "No such file or directory"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1];
        EXPECT_EQ(r.err.rfind(c.text + "\n", 0), 0u) << r.err;
        // The reason is whatever follows the first line. min keeps substr from throwing when
        // stderr is shorter than the expected text.
        const std::string reasonLine = r.err.substr(std::min(r.err.size(), c.text.size() + 1));
        EXPECT_NE(reasonLine.find(c.reason), std::string::npos) << r.err;
        // The reason must also name the path given as the command's first argument.
        EXPECT_NE(reasonLine.find(c.args[1]), std::string::npos) << r.err;
    }
}

} // namespace
