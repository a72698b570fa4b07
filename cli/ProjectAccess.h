#pragma once
// Opening and saving a project from the command line, as the program does:
// the signing key and the library folders come from the settings, the
// project must verify, the image list is read with it, and saving is the
// program's "Salva" (signed, crash-safe, image list recounted and written).
// A command that changes the project opens it for writing: it takes the
// project's lock before reading anything and keeps it to its end.
#include "imaging/CryptoEngine.h"
#include "model/HeadlessHost.h"
#include "model/ProjectLock.h"
#include "model/VelanzaDoc.h"

#include <memory>
#include <string>

namespace cli {

class OpenedProject {
public:
    ~OpenedProject();
    std::unique_ptr<model::CProjectLock> lock; // goes last, after the document
    imaging::CCryptoEngine crypto;
    std::unique_ptr<treeNode::CHeadlessHost> host;
    std::unique_ptr<model::CVelanzaDoc> doc;
};

enum class Access {
    Read,      // the command changes nothing in the project
    Write,     // the command saves: the project's lock, refused when in use
    WriteWait, // the same, waiting for another writer to finish (--wait)
};

// The exit status of every command given a project that cannot be opened:
// missing, not a project, a signature that does not verify, an image list
// that cannot be read, no usable signing key. (1 is a failure of the work
// itself, 2 wrong arguments, and for check 2 the errors it found.)
inline constexpr int kCannotOpen = 3;
// The exit status of a command refused because another program is writing
// the project (and --wait was not given).
inline constexpr int kProjectInUse = 1;

// PROJECT is a project folder or its project file. Nothing (the reason
// printed on stderr) when it cannot be opened, or for writing when another
// program holds the project; failed is then the exit status to end with
// (kCannotOpen or kProjectInUse).
std::unique_ptr<OpenedProject> OpenProject(const std::string& project, const std::string& command, Access access,
                                           int& failed);
inline std::unique_ptr<OpenedProject> OpenProject(const std::string& project, const std::string& command, int& failed)
{
    return OpenProject(project, command, Access::Read, failed);
}
// Takes the project folder's lock for command; nothing (after a message)
// when another program holds it, unless wait.
std::unique_ptr<model::CProjectLock> LockProject(const std::string& folder, const std::string& command, bool wait);
// Saves as "Salva" does; false with the reason printed on stderr.
bool SaveProject(OpenedProject& project, const std::string& command);
// A whole number from text; false when the text is not one.
bool ParseNumber(const std::string& text, int& value);

} // namespace cli
