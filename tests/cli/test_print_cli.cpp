// orlimba-cli print, run as a separate process on a signed project made in
// the test (user settings isolated in a private HOME).
#include "tests/common/CliProcess.h"
#include "tests/common/LargePictures.h"
#include "tests/common/PdfContent.h"
#include "tests/common/TempFolder.h"

#include "imaging/ImageFile.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

using testcli::CliRun;

// Every test starts from a signed 200 x 100 mm project P inside its own temporary folder. Cli runs
// the tool with HOME and XDG_CONFIG_HOME pointing into that folder.
class PrintCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "home");
        key = fs::path(ORLIMBA_BINARY_DIR) / "private.key";
        ASSERT_EQ(Cli("genkey " + key.string()).exitCode, 0);
        const CliRun made = Cli("new " + dir.string() + " P --size 200x100 --key " + key.string());
        ASSERT_EQ(made.exitCode, 0) << made.output;
        project = dir / "P";
    }
    // Writes an album of `pages` pages (the current one `current`, 0-based);
    // the first page holds `firstPageObjects`.
    void WriteAlbum(int pages, int current = 0, const std::string& firstPageObjects = {}) const
    {
        // The stream truncates the file, so the album replaces the project's pages. Every page
        // gets a background, and only page 0 gets `firstPageObjects`.
        std::ofstream out(project / "velanza.vzp", std::ios::trunc);
        out << "<velanza paginacorrente=\"" << current
            << "\" numMinPage=\"0\" numMaxPage=\"999\" pageWidth=\"200\" pageHeight=\"100\" rifilo=\"2\">\n"
               "    <dati />\n";
        for (int i = 0; i < pages; ++i)
            out << "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">\n"
                   "        <sfondo red=\"0.5\" green=\"0.5\" blue=\"1\" />\n"
                << (i == 0 ? firstPageObjects : std::string()) << "    </pagina>\n";
        out << "</velanza>\n";
        // The file is closed before signing, so its content is on disk when the sign process reads
        // it.
        out.close();
        const CliRun signedRun = Cli("sign " + (project / "velanza.vzp").string() + " --key " + key.string());
        ASSERT_EQ(signedRun.exitCode, 0) << signedRun.output;
    }
    CliRun Cli(const std::string& arguments) const
    {
        return testcli::RunCli(arguments, "HOME=" + (dir / "home").string()
                                                  + " XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
    }
    // The error_code overload makes a missing prt folder give an empty set instead of throwing.
    std::set<std::string> Printed() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(project / "prt", ec))
            names.insert(e.path().filename().string());
        return names;
    }

    testutil::TempFolder tmp;
    fs::path dir = tmp.path(), key, project;
};

} // namespace

TEST_F(PrintCli, PrintsTheChosenPagesIntoPrt)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(3, 1);
    struct Case {
        std::string options;
        std::set<std::string> files;
    };
    // Files are named by page number and page size in millimetres. --from 3 --to 2 is accepted in
    // reverse and gives pages 2 and 3. --current prints page 2, because WriteAlbum made page 1
    // (0-based) current. --from 0 --to 1 gives page 1 only.
    const Case cases[] = {
            {"", {"pag01 (200,100).jpg", "pag02 (200,100).jpg", "pag03 (200,100).jpg"}},
            {"--from 3 --to 2", {"pag02 (200,100).jpg", "pag03 (200,100).jpg"}},
            {"--current --proof", {"pag02 (200,100).jpg"}},
            {"--from 0 --to 1 --aa 2", {"pag01 (200,100).jpg"}},
    };
    for (const Case& c : cases) {
        // prt is emptied between cases, so Printed shows only this run's files.
        fs::remove_all(project / "prt");
        // 40 dpi keeps the rendered pages small.
        const CliRun run = Cli("print " + project.string() + " --dpi 40 " + c.options);
        EXPECT_EQ(run.exitCode, 0) << c.options << "\n" << run.output;
        EXPECT_EQ(Printed(), c.files) << c.options;
        // Every file is named on the way, with progress.
        for (const std::string& name : c.files)
            EXPECT_NE(run.output.find((project / "prt" / name).string()), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("100% ("), std::string::npos) << run.output;
    }
}

