// The command line on real projects: import, import-cd, fill, save-template
// and send-to-lab run as separate processes with their own settings (the
// signing key), and every project they change still opens (signature).
#include "ProjectFixture.h"

#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "model/ProjectFile.h"
#include "model/SendToLab.h"
#include "model/Templates.h"
#include "model/VelanzaDoc.h"
#include "tests/common/CliProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <map>

using namespace projtest;

namespace {

// Result of one child run. exitCode stays -1 when the child did not finish in time or did not exit
// normally.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each test gets its own temporary folder and a freshly generated key. The test's own crypto
// engine loads the same key file the child is pointed at. Projects signed by either side therefore
// verify on the other.
class CliProject : public ::testing::Test {
protected:
    TempFolder tmp;
    fs::path cli = testcli::CliPath();
    // config and key are built from tmp.path(). They work only because tmp is declared before
    // them, since members are initialised in declaration order.
    fs::path config = tmp.path() / "config";
    fs::path key = tmp.path() / "private.key";
    imaging::CCryptoEngine crypto;
    fs::path project;

    void SetUp() override
    {
        ASSERT_TRUE(testcli::CliIsBuilt());
        std::string error;
        // A new 1024-bit key file is written, and the test's engine acquires a provider before
        // loading that key.
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key.string()));
        // The child's settings: $XDG_CONFIG_HOME/Calvodis/orlimba.conf.
        app::Settings settings(QString::fromStdString((config / "Calvodis" / "orlimba.conf").string()));
        // The child finds this key file through its settings. The font list is set to an empty
        // string.
        ASSERT_TRUE(settings.SetString(app::SettingKey::KeyFile, QString::fromStdString(key.string())));
        ASSERT_TRUE(settings.SetString(app::SettingKey::FontList, QString()));
    }

    // Without a template, CreateProject makes an empty 300x200 project named "Rossi"; otherwise it
    // builds the project from the template file. AddPageWhenEmpty is called before saving, and the
    // folder the document reports is kept in project for later runs.
    void CreateProject(const std::string& templateFile = {})
    {
        std::unique_ptr<model::CVelanzaDoc> doc;
        if (templateFile.empty())
            doc = model::CVelanzaDoc::CreateEmpty("Rossi", tmp.str(), 300, 200, crypto);
        else
            doc = model::CVelanzaDoc::CreateFromTemplate("Rossi", tmp.str(), templateFile, crypto);
        doc->AddPageWhenEmpty();
        std::string error;
        ASSERT_TRUE(doc->SaveProject(&error)) << error;
        project = doc->ProjectFolder();
    }

    // Only XDG_CONFIG_HOME is overridden, so the child reads the settings written in SetUp.
    // Everything else is inherited from the test's environment.
    CliRun Run(const std::vector<std::string>& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
        p.setProcessEnvironment(env);
        QStringList list;
        for (const auto& a : args)
            list << QString::fromStdString(a);
        p.start(QString::fromStdString(cli.string()), list);
        CliRun r;
        // Waits up to 600000 ms. On timeout the result keeps exit code -1 and both outputs empty.
        if (!p.waitForFinished(600000))
            return r;
        // A crashed child is reported as -1, so it can never pass for a run that exited with 0.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // LoadTree is given a callback that checks each file's signature with the test's key. The
    // project counts as verified only when a tree comes back.
    bool ProjectVerifies()
    {
        return model::LoadTree((project / "velanza.vzp").string(), nullptr,
                               [this](const std::string& p) { return crypto.VerifyFile(p).ok(); })
               != nullptr;
    }
};

