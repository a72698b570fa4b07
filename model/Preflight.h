#pragma once
// The project check ("Verifica progetto"): what would go wrong when the album
// is printed or handed to the lab, found before it happens.
//
// One report per album, one finding per problem, each an error or a warning:
//   errors    a photograph whose effective resolution is below the error
//             threshold; a picture whose file is missing or cannot be read
//             (photographs at both resolutions, frames, effects, library
//             graphics, background pictures), or a photograph that is not in
//             the image list; a page size that printing refuses (no size,
//             negative, or more pixels than a page image can have at the
//             print resolution); a text whose font the lab does not know
//             and that the lab package cannot carry (send-to-lab fails); a
//             folder of the project the program writes in ("img", "rif",
//             "font", "prt", "recupero") that is a link or a file instead of
//             a real folder;
//   warnings  a photograph below the warning threshold; a text whose font
//             the lab does not know and that the package will carry from
//             this computer (named with the stand-in that goes in its
//             place, if any); a text with characters no installed font
//             has; an object across the trim line at the page edge, or
//             wholly off the page; a template slot never filled; an empty
//             page; no cover in an album of more than a few pages;
//   and an error when the project's prt folder holds the pages of a print
//             that did not finish (PrintFolder.h), which the lab must not
//             take for the album.
//
// Fonts follow the lab export's own rule (PlanLabFont), so the check calls
// an error exactly what makes send-to-lab fail.
//
// Effective resolution: the pixels of the reference picture (upright) over
// the inches the photograph prints at, along each of its sides, the lower of
// the two (for a photograph that keeps its proportions both are the same).
// The printed size follows from the photograph's own scale (photographs in a
// frame window or a group carry their own), its picture's proportions and
// the album's page height in millimetres (one page unit). A crop is a picture
// of its own, so its pixels are those of the cropped file. A background
// picture covers the whole page. Photographs from a lab CD have only their
// preview here (the lab keeps the full picture): they are checked for the
// preview file, not for resolution.
//
// Only picture headers are read; nothing is decoded, and the album is not
// changed.
#include <string>
#include <vector>

namespace treeNode {
class CTreeNode;
class CTreeNodeHelper;
class CVelanzaTreeNode;
}

namespace model {

class CFontList;

enum class PreflightSeverity { Warning, Error };

enum class PreflightIssue {
    LowResolution,     // figure: effective ppi
    MissingPicture,    // the file is not there (figure: which file)
    UnreadablePicture, // the file is there but no reader accepts it
    NotInImageList,    // a photograph whose name no image list entry has
    UnknownFont,       // figure: whether this computer has the face
    AcrossTrim,        // figure: how far past the trim line, in mm
    OutsidePage,       // the object lies wholly off the page
    EmptySlot,         // figure: the slot's number
    EmptyPage,
    NoCover,              // figure: the number of pages
    PageSize,             // figure: the size and the pixels it would print at
    MissingCharacters,    // figure: the characters no installed font has
    IncompletePrint,      // prt holds the pages of a print that did not finish (figure: the marker)
    ProjectFolderNotReal, // a link or a file where a folder of the project belongs (figure: what is there)
};

struct PreflightFinding {
    PreflightSeverity severity = PreflightSeverity::Warning;
    PreflightIssue issue = PreflightIssue::EmptyPage;
    int page = -1;             // 0-based page index; -1 for the album as a whole
    std::vector<int> path;     // child indices from the page to the object; empty for the page itself
    bool inBackground = false; // the object is the page's background picture (path is then empty)
    std::string object;        // what the object is, e.g. "photo 12.jpg", "frame cornice.png", "text \"Auguri\""
    std::string figure;        // the figure, e.g. "142 ppi", "3.5 mm", a file name
    double value = 0.0;        // the figure as a number where it is one (ppi, mm, slot, pages)
    const treeNode::CTreeNode* node = nullptr; // the object in the album checked (while it is unchanged)
};

struct PreflightOptions {
    int warningPpi = 200; // below: a warning
    int errorPpi = 150;   // below: an error
    // Albums of more pages than this should have a cover.
    int pagesWithoutCover = 4;
    // Faces the lab has; none known when null.
    const CFontList* knownFonts = nullptr;
    // The project folder (its "font/" folder travels with it).
    std::string projectFolder;
    // Resolves picture files (the process-wide host when null).
    treeNode::CTreeNodeHelper* host = nullptr;
    // Checks only this page (0-based), without the album-wide findings;
    // -1 checks the whole album.
    int onlyPage = -1;
    // The resolution and antialiasing factor pages are printed at; with
    // printDpi 0 only a page size of no millimetres is an error.
    int printDpi = 0;
    int printMultisampling = 1;
};

// A printed page, as print renders it: the album's page size with the
// width x1.5 for a page extended on one side and x2 for both, and the
// pixels int(mm x dpi / 25.4) x multisampling (0 for a side of no size).
struct SPrintedPageSize {
    double widthMm = 0;
    double heightMm = 0;
    int width = 0;
    int height = 0;
    // Whether print can make the page image (1 to 32768 pixels each way).
    bool Printable() const;
};
SPrintedPageSize PrintedPageSize(int pageWidthMm, int pageHeightMm, int extension, int dpi, int multisampling);

struct PreflightReport {
    std::vector<PreflightFinding> findings; // in page order, album-wide findings first
    int Errors() const;
    int Warnings() const;
    // 0 nothing found, 1 warnings only, 2 errors.
    int Status() const;
};

PreflightReport RunPreflight(const treeNode::CVelanzaTreeNode& album, const PreflightOptions& options);

// English words for the command line: "error"/"warning", and what an issue is.
const char* SeverityName(PreflightSeverity severity);
const char* IssueName(PreflightIssue issue);
// A count with its noun in the right number: "1 error", "2 errors", "0 warnings".
std::string CountText(long long count, const char* one, const char* many);

// The thresholds for a print resolution given on its own: warnings below it,
// errors below the same fraction of it as errorPpi is of warningPpi.
void ScaleThresholds(PreflightOptions& options, int warningPpi);

// The node a finding points at in album (following page and path), or
// nothing when the album no longer has it.
treeNode::CTreeNode* FindingNode(const treeNode::CVelanzaTreeNode& album, const PreflightFinding& finding);

} // namespace model