TEST_F(PrintCli, MissingPictureFailsNamingItAndStillWritesThePages)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(2, 0,
               "        <immagine name=\"lost.jpg\" pos_x=\"0\" pos_y=\"0\" scale_x=\"0.3\" scale_y=\"0.3\" "
               "rotation=\"0\" locked=\"0\" level=\"0\" />\n");
    // The picture named in the album does not exist under the project.
    const CliRun run = Cli("print " + project.string() + " --dpi 30");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("page 1: picture not drawn"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("lost.jpg"), std::string::npos) << run.output;
    // The failure does not stop the print: both pages are still written, and the exit status is 1.
    EXPECT_EQ(Printed(), (std::set<std::string>{"pag01 (200,100).jpg", "pag02 (200,100).jpg"}));
}

TEST_F(PrintCli, BadArgumentsAndProjects)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(1);
    struct Case {
        std::string arguments;
        int exitCode;
        std::string says;
    };
    const std::string p = project.string();
    // Missing or conflicting options exit with 2 and print the usage; a bad value exits with 1; a
    // project that cannot be opened exits with 3.
    const Case cases[] = {
            {"print " + p + " --from 1", 2, "usage:"},
            {"print " + p + " --current --from 1 --to 2", 2, "usage:"},
            {"print", 2, "usage:"},
            {"print " + p + " --dpi 0", 1, "--dpi must be a resolution from 1 to 1000"},
            {"print " + p + " --dpi 1001", 1, "--dpi must be"},
            {"print " + p + " --aa 9", 1, "--aa must be"},
            {"print " + p + " --from x --to 2", 1, "page numbers"},
            {"print " + (dir / "none").string(), 3, "Impossibile aprire il progetto."},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // No case created the prt folder.
    EXPECT_FALSE(fs::exists(project / "prt"));
}

TEST_F(PrintCli, PdfHoldsEveryPrintedPage)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(2);
    const fs::path pdf = dir / "album.pdf";
    const CliRun run = Cli("print " + project.string() + " --dpi 30 --pdf " + pdf.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(pdf.string()), std::string::npos) << run.output;
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
    size_t pages = 0;
    // Every "/Type /Page" is counted except the 12-character "/Type /Pages" of the page tree, so
    // the count is the number of pages.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 2u);
    // With --pdf, the JPEG pages are written to prt as well.
    EXPECT_EQ(Printed(), (std::set<std::string>{"pag01 (200,100).jpg", "pag02 (200,100).jpg"}));

    // Nothing is written when the project cannot be opened.
    const CliRun none = Cli("print " + (dir / "none").string() + " --pdf " + (dir / "x.pdf").string());
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

