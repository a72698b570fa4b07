// orlimba-cli as a newcomer meets it, run as a separate process on projects
// made in the test (user settings in a private HOME): importing a folder,
// what fill says, page sizes with units, placing a text from a script, and
// one exit status for a project that cannot be opened.
#include "tests/common/CliProcess.h"
#include "tests/common/TempFolder.h"

#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testcli::CliResult;

// Each test gets its own temporary folder, with a private home inside it. Every CLI run is given
// that home and its .config folder, so user settings never come from the machine running the
// tests.
class CliUsage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running when the CLI binary is not
        // there.
        ASSERT_TRUE(testcli::CliIsBuilt());
        fs::create_directories(home);
        // The program's default key beside the binaries (made when missing).
        key = fs::path(ORLIMBA_BINARY_DIR) / "private.key";
        // genkey must exit 0 whether it makes the key or finds it already present.
        ASSERT_EQ(Run({"genkey", key.string()}).code, 0);
    }
    CliResult Run(const std::vector<std::string>& args) const
    {
        return testcli::RunCliArgs(args, home.string(), (home / ".config").string());
    }
    // A new project dir/NAME of 200 x 100 mm with one page.
    fs::path MakeProject(const std::string& name) const
    {
        // EXPECT, not ASSERT, because the helper returns a path; a failed creation shows up again
        // when the caller uses the project.
        const CliResult made = Run({"new", dir.string(), name, "--size", "200x100", "--key", key.string()});
        EXPECT_EQ(made.code, 0) << made.err;
        return dir / name;
    }
    // Replaces the project's pages by PAGES (each the XML of its objects) and signs it.
    void WritePages(const fs::path& project, const std::vector<std::string>& pages) const
    {
        // The new XML replaces the whole project file. Width and height match the 200 x 100 of
        // MakeProject, and the sign step that follows is what lets the CLI open the file again.
        std::string xml = "<velanza paginacorrente=\"0\" numMinPage=\"0\" numMaxPage=\"999\" pageWidth=\"200\" "
                          "pageHeight=\"100\" rifilo=\"2\">\n    <dati />\n";
        for (const std::string& objects : pages)
            xml += "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">\n" + objects + "    </pagina>\n";
        testutil::WriteFile(project / "velanza.vzp", xml + "</velanza>\n");
        const CliResult signedRun = Run({"sign", (project / "velanza.vzp").string(), "--key", key.string()});
        ASSERT_EQ(signedRun.code, 0) << signedRun.err;
    }
    // A small picture in the format its extension names.
    static void WritePicture(const fs::path& path, const char* format, int width = 40, int height = 30)
    {
        // The format is passed apart from the path, so a file can carry content that does not
        // match its extension (see y.tif below).
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format)) << path;
    }
    // Splits text on newlines; a final newline does not add an empty line.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The names of the project's image list, in list order.
    static std::vector<std::string> ListNames(const fs::path& project)
    {
        std::vector<std::string> names;
        // When the list cannot be loaded, the result is empty rather than an error.
        auto list = velz_imagelist::CMImageList::LoadImageList(project.string());
        if (list)
            for (const auto& e : list->Entries())
                names.push_back(e->name);
        return names;
    }

    testutil::TempFolder tmp;
    // `tmp` is declared before these members, so it exists when `dir` is initialised from its
    // path; members are initialised in the order they are declared.
    fs::path dir = tmp.path(), home = dir / "home", key;
};

// ---------------------------------------------------------------- exit status

