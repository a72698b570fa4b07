// File operations: copy naming, folder copies, deleting with read-only files
// and symbolic links.
#include "model/FileOperation.h"
#include "model/UserPrompt.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using model::CFileOperation;
using model::CPolicyPrompt;
using model::PromptAnswer;
using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;
namespace fs = std::filesystem;

namespace {

// Uses symlink_status so that links, including dangling ones, count as present without being
// followed.
bool Exists(const std::string& p) { return fs::exists(fs::symlink_status(p)); }

// Mode 0444 makes the file read-only for its owner, group and others.
void MakeReadOnly(const std::string& p) { ::chmod(p.c_str(), 0444); }

TEST(CopyName, NextFreeNameTable)
{
    // A plain name gets "Copy of ". "Copy of X" becomes "Copy (1) of X", and "Copy (n) of X"
    // becomes n + 1. A name that does not match that pattern exactly, such as one without digits
    // in the parentheses or without the space before "of", is prefixed as a whole.
    const std::pair<const char*, const char*> cases[] = {
            {"a.jpg", "Copy of a.jpg"},
            {"Copy of a.jpg", "Copy (1) of a.jpg"},
            {"Copy (1) of a.jpg", "Copy (2) of a.jpg"},
            {"Copy (9) of a.jpg", "Copy (10) of a.jpg"},
            {"Copy (99) of x", "Copy (100) of x"},
            // A name that only starts like a copy keeps all of itself.
            {"Copy me.jpg", "Copy of Copy me.jpg"},
            {"Copy (x) of a.jpg", "Copy of Copy (x) of a.jpg"},
            {"Copy (3)of a.jpg", "Copy of Copy (3)of a.jpg"},
            {"noext", "Copy of noext"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CFileOperation::NextCopyName(in), out) << in;
}

TEST(FileCopy, TakenNamesGetCopyOfThenNumbers)
{
    TempFolder dir;
    fs::create_directory(dir / "src");
    fs::create_directory(dir / "dst");
    WriteFile(dir / "src/a.jpg", "picture");
    WriteFile(dir / "dst/a.jpg", "older");
    const char* expected[] = {"Copy of a.jpg", "Copy (1) of a.jpg", "Copy (2) of a.jpg"};
    // Each new operation copies into a folder that already holds a.jpg, and the copy lands on the
    // next free copy name in the order listed.
    for (const char* name : expected) {
        CFileOperation op;
        ASSERT_TRUE(op.Copy(dir / "src/a.jpg", dir / "dst")) << op.GetErrorText();
        EXPECT_EQ(ReadFile(dir / "dst" / name), "picture") << name;
    }
    EXPECT_EQ(ReadFile(dir / "dst/a.jpg"), "older");

    // A file that is itself a numbered copy counts on from its number.
    WriteFile(dir / "src/Copy (9) of b.jpg", "nine");
    WriteFile(dir / "dst/Copy (9) of b.jpg", "taken");
    CFileOperation op;
    ASSERT_TRUE(op.Copy(dir / "src/Copy (9) of b.jpg", dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "dst/Copy (10) of b.jpg"), "nine");

    // Onto a file name, existing or not.
    ASSERT_TRUE(op.Copy(dir / "src/a.jpg", dir / "dst/new.jpg"));
    EXPECT_EQ(ReadFile(dir / "dst/new.jpg"), "picture");
    ASSERT_TRUE(op.Copy(dir / "src/a.jpg", dir / "dst/new.jpg"));
    EXPECT_EQ(ReadFile(dir / "dst/Copy of new.jpg"), "picture");

    // With overwrite on, the name is replaced.
    CFileOperation over;
    // With overwrite on, a taken destination is replaced instead of renamed.
    over.SetOverwrite(true);
    ASSERT_TRUE(over.Copy(dir / "src/a.jpg", dir / "dst/a.jpg"));
    EXPECT_EQ(ReadFile(dir / "dst/a.jpg"), "picture");
    // Copying a file onto itself with overwrite on succeeds and leaves its content intact.
    ASSERT_TRUE(over.Copy(dir / "dst/a.jpg", dir / "dst/a.jpg")); // onto itself: unharmed
    EXPECT_EQ(ReadFile(dir / "dst/a.jpg"), "picture");
}

TEST(FolderCopy, WholeTreeCopiedDepthFirst)
{
    TempFolder dir;
    fs::create_directories(dir / "album/rif/sub");
    WriteFile(dir / "album/velanza.vzp", "tree");
    WriteFile(dir / "album/rif/1.jpg", "one");
    WriteFile(dir / "album/rif/sub/2.jpg", "two");
    fs::create_directories(dir / "out/album/rif");
    WriteFile(dir / "out/album/rif/1.jpg", "already there");

    CFileOperation op;
    // The trailing slash marks out/ as a folder. The album is merged into the existing out/album:
    // a file already there is kept, and the incoming one takes a copy name.
    ASSERT_TRUE(op.Copy(dir / "album", dir / "out/")) << op.GetErrorText();
    EXPECT_EQ(ReadFile(dir / "out/album/velanza.vzp"), "tree");
    EXPECT_EQ(ReadFile(dir / "out/album/rif/sub/2.jpg"), "two");
    EXPECT_EQ(ReadFile(dir / "out/album/rif/1.jpg"), "already there");
    EXPECT_EQ(ReadFile(dir / "out/album/rif/Copy of 1.jpg"), "one");
}

TEST(FolderCopy, FolderLinksAreNotFollowed)
{
    TempFolder dir;
    fs::create_directories(dir / "album/sub");
    WriteFile(dir / "outside.txt", "file behind a link");
    // A folder link pointing back to the album would make a copy that follows links endless, so
    // the link must be skipped.
    fs::create_directory_symlink(dir / "album", dir / "album/sub/loop"); // would never end
    fs::create_symlink(dir / "outside.txt", dir / "album/link.txt");
    fs::create_directory(dir / "out");
    CFileOperation op;
    ASSERT_TRUE(op.Copy(dir / "album", dir / "out")) << op.GetErrorText();
    EXPECT_TRUE(fs::is_directory(dir / "out/album/sub"));
    EXPECT_FALSE(Exists(dir / "out/album/sub/loop"));
    // A link to a file is copied as that file's content.
    EXPECT_EQ(ReadFile(dir / "out/album/link.txt"), "file behind a link");
}

TEST(FolderCopy, RefusedAndEmptyCases)
{
    TempFolder dir;
    fs::create_directories(dir / "parent/album/sub");
    WriteFile(dir / "parent/album/a.jpg", "a");
    WriteFile(dir / "file.txt", "f");

    struct Case {
        const char* what;
        std::string source, destination;
        bool ok;
        std::string text;
    };
    // Copying into its own parent succeeds and creates nothing. A file destination, the folder
    // itself or its own subfolder is refused as "Wrong operation", and a missing source reports
    // "<path> not found".
    const Case cases[] = {
            {"into its own parent", dir / "parent/album", dir / "parent", true, "No error"},
            {"onto an existing file", dir / "parent/album", dir / "file.txt", false, "Wrong operation"},
            {"into itself", dir / "parent/album", dir / "parent/album", false, "Wrong operation"},
            {"into its subfolder", dir / "parent/album", dir / "parent/album/sub", false, "Wrong operation"},
            {"missing source", dir / "nothing.jpg", dir / "parent", false,
             (dir / "nothing.jpg").string() + " not found"},
    };
    for (const auto& c : cases) {
        CFileOperation op;
        EXPECT_EQ(op.Copy(c.source, c.destination), c.ok) << c.what;
        EXPECT_EQ(op.GetErrorText(), c.text) << c.what;
        // None of these outcomes comes from a system call, so the error code stays 0 in every
        // case.
        EXPECT_EQ(op.GetErrorCode(), 0) << c.what;
    }
    // Nothing was created by any of them.
    EXPECT_FALSE(Exists(dir / "parent/album/album"));
    EXPECT_FALSE(Exists(dir / "parent/album/sub/album"));
    EXPECT_FALSE(Exists(dir / "parent/Copy of album"));
}

TEST(FileCopy, SystemFailureGivesItsCodeAndText)
{
    TempFolder dir;
    WriteFile(dir / "a.jpg", "a");
    CFileOperation op;
    // The destination's folders do not exist. The system error is passed through as its errno
    // value together with strerror's text for it.
    EXPECT_FALSE(op.Copy(dir / "a.jpg", dir / "no/such/folder/a.jpg"));
    EXPECT_EQ(op.GetErrorCode(), ENOENT);
    EXPECT_EQ(op.GetErrorText(), std::strerror(ENOENT));
}

// A folder with one read-only file among ordinary ones, and the answers given.
class DeleteReadOnly : public ::testing::Test {
protected:
    // Builds export with plain.txt at the top and two files in sub, only ro.jpg being read-only,
    // so exactly one question can arise.
    void SetUp() override
    {
        fs::create_directories(m_dir / "export/sub");
        WriteFile(m_dir / "export/plain.txt", "p");
        WriteFile(m_dir / "export/sub/ro.jpg", "r");
        WriteFile(m_dir / "export/sub/other.jpg", "o");
        MakeReadOnly(m_dir / "export/sub/ro.jpg");
    }
    TempFolder m_dir;
};

TEST_F(DeleteReadOnly, AnswerYesDeletesEverything)
{
    CPolicyPrompt prompt(PromptAnswer::Yes);
    CFileOperation op(&prompt);
    ASSERT_TRUE(op.Delete(m_dir / "export")) << op.GetErrorText();
    EXPECT_FALSE(Exists(m_dir / "export"));
    // Only the read-only file prompts a question, so one answer covers the whole delete.
    ASSERT_EQ(prompt.Asked().size(), 1u);
    EXPECT_EQ(prompt.Asked()[0].text, "ro.jpg is read olny. Do you want delete it?");
    EXPECT_EQ(prompt.Asked()[0].caption, "Warning");
    EXPECT_FALSE(op.WasAborted());
}

TEST_F(DeleteReadOnly, AnswerNoKeepsThatFileAndItsFoldersAndSucceeds)
{
    CPolicyPrompt prompt(PromptAnswer::No);
    CFileOperation op(&prompt);
    // Answering no keeps ro.jpg together with sub and export, which still hold it, and deletes
    // everything else. The delete still succeeds, while WasAborted reports that something was
    // kept.
    ASSERT_TRUE(op.Delete(m_dir / "export")) << op.GetErrorText();
    EXPECT_TRUE(op.WasAborted());
    EXPECT_EQ(ReadFile(m_dir / "export/sub/ro.jpg"), "r");
    EXPECT_FALSE(Exists(m_dir / "export/sub/other.jpg"));
    EXPECT_FALSE(Exists(m_dir / "export/plain.txt"));
}

TEST_F(DeleteReadOnly, AnswerCancelStopsWithCodeZero)
{
    CPolicyPrompt prompt(PromptAnswer::Cancel);
    CFileOperation op(&prompt);
    // Cancel ends the delete at the first question with error code 0, so the read-only file
    // remains.
    EXPECT_FALSE(op.Delete(m_dir / "export"));
    EXPECT_EQ(op.GetErrorCode(), 0);
    EXPECT_TRUE(op.WasAborted());
    EXPECT_EQ(ReadFile(m_dir / "export/sub/ro.jpg"), "r");
    EXPECT_EQ(prompt.Asked().size(), 1u);
}

TEST_F(DeleteReadOnly, WithoutAskingReadOnlyFilesGoToo)
{
    CPolicyPrompt prompt(PromptAnswer::Cancel);
    CFileOperation op(&prompt);
    // With asking turned off, the read-only file is deleted like the others and the prompt is
    // never used.
    op.SetAskIfReadOnly(false);
    ASSERT_TRUE(op.Delete(m_dir / "export")) << op.GetErrorText();
    EXPECT_FALSE(Exists(m_dir / "export"));
    EXPECT_TRUE(prompt.Asked().empty());
}

TEST(DeleteLinks, LinksAreRemovedNeverWhatTheyPointTo)
{
    TempFolder dir;
    fs::create_directories(dir / "keep/deep");
    WriteFile(dir / "keep/deep/precious.jpg", "x");
    WriteFile(dir / "keep/file.txt", "y");
    MakeReadOnly(dir / "keep/file.txt");
    fs::create_directories(dir / "victim");
    fs::create_directory_symlink(dir / "keep", dir / "victim/to-folder");
    fs::create_symlink(dir / "keep/file.txt", dir / "victim/to-file");
    fs::create_symlink(dir / "nowhere", dir / "victim/dangling");
    fs::create_directory_symlink(dir / "keep", dir / "top-link");

    // The links and their targets must be removed or kept without any question being asked.
    CPolicyPrompt prompt(PromptAnswer::Cancel); // a question would fail the delete
    CFileOperation op(&prompt);
    ASSERT_TRUE(op.Delete(dir / "victim")) << op.GetErrorText();
    EXPECT_FALSE(Exists(dir / "victim"));
    // Even with a trailing slash, only the link top-link is removed, not the folder it points to.
    ASSERT_TRUE(op.Delete(dir / "top-link/")) << op.GetErrorText();
    EXPECT_FALSE(Exists(dir / "top-link"));
    EXPECT_EQ(ReadFile(dir / "keep/deep/precious.jpg"), "x");
    // The read-only target is still intact, so the link to it was removed without the target being
    // touched.
    EXPECT_EQ(ReadFile(dir / "keep/file.txt"), "y");
    EXPECT_TRUE(prompt.Asked().empty());
}

TEST(DeleteMissing, ReportsNotFound)
{
    TempFolder dir;
    CFileOperation op;
    EXPECT_FALSE(op.Delete(dir / "gone"));
    // A missing path is a refusal with text and not a system error, so the error code is 0.
    EXPECT_EQ(op.GetErrorText(), (dir / "gone").string() + " not found");
    EXPECT_EQ(op.GetErrorCode(), 0);
}

} // namespace
