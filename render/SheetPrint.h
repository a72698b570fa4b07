#pragma once
// Album sheets on a printer. Each album page (a spread) is split down the
// middle: a sheet carries, one above the other, the right halves of two
// pages on its front and the left halves of the next two on its back, so
// that the leaf cut from the sheet's top holds the right half of page k
// with the left half of page k + 1 behind it. The front pass prints every
// front, the user turns the stack and reloads it, the back pass prints the
// backs in the same order, placed against the other edge.
//
// The sheets are painted on any paged device: a QPrinter in the program, a
// QPdfWriter in the command-line tool, so both place them the same way.
#include "render/PrintJob.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace render {

// The two halves on one side of a sheet: page indices into the printed
// sequence, -1 for a white half.
struct SSheetSide {
    int top = -1;
    int bottom = -1;
    bool operator==(const SSheetSide&) const = default;
};

struct SSheetPlan {
    std::vector<SSheetSide> front; // right halves
    std::vector<SSheetSide> back;  // left halves, sheet for sheet
};

// The sheets for `pageCount` pages: fronts carry the right halves of pages
// (0, 1), (2, 3) and so on, backs the left halves of (1, 2), (3, 4), so the
// sheet with the right halves of k and k + 1 has the left halves of k + 1
// and k + 2 behind it. An odd last page takes no front of its own: its left
// half ends the last back. With an even count the last back's bottom half
// is white. With pagesPerAlbum > 0 the pages are cut into albums of that many
// pages, each printed as its own run, so the sheets of one album never carry
// a page of the next. Every sheet printed on the front has a back, so the
// reloaded stack stays in step.
SSheetPlan PlanSheets(int pageCount, int pagesPerAlbum);

// Where the halves go, in millimetres: the top margin and the gutter place
// them; the other margins are kept with the settings only.
struct SSheetLayout {
    double pageWidthMm = 0; // the album's page (a whole spread)
    double pageHeightMm = 0;
    double topMm = 0;
    double gutterMm = 0;
};

// One side of a page: the left or right half of its image.
using PageHalf = std::function<QImage(int index, bool rightHalf)>;

// Paints the sheets of one pass on `device`, which the painter must have
// begun: a page for each sheet side (newPage between them when
// `firstPageDone`). Halves are drawn half the page width wide and the page
// height tall, measured from the paper's top-left corner whatever the
// device's margins; the front pass against the left edge plus the gutter,
// the back pass against the right edge minus the gutter; the bottom half
// half the paper's height lower. False with the reason when a half could
// not be read or the device refused a sheet.
bool PaintSheetPass(QPainter& painter, QPagedPaintDevice& device, const std::vector<SSheetSide>& sides, bool front,
                    const SSheetLayout& layout, const PageHalf& half, bool firstPageDone, QString* error);

// What a printer job prints.
struct SSheetOptions {
    int firstPage = 1; // 1-based range, put in order and clamped as the project print does
    int lastPage = 1;
    int dpi = 300; // of the page images
    double topMm = 0;
    double gutterMm = 0;
    int pagesPerAlbum = 0; // 0: one album
    bool tileEngine = false;
    int maxBackBuffer = 4096;
    std::filesystem::path projectFolder; // holds the private folder of the pages
};

// The pages of a printer job, rendered into a private folder of the project
// ("TempPrt-XXXXXX", removed with this object). Make it, check Ready(), run
// Job() (on its own thread behind a progress display, or on this one), then
// check Complete() and print the sheets.
class CSheetPages {
public:
    CSheetPages(const treeNode::CVelanzaTreeNode& album, const SSheetOptions& options);
    ~CSheetPages();
    CSheetPages(const CSheetPages&) = delete;
    CSheetPages& operator=(const CSheetPages&) = delete;

    // False when the private folder could not be made (FolderError says why).
    bool Ready() const { return m_job != nullptr; }
    QString FolderError() const { return m_folderError; }
    CPrintJob& Job() { return *m_job; }
    const CPrintJob& Job() const { return *m_job; }

    // After the job: true when every page of the range was written. Else
    // the job's error and every page that failed as "page N: why" lines
    // (nothing when the job was cancelled).
    bool Complete(std::vector<std::string>* problems = nullptr) const;

    // A printed page's half: its one file cut in two, or a cover's two files.
    QImage Half(int index, bool rightHalf) const;
    SSheetPlan Plan() const;
    SSheetLayout Layout() const;

private:
    SSheetOptions m_options;
    double m_pageWidthMm = 0;
    double m_pageHeightMm = 0;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_folderError;
    std::unique_ptr<CPrintJob> m_job;
};

// Where the two passes go. With oneDocument both passes are painted into the
// document begun for the front (a PDF file); otherwise each pass is a
// document of its own, begun after the previous one was ended (a printer:
// "Album Fronte", then "Album Retro").
struct SSheetOutput {
    bool oneDocument = false;
    // The device for a pass, ready to paint on (named, sized); null: fails.
    std::function<QPagedPaintDevice*(bool front)> device;
    // Called when a pass's document has been ended (the file is complete);
    // false with the reason stops the job.
    std::function<bool(bool front, QString* error)> ended;
    // The user turns the stack and reloads it; false: no back pass.
    std::function<bool()> reload;
};

enum class ESheetsResult {
    Printed,     // both passes
    FrontOnly,   // the user did not reload the sheets
    CannotBegin, // the device could not be painted on
    Failed,      // a half could not be read, or a sheet or document was refused
};

// Prints the front pass, asks for the reload, prints the back pass.
ESheetsResult PrintSheetPasses(const CSheetPages& pages, const SSheetOutput& output, QString* error);

} // namespace render
