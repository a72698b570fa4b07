// orlimba-cli render, run as a separate process on a signed project made in
// the test (user settings isolated in a private HOME).
#include "tests/common/CliProcess.h"
#include "tests/common/TempFolder.h"

#include "app/core/Settings.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testcli::CliRun;

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "home");
        // The program's default key beside the binaries (made when missing,
        // as set-up does); the settings of the private HOME are the defaults.
        key = fs::path(ORLIMBA_BINARY_DIR) / "private.key";
        ASSERT_EQ(Cli("genkey " + key.string()).exitCode, 0);
        // The project: 200 x 100 mm, one page with a red background.
        const CliRun made = Cli("new " + dir.string() + " P --size 200x100 --key " + key.string());
        ASSERT_EQ(made.exitCode, 0) << made.output;
        project = dir / "P";
        WritePage("");
    }
    // Writes the project's one page: a red background under OBJECTS (the
    // elements' XML), and signs it.
    void WritePage(const std::string& objects) const
    {
        std::ofstream(project / "velanza.vzp", std::ios::trunc)
                << "<velanza paginacorrente=\"0\" numMinPage=\"0\" numMaxPage=\"999\" pageWidth=\"200\" "
                   "pageHeight=\"100\" rifilo=\"2\">\n"
                   "    <dati />\n"
                   "    <pagina estesa=\"0\" modo_disegno_esteso=\"0\">\n"
                   "        <sfondo red=\"1\" green=\"0\" blue=\"0\" />\n"
                << objects
                << "    </pagina>\n"
                   "</velanza>\n";
        const CliRun signedRun = Cli("sign " + (project / "velanza.vzp").string() + " --key " + key.string());
        ASSERT_EQ(signedRun.exitCode, 0) << signedRun.output;
    }
    // A photograph 0.3 page heights tall at (X, 0).
    static std::string Photo(const std::string& name, double x)
    {
        return "        <immagine name=\"" + name + "\" pos_x=\"" + std::to_string(x)
               + "\" pos_y=\"0.000000\" scale_x=\"0.300000\" scale_y=\"0.300000\" rotation=\"0.000000\" "
                 "red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" brightness=\"1.000000\" "
                 "contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" level=\"0\" />\n";
    }
    CliRun Cli(const std::string& arguments) const
    {
        return testcli::RunCli(arguments, "HOME=" + (dir / "home").string()
                                                  + " XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
    }

    testutil::TempFolder tmp;
    fs::path dir = tmp.path(), key, project;
};

} // namespace

