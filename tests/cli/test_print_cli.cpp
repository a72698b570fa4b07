// orlimba-cli print, run as a separate process on a signed project made in
// the test (user settings isolated in a private HOME).
#include "tests/common/CliProcess.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

using testcli::CliRun;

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
        std::ofstream out(project / "velanza.vzp", std::ios::trunc);
        out << "<velanza paginacorrente=\"" << current
            << "\" numMinPage=\"0\" numMaxPage=\"999\" pageWidth=\"200\" pageHeight=\"100\" rifilo=\"2\">\n"
               "    <dati />\n";
        for (int i = 0; i < pages; ++i)
            out << "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">\n"
                   "        <sfondo red=\"0.5\" green=\"0.5\" blue=\"1\" />\n"
                << (i == 0 ? firstPageObjects : std::string()) << "    </pagina>\n";
        out << "</velanza>\n";
        out.close();
        const CliRun signedRun = Cli("sign " + (project / "velanza.vzp").string() + " --key " + key.string());
        ASSERT_EQ(signedRun.exitCode, 0) << signedRun.output;
    }
    CliRun Cli(const std::string& arguments) const
    {
        return testcli::RunCli(arguments, "HOME=" + (dir / "home").string()
                                                  + " XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
    }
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
    const Case cases[] = {
            {"", {"pag01 (200,100).jpg", "pag02 (200,100).jpg", "pag03 (200,100).jpg"}},
            {"--from 3 --to 2", {"pag02 (200,100).jpg", "pag03 (200,100).jpg"}},
            {"--current --proof", {"pag02 (200,100).jpg"}},
            {"--from 0 --to 1 --aa 2", {"pag01 (200,100).jpg"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(project / "prt");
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
    const CliRun run = Cli("print " + project.string() + " --dpi 30");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("page 1: picture not drawn"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("lost.jpg"), std::string::npos) << run.output;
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
    const Case cases[] = {
            {"print " + p + " --from 1", 2, "usage:"},
            {"print " + p + " --current --from 1 --to 2", 2, "usage:"},
            {"print", 2, "usage:"},
            {"print " + p + " --dpi 0", 1, "--dpi must be a resolution from 1 to 1000"},
            {"print " + p + " --dpi 1001", 1, "--dpi must be"},
            {"print " + p + " --aa 9", 1, "--aa must be"},
            {"print " + p + " --from x --to 2", 1, "page numbers"},
            {"print " + (dir / "none").string(), 2, "Impossibile aprire il progetto."},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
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
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(Printed(), (std::set<std::string>{"pag01 (200,100).jpg", "pag02 (200,100).jpg"}));

    // Nothing is written when the project cannot be opened.
    const CliRun none = Cli("print " + (dir / "none").string() + " --pdf " + (dir / "x.pdf").string());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

TEST_F(PrintCli, DemoAlbumIsMadeFilledAndPrints)
{
    ASSERT_TRUE(testcli::CliIsBuilt());
    const CliRun made = Cli("demo " + (dir / "demo").string() + " --pictures 3");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const fs::path demo = dir / "demo" / "Demo";
    EXPECT_NE(made.output.find(demo.string()), std::string::npos) << made.output;
    // Every one of the nine slots holds one of the pictures, in turn.
    std::ifstream in(demo / "velanza.vzp", std::ios::binary);
    const std::string album((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int slots = 0;
    for (size_t at = album.find("<immagine "); at != std::string::npos; at = album.find("<immagine ", at + 1)) {
        ++slots;
        EXPECT_EQ(album.compare(at, 16, "<immagine name=\""), 0);
        EXPECT_NE(album.compare(at, 18, "<immagine name=\"\""), 0) << "an empty slot";
    }
    EXPECT_EQ(slots, 9);
    const CliRun run = Cli("print " + demo.string() + " --dpi 20 --pdf " + (dir / "demo.pdf").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(demo / "prt"))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"retro.jpg", "fronte.jpg", "pag02 (300,200).jpg", "pag03 (300,200).jpg",
                                            "pag04 (300,200).jpg"}));
    EXPECT_TRUE(fs::exists(dir / "demo.pdf"));
    EXPECT_EQ(Cli("demo " + (dir / "demo").string() + " --pictures 0").exitCode, 1);
}