TEST_F(CliUsage, EveryCommandEndsWithThreeForAProjectItCannotOpen)
{
    const CliResult help = Run({"--help"});
    ASSERT_EQ(help.code, 0);
    // The help text itself must document exit status 3.
    EXPECT_NE(help.out.find("3 a project that cannot be opened"), std::string::npos) << help.out;

    // "P" stands for the project as each case gives it.
    struct Case {
        std::vector<std::string> args;
        // resave is the only command that takes the vzp file rather than the folder, and it is
        // skipped for the tampered project.
        bool checksSignature = true;
    };
    const std::string out = (dir / "out").string();
    testutil::WriteFile(dir / "script.txt", "print-state\n");
    const std::vector<Case> commands = {
            {{"check", "P"}},
            {{"open", "P"}},
            {{"import", "P", (dir / "x.jpg").string()}},
            {{"import-cd", "P", (dir / "cd").string()}},
            {{"send-to-lab", "P", out}},
            {{"print", "P"}},
            {{"print-sheets", "P", "--pdf", out + ".pdf"}},
            {{"render", "P", "--page", "1", "--height", "10", "--out", out + ".png"}},
            {{"run", "P", (dir / "script.txt").string()}},
            {{"save-template", "P", out + ".vzt"}},
            {{"fill", "P"}},
            {{"resave", "P/velanza.vzp", out + ".vzp"}, false},
    };
    // Every command whose usage takes a PROJECT is in the table.
    std::set<std::string> inTable;
    for (const Case& c : commands)
        inTable.insert(c.args[0]);
    for (const std::string& line : Lines(help.out)) {
        // A usage line starts with two spaces, and its usage part ends at the first run of three
        // spaces. Only " PROJECT" in that part counts, not in the description. For "  print
        // PROJECT ..." the first word gives "print".
        const size_t usageEnd = line.find("   ");
        if (line.rfind("  ", 0) == 0 && line.substr(0, usageEnd).find(" PROJECT") != std::string::npos) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            EXPECT_TRUE(inTable.count(name)) << name << " takes a project and is not tested here";
        }
    }

    const fs::path tampered = MakeProject("Tampered");
    std::string text = testutil::ReadFile(tampered / "velanza.vzp");
    const size_t at = text.find("pageWidth=\"200\"");
    ASSERT_NE(at, std::string::npos);
    // The 11 characters of `pageWidth="` put at+11 on the first digit, so 200 becomes 300. The
    // file is not signed again, so only the signature check can fail.
    text[at + 11] = '3'; // 200 -> 300 mm, not signed again
    testutil::WriteFile(tampered / "velanza.vzp", text);
    const fs::path broken = MakeProject("Broken");
    // The XML is malformed but then signed, so this project fails at parsing, not at the
    // signature.
    testutil::WriteFile(broken / "velanza.vzp", "<velanza><pagina></velanza>");
    ASSERT_EQ(Run({"sign", (broken / "velanza.vzp").string(), "--key", key.string()}).code, 0);

    const struct {
        const char* what;
        fs::path project;
        bool signatureOnly;
    } projects[] = {{"missing", dir / "none", false}, {"broken", broken, false}, {"tampered", tampered, true}};
    for (const auto& p : projects) {
        for (const Case& c : commands) {
            if (p.signatureOnly && !c.checksSignature)
                continue;
            std::vector<std::string> args = c.args;
            // "P" becomes the project path, and "P/velanza.vzp" becomes the project path plus
            // "/velanza.vzp", because substr(1) keeps everything after the P.
            for (std::string& a : args)
                if (a == "P" || a == "P/velanza.vzp")
                    a = p.project.string() + a.substr(1);
            const CliResult r = Run(args);
            EXPECT_EQ(r.code, 3) << p.what << ": " << args[0] << "\n" << r.err;
            EXPECT_NE(r.err.find("Impossibile aprire il progetto."), std::string::npos) << args[0] << "\n" << r.err;
            // A failed open writes nothing to standard output.
            EXPECT_EQ(r.out, "") << p.what << ": " << args[0];
        }
    }
    // No command created its output file.
    EXPECT_FALSE(fs::exists(out + ".pdf"));
    EXPECT_FALSE(fs::exists(out + ".vzp"));
}

// ---------------------------------------------------------------- import of a folder