TEST_F(PrintCli, DemoAlbumIsMadeFilledAndPrints)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    // demo makes the project Demo inside the given folder, filled from three generated pictures.
    const CliRun made = Cli("demo " + (dir / "demo").string() + " --pictures 3");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const fs::path demo = dir / "demo" / "Demo";
    EXPECT_NE(made.output.find(demo.string()), std::string::npos) << made.output;
    // Every one of the nine slots holds one of the pictures, in turn.
    std::ifstream in(demo / "velanza.vzp", std::ios::binary);
    const std::string album((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int filledSlots = 0;
    for (size_t at = album.find("<immagine "); at != std::string::npos; at = album.find("<immagine ", at + 1)) {
        ++filledSlots;
        // Each picture object starts with its name attribute, which the next check requires to be
        // non-empty.
        EXPECT_EQ(album.compare(at, 16, "<immagine name=\""), 0);
        EXPECT_NE(album.compare(at, 18, "<immagine name=\"\""), 0) << "an empty slot";
    }
    EXPECT_EQ(filledSlots, 9);
    const CliRun run = Cli("print " + demo.string() + " --dpi 20 --pdf " + (dir / "demo.pdf").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(demo / "prt"))
        names.insert(e.path().filename().string());
    // The demo album's pages are 300 x 200 mm. Apart from pages 2 to 4, prt holds retro.jpg and
    // fronte.jpg.
    EXPECT_EQ(names, (std::set<std::string>{"retro.jpg", "fronte.jpg", "pag02 (300,200).jpg", "pag03 (300,200).jpg",
                                            "pag04 (300,200).jpg"}));
    EXPECT_TRUE(fs::exists(dir / "demo.pdf"));
    // A demo with no pictures is refused with status 1.
    EXPECT_EQ(Cli("demo " + (dir / "demo").string() + " --pictures 0").exitCode, 1);
}

TEST_F(PrintCli, PrtAsALinkOrAFileIsRefusedAndNothingOutsideIsWritten)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(2);
    const fs::path outside = dir / "outside", pdf = dir / "album.pdf";
    struct Case {
        const char* what;
        bool link;
        std::string options;
        const char* says;
    };
    // prt is either a link to a folder outside the project or a plain file. Each case first puts a
    // marked file in the outside folder.
    const Case cases[] = {
            {"a link", true, "", "is a symbolic link"},
            {"a link, with a PDF", true, "--pdf " + pdf.string(), "is a symbolic link"},
            {"a file", false, "", "is not a folder"},
    };
    for (const Case& c : cases) {
        // The outside folder and prt are rebuilt for each case, so what one case leaves cannot
        // affect the next.
        fs::remove_all(outside);
        fs::create_directories(outside);
        std::ofstream(outside / "pag01 (200,100).jpg") << "outside";
        fs::remove_all(project / "prt");
        if (c.link)
            fs::create_directory_symlink(outside, project / "prt");
        else
            std::ofstream(project / "prt") << "a file";
        const CliRun run = Cli("print " + project.string() + " --dpi 30 " + c.options);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        // The message gives the prt path followed by the reason.
        EXPECT_NE(run.output.find((project / "prt").string() + " " + c.says), std::string::npos) << c.what << "\n"
                                                                                                 << run.output;
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(outside))
            names.insert(e.path().filename().string());
        // The outside folder still holds only its own file, with its content unchanged, and no PDF
        // was written even when one was asked for.
        EXPECT_EQ(names, std::set<std::string>{"pag01 (200,100).jpg"}) << c.what;
        std::ifstream in(outside / "pag01 (200,100).jpg");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside") << c.what;
        EXPECT_FALSE(fs::exists(pdf)) << c.what;
    }
}

TEST_F(PrintCli, PrintingAgainLeavesTheNewPagesAndTheUsersFilesOnly)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(3);
    ASSERT_EQ(Cli("print " + project.string() + " --dpi 30").exitCode, 0);
    // A file of the user's own in prt, which the next print must keep.
    std::ofstream(project / "prt" / "notes.txt") << "for the lab";
    // A page deleted: the next print leaves two pages, not three.
    WriteAlbum(2);
    const CliRun run = Cli("print " + project.string() + " --dpi 30");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // pag03 from the earlier three-page print is gone, and notes.txt stays.
    EXPECT_EQ(Printed(), (std::set<std::string>{"pag01 (200,100).jpg", "pag02 (200,100).jpg", "notes.txt"}));
    // A finished print leaves no incomplete-print marker and no folder whose name starts with
    // TempPrt in the project.
    EXPECT_FALSE(fs::exists(project / "prt-incompleta.txt"));
    for (const auto& e : fs::directory_iterator(project))
        EXPECT_NE(e.path().filename().string().rfind("TempPrt", 0), 0u) << e.path();
}

TEST_F(PrintCli, CheckSaysWhenPrtHoldsAnUnfinishedPrint)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(1);
    ASSERT_EQ(Cli("print " + project.string() + " --dpi 30").exitCode, 0);
    // After a finished print, check reports no incomplete print and exits below 2.
    const CliRun clean = Cli("check " + project.string());
    EXPECT_EQ(clean.output.find("incomplete print"), std::string::npos) << clean.output;
    EXPECT_LT(clean.exitCode, 2) << clean.output;
    // What a print leaves when it is stopped after some pages, or the
    // program ends while the pages are moved into prt.
    std::ofstream(project / "prt-incompleta.txt") << "x";
    const CliRun marked = Cli("check " + project.string());
    EXPECT_EQ(marked.exitCode, 2) << marked.output;
    // The check output is tab-separated: severity, two "album" fields, then the message.
    EXPECT_NE(marked.output.find("error\talbum\talbum\tincomplete print in prt"), std::string::npos) << marked.output;
    // A print that writes every page clears it.
    ASSERT_EQ(Cli("print " + project.string() + " --dpi 30").exitCode, 0);
    EXPECT_FALSE(fs::exists(project / "prt-incompleta.txt"));
}

