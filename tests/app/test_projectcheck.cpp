// The project check as the window runs it: thresholds from the settings, and
// the question before printing or sending to the lab, asked only when the
// check finds errors; what each answer does to the command.
#include "app/core/CommandEngine.h"
#include "app/core/ProjectCheck.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

using model::PromptAnswer;

// Pages ten inches high: a 400-pixel-high picture printed s pages high
// prints at 40 / s ppi.
constexpr int kPageMm = 254;

// Writes a JPEG of the given size, creating its folder first. Each row is filled with one grey
// level from 90 to 139 that changes row by row, so the picture is not flat.
void WriteJpeg(const fs::path& path, int width, int height)
{
    fs::create_directories(path.parent_path());
    imaging::CImage image;
    ASSERT_TRUE(image.Create(width, height, false));
    for (int y = 0; y < height; ++y)
        std::fill(image.Row(y), image.Row(y) + 3 * width, uint8_t(90 + y % 50));
    ASSERT_TRUE(imaging::SaveImage(image, path.string(), imaging::kImageJpeg, 90));
}

// Each test gets a fresh key, a prompt that answers Cancel unless told otherwise, and a headless
// host. The flows stay empty until a project is opened.
class ProjectCheckTest : public ::testing::Test {
protected:
    testutil::TempFolder tmp;
    imaging::CCryptoEngine crypto;
    model::CPolicyPrompt prompt{PromptAnswer::Cancel};
    std::optional<app::ProjectFlows> flows;
    treeNode::CHeadlessHost host;

    void SetUp() override
    {
        const fs::path key = tmp.path() / "private.key";
        std::string error;
        // The order matters: the key file must exist and the provider must be acquired before the
        // key is loaded.
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error)) << error;
        ASSERT_TRUE(crypto.AcquireProvider());
        ASSERT_TRUE(crypto.LoadKey(key.string()));
        velz_imagelist::InstallImageListWriter(); // the list is saved with the project
        app::Settings::UseIniFileForProcess(QString::fromStdString((tmp.path() / "orlimba.ini").string()));
        // A photograph printing below 200 ppi gives a warning, and one below 150 ppi gives an
        // error.
        ASSERT_TRUE(app::Settings().SetInteger(app::SettingKey::CheckWarningPpi, 200));
        ASSERT_TRUE(app::Settings().SetInteger(app::SettingKey::CheckErrorPpi, 150));
    }
    // Puts the process settings back, since the thresholds above were written to this test's file.
    void TearDown() override { app::Settings::UseIniFileForProcess({}); }

    // A saved project of one page with one photograph printing at ppi,
    // opened through the project flows.
    void OpenProjectWithPhotoAt(double ppi, const std::string& name = "Bianchi")
    {
        // The page is 254 mm square, so a photograph's printed height in inches is 10 times its
        // scale.
        auto doc = model::CVelanzaDoc::CreateEmpty(name, tmp.str(), kPageMm, kPageMm, crypto);
        doc->AddPageWhenEmpty();
        const fs::path folder = doc->ProjectFolder();
        // The thumbnail is 150 x 100 and the reference picture is 600 x 400. The 400-pixel height
        // is the one the ppi below is worked out from.
        WriteJpeg(folder / "img" / "1.jpg", 150, 100);
        WriteJpeg(folder / "rif" / "1.jpg", 600, 400);
        auto entry = std::make_unique<velz_imagelist::CMImg>();
        entry->name = "sposi.jpg";
        entry->thumb = "1.jpg";
        entry->reference = "1.jpg";
        entry->kind = 1;
        doc->Root().ImageList().Append(std::move(entry));
        treeNode::CPaginaTreeNode* page = doc->Root().Page(0);
        auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, "1.jpg");
        // scale = 40 / ppi. For 120 ppi, the scale is 1/3: 400 pixels over 10/3 inches is 120 ppi.
        const float scale = float(40.0 / ppi);
        photo->SetScale(scale, scale);
        page->AddChild(std::move(photo), true);
        std::string error;
        ASSERT_TRUE(doc->SaveProject(&error)) << error;
        // The project is opened through the flows, the way the window opens it, and the host is
        // given the opened album and folder.
        flows.emplace(prompt, crypto);
        flows->SetHost(&host);
        ASSERT_TRUE(flows->OpenProject(doc->ProjectFolder()));
        host.SetRoot(flows->Album());
        host.SetProjectFolder(flows->Doc()->ProjectFolder());
    }
};

