#pragma once
// Opening and saving a project from the command line, as the program does:
// the signing key and the library folders come from the settings, the
// project must verify, the image list is read with it, and saving is the
// program's "Salva" (signed, crash-safe, image list recounted and written).
#include "imaging/CryptoEngine.h"
#include "model/HeadlessHost.h"
#include "model/VelanzaDoc.h"

#include <memory>
#include <string>

namespace cli {

class OpenedProject {
public:
    ~OpenedProject();
    imaging::CCryptoEngine crypto;
    std::unique_ptr<treeNode::CHeadlessHost> host;
    std::unique_ptr<model::CVelanzaDoc> doc;
};

// PROJECT is a project folder or its project file. Nothing (the reason
// printed on stderr) when it cannot be opened.
std::unique_ptr<OpenedProject> OpenProject(const std::string& project, const std::string& command);
// Saves as "Salva" does; false with the reason printed on stderr.
bool SaveProject(OpenedProject& project, const std::string& command);
// A whole number from text; false when the text is not one.
bool ParseNumber(const std::string& text, int& value);

} // namespace cli
