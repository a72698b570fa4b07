// The project check as the window runs it (see ProjectCheck.h).
#include "app/core/ProjectCheck.h"

#include "app/core/CommandEngine.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <algorithm>

namespace app {

ProjectCheck::ProjectCheck(ProjectFlows& flows, model::CUserPrompt& prompt)
    : m_flows(flows)
    , m_prompt(&prompt)
{}

model::PreflightReport ProjectCheck::Run() const { return Check(-1); }

model::PreflightReport ProjectCheck::LowResolutionOn(int page) const
{
    // A negative page gives an empty report here, because Check would read -1 as every page.
    if (page < 0)
        return {};
    model::PreflightReport report = Check(page);
    // Only the low-resolution findings stay; any other finding on that page is dropped from the
    // report.
    std::erase_if(report.findings,
                  [](const model::PreflightFinding& f) { return f.issue != model::PreflightIssue::LowResolution; });
    return report;
}

model::PreflightReport ProjectCheck::Check(int onlyPage) const
{
    const model::CVelanzaDoc* doc = m_flows.Doc();
    if (!doc)
        return {};
    // A Settings object is built on each check, so the thresholds and print values are read at the
    // time of the check.
    const Settings settings;
    model::PreflightOptions options;
    options.warningPpi = settings.CheckWarningPpi();
    options.errorPpi = settings.CheckErrorPpi();
    options.knownFonts = &m_flows.KnownFonts();
    options.projectFolder = doc->ProjectFolder();
    options.host = m_flows.Host();
    options.onlyPage = onlyPage;
    options.printDpi = settings.PrintCurrResolution();
    // At least 1, so a zero or negative multisampling setting never reaches the check.
    options.printMultisampling = std::max(1, settings.PrintMultisampling());
    return model::RunPreflight(doc->Root(), options);
}

bool ProjectCheck::OfferBefore()
{
    const model::PreflightReport report = Run();
    const int errors = report.Errors();
    // Warnings alone never interrupt printing or sending; only errors lead to the question.
    if (errors == 0)
        return true;
    const std::string text = res::Text(res::IDS_ASK_CHECK_BEFORE)
                                     .arg(res::CountText(errors, res::IDS_CHECK_ONE_ERROR, res::IDS_CHECK_ERRORS))
                                     .toStdString();
    switch (m_prompt->AskYesNoCancel(text, res::Text(res::IDS_CHECK_TITLE).toStdString(), model::PromptIcon::Warning)) {
    case model::PromptAnswer::Yes:
        // Yes stops the command even when show is not set; the report is then simply not shown.
        if (show)
            show(report);
        return false;
    case model::PromptAnswer::No: return true;
    // Cancel, or any other answer, stops the command.
    default: return false;
    }
}

void ProjectCheck::GuardCommands(CommandEngine& engine)
{
    // Each guard captures this, so this object must outlive the engine's use of the guards.
    for (int id : {ID_PROJECT_PRINT, ID_FILE_PRINT_DIRECT, ID_SEND_TO_LAB})
        engine.SetGuard(id, [this] { return OfferBefore(); });
}

} // namespace app