TEST_F(ProjectCheckTest, RunReadsTheThresholdsFromTheSettings)
{
    OpenProjectWithPhotoAt(120);
    app::ProjectCheck check(*flows, prompt);
    // At 120 ppi, below the error threshold of 150, the check reports one error. Its value is near
    // 120; the float scale explains the tolerance.
    model::PreflightReport report = check.Run();
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].issue, model::PreflightIssue::LowResolution);
    EXPECT_EQ(report.findings[0].severity, model::PreflightSeverity::Error);
    EXPECT_NEAR(report.findings[0].value, 120.0, 0.5);
    // With the thresholds at 130 and 100, 120 lies between them, so the same photograph gives a
    // warning.
    ASSERT_TRUE(app::Settings().SetInteger(app::SettingKey::CheckWarningPpi, 130));
    ASSERT_TRUE(app::Settings().SetInteger(app::SettingKey::CheckErrorPpi, 100));
    report = check.Run();
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].severity, model::PreflightSeverity::Warning);
    // With the warning threshold at 110 and the error threshold still 100, 120 is above both and
    // nothing is found.
    ASSERT_TRUE(app::Settings().SetInteger(app::SettingKey::CheckWarningPpi, 110));
    EXPECT_TRUE(check.Run().findings.empty());
}

TEST_F(ProjectCheckTest, WithoutAProjectThereIsNothingToCheckOrAsk)
{
    // The flows have no project open.
    app::ProjectFlows none(prompt, crypto);
    app::ProjectCheck check(none, prompt);
    EXPECT_TRUE(check.Run().findings.empty());
    // With no project, OfferBefore lets the command go on and asks nothing.
    EXPECT_TRUE(check.OfferBefore());
    EXPECT_TRUE(prompt.Asked().empty());
}

// Before printing or sending: asked only when there are errors; Yes shows
// the check and stops, No goes on, Cancel stops without showing anything.
TEST_F(ProjectCheckTest, TheQuestionBeforePrintingAndWhatEachAnswerDoes)
{
    // Per case: the ppi that decides the finding, the answer queued for the question, whether the
    // question is asked, whether the command's handler runs, and whether the check's report is
    // shown.
    struct Case {
        const char* what;
        double ppi;
        PromptAnswer answer;
        bool asked;
        bool goesOn;
        bool shown;
    };
    // 300 ppi is above both thresholds. 180 ppi gives only a warning. 120 ppi gives an error, and
    // only then is the question asked.
    const Case cases[] = {
            {"sound album", 300, PromptAnswer::Yes, false, true, false},
            {"warnings only", 180, PromptAnswer::Yes, false, true, false},
            {"errors, Yes: look at them", 120, PromptAnswer::Yes, true, false, true},
            {"errors, No: go on", 120, PromptAnswer::No, true, true, false},
            {"errors, Cancel", 120, PromptAnswer::Cancel, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh prompt for each case, so the questions are counted from zero.
        prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
        // A different project name for each case, so each one gets its own folder.
        OpenProjectWithPhotoAt(c.ppi, "Sposi" + std::to_string(++n));
        ASSERT_TRUE(prompt.Asked().empty());
        app::ProjectCheck check(*flows, prompt);
        std::vector<model::PreflightReport> shown;
        // The report is recorded here instead of being shown in a window.
        check.show = [&](const model::PreflightReport& r) { shown.push_back(r); };
        // Every guarded command behaves the same.
        app::CommandEngine engine;
        engine.SetAlbum(flows->Album());
        // Guarding makes the check and its question run before the print and send commands are
        // handled.
        check.GuardCommands(engine);
        for (int id : {app::ID_PROJECT_PRINT, app::ID_FILE_PRINT_DIRECT, app::ID_SEND_TO_LAB}) {
            SCOPED_TRACE(id);
            const size_t askedBefore = prompt.Asked().size();
            prompt.QueueAnswer(c.answer);
            shown.clear();
            int ran = 0;
            // The handler only counts whether the command got past the guard.
            engine.SetHandler(id, [&] { ++ran; });
            const auto result = engine.Run(id);
            EXPECT_EQ(ran, c.goesOn ? 1 : 0);
            EXPECT_EQ(result, c.goesOn ? app::CommandEngine::Result::Ran : app::CommandEngine::Result::Stopped);
            ASSERT_EQ(prompt.Asked().size() - askedBefore, c.asked ? 1u : 0u);
            if (c.asked) {
                const auto& question = prompt.Asked().back();
                EXPECT_EQ(question.caption, "Verifica progetto");
                // The question counts the single error found.
                EXPECT_NE(question.text.find("ha trovato 1 errore ("), std::string::npos) << question.text;
            }
            ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
            if (c.shown) {
                ASSERT_EQ(shown[0].Errors(), 1);
                EXPECT_EQ(shown[0].findings[0].issue, model::PreflightIssue::LowResolution);
            }
        }
        // Commands that neither print nor send are never held up.
        const size_t askedBefore = prompt.Asked().size();
        // A page command runs even with errors in the project, and nothing is asked.
        EXPECT_EQ(engine.Run(app::ID_PAGE_NEW), app::CommandEngine::Result::Ran);
        EXPECT_EQ(prompt.Asked().size(), askedBefore);
        // The project is closed before the next case opens another.
        flows.reset();
    }
}

} // namespace