TEST_F(PrintCli, AHugePictureIsPrintedInLittleMemory)
{
    // 20000 x 20000 pixels: 1.6 GB decoded whole at four channels; the page
    // needs a few megapixels of it.
    ASSERT_TRUE(testcli::CliIsBuilt());
    const uint8_t colour[3] = {200, 30, 60};
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    const Case cases[] = {
            {"big.png", [&](const std::string& path) { return testutil::WriteOneColourPng(path, 20000, colour); }},
            {"big.tif", [&](const std::string& path) { return testutil::WriteOneColourTiff(path, 20000, colour); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(project / "prt");
        const fs::path picture = project / "img" / c.name;
        fs::create_directories(picture.parent_path());
        ASSERT_TRUE(c.write(picture.string())) << c.name;
        // One colour compresses well, so the file stays under 8 MiB (8u << 20 bytes) while its
        // pixels are huge.
        ASSERT_LT(fs::file_size(picture), 8u << 20) << c.name;
        WriteAlbum(1, 0,
                   std::string("        <immagine name=\"") + c.name
                           + "\" pos_x=\"0\" pos_y=\"0\" scale_x=\"0.8\" scale_y=\"0.8\" rotation=\"0\" red=\"1\" "
                             "green=\"1\" blue=\"1\" brightness=\"1\" contrast=\"0.5\" saturation=\"1\" alpha=\"1\" "
                             "locked=\"0\" level=\"0\" />\n");
        const std::string home = (dir / "home").string();
        // The print runs in a forked child so that wait4 can return that one process's resource
        // use.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child sends stdout and stderr to /dev/null and sets the private home before
            // exec, so its output does not mix with the test's.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            testcli::ExecChild(testcli::CliPath(), {"print", project.string(), "--dpi", "300"});
        }
        int status = 0;
        rusage usage{};
        // wait4 fills `usage` for this child. On Linux ru_maxrss is in kilobytes, so dividing by
        // 1024 gives the megabytes compared with 600.
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        EXPECT_LT(usage.ru_maxrss / 1024, 600) << c.name << ": peak memory of the print, MB";
        // The picture is on the page, in its colour.
        imaging::CImage page;
        ASSERT_TRUE(imaging::LoadImage(page, (project / "prt" / "pag01 (200,100).jpg").string(), {}));
        // Rows hold 3 bytes per pixel, so the centre pixel is at Width/2 times 3 in the middle
        // row.
        const uint8_t* centre = page.Row(page.Height() / 2) + size_t(page.Width() / 2) * 3;
        // The bytes come in the order blue, green, red, so byte 2 holds red. JPEG compression is
        // allowed 4 levels of error.
        EXPECT_NEAR(centre[2], colour[0], 4) << c.name;
        EXPECT_NEAR(centre[1], colour[1], 4) << c.name;
        EXPECT_NEAR(centre[0], colour[2], 4) << c.name;
        // The picture is removed so the next case does not find it in img.
        fs::remove(picture);
    }
}

namespace {

// orlimba-cli print-sheets: the printer job of the program onto a PDF or a
// print queue.
class PrintSheetsCli : public PrintCli {
protected:
    // Returns an empty array when the file cannot be opened, so a check on a missing PDF fails
    // instead of throwing.
    QByteArray Read(const fs::path& file) const
    {
        QFile in(QString::fromStdString(file.string()));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Folders a job leaves behind: the pages' private folder in the project
    // and the lab's prt folder (never written by this job).
    std::set<std::string> ProjectLeftovers() const
    {
        // Only folders count: those whose names start with TempPrt, and prt.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(project))
            if (e.is_directory()
                && (e.path().filename().string().rfind("TempPrt", 0) == 0 || e.path().filename() == "prt"))
                names.insert(e.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(PrintSheetsCli, PdfHoldsFrontsThenBacksPlacedOnThePaper)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    struct Case {
        int pages;
        std::string options;
        double paperWidthMm, paperHeightMm;
        std::vector<int> images; // per PDF page: the fronts, then the backs
    };
    // The album's pages are 200 x 100 mm: each half is 100 x 100 mm.
    const Case cases[] = {
            // An odd count: the last page's left half ends the last back; no white sheet.
            {3, "", 210, 297, {2, 2}},
            {5, "", 210, 297, {2, 2, 2, 2}},
            // An even count: the last back's bottom half is white.
            {2, "--paper a3", 297, 420, {2, 1}},
            {4, "--paper 250x320 --sheets-per-album 2", 250, 320, {2, 2, 1, 1}},
    };
    // PDF image positions are compared in pixels at 50 dpi, about 1.97 per millimetre. MediaBox
    // sizes are in points, 72 per inch.
    const double dpi = 50, perMm = dpi / 25.4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        WriteAlbum(c.pages);
        const fs::path pdf = dir / "fogli.pdf";
        // The old PDF is removed, so a file left by the previous case cannot pass this one.
        fs::remove(pdf);
        const CliRun run = Cli("print-sheets " + project.string() + " --pdf " + pdf.string()
                               + " --dpi 50 --top 20 --gutter 15 --left 3 --bottom 4 " + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The prompt to reload the sheets for the back side appears in the output, answered "yes",
        // without anyone typing.
        EXPECT_NE(run.output.find("Ricaricare i fogli per la stampa sul retro e premere ok: yes"), std::string::npos)
                << run.output;
        EXPECT_NE(run.output.find("100% ("), std::string::npos) << run.output;
        const QByteArray bytes = Read(pdf);
        ASSERT_TRUE(bytes.startsWith("%PDF-"));
        const QList<QSizeF> boxes = testpdf::MediaBoxes(bytes);
        ASSERT_EQ(boxes.size(), qsizetype(c.images.size()));
        for (const QSizeF& box : boxes) {
            EXPECT_NEAR(box.width(), c.paperWidthMm * 72 / 25.4, 1);
            EXPECT_NEAR(box.height(), c.paperHeightMm * 72 / 25.4, 1);
        }
        const QList<QList<testpdf::DrawnImage>> pages = testpdf::ImagesPerPage(bytes);
        ASSERT_EQ(pages.size(), qsizetype(c.images.size()));
        // The first half of the PDF pages are fronts and the second half are backs.
        const size_t sheets = c.images.size() / 2;
        for (size_t p = 0; p < c.images.size(); ++p) {
            const bool front = p < sheets;
            ASSERT_EQ(pages[qsizetype(p)].size(), c.images[p]) << "PDF page " << p;
            for (qsizetype i = 0; i < pages[qsizetype(p)].size(); ++i) {
                const testpdf::DrawnImage& d = pages[qsizetype(p)][i];
                // Half the page, 20 mm down (the bottom one half the paper lower), 15 mm from
                // the left edge on fronts and from the right edge on backs; the other margins
                // do not move it.
                EXPECT_NEAR(d.width, 100 * perMm, 1);
                EXPECT_NEAR(d.height, 100 * perMm, 1);
                // The second image on a sheet sits half the paper height lower. On A4 that is 20 +
                // 148.5 = 168.5 mm, about 332 pixels.
                EXPECT_NEAR(d.top, 20 * perMm + double(i) * c.paperHeightMm * perMm / 2, 1);
                // Backs are mirrored. On A4 the image starts 210 - 100 - 15 = 95 mm from the left
                // edge.
                EXPECT_NEAR(d.x, front ? 15 * perMm : (c.paperWidthMm - 100 - 15) * perMm, 1) << "PDF page " << p;
            }
        }
        // The pages' private folder is gone and the lab's folder untouched.
        EXPECT_EQ(ProjectLeftovers(), std::set<std::string>{});
    }
}

TEST_F(PrintSheetsCli, MissingPictureIsNamedAndFailsTheRunAfterPrinting)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(2, 0,
               "        <immagine name=\"lost.jpg\" pos_x=\"0\" pos_y=\"0\" scale_x=\"0.3\" scale_y=\"0.3\" "
               "rotation=\"0\" locked=\"0\" level=\"0\" />\n");
    const fs::path pdf = dir / "fogli.pdf";
    const CliRun run = Cli("print-sheets " + project.string() + " --pdf " + pdf.string() + " --dpi 30");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("page 1: picture not drawn"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("lost.jpg"), std::string::npos) << run.output;
    // The run still prints every sheet, draws a mark where the missing picture goes, and ends with
    // status 1.
    EXPECT_NE(run.output.find("sheets printed with 1 missing picture(s) marked"), std::string::npos) << run.output;
    // The sheets are there, the mark in the picture's place.
    EXPECT_EQ(testpdf::ImagesPerPage(Read(pdf)).size(), 2);
}

TEST_F(PrintSheetsCli, BadArgumentsAreRefusedAndWriteNothing)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(1);
    const std::string p = project.string(), out = (dir / "out.pdf").string();
    struct Case {
        std::string arguments;
        int exitCode;
        std::string says;
    };
    // Options that are missing or clash exit with 2; bad values, printer names with spaces, a
    // leading dash, a slash or a semicolon, and an unwritable PDF path exit with 1; a project that
    // cannot be opened exits with 3.
    const Case cases[] = {
            {"print-sheets " + p, 2, "usage:"},
            {"print-sheets " + p + " --pdf " + out + " --printer Studio", 2, "usage:"},
            {"print-sheets --pdf " + out, 2, "usage:"},
            {"print-sheets " + p + " --pdf " + out + " --dpi 5", 1, "--dpi must be a resolution from 10 to 1000: 5"},
            {"print-sheets " + p + " --pdf " + out + " --top 101", 1, "--top must be millimetres from 0 to 100: 101"},
            {"print-sheets " + p + " --pdf " + out + " --gutter x", 1, "--gutter must be millimetres"},
            {"print-sheets " + p + " --pdf " + out + " --left -1", 1, "--left must be millimetres"},
            {"print-sheets " + p + " --pdf " + out + " --paper B99", 1, "--paper must be a paper name"},
            {"print-sheets " + p + " --pdf " + out + " --paper 5x5", 1, "--paper must be"},
            {"print-sheets " + p + " --pdf " + out + " --sheets-per-album -2", 1, "--sheets-per-album must be"},
            {"print-sheets " + p + " --printer 'Studio A'", 1, "--printer must be the plain name of a print queue"},
            {"print-sheets " + p + " --printer -x", 1, "--printer must be the plain name"},
            {"print-sheets " + p + " --printer ../x", 1, "--printer must be the plain name"},
            {"print-sheets " + p + " --printer 'a;b'", 1, "--printer must be the plain name"},
            {"print-sheets " + (dir / "none").string() + " --pdf " + out, 3, "Impossibile aprire il progetto."},
            {"print-sheets " + p + " --pdf " + (dir / "no" / "such" / "folder.pdf").string(), 1, "cannot write"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
        // No case wrote the PDF.
        EXPECT_FALSE(fs::exists(out)) << c.arguments;
    }
    // No rejected run left a TempPrt folder or a prt folder in the project.
    EXPECT_EQ(ProjectLeftovers(), std::set<std::string>{});
}

TEST_F(PrintSheetsCli, PrinterGetsEachPassAsAJobThroughLp)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    WriteAlbum(4);
    // An lp of our own in front of the system's: it keeps its arguments and a
    // copy of the file it was given, or refuses the queue as lp does.
    const fs::path bin = dir / "bin", jobs = dir / "jobs", tmp = dir / "tmp";
    fs::create_directories(bin);
    fs::create_directories(jobs);
    fs::create_directories(tmp);
    {
        std::ofstream lp(bin / "lp");
        // The script's arguments are "-d QUEUE ...", so $2 is the queue. n counts the .args files
        // already saved, which numbers the jobs 0, 1 and so on. The loop `for last; do :; done`
        // leaves the last argument in $last, the file to print, and the script copies that file.
        lp << "#!/bin/sh\n"
              "if [ \"$2\" = Missing ]; then echo 'lp: The printer or class does not exist.' >&2; exit 1; fi\n"
              "n=$(ls '"
           << jobs.string()
           << "' | grep -c args)\n"
              "printf '%s\\n' \"$@\" > '"
           << jobs.string()
           << "/'$n.args\n"
              "for last; do :; done\n"
              "cp \"$last\" '"
           << jobs.string()
           << "/'$n.pdf\n"
              "echo \"request id is $2-$n (1 file(s))\"\n";
    }
    // owner_all includes execute permission, which the shell script needs in order to run.
    fs::permissions(bin / "lp", fs::perms::owner_all);
    // PATH is replaced completely, so the lp that is found depends on the path given. TMPDIR
    // points to a folder the test can check.
    const auto cli = [&](const std::string& queue, const std::string& path) {
        return testcli::RunCli("print-sheets " + project.string() + " --printer " + queue + " --dpi 40 --top 20",
                               "HOME=" + (dir / "home").string()
                                       + " XDG_CONFIG_HOME=" + (dir / "home" / ".config").string() + " PATH=" + path
                                       + " TMPDIR=" + tmp.string());
    };
    const CliRun run = cli("Studio_1", bin.string() + ":/usr/bin:/bin");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // lp's own reply appears in the output, which shows the output of each job is passed on.
    EXPECT_NE(run.output.find("request id is Studio_1-0"), std::string::npos) << run.output;
    // Two jobs in order, each named, the file after "--" as one argument.
    const auto lines = [&](const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    };
    const std::vector<std::string> front = lines(jobs / "0.args"), back = lines(jobs / "1.args");
    // Six lines: -d, the queue, -t, the job title, "--" and the file. The test checks the first
    // five and takes the file from the last line.
    ASSERT_EQ(front.size(), 6u);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(front.begin(), front.end() - 1),
              (std::vector<std::string>{"-d", "Studio_1", "-t", "Album Fronte", "--"}));
    EXPECT_EQ(std::vector<std::string>(back.begin(), back.end() - 1),
              (std::vector<std::string>{"-d", "Studio_1", "-t", "Album Retro", "--"}));
    // Exactly two jobs: the fronts, then the backs.
    EXPECT_FALSE(fs::exists(jobs / "2.args"));
    // The fronts, then the backs: two sheets each, the last back white.
    const QList<QList<testpdf::DrawnImage>> fronts = testpdf::ImagesPerPage(Read(jobs / "0.pdf"));
    const QList<QList<testpdf::DrawnImage>> backs = testpdf::ImagesPerPage(Read(jobs / "1.pdf"));
    ASSERT_EQ(fronts.size(), 2);
    ASSERT_EQ(backs.size(), 2);
    EXPECT_EQ(fronts[0].size() + fronts[1].size(), 4);
    // 4 album pages give 4 images on the fronts and 3 on the backs, with the white half of the
    // last back left empty.
    EXPECT_EQ(backs[0].size() + backs[1].size(), 3);
    // The files handed over were private and are gone.
    EXPECT_FALSE(fs::exists(front.back())) << front.back();
    // The temporary files were made under TMPDIR, and nothing of them remains there.
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(ProjectLeftovers(), std::set<std::string>{});

    // A queue lp does not know, and no lp at all: failures with the reason.
    const CliRun missing = cli("Missing", bin.string() + ":/usr/bin:/bin");
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("printer Missing refused the job: lp: The printer or class does not exist."),
              std::string::npos)
            << missing.output;
    // A PATH holding only a folder that does not exist leaves no lp to find.
    const CliRun noLp = cli("Studio_1", (dir / "empty").string());
    EXPECT_EQ(noLp.exitCode, 1) << noLp.output;
    EXPECT_NE(noLp.output.find("the lp command (the CUPS client) is not installed"), std::string::npos) << noLp.output;
    // Said before any page was rendered.
    EXPECT_EQ(noLp.output.find("page 1"), std::string::npos) << noLp.output;
    EXPECT_TRUE(fs::is_empty(tmp));
}