TEST_F(CliProject, ImportPrintsOneLinePerPictureInByteOrderAndGoesOnPastFailures)
{
    CreateProject();
    WriteJpeg(tmp.path() / "src" / "b.jpg", 80, 60);
    WriteJpeg(tmp.path() / "src" / "A.jpg", 80, 60);
    const CliRun r = Run({"import", project.string(), (tmp.path() / "src" / "b.jpg").string(),
                          (tmp.path() / "src" / "missing.jpg").string(), (tmp.path() / "src" / "A.jpg").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "1.jpg 1.jpg A.jpg\n2.jpg 2.jpg b.jpg\n");
    EXPECT_NE(r.err.find("missing.jpg"), std::string::npos);
    auto list = velz_imagelist::CMImageList::LoadImageList(project.string());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ThumbNames(), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    EXPECT_TRUE(ProjectVerifies());
}

// immagini.xml is truncated mid-element. The import must stop with exit code 3, name the file,
// leave its bytes untouched and copy no picture into img/.
TEST_F(CliProject, ABrokenImageListIsNeverReplacedByAnEmptyOne)
{
    CreateProject();
    WriteText(project / "immagini.xml", "<immagini lastThumb=\"40\"><immagine nome=\"a.jpg\" thumb=\"40.jpg\"");
    const std::string broken = ReadText(project / "immagini.xml");
    WriteJpeg(tmp.path() / "src" / "c.jpg", 40, 30);
    const CliRun r = Run({"import", project.string(), (tmp.path() / "src" / "c.jpg").string()});
    EXPECT_EQ(r.exitCode, 3); // the project cannot be opened
    EXPECT_NE(r.err.find("immagini.xml"), std::string::npos);
    EXPECT_EQ(ReadText(project / "immagini.xml"), broken);
    EXPECT_TRUE(FilesBelow(project / "img").empty());
}

// The first run finds a folder without cd.xml. The second finds one listing x.jpg under key K9,
// which must end up on the imported entry.
TEST_F(CliProject, ImportCdWithoutAListSaysSo)
{
    CreateProject();
    fs::create_directories(tmp.path() / "cd");
    const CliRun r = Run({"import-cd", project.string(), (tmp.path() / "cd").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Il CD selezionato non contiene la lista immagini."), std::string::npos);

    WriteJpeg(tmp.path() / "cd" / "x.jpg", 30, 20);
    WriteText(tmp.path() / "cd" / "cd.xml", "<cd cdKey=\"K9\"><f nome=\"x.jpg\"/></cd>");
    const CliRun ok = Run({"import-cd", project.string(), (tmp.path() / "cd").string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "1.jpg x.jpg\n");
    EXPECT_EQ(velz_imagelist::CMImageList::LoadImageList(project.string())->Find("1.jpg")->cdKey, "K9");
}

TEST_F(CliProject, FillFromATemplateThenSendToLab)
{
    // A template of one page with five slots.
    treeNode::CVelanzaTreeNode layout(nullptr);
    auto* page = AddPage(layout);
    for (int i = 0; i < 5; ++i)
        AddPhoto(*page, "", -1);
    const std::string vzt = (tmp.path() / "cinque.vzt").string();
    ASSERT_TRUE(model::SaveTemplate(layout, vzt, false));
    CreateProject(vzt);
    for (const char* n : {"p1.jpg", "p2.jpg", "p3.jpg"})
        WriteJpeg(tmp.path() / "src" / n, 40, 30);
    ASSERT_EQ(Run({"import", project.string(), (tmp.path() / "src/p1.jpg").string(),
                   (tmp.path() / "src/p2.jpg").string(), (tmp.path() / "src/p3.jpg").string()})
                      .exitCode,
              0);

    const CliRun fill = Run({"fill", project.string()});
    ASSERT_EQ(fill.exitCode, 0) << fill.err;
    ASSERT_TRUE(ProjectVerifies());
    auto album = model::LoadTree((project / "velanza.vzp").string(), nullptr);
    treeNode::NodeList photos;
    album->CollectByName("immagine", photos);
    std::vector<std::string> names;
    for (auto* n : photos)
        names.push_back(static_cast<treeNode::CImgTreeNode*>(n)->PictureName());
    EXPECT_EQ(names, (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "1.jpg", "2.jpg"}));
    EXPECT_EQ(velz_imagelist::CMImageList::LoadImageList(project.string())->Find("1.jpg")->useCount, 2);

    // A page template of page 1 numbers the slots again and leaves the project alone.
    const std::string before = ReadText(project / "velanza.vzp");
    // Saving page 1 as a template must leave velanza.vzp byte-identical. The template drops the
    // picture names, and its text must contain bookmark="5".
    const CliRun tpl = Run({"save-template", project.string(), (tmp.path() / "p.vzt").string(), "--page", "1"});
    ASSERT_EQ(tpl.exitCode, 0) << tpl.err;
    EXPECT_EQ(ReadText(project / "velanza.vzp"), before);
    const std::string text = ReadText(tmp.path() / "p.vzt");
    EXPECT_EQ(text.find("name=\"1.jpg\""), std::string::npos);
    EXPECT_NE(text.find("bookmark=\"5\""), std::string::npos);

    const fs::path lab = tmp.path() / "lab";
    fs::create_directories(lab);
    const CliRun sent = Run({"send-to-lab", project.string(), lab.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    // The package folder is the project name followed by "_xlab". Its path is the only line on
    // standard output.
    EXPECT_EQ(sent.out, (lab / "Rossi_xlab").string() + "\n");
    EXPECT_TRUE(fs::exists(lab / "Rossi_xlab" / "xlab.txt"));
    // Progress: one line per file, the last one says all were copied.
    const size_t last = sent.err.rfind("send-to-lab: ");
    ASSERT_NE(last, std::string::npos) << sent.err;
    const std::string tail = sent.err.substr(last);
    const size_t slash = tail.find('/');
    ASSERT_NE(slash, std::string::npos) << sent.err;
    // 13 is the length of "send-to-lab: ". For a tail "send-to-lab: 7/7 files copied\n" the slash
    // sits at 14, so done is "7", and the last line must read 7 of 7.
    const std::string done = tail.substr(13, slash - 13);
    EXPECT_GE(std::stoi(done), 5) << sent.err;
    EXPECT_EQ(tail, "send-to-lab: " + done + "/" + done + " files copied\n") << sent.err;

    // A second send to the same folder is refused with exit code 1 and an exact message. It goes
    // through only with --overwrite.
    const CliRun again = Run({"send-to-lab", project.string(), lab.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "orlimba-cli: send-to-lab: " + (lab / "Rossi_xlab").string()
                                 + " already holds a package of this project; --overwrite replaces it\n");
    const CliRun replaced = Run({"send-to-lab", project.string(), lab.string(), "--overwrite"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
}

// What the lab receives stays as it was sent: opening the package and
// drawing every page of it (from the previews and from the references)
// changes no byte of it, and the lab's own check of the manifest passes.
TEST_F(CliProject, APackageStaysAsSentWhileTheLabOpensAndRendersIt)
{
    // Two pages of two slots and three large pictures, so filling uses one picture twice.
    // 1600x1200 sources make the previews differ from the references.
    treeNode::CVelanzaTreeNode layout(nullptr);
    for (int p = 0; p < 2; ++p) {
        auto* page = AddPage(layout);
        AddPhoto(*page, "", -1);
        AddPhoto(*page, "", -1);
    }
    const std::string vzt = (tmp.path() / "due.vzt").string();
    ASSERT_TRUE(model::SaveTemplate(layout, vzt, false));
    CreateProject(vzt);
    std::vector<std::string> import = {"import", project.string()};
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
        WriteJpeg(tmp.path() / "src" / n, 1600, 1200);
        import.push_back((tmp.path() / "src" / n).string());
    }
    ASSERT_EQ(Run(import).exitCode, 0);
    ASSERT_EQ(Run({"fill", project.string()}).exitCode, 0);
    const fs::path lab = tmp.path() / "lab";
    const CliRun sent = Run({"send-to-lab", project.string(), lab.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const fs::path package = lab / "Rossi_xlab";

    // Maps each relative path to its bytes, so comparing two snapshots catches added, removed and
    // changed files alike.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& f : FilesBelow(package))
            files[f] = ReadText(package / f);
        return files;
    };
    const auto before = snapshot();
    ASSERT_EQ(before.count("img/1.jpg"), 1u);
    EXPECT_EQ(Run({"open", package.string()}).exitCode, 0);
    for (const char* page : {"1", "2"}) {
        // Each page is drawn twice, without and with --full.
        for (bool full : {false, true}) {
            std::vector<std::string> args = {"render",   package.string(),
                                             "--page",   page,
                                             "--height", "300",
                                             "--out",    (tmp.path() / "page.png").string()};
            if (full)
                args.push_back("--full");
            const CliRun drawn = Run(args);
            EXPECT_EQ(drawn.exitCode, 0) << page << (full ? " full: " : ": ") << drawn.err;
        }
    }
    EXPECT_TRUE(snapshot() == before);
    // Run from inside the package, sha256sum --strict checks every line of xlab.txt. A return of 0
    // from std::system means all listed files matched.
    const std::string check = "cd '" + package.string() + "' && sha256sum --quiet --strict -c xlab.txt";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// A destination inside the project is refused before anything is written. The message must say so
// and stdout must stay empty.
TEST_F(CliProject, SendToLabIntoTheProjectIsRefusedAndSaysSo)
{
    CreateProject();
    const CliRun r = Run({"send-to-lab", project.string(), (project / "img").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("inside the project"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no package was written"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(project / "img" / "Rossi_xlab"));
}

} // namespace
