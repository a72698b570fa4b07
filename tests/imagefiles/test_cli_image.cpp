// orlimba-cli info / decode / reduce.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/common/CliProcess.h"
#include "tests/imagefiles/JpegFixtures.h"

using namespace fixtures;

namespace {

const std::string kCli = testcli::CliPath();

// Runs the command line; returns the exit code and standard output.
int RunCli(const std::string& args, std::string& out)
{
    out.clear();
    // Standard error goes to /dev/null and only standard output is read back; callers wrap each
    // path in single quotes so that spaces in it survive the shell.
    std::FILE* p = popen((kCli + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p)
        return -1;
    char buf[256];
    // All output is read up to end of file before pclose, so the child never blocks on a full
    // pipe; each fgets call takes at most 255 characters.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    // A child killed by a signal gives -1, the same value as a failed popen, so tests can tell a
    // normal exit code from neither.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command line; returns the exit code, with standard error in `err`.
int RunCliErr(const std::string& args, std::string& out, std::string& err)
{
    const std::string errPath = TempDir() + "/cli_stderr.txt";
    out.clear();
    // Standard error is redirected into one fixed file under TempDir, which each call overwrites.
    std::FILE* p = popen((kCli + " " + args + " 2>'" + errPath + "'").c_str(), "r");
    if (!p)
        return -1;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    // The file is read only after pclose, when the child has finished writing to it.
    const Bytes e = ReadFile(errPath);
    err.assign(e.begin(), e.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts overlapping matches, because the search resumes one character after each hit: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class CliImage : public testing::Test {
protected:
    // An assertion failing in SetUp ends the test before its body runs, so each test here needs
    // the built command.
    void SetUp() override { ASSERT_TRUE(testcli::CliIsBuilt()); }
};

TEST_F(CliImage, InfoPrintsTypeAndSize)
{
    const std::string jpg = TempDir() + "/cli.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(97, 61), jpg, imaging::kImageJpeg, 90));
    const std::string pcx = WriteFile("cli.pcx", MakePcx({8, 1}));
    const std::string text = WriteFile("cli.txt", {'n', 'o'});
    std::string out;
    // info prints a type number, the width and the height; an unknown file prints -1 and exits 1,
    // and no file at all is a usage error with exit 2.
    EXPECT_EQ(RunCli("info '" + jpg + "'", out), 0);
    EXPECT_EQ(out, "2 97 61\n");
    EXPECT_EQ(RunCli("info '" + pcx + "'", out), 0);
    EXPECT_EQ(out, "1 13 7\n");
    EXPECT_EQ(RunCli("info '" + text + "'", out), 1);
    EXPECT_EQ(out, "-1\n");
    EXPECT_EQ(RunCli("info", out), 2);
}

TEST_F(CliImage, DecodeWritesTiffWithTheRequestedLayout)
{
    const std::string bmp = WriteFile("cli.bmp", MakeBmp(BmpLayout{}));
    const std::string tif = TempDir() + "/cli_out.tif";
    std::string out;
    // The TIFF is expected at half the fixture's size with four channels; it is read back with
    // request 1 and factor 1 so that its stored layout comes through unchanged.
    ASSERT_EQ(RunCli("decode '" + bmp + "' '" + tif + "' --channels 2 --reduce 2", out), 0);
    CImage img;
    imaging::ImageLoadResult info;
    ASSERT_TRUE((info = imaging::LoadImage(img, tif, {.channels = 1, .factor = 1})));
    EXPECT_EQ(info.type, imaging::kImageTiff);
    EXPECT_EQ(img.Width(), 6);
    EXPECT_EQ(img.Height(), 3);
    EXPECT_EQ(img.Channels(), 4);
    // A reduce factor of 3 is refused as a usage error (2), while a missing input is a failure
    // (1).
    EXPECT_EQ(RunCli("decode '" + bmp + "' '" + tif + "' --reduce 3", out), 2);
    EXPECT_EQ(RunCli("decode '" + TempDir() + "/missing.bmp' '" + tif + "'", out), 1);
}

TEST_F(CliImage, ReduceKeepsTheCopyInTheFile)
{
    const std::string jpg = TempDir() + "/cli_big.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(2000, 1500), jpg, imaging::kImageJpeg, 90));
    const auto before = std::filesystem::file_size(jpg);
    const std::string small = TempDir() + "/cli_small.jpg";
    std::string out;
    // With --keep-copy the source file itself grows by more than 72 bytes, which the next check
    // expects.
    ASSERT_EQ(RunCli("reduce '" + jpg + "' '" + small + "' --limit 256 --keep-copy", out), 0);
    EXPECT_GT(std::filesystem::file_size(jpg), before + 72);
    const JpegHeader h = ReadJpegHeader(small);
    EXPECT_EQ(h.width, 250); // copy 1000 x 750 read at 1/4
    // 750 / 4 = 187.5, which is rounded up to 188.
    EXPECT_EQ(h.height, 188);
    // A larger limit with --fit is still expected to give the width of 250 reached above.
    ASSERT_EQ(RunCli("reduce '" + jpg + "' '" + small + "' --limit 300 --fit", out), 0);
    EXPECT_EQ(ReadJpegHeader(small).width, 250);
    // reduce without --limit is a usage error.
    EXPECT_EQ(RunCli("reduce '" + jpg + "' '" + small + "'", out), 2);
}

TEST_F(CliImage, FailuresSayWhatIsWrongWithWhichFileOnce)
{
    const std::string jpg = TempDir() + "/cli_cut.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(300, 200), jpg, imaging::kImageJpeg, 90));
    Bytes bytes = ReadFile(jpg);
    // Keeping only the first half of the bytes cuts the file inside its scan data.
    bytes.resize(bytes.size() / 2);
    WriteFile("cli_cut.jpg", bytes);
    const std::string tif = TempDir() + "/cli_cut.tif";
    std::string out, err;
    EXPECT_EQ(RunCliErr("decode '" + jpg + "' '" + tif + "'", out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("orlimba-cli: cannot decode"), std::string::npos) << err;
    EXPECT_NE(err.find("Damaged JPEG file"), std::string::npos) << err;
    // The message has to name the file once and take exactly one line, and no TIFF may be left
    // behind.
    EXPECT_EQ(Count(err, jpg), 1u) << err;
    EXPECT_EQ(Count(err, "\n"), 1u) << err;
    EXPECT_FALSE(std::filesystem::exists(tif));

    const std::string missing = TempDir() + "/no_such_picture.jpg";
    EXPECT_EQ(RunCliErr("reduce '" + missing + "' '" + tif + "' --limit 100", out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("Can't open file"), std::string::npos) << err;
    EXPECT_EQ(Count(err, missing), 1u) << err;
}

TEST_F(CliImage, ReducedCopiesInSrgbSaySo)
{
    // Converted colours are sRGB and the copy carries the program's sRGB
    // profile; unconverted ones keep the file's colours and claim nothing.
    const std::string jpg = TempDir() + "/cli_srgb.jpg";
    ASSERT_TRUE(imaging::SaveImage(MakePicture(600, 400), jpg, imaging::kImageJpeg, 90));
    const std::string small = TempDir() + "/cli_srgb_small.jpg";
    std::string out;
    // With --convert the copy carries exactly the program's sRGB profile; without it the JPEG has
    // no ICC data at all.
    ASSERT_EQ(RunCli("reduce '" + jpg + "' '" + small + "' --limit 300 --fit --convert", out), 0);
    EXPECT_EQ(ReadJpegHeader(small).icc, imaging::ProgramProfile("ICC_sRGB"));
    ASSERT_EQ(RunCli("reduce '" + jpg + "' '" + small + "' --limit 300 --fit", out), 0);
    EXPECT_TRUE(ReadJpegHeader(small).icc.empty());
}

} // namespace
