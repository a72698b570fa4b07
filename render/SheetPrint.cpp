/*
 * Turns a rendered print job into two-sided album sheets. CSheetPages renders the chosen pages
 * into a temporary folder inside the project through CPrintJob, then serves each printed page's
 * left or right half as a QImage. PlanSheets pairs those halves into sheet sides, and
 * PaintSheetPass draws one pass of sides on a paged device. PrintSheetPasses runs the sequence:
 * front pass, end or keep the document, ask for the reload, back pass. The CSheetPages object must
 * outlive the printing, because the halves are read from its page files while painting.
 */
#include "render/SheetPrint.h"

#include <QDir>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace render {

// Worked for 5 pages in one album: k = 0 gives front (0, 1) and back (1, 2), k = 2 gives front (2,
// 3) and back (3, 4), and k = 4 breaks, so page 4 appears only as the bottom of the last back. For
// 4 pages the second back is (3, -1). A pageCount below 1 gives an empty plan.
SSheetPlan PlanSheets(int pageCount, int pagesPerAlbum)
{
    SSheetPlan plan;
    if (pageCount < 1)
        return plan;
    // A pagesPerAlbum of 0 or below makes the whole sequence one album.
    const int albumSize = pagesPerAlbum > 0 ? pagesPerAlbum : pageCount;
    for (int first = 0; first < pageCount; first += albumSize) {
        const int end = std::min(pageCount, first + albumSize);
        // Indices past the album's end become -1, so a back never reaches into the next album.
        const auto page = [end](int i) { return i < end ? i : -1; };
        for (int k = first; k < end; k += 2) {
            // Fronts take the pages two by two; an odd last page has no
            // partner and only its left half is printed, on the last back.
            // An album of one page prints that page's right half alone.
            if (k + 1 >= end && end - first > 1)
                break;
            plan.front.push_back({k, page(k + 1)});
            plan.back.push_back({page(k + 1), page(k + 2)});
        }
    }
    return plan;
}

bool PaintSheetPass(QPainter& painter, QPagedPaintDevice& device, const std::vector<SSheetSide>& sides, bool front,
                    const SSheetLayout& layout, const PageHalf& half, bool firstPageDone, QString* error)
{
    // Device pixels from the paper's top-left corner. A device with margins
    // paints from the corner of its printable area, so the painter is moved
    // back by them.
    const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    const QPageLayout pageLayout = device.pageLayout();
    const QRectF paper = pageLayout.fullRectPixels(dpiX);
    const QPointF origin = pageLayout.paintRectPixels(dpiX).topLeft() - paper.topLeft();
    // Millimetres to device pixels; at 300 dpi one millimetre is about 11.81 pixels.
    const double perMmX = double(dpiX) / 25.4, perMmY = double(dpiY) / 25.4;
    const double w = layout.pageWidthMm * 0.5 * perMmX, h = layout.pageHeightMm * perMmY;
    const double gutter = layout.gutterMm * perMmX;
    // Worked in millimetres for 210 mm paper, a 380 mm spread (190 mm half) and a 12 mm gutter:
    // the front starts 12 mm from the left edge and the back at 210 - 190 - 12 = 8 mm, so the back
    // half ends 12 mm from the right edge. Both are then shifted back by the printable area's
    // margin.
    const double x = (front ? gutter : paper.width() - w - gutter) - origin.x();
    const double y = layout.topMm * perMmY - origin.y();
    bool pageDone = firstPageDone;
    for (const SSheetSide& side : sides) {
        // newPage comes before a side only when the current sheet already holds something, so the
        // first side of a fresh document uses the page that begin opened.
        if (pageDone && !device.newPage()) {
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
            // The bottom half starts half the paper's height below the top one, whatever the page
            // height.
            painter.drawImage(QRectF(x, y + i * paper.height() / 2, w, h), image);
        }
    }
    return true;
}

CSheetPages::CSheetPages(const treeNode::CVelanzaTreeNode& album, const SSheetOptions& options)
    : m_options(options)
    , m_pageWidthMm(album.PageWidthMm())
    , m_pageHeightMm(album.PageHeightMm())
{
    // The job is pointed at the temporary folder, so its page files go there and are removed with
    // it. If the folder cannot be made, m_job stays null and Ready() is false.
    const QString parent = QString::fromStdString(options.projectFolder.string());
    m_folder = std::make_unique<QTemporaryDir>(QDir(parent).filePath(QStringLiteral("TempPrt-XXXXXX")));
    if (!m_folder->isValid()) {
        m_folderError = m_folder->errorString();
        return;
    }
    SPrintOptions print;
    print.firstPage = options.firstPage;
    print.lastPage = options.lastPage;
    print.dpi = options.dpi;
    print.multisampling = 1;
    print.tileEngine = options.tileEngine;
    print.maxBackBuffer = options.maxBackBuffer;
    print.projectFolder = m_folder->path().toStdString();
    m_job = std::make_unique<CPrintJob>(album, print);
}

