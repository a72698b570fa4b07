#pragma once
// The project check of the open project ("Verifica progetto"), as the window
// runs it: thresholds from the settings, the lab's fonts and the picture
// host of the project flows, and the offer to look at the check before the
// project is printed or sent to the lab when the check finds errors.
#include "model/Preflight.h"

#include <functional>

namespace model {
class CUserPrompt;
}

namespace app {

class CommandEngine;
class ProjectFlows;

class ProjectCheck {
public:
    ProjectCheck(ProjectFlows& flows, model::CUserPrompt& prompt);

    void SetPrompt(model::CUserPrompt& prompt) { m_prompt = &prompt; }
    // The check of the open project (empty without one).
    model::PreflightReport Run() const;
    // The photographs of one page (0-based) below the resolution thresholds,
    // for the marks of the page view: a finding each.
    model::PreflightReport LowResolutionOn(int page) const;

    // Before a command that prints or sends the project: when the check finds
    // errors, asks whether to look at them first. Yes shows the report
    // (through show) and stops the command; No goes on; Cancel stops. True
    // when the command may go on.
    bool OfferBefore();
    // Puts OfferBefore in front of "Stampa progetto", "Stampa Immediata..."
    // and "Invia al laboratorio", whoever installs their actions.
    void GuardCommands(CommandEngine& engine);

    // Shows a report to the user (the window's check dock).
    std::function<void(const model::PreflightReport&)> show;

private:
    model::PreflightReport Check(int onlyPage) const;

    ProjectFlows& m_flows;
    model::CUserPrompt* m_prompt;
};

} // namespace app
