#pragma once
// Album sheets on a printer. Each album page (a spread) is split down the
// middle: a sheet carries, one above the other, the right halves of two
// pages on its front and the left halves of the next two on its back, so
// that the leaf cut from the sheet's top holds the right half of page k
// with the left half of page k + 1 behind it. The front pass prints every
// front, the user turns the stack and reloads it, the back pass prints the
// backs in the same order, placed against the other edge.
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class QPrinter;

namespace model {
class CUserPrompt;
}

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

// The sheets for `pageCount` pages. With pagesPerAlbum > 0 the pages are
// cut into albums of that many pages, each printed as its own run (its
// first page's left half and its last page's back are left white), so the
// sheets of one album never carry a page of the next. Every sheet printed
// on the front has a back, so the reloaded stack stays in step.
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

// Paints the sheets of one pass on the printer, which must be begun by the
// painter's owner: a page for each sheet side (newPage between them when
// `firstPageDone`). Halves are drawn half the page width wide and the page
// height tall; the front pass against the left edge plus the gutter, the
// back pass against the right edge minus the gutter; the bottom half half
// the paper's height lower. False with the reason when a half could not be
// read.
class QPainter;
bool PaintSheetPass(QPainter& painter, QPrinter& printer, const std::vector<SSheetSide>& sides, bool front,
                    const SSheetLayout& layout, const PageHalf& half, bool firstPageDone, QString* error);