TEST_F(RenderCli, DrawsThePageAtTheAskedHeight)
{
    for (const char* name : {"page.png", "page.jpg"}) {
        const fs::path out = dir / name;
        const CliRun run = Cli("render " + project.string() + " --page 1 --height 100 --out " + out.string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        QImage img(QString::fromStdString(out.string()));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(img.width(), 200) << name;
        EXPECT_EQ(img.height(), 100) << name;
        const QRgb c = img.pixel(100, 50);
        EXPECT_GE(qRed(c), 250) << name;
        EXPECT_LE(qGreen(c), 6) << name;
        EXPECT_LE(qBlue(c), 6) << name;
    }
}

TEST_F(RenderCli, OutlineOnlyWhenAsked)
{
    const fs::path plain = dir / "plain.png", lined = dir / "lined.png";
    ASSERT_EQ(Cli("render " + project.string() + " --page 1 --height 100 --out " + plain.string()).exitCode, 0);
    ASSERT_EQ(Cli("render " + project.string() + "/velanza.vzp --page 1 --height 100 --outline --out " + lined.string())
                      .exitCode,
              0);
    const QImage a(QString::fromStdString(plain.string())), b(QString::fromStdString(lined.string()));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    // The fold line runs down the middle of a 2:1 page.
    auto darkNearMiddle = [](const QImage& img) {
        for (int x = 98; x <= 102; ++x)
            if (qRed(img.pixel(x, 30)) < 100)
                return true;
        return false;
    };
    EXPECT_FALSE(darkNearMiddle(a));
    EXPECT_TRUE(darkNearMiddle(b));
}

TEST_F(RenderCli, ExitCodesForBadProjectsPagesAndOutputs)
{
    const CliRun missing = Cli("render " + (dir / "nothing").string() + " --page 1 --height 10 --out x.png");
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.output.find("Impossibile aprire il progetto."), std::string::npos) << missing.output;

    // A project whose file was changed after signing does not open.
    std::ofstream(project / "velanza.vzp", std::ios::app) << "\n";
    EXPECT_EQ(Cli("render " + project.string() + " --page 1 --height 10 --out " + (dir / "x.png").string()).exitCode,
              3);
    ASSERT_EQ(Cli("sign " + (project / "velanza.vzp").string() + " --key " + key.string()).exitCode, 0);

    const CliRun noPage = Cli("render " + project.string() + " --page 2 --height 10 --out " + (dir / "x.png").string());
    EXPECT_EQ(noPage.exitCode, 1);
    EXPECT_NE(noPage.output.find("page"), std::string::npos);
    EXPECT_EQ(Cli("render " + project.string() + " --page 1 --height 0 --out " + (dir / "x.png").string()).exitCode, 1);
    EXPECT_EQ(Cli("render " + project.string() + " --page 1 --height 10 --out " + (dir / "x.gif").string()).exitCode,
              1);
    EXPECT_FALSE(fs::exists(dir / "x.gif"));
    EXPECT_EQ(Cli("render " + project.string() + " --page 1").exitCode, 2);
}

TEST_F(RenderCli, PicturesAreReadOnlyAsFilesInsideTheProject)
{
    // img/ holds one photograph of its own and a planted link to a
    // photograph outside the project: drawing keeps a reduced copy in the
    // first and never writes through the link.
    auto writeJpeg = [](const fs::path& path) {
        imaging::CImage image;
        ASSERT_TRUE(image.CreateChannels(1600, 1200, 3));
        for (int y = 0; y < 1200; ++y)
            std::memset(image.Row(y), y % 200, size_t(image.RowBytes()));
        const imaging::ImageFileResult saved = imaging::SaveImage(image, path.string(), imaging::kImageJpeg, 90);
        ASSERT_TRUE(saved) << saved.error;
    };
    fs::create_directories(project / "img");
    writeJpeg(project / "img" / "1.jpg");
    writeJpeg(dir / "outside.jpg");
    fs::create_symlink(dir / "outside.jpg", project / "img" / "2.jpg");
    const auto ownSize = fs::file_size(project / "img" / "1.jpg");
    const auto outsideSize = fs::file_size(dir / "outside.jpg");
    WritePage(Photo("1.jpg", -0.5) + Photo("2.jpg", 0.5));

    const CliRun run = Cli("render " + project.string() + " --page 1 --height 100 --out " + (dir / "p.png").string());
    EXPECT_EQ(run.exitCode, 1) << "a picture of the page was not drawn";
    EXPECT_NE(run.output.find("Symbolic link refused: " + (project / "img" / "2.jpg").string()), std::string::npos)
            << run.output;
    EXPECT_GT(fs::file_size(project / "img" / "1.jpg"), ownSize);
    EXPECT_EQ(fs::file_size(dir / "outside.jpg"), outsideSize) << "a file outside the project grew";
    EXPECT_TRUE(fs::is_symlink(project / "img" / "2.jpg"));

    // The project folder itself may be reached through a link.
    fs::create_directory_symlink(project, dir / "P-link");
    const CliRun viaLink =
            Cli("render " + (dir / "P-link").string() + " --page 1 --height 100 --out " + (dir / "q.png").string());
    EXPECT_EQ(fs::file_size(dir / "outside.jpg"), outsideSize);
    EXPECT_NE(viaLink.exitCode, 3) << viaLink.output;
    EXPECT_EQ(viaLink.output.find("1.jpg"), std::string::npos) << viaLink.output;
}