// Members are destroyed in reverse order of declaration, so the job goes before the temporary
// folder and its files are removed.
CSheetPages::~CSheetPages() = default;

bool CSheetPages::Complete(std::vector<std::string>* problems) const
{
    if (!m_job)
        return false;
    // The job is complete only when it was not cancelled, reported no error and produced exactly
    // the number of pages it meant to print. Each page must also have no error and at least one
    // file.
    bool complete = !m_job->IsCancelled() && m_job->JobError().empty()
                    && int(m_job->Pages().size()) == m_job->PageCountToPrint();
    if (problems && !m_job->JobError().empty())
        problems->push_back(m_job->JobError());
    for (const SPrintedPage& page : m_job->Pages()) {
        if (page.error.empty() && !page.files.empty())
            continue;
        complete = false;
        // A cancelled job still passes on its job error, but its unfinished pages are not listed.
        if (problems && !m_job->IsCancelled())
            problems->push_back("page " + std::to_string(page.number) + ": " + page.error);
    }
    return complete;
}

QImage CSheetPages::Half(int index, bool rightHalf) const
{
    // A null image here makes PaintSheetPass stop with "cannot read page".
    if (!m_job || index < 0 || index >= int(m_job->Pages().size()))
        return {};
    const std::vector<std::filesystem::path> files = m_job->ReadableFiles(m_job->Pages()[size_t(index)]);
    if (files.empty())
        return {};
    // With two files, the second is taken as the right half and the first as the left.
    if (files.size() == 2)
        return QImage(QString::fromStdString(files[rightHalf ? 1 : 0].string()));
    const QImage whole(QString::fromStdString(files.front().string()));
    // For an odd width the extra column goes to the right half: 4961 px gives 2480 on the left and
    // 2481 on the right.
    const int left = whole.width() / 2;
    return rightHalf ? whole.copy(left, 0, whole.width() - left, whole.height())
                     : whole.copy(0, 0, left, whole.height());
}

SSheetPlan CSheetPages::Plan() const
{
    // The plan covers the pages the job actually produced, not the requested range.
    return PlanSheets(m_job ? int(m_job->Pages().size()) : 0, m_options.pagesPerAlbum);
}

SSheetLayout CSheetPages::Layout() const
{
    SSheetLayout layout;
    layout.pageWidthMm = m_pageWidthMm;
    layout.pageHeightMm = m_pageHeightMm;
    layout.topMm = m_options.topMm;
    layout.gutterMm = m_options.gutterMm;
    return layout;
}

// The front document is ended and reported through ended(true) before the user is asked to reload,
// so a printer can already print the fronts. In one-document mode the painter stays active across
// the reload, and the back pass starts with newPage because firstPageDone is then true.
ESheetsResult PrintSheetPasses(const CSheetPages& pages, const SSheetOutput& output, QString* error)
{
    const SSheetPlan plan = pages.Plan();
    const SSheetLayout layout = pages.Layout();
    const PageHalf half = [&pages](int index, bool right) { return pages.Half(index, right); };
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return ESheetsResult::Failed;
    };

    QPainter painter;
    QPagedPaintDevice* device = output.device(true);
    if (!device || !painter.begin(device))
        return ESheetsResult::CannotBegin;
    QString why;
    if (!PaintSheetPass(painter, *device, plan.front, true, layout, half, false, &why)) {
        // On failure the painter is ended, but ended() is not called for the unfinished document.
        painter.end();
        return failed(why);
    }
    if (!output.oneDocument) {
        if (!painter.end())
            return failed(QStringLiteral("the front pass could not be finished"));
        if (output.ended && !output.ended(true, &why))
            return failed(why);
    }
    if (!output.reload()) {
        // The painter is still active here only in one-document mode; that document, holding only
        // fronts, is ended and reported as a front document.
        if (painter.isActive()) {
            painter.end();
            if (output.ended && !output.ended(true, &why))
                return failed(why);
        }
        return ESheetsResult::FrontOnly;
    }
    if (!output.oneDocument) {
        device = output.device(false);
        if (!device || !painter.begin(device))
            return ESheetsResult::CannotBegin;
    }
    // The painter is ended even when the back pass failed, before the failure is returned.
    const bool backed = PaintSheetPass(painter, *device, plan.back, false, layout, half, output.oneDocument, &why);
    const bool finished = painter.end();
    if (!backed)
        return failed(why);
    if (!finished)
        return failed(QStringLiteral("the back pass could not be finished"));
    if (output.ended && !output.ended(false, &why))
        return failed(why);
    return ESheetsResult::Printed;
}

} // namespace render
