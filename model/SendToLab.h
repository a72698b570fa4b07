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
//                                 extension (".otf", ".pfb", ...); a face
//                                 this computer has only as the stand-in
//                                 fontconfig declares for it (Liberation
//                                 Sans for Arial) sends that stand-in under
//                                 its real file name
//                                 ("LiberationSans-Regular.ttf")
//   xlab.txt                      every file above with its size and SHA-256
//
// A package is all or nothing. It is built in a folder beside its place
// whose name says it is incomplete ("Rossi_xlab.incomplete-XXXXXX"; the
// program refuses to open it), every copy is read back and checked against
// its source, the manifest is written last, and only then does the folder
// take its place. The export goes on past a file that cannot be copied so
// that every failure is reported, but then nothing is left: no package, and
// an earlier package stays as it was. The package never goes into the project
// folder.
//
// Names from the project (pictures, references, font faces) are confined to
// their folders, and the project's files are read as regular files only:
// a symbolic link or anything else in img/, rif/ or font/ (or one of those
// folders being a link) is refused and reported, never followed. The project
// folder itself may be reached through a link. Photograph previews carry the
// reduced copy that showing them keeps in the file, so opening and showing
// the package changes none of its bytes.
#include "model/FontList.h"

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
// A package is built in "<name>_xlab.incomplete-XXXXXX" beside its place.
inline constexpr const char* kLabIncompleteMarker = ".incomplete-";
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
    std::vector<std::string> failures; // why there is no package (every file that failed, and why)
    std::vector<std::string> files;    // files of the package, relative to the folder ('/' separated)

    // SendToLab's own answer: false only when the user declined.
    bool sent() const { return !declined; }
    bool complete() const { return !declined && !cancelled && failures.empty(); }
};

// How the font of a text reaches the lab: the rule the export follows and
// the project check reports.
struct SLabFont {
    enum class Way {
        Known,   // in the lab's font list: nothing is sent
        Carried, // a font the project brings (its font/ folder): sent from there
        Sent,    // a font installed on this computer: sent with the package
        BadName, // the face name is no plain file name: the export fails
        Missing, // no file of the face (nor a declared stand-in): the export fails
    };
    Way way = Way::Missing;
    SFontFace found;      // the file sent (Carried, Sent)
    std::string fileName; // its name in the package's font folder (before numbering a name taken twice)
};
SLabFont PlanLabFont(const std::string& projectFolder, const std::string& face, int weight, bool italic,
                     const CFontList* knownFonts);

// The export folder for a project folder: chosen/<last component>_xlab.
// Empty when the project folder has no last component.
std::string LabFolderName(const std::string& chosenFolder, const std::string& projectFolder);

SLabExportResult SendToLab(const std::string& chosenFolder, const SLabExportSource& source);

// Whether folder is a package that was being built when the export stopped
// (its name ends in ".incomplete-" and six characters). The program does not
// open such a folder.
bool IsIncompleteLabPackage(const std::string& folder);

// Writes the manifest of folder ("xlab.txt"): one line per regular file
// below it (the manifest itself excepted), in byte order of the relative
// paths, in the form "sha256sum -c" checks: "<sha-256 in hex>  <path with
// '/'>", CR LF ended. False (with a reason) when a file cannot be read or the
// manifest written.
bool WriteLabManifest(const std::string& folder, std::vector<std::string>* listed = nullptr,
                      std::string* error = nullptr);

} // namespace model
