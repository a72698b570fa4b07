// Album sheets painted on a PDF device: every half lands on the sheet and the
// place the printer job gives it, whatever margins the device paints within.
#include "render/SheetPrint.h"
#include "tests/common/PdfContent.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

using testpdf::DrawnImage;

// A half tells which page and side it is by its pixel width: 20 + page for
// a right half, 40 + page for a left one.
QImage Half(int index, bool right)
{
    QImage image(right ? 20 + index : 40 + index, 10, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

// The sheets of `pages` pages on A4 at 100 dpi, fronts then backs in one
// document painted within `layout`.
QList<QList<DrawnImage>> PaintSheets(int pages, const QPageLayout& layout, QString* error = nullptr,
                                     const render::PageHalf& half = Half)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(100);
    writer.setPageLayout(layout);
    render::SSheetLayout sheet;
    sheet.pageWidthMm = 200;
    sheet.pageHeightMm = 100;
    sheet.topMm = 20;
    sheet.gutterMm = 15;
    const render::SSheetPlan plan = render::PlanSheets(pages, 0);
    QPainter painter(&writer);
    QString why;
    bool painted = render::PaintSheetPass(painter, writer, plan.front, true, sheet, half, false, &why)
                   && render::PaintSheetPass(painter, writer, plan.back, false, sheet, half, true, &why);
    painter.end();
    if (error)
        *error = why;
    return painted ? testpdf::ImagesPerPage(buffer.data()) : QList<QList<DrawnImage>>();
}

TEST(SheetPrint, HalvesGoToTheirSheetAndPlaceWhateverTheMargins)
{
    const QPageLayout full(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    QPageLayout fullMode = full;
    fullMode.setMode(QPageLayout::FullPageMode);
    const QPageLayout margins(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 12, 14, 16),
                              QPageLayout::Millimeter);
    QPageLayout marginsIgnored = margins;
    marginsIgnored.setMode(QPageLayout::FullPageMode);
    const double perMm = 100 / 25.4;
    // Three pages: the front carries the right halves of 0 and 1, the back
    // the left halves of 1 and 2.
    const std::vector<std::vector<int>> widths = {{20, 21}, {41, 42}};
    for (const QPageLayout& layout : {fullMode, margins, marginsIgnored}) {
        SCOPED_TRACE(layout.mode() == QPageLayout::FullPageMode ? "full page" : "within margins");
        const QList<QList<DrawnImage>> pages = PaintSheets(3, layout);
        ASSERT_EQ(pages.size(), qsizetype(widths.size()));
        for (size_t p = 0; p < widths.size(); ++p) {
            ASSERT_EQ(pages[qsizetype(p)].size(), qsizetype(widths[p].size())) << "sheet side " << p;
            for (size_t i = 0; i < widths[p].size(); ++i) {
                const DrawnImage& d = pages[qsizetype(p)][qsizetype(i)];
                EXPECT_EQ(d.pixelWidth, widths[p][i]);
                const bool front = p < widths.size() / 2;
                // From the paper's corner: 15 mm from the left on fronts, from the
                // right on backs; 20 mm down, the bottom half 148.5 mm lower.
                const double paintX = layout.paintRectPixels(100).left(), paintY = layout.paintRectPixels(100).top();
                EXPECT_NEAR(d.x + paintX, (front ? 15 : 210 - 100 - 15) * perMm, 1) << "sheet side " << p;
                EXPECT_NEAR(d.top + paintY, (20 + double(i) * 148.5) * perMm, 1) << "sheet side " << p;
                EXPECT_NEAR(d.width, 100 * perMm, 1);
                EXPECT_NEAR(d.height, 100 * perMm, 1);
            }
        }
    }
    // A half that cannot be read ends the pass, naming the page.
    QString error;
    const auto unreadable = [](int index, bool right) { return index == 1 ? QImage() : Half(index, right); };
    EXPECT_TRUE(PaintSheets(3, fullMode, &error, unreadable).isEmpty());
    EXPECT_EQ(error, QString("cannot read page 2"));
}

} // namespace
