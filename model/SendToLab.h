#pragma once
// "Invia al laboratorio": packages the project into "<chosen folder>/<project
// folder name>_xlab", a self-contained project the lab opens as any other:
//
//   velanza.vzp + its signature   a copy of the album, signed
//   immagini.xml                  only the entries the album uses
//   img/, rif/                    their preview pictures; the reference
//                                 pictures of the entries loaded by the user
//                                 (a lab CD's pictures are the lab's own)
//   frame/, effect/, image/       personal library pictures the album uses,
//     lowres/, highres/           at both resolutions
//   font/                         fonts of texts that the lab's font list
//                                 does not know: every face file the texts
//                                 use (family and style), "<face>.ttf" for
//                                 the plain face and "<face> <style>.ttf"
//                                 for the others, each with its own
//                                 extension (".otf", ".pfb", ...)
//   xlab.txt                      every file above with its size and SHA-256
//
// The export goes on past a file that cannot be copied, but every such
// failure is collected and returned, so a package with missing pictures
// never passes unnoticed. Names from the project (pictures, references, font
// faces) are confined to their folders: anything else is refused and
// reported.
#include <functional>
#include <string>
#include <vector>

namespace treeNode {
class CVelanzaTreeNode;
class CTreeNodeHelper;
}

namespace model {

class CFontList;
class CUserPrompt;

inline constexpr const char* kLabFolderSuffix = "_xlab";
inline constexpr const char* kLabManifestName = "xlab.txt";
inline constexpr const char* kAskOverwriteLabText =
        "Nella cartella scelta esiste gi\u00e0 un precedente invio di questo progetto. Vuoi sovrascriverlo?";
inline constexpr const char* kAskOverwriteLabCaption = "Invio gi\u00e0 esistente";

// What the export reads from the open project.
struct SLabExportSource {
    const treeNode::CVelanzaTreeNode* album = nullptr;
    std::string projectFolder;
    // Resolves personal library pictures (GetPicturePath with personal set);
    // the process-wide host when null.
    treeNode::CTreeNodeHelper* host = nullptr;
    // Signs the project file written into the export; failures are reported.
    std::function<bool(const std::string& projectFile, std::string* error)> sign;
    // Faces the lab already has; none when null.
    const CFontList* knownFonts = nullptr;
    // Asks before replacing an earlier export (and before deleting a
    // read-only file in it); without one an earlier export is kept.
    CUserPrompt* prompt = nullptr;
    // (done, total) as files are copied; returning false stops the export
    // and removes what it wrote.
    std::function<bool(int done, int total)> progress;
};

struct SLabExportResult {
    std::string folder;                // the export folder
    bool declined = false;             // the user kept an earlier export: nothing written
    bool cancelled = false;            // stopped through progress: nothing left behind
    std::vector<std::string> failures; // everything that is missing from the export, and why
    std::vector<std::string> files;    // files written, relative to the folder ('/' separated)

    // SendToLab's own answer: false only when the user declined.
    bool sent() const { return !declined; }
    bool complete() const { return !declined && !cancelled && failures.empty(); }
};

// The export folder for a project folder: chosen/<last component>_xlab.
// Empty when the project folder has no last component.
std::string LabFolderName(const std::string& chosenFolder, const std::string& projectFolder);

SLabExportResult SendToLab(const std::string& chosenFolder, const SLabExportSource& source);

// Writes the manifest of folder ("xlab.txt"): one line per regular file
// below it (the manifest itself excepted), in byte order of the relative
// paths: "<sha-256 in hex> <size in bytes> <path with '/'>", CR LF ended.
// False (with a reason) when a file cannot be read or the manifest written.
bool WriteLabManifest(const std::string& folder, std::vector<std::string>* listed = nullptr,
                      std::string* error = nullptr);

} // namespace model