TEST_F(CliUsage, ImportOfAFolderTakesThePicturesDirectlyInItAndCountsThem)
{
    // The folder mixes pictures with upper-case and mixed-case extensions, a .jpg that is not a
    // picture, a text file, a hidden picture, a picture in a subfolder and a link to a picture
    // outside. Only the first four are expected as imports, and the count of 5 adds broken.jpg.
    // The hidden file, the link, the text file and the subfolder are neither imported nor counted.
    const fs::path project = MakeProject("P");
    const fs::path pics = dir / "pics";
    fs::create_directories(pics / "sub");
    fs::create_directories(dir / "elsewhere");
    WritePicture(pics / "a.JPG", "JPEG");
    WritePicture(pics / "b.jpeg", "JPEG");
    WritePicture(pics / "c.png", "PNG");
    WritePicture(pics / "e.Bmp", "BMP");
    testutil::WriteFile(pics / "broken.jpg", "not a picture");
    testutil::WriteFile(pics / "notes.txt", "not a picture either");
    WritePicture(pics / ".hidden.jpg", "JPEG");
    WritePicture(pics / "sub" / "inner.jpg", "JPEG");
    WritePicture(dir / "elsewhere" / "outside.jpg", "JPEG");
    fs::create_symlink(dir / "elsewhere" / "outside.jpg", pics / "link.jpg");

    const CliResult r = Run({"import", project.string(), pics.string()});
    // One failed file makes the exit status 1, even though the others were imported.
    EXPECT_EQ(r.code, 1) << r.err; // broken.jpg failed
    std::vector<std::string> imported;
    for (const std::string& line : Lines(r.out))
        imported.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(imported, (std::vector<std::string>{"a.JPG", "b.jpeg", "c.png", "e.Bmp"})) << r.out;
    EXPECT_NE(r.err.find("broken.jpg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("orlimba-cli: import: 4 of 5 imported, 1 failed\n"), std::string::npos) << r.err;
    // The image list holds exactly what the output reported, in the same order.
    EXPECT_EQ(ListNames(project), imported);

    // Files and folders together; a folder of pictures only imports cleanly.
    const fs::path more = dir / "more";
    fs::create_directories(more);
    // The picture is PNG data under a .tif name. It is taken because of its extension and decoded
    // by its content.
    WritePicture(more / "y.tif", "PNG"); // the readers go by the bytes, the folder by the name
    WritePicture(more / "z.PNG", "PNG");
    WritePicture(dir / "single.jpg", "JPEG");
    const CliResult both = Run({"import", project.string(), more.string(), (dir / "single.jpg").string()});
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_NE(both.err.find("orlimba-cli: import: 3 of 3 imported, 0 failed\n"), std::string::npos) << both.err;
    // The 4 earlier pictures plus these 3 make 7.
    EXPECT_EQ(ListNames(project).size(), 7u);

    // A folder with no picture in it is a failure, said as such.
    const fs::path none = dir / "none";
    fs::create_directories(none / "deeper");
    testutil::WriteFile(none / "readme.txt", "text");
    // The only picture is one level down. Folders are not searched below their top level, so
    // nothing is found, the exit status is 1 and the list stays at 7.
    WritePicture(none / "deeper" / "d.jpg", "JPEG");
    const CliResult empty = Run({"import", project.string(), none.string()});
    EXPECT_EQ(empty.code, 1) << empty.err;
    EXPECT_NE(empty.err.find("no pictures in this folder"), std::string::npos) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(ListNames(project).size(), 7u);
}

// ---------------------------------------------------------------- fill

TEST_F(CliUsage, FillSaysWhichPictureWentIntoWhichSlot)
{
    const fs::path project = MakeProject("P");
    // Builds an empty-named picture slot with the given bookmark and x position. std::to_string
    // writes six decimals, for example "-0.400000".
    auto slot = [](int bookmark, double x) {
        return "        <immagine name=\"\" bookmark=\"" + std::to_string(bookmark) + "\" pos_x=\"" + std::to_string(x)
               + "\" pos_y=\"0\" scale_x=\"0.3\" scale_y=\"0.3\" rotation=\"0\" locked=\"0\" level=\"0\" />\n";
    };
    // Page 1 gets slots 1 and 2, and page 2 gets one slot.
    WritePages(project, {slot(1, -0.4) + slot(2, 0.4), slot(3, 0.0)});
    // With an empty image list, fill exits 0, prints nothing on stdout and explains the situation
    // on stderr.
    const CliResult emptyList = Run({"fill", project.string()});
    EXPECT_EQ(emptyList.code, 0) << emptyList.err;
    EXPECT_EQ(emptyList.out, "");
    EXPECT_NE(emptyList.err.find("the image list is empty"), std::string::npos) << emptyList.err;

    WritePicture(dir / "b.jpg", "JPEG");
    WritePicture(dir / "a.jpg", "JPEG");
    // Imported in the order a, then b. The stored names follow that order (1.jpg is a.jpg), not
    // the order the files were written.
    ASSERT_EQ(Run({"import", project.string(), (dir / "a.jpg").string(), (dir / "b.jpg").string()}).code, 0);

    const CliResult all = Run({"fill", project.string()});
    EXPECT_EQ(all.code, 0) << all.err;
    // Two pictures fill three slots: the third slot goes back to the first picture.
    EXPECT_EQ(all.out, "page 1 slot 1: 1.jpg (a.jpg)\npage 1 slot 2: 2.jpg (b.jpg)\npage 2 slot 1: 1.jpg (a.jpg)\n");
    EXPECT_NE(all.err.find("3 slots on 2 pages filled from 2 pictures"), std::string::npos) << all.err;

    // With `--page 2 --from 1` only page 2 is filled again, and its slot gets the second picture,
    // 2.jpg.
    const CliResult one = Run({"fill", project.string(), "--page", "2", "--from", "1"});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "page 2 slot 1: 2.jpg (b.jpg)\n");
    // What it printed is what the project holds.
    auto album = model::LoadTree((project / "velanza.vzp").string(), nullptr);
    ASSERT_NE(album, nullptr);
    std::vector<std::string> names;
    for (int p = 0; p < album->PageCount(); ++p) {
        treeNode::NodeList photos;
        album->Page(p)->CollectByKind(treeNode::kKindPhoto, photos);
        for (treeNode::CTreeNode* n : photos)
            names.push_back(dynamic_cast<treeNode::CImgTreeNode&>(*n).PictureName());
    }
    // Page 1 keeps what the first fill put there, and page 2 now holds 2.jpg.
    EXPECT_EQ(names, (std::vector<std::string>{"1.jpg", "2.jpg", "2.jpg"}));
}

// ---------------------------------------------------------------- page sizes

TEST_F(CliUsage, PageSizesTakeAUnitAndASmallBareSizeIsWarnedAbout)
{
    struct Case {
        const char* size;
        int code;
        const char* title; // what open says of the new project
        const char* says;  // on stderr ("" nothing)
    };
    // 30x20cm becomes 300 x 200 mm, and 21.5x30cm becomes 215 x 300. The smallest width allowed is
    // 20 mm, so 2x3cm (20 x 30) passes and bare 10x10 fails. 2.55x30cm is refused because 25.5 mm
    // is not a whole number of millimetres, and -30x20cm reports -300.
    const Case cases[] = {
            {"300x200", 0, "300 x 200", ""},
            {"300x200mm", 0, "300 x 200", ""},
            {"30x20cm", 0, "300 x 200", ""},
            {"21.5x30cm", 0, "215 x 300", ""},
            {"50x50", 0, "50 x 50", ""},
            {"30x30", 0, "30 x 30",
             "orlimba-cli: new: warning: 30x30 is read as millimetres (3.0 x 3.0 cm); write 30x30cm for centimetres\n"},
            {"45x200", 0, "45 x 200", "(4.5 x 20.0 cm); write 45x200cm"},
            {"10x10", 2, nullptr, "write 10x10cm for centimetres"},
            {"2x3cm", 0, "20 x 30", ""},
            {"30x30in", 2, nullptr, "30x20cm"},
            {"2.55x30cm", 2, nullptr, "in centimetres"},
            {"300.5x200", 2, nullptr, "in whole millimetres"},
            {"300x", 2, nullptr, "WIDTHxHEIGHT"},
            {"cmx20cm", 2, nullptr, "WIDTHxHEIGHT"},
            {"infx20cm", 2, nullptr, "WIDTHxHEIGHT"},
            {"-30x20cm", 2, nullptr, "width must be 20 to 2000 millimetres, not -300"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case makes its own project, named A, B, C and so on, so a folder from one case
        // never affects the next.
        const std::string name(1, char('A' + n++));
        const CliResult r = Run({"new", dir.string(), name, "--size", c.size, "--key", key.string()});
        EXPECT_EQ(r.code, c.code) << c.size << "\n" << r.err;
        // An empty `says` demands an empty stderr. Otherwise the text only has to appear in it.
        if (*c.says)
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.size << "\n" << r.err;
        else
            EXPECT_EQ(r.err, "") << c.size;
        // A refused size must leave no project folder behind.
        if (c.title)
            EXPECT_EQ(Run({"open", (dir / name).string()}).out, name + " (" + c.title + ")\npages: 1\n") << c.size;
        else
            EXPECT_FALSE(fs::exists(dir / name)) << c.size;
    }
}

// ---------------------------------------------------------------- add-text

TEST_F(CliUsage, ScriptPlacesATextWithTheDefaultSettingsAndKeepsItsCharacters)
{
    const fs::path project = MakeProject("P");
    // The text holds non-ASCII UTF-8, an ampersand and double quotes. In the script the quotes are
    // escaped with backslashes, and they must come back as plain quotes.
    const std::string greeting = "Auguri, \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 & \xF0\x9F\x98\x80 \"sposi\"";
    testutil::WriteFile(dir / "text.txt", "add-text \"Auguri, \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 & "
                                          "\xF0\x9F\x98\x80 \\\"sposi\\\"\" 0.25 -0.125 0.05\n"
                                          "add-text Prova\n"
                                          "print-state\n");
    const CliResult r = Run({"run", project.string(), (dir / "text.txt").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // print-state shows the first text with the X, Y and height given in the script. The bare
    // "add-text Prova" shows 0, 0 and 0.1, its default placement and height.
    EXPECT_NE(
            r.out.find(
                    "| testo 0.250000 -0.125000 0.050000 0.050000 0.000000 | testo 0.000000 0.000000 0.100000 0.100000 "
                    "0.000000\n"),
            std::string::npos)
            << r.out;
    // open succeeds, so the run saved the project and signed it again.
    EXPECT_EQ(Run({"open", project.string()}).code, 0) << "the project was saved and signed";

    auto album = model::LoadTree((project / "velanza.vzp").string(), nullptr);
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->Page(0)->ChildCount(), 2u);
    std::vector<std::string> texts;
    for (size_t i = 0; i < 2; ++i) {
        // dynamic_cast returns null for a child that is not a text, which fails the ASSERT.
        auto* text = dynamic_cast<treeNode::CTestoTreeNode*>(album->Page(0)->Child(i));
        ASSERT_NE(text, nullptr);
        texts.push_back(text->Text());
        EXPECT_EQ(text->Font().faceName, "Arial"); // the text dialog's first settings
        EXPECT_EQ(text->Params().color, 0x0000FFu);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{greeting, "Prova"}));

    // Lines it refuses stop the script with their reason; nothing is saved.
    const std::string before = testutil::ReadFile(project / "velanza.vzp");
    struct Bad {
        const char* line;
        const char* says;
    };
    const Bad bad[] = {
            {"add-text", "give TEXT"},
            {"add-text \"open quote", "no closing quote"},
            {"add-text Hi 0.1", "X and Y together"},
            {"add-text Hi x 0", "X must be a number"},
            {"add-text Hi 0 0 0", "HEIGHT must be"},
            {"add-text \"\"", "the text is empty"},
            {"add-text \"a\"b", "a space must follow"},
            {"add-text \xFF\xFE", "UTF-8"},
            {"add-text \"tab\there\"", "control characters"},
    };
    for (const Bad& b : bad) {
        testutil::WriteFile(dir / "bad.txt", std::string("page 1\n") + b.line + "\nsave\n");
        const CliResult refused = Run({"run", project.string(), (dir / "bad.txt").string()});
        EXPECT_EQ(refused.code, 2) << b.line;
        EXPECT_NE(refused.err.find(":2: add-text"), std::string::npos) << b.line << "\n" << refused.err;
        EXPECT_NE(refused.err.find(b.says), std::string::npos) << b.line << "\n" << refused.err;
    }
    // None of the refused scripts changed a byte of the project file.
    EXPECT_EQ(testutil::ReadFile(project / "velanza.vzp"), before);
}

} // namespace