TEST_F(RenderCli, BicubicResizingSettingChangesTheFullRendering)
{
    // A 16 x 16 checkerboard photograph shown 60 pixels tall: with bicubic
    // resizing it is enlarged to its drawn size before it becomes a texture,
    // without it the 16 x 16 texture is stretched by the device.
    QImage checker(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    ASSERT_TRUE(checker.save(QString::fromStdString((dir / "checker.png").string()), "PNG"));
    const CliRun imported = Cli("import " + project.string() + " " + (dir / "checker.png").string());
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    WritePage(Photo("1.jpg", 0.0));

    auto render = [&](int bicubic, const std::string& name) {
        app::Settings settings(
                QString::fromStdString((dir / "home" / ".config" / "Calvodis" / "orlimba.conf").string()));
        EXPECT_TRUE(settings.SetBicubicResizing(bicubic != 0));
        const fs::path out = dir / name;
        const CliRun run = Cli("render " + project.string() + " --full --page 1 --height 200 --out " + out.string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        QImage image(QString::fromStdString(out.string()));
        EXPECT_FALSE(image.isNull()) << name;
        return image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage on = render(1, "on.png"), off = render(0, "off.png"), onAgain = render(1, "on2.png");
    ASSERT_EQ(on.size(), off.size());
    ASSERT_EQ(on.size(), onAgain.size());
    int differing = 0, photo = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) {
            differing += on.pixel(x, y) != off.pixel(x, y);
            photo += qRed(on.pixel(x, y)) != 255 || qGreen(on.pixel(x, y)) != 0; // not the red background
        }
    EXPECT_GT(photo, 1000) << "the photograph is drawn";
    EXPECT_GT(differing, photo / 4) << "the setting changes how the photograph is enlarged";
    EXPECT_EQ(on, onAgain) << "the same setting draws the same page";
}

TEST_F(RenderCli, MissingPicturesAreNamedMarkedAndFailTheRun)
{
    // One imported photograph (preview img/1.jpg, reference rif/1.png),
    // white, 60 pixels tall at the page's left; the background is red.
    QImage white(40, 40, QImage::Format_RGB32);
    white.fill(0xFFFFFFFFu);
    ASSERT_TRUE(white.save(QString::fromStdString((dir / "white.png").string()), "PNG"));
    const CliRun imported = Cli("import " + project.string() + " " + (dir / "white.png").string());
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    ASSERT_TRUE(fs::exists(project / "img" / "1.jpg") && fs::exists(project / "rif" / "1.png"));
    WritePage(Photo("1.jpg", -0.5));

    enum class Seen { Photo, Mark };
    const struct {
        const char* name;
        const char* removed; // file of the project moved away ("" none)
        bool full;
        int exitCode;
        Seen seen;
    } cases[] = {
            {"previews, all there", "", false, 0, Seen::Photo},
            {"full, all there", "", true, 0, Seen::Photo},
            {"previews, preview missing", "img/1.jpg", false, 1, Seen::Mark},
            {"full, reference missing", "rif/1.png", true, 1, Seen::Mark},
            {"previews, reference missing", "rif/1.png", false, 0, Seen::Photo},
    };
    for (const auto& c : cases) {
        const fs::path removed = project / c.removed, aside = dir / "aside";
        if (*c.removed)
            fs::rename(removed, aside);
        const fs::path out = dir / "page.png";
        fs::remove(out);
        const CliRun run = Cli("render " + project.string() + (c.full ? " --full" : "")
                               + " --page 1 --height 200 --out " + out.string());
        if (*c.removed)
            fs::rename(aside, removed);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.output;
        const size_t named = run.output.find("picture not drawn: ");
        if (c.seen == Seen::Mark) {
            EXPECT_NE(named, std::string::npos) << c.name << ": " << run.output;
            EXPECT_NE(run.output.find(removed.string()), std::string::npos) << c.name << ": " << run.output;
        } else {
            EXPECT_EQ(named, std::string::npos) << c.name << ": " << run.output;
        }
        // The page is written either way; the photograph's place (off the
        // mark's cross) shows the white photograph or the light grey mark.
        const QImage page = QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(page.size(), QSize(400, 200)) << c.name;
        const QRgb at = page.pixel(114, 100);
        const int expected = c.seen == Seen::Photo ? 255 : 0xE0;
        EXPECT_NEAR(qRed(at), expected, 12) << c.name;
        EXPECT_NEAR(qGreen(at), expected, 12) << c.name;
        EXPECT_NEAR(qBlue(at), expected, 12) << c.name;
        EXPECT_EQ(page.pixel(300, 100), qRgb(255, 0, 0)) << c.name << ": background";
    }
}

TEST_F(RenderCli, DrawsTextsFromTheFileAndNamesAMissingFontOnce)
{
    // Two texts as the file stores them: a white "I" in a known face on the
    // left, and one in a face nobody has on the right (drawn all the same).
    // Each face drawn with another font is named once.
    auto text = [](double x, const std::string& face) {
        return "        <testo testo=\"I\" pos_x=\"" + std::to_string(x)
               + "\" pos_y=\"0.000000\" scale_x=\"0.400000\" scale_y=\"0.400000\" scale_z=\"0.000000\" "
                 "rotation_x=\"0.000000\" rotation_y=\"0.000000\" rotation=\"0.000000\" red=\"255\" green=\"255\" "
                 "blue=\"255\" alpha=\"1.000000\" specular_red=\"0\" specular_green=\"0\" specular_blue=\"0\" "
                 "specular_highlights=\"0\" shadow=\"0\" light_distance=\"0.500000\" light_position=\"0.785375\" "
                 "shadow_blur=\"0\" shadow_red=\"0\" shadow_green=\"0\" shadow_blue=\"0\" lfCharSet=\"0\" "
                 "lfClipPrecision=\"0\" lfEscapement=\"0\" lfFaceName=\""
               + face
               + "\" lfHeight=\"72\" lfItalic=\"0\" lfOrientation=\"0\" lfOutPrecision=\"0\" "
                 "lfPitchAndFamily=\"0\" lfQuality=\"0\" lfStrikeOut=\"0\" lfUnderline=\"0\" lfWeight=\"400\" "
                 "lfWidth=\"0\" locked=\"0\" level=\"0\" />\n";
    };
    WritePage(text(-0.5, "Arial") + text(0.5, "Nobody Has This Face") + text(0.7, "Nobody Has This Face"));
    const fs::path out = dir / "texts.png";
    const CliRun run = Cli("render " + project.string() + " --page 1 --height 200 --out " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    QImage img(QString::fromStdString(out.string()));
    ASSERT_FALSE(img.isNull());
    // Page 400 x 200 pixels: x = -0.5 is column 100, x = 0.5 column 300.
    for (int col : {100, 300, 340}) {
        const QRgb c = img.pixel(col, 100);
        EXPECT_GE(qGreen(c), 250) << col;
        EXPECT_GE(qBlue(c), 250) << col;
    }
    EXPECT_LE(qGreen(img.pixel(200, 100)), 6); // the red background between them
    size_t notices = 0;
    for (size_t at = run.output.find("Nobody Has This Face"); at != std::string::npos;
         at = run.output.find("Nobody Has This Face", at + 1))
        ++notices;
    EXPECT_EQ(notices, 1u) << run.output;
    // Arial is drawn with the stand-in fontconfig declares for it, and says so.
    const size_t arial = run.output.find("Arial drawn with Liberation Sans");
    EXPECT_NE(arial, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Arial", arial + 1), std::string::npos) << run.output;
}
