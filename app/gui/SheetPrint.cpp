/*
 * Lays album pages out on two-sided sheets and paints one pass of sheet sides on a printer.
 * PlanSheets turns a page count into parallel front and back lists with one entry per sheet.
 * PaintSheetPass walks one of those lists, opening a new printer page between sheets and drawing
 * the asked-for half of each page image into the top or bottom half of the paper.
 */
#include "app/gui/SheetPrint.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

SSheetPlan PlanSheets(int pageCount, int pagesPerAlbum)
{
    SSheetPlan plan;
    if (pageCount < 1)
        return plan;
    // A pagesPerAlbum of 0 or less makes the whole run one album.
    const int albumSize = pagesPerAlbum > 0 ? pagesPerAlbum : pageCount;
    for (int first = 0; first < pageCount; first += albumSize) {
        const int end = std::min(pageCount, first + albumSize);
        // Example: 5 pages in one album give fronts {0,1}, {2,3}, {4,-1} and backs {1,2}, {3,4},
        // {-1,-1}: three sheets, the last back all white.
        const auto page = [end](int i) { return i < end ? i : -1; };
        for (int k = first; k < end; k += 2) {
            plan.front.push_back({k, page(k + 1)});
            plan.back.push_back({page(k + 1), page(k + 2)});
        }
    }
    return plan;
}

bool PaintSheetPass(QPainter& painter, QPrinter& printer, const std::vector<SSheetSide>& sides, bool front,
                    const SSheetLayout& layout, const PageHalf& half, bool firstPageDone, QString* error)
{
    // Device pixels from the paper's top-left corner (the printer is in
    // full-page mode).
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double perMmX = double(printer.logicalDpiX()) / 25.4;
    const double perMmY = double(printer.logicalDpiY()) / 25.4;
    const double w = layout.pageWidthMm * 0.5 * perMmX, h = layout.pageHeightMm * perMmY;
    const double gutter = layout.gutterMm * perMmX;
    // The front pass measures from the left edge plus the gutter and the back pass from the right
    // edge minus it, so both halves of a leaf line up once the stack is turned.
    const double x = front ? gutter : paper.width() - w - gutter;
    const double y = layout.topMm * perMmY;
    bool pageDone = firstPageDone;
    for (const SSheetSide& side : sides) {
        // newPage is skipped before the first side unless firstPageDone, so a pass can start on a
        // page already begun.
        if (pageDone && !printer.newPage()) {
            if (error)
                *error = QStringLiteral("the printer refused a new sheet");
            return false;
        }
        pageDone = true;
        const int pages[2] = {side.top, side.bottom};
        for (int i = 0; i < 2; ++i) {
            if (pages[i] < 0)
                continue; // a white half: nothing to print
            const QImage image = half(pages[i], front);
            if (image.isNull()) {
                if (error)
                    *error = QStringLiteral("cannot read page %1").arg(pages[i] + 1);
                return false;
            }
            // Each half is drawn page height tall, and the bottom one starts half the paper's
            // height below the top one.
            painter.drawImage(QRectF(x, y + i * paper.height() / 2, w, h), image);
        }
    }
    return true;
}
