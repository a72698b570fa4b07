// The PDF of printed pages: a page per album page at its physical size, and
// the page images embedded as the very JPEG streams of the printed files.
#include "tests/render/RenderTestSupport.h"

#include "render/PdfPages.h"
#include "render/PrintJob.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace rendertest;

// Binary mode keeps the bytes unchanged, so a JPEG read here can later be found byte for byte
// inside the PDF.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The media boxes of the PDF's pages, in the order the file holds them.
std::vector<std::pair<double, double>> MediaBoxes(const std::string& pdf)
{
    std::vector<std::pair<double, double>> boxes;
    // Only boxes with a 0 0 origin match; capture groups 1 and 2 hold the width and height in
    // points, for example 566.93 for 200 mm.
    const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator(); ++it)
        boxes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return boxes;
}

int Count(const std::string& text, const std::regex& re)
{
    // The number of non-overlapping matches of re in text, found by walking the match iterator to
    // its end.
    return int(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

} // namespace

TEST(PrintPdf, OnePagePerAlbumPageAtPhysicalSizeWithTheJpegStreams)
{
    RenderWorld w;
    ASSERT_TRUE(w.ok);
    w.SetBackground(0.9f, 0.4f, 0.1f);
    w.Page().SetCover(true);
    // Adds two pages after the cover, the second with extension 3; the expected widths below show
    // it at 400 mm instead of 200.
    for (int extension : {0, 3}) {
        auto page = std::make_unique<treeNode::CPaginaTreeNode>(w.album.get());
        page->SetExtension(extension);
        w.album->AddChild(std::move(page));
    }
    render::SPrintOptions o;
    // Pages 1 to 3 take in the cover and both added pages; 30 dpi keeps the rendered JPEGs small.
    o.firstPage = 1;
    o.lastPage = 3;
    o.dpi = 30;
    o.projectFolder = w.dir / "proj";
    render::CPrintJob job(*w.album, o);
    ASSERT_TRUE(job.Run()) << job.JobError();
    std::vector<render::SPdfPage> pages;
    std::vector<fs::path> jpegs;
    // Each printed page becomes one PDF page with its size in millimetres and all its files, so
    // the cover's two files make four JPEGs over three pages.
    for (const render::SPrintedPage& p : job.Pages()) {
        pages.push_back({p.widthMm, p.heightMm, p.files});
        jpegs.insert(jpegs.end(), p.files.begin(), p.files.end());
    }
    ASSERT_EQ(jpegs.size(), 4u); // retro, fronte, two pages

    const fs::path out = w.dir / "album.pdf";
    std::string error;
    ASSERT_TRUE(render::WritePdfPages(pages, out, "P", &error)) << error;
    // A successful write must leave no ".part" file next to the output.
    EXPECT_FALSE(fs::exists(w.dir / "album.pdf.part"));
    const std::string pdf = ReadBytes(out);
    ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);

    // "[^s]" keeps "/Pages" from matching, so only the page objects are counted.
    EXPECT_EQ(Count(pdf, std::regex(R"(/Type\s*/Page[^s])")), 3);
    const auto boxes = MediaBoxes(pdf);
    ASSERT_EQ(boxes.size(), 3u);
    // 200 x 100 mm (the cover's whole spread), 200 x 100, 400 x 100 mm.
    const double mm = 72.0 / 25.4;
    const double widths[] = {200 * mm, 200 * mm, 400 * mm};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(boxes[size_t(i)].first, widths[i], 0.01) << "page " << i + 1;
        EXPECT_NEAR(boxes[size_t(i)].second, 100 * mm, 0.01) << "page " << i + 1;
    }
    // Each page image is in the file byte for byte, as a JPEG stream.
    EXPECT_EQ(Count(pdf, std::regex("/DCTDecode")), 4);
    for (const fs::path& jpeg : jpegs) {
        const std::string bytes = ReadBytes(jpeg);
        // A tiny or empty file would be found in almost any PDF, so the search would prove
        // nothing.
        ASSERT_GT(bytes.size(), 100u);
        EXPECT_NE(pdf.find(bytes), std::string::npos) << jpeg;
    }
}

TEST(PrintPdf, RefusesWhatItCannotEmbedAndLeavesNoFile)
{
    testutil::TempFolder tmp;
    const fs::path png = tmp.path() / "page.png", out = tmp.path() / "out.pdf";
    // A real 8x8 image that is not a JPEG, which the writer must refuse to embed.
    WriteSolid(png, 8, 8, 0xFF00FF00);
    struct Case {
        std::vector<render::SPdfPage> pages;
        const char* says;
    };
    // Each case's text must appear in the error message; for the missing file, that text is the
    // file name.
    const Case cases[] = {
            {{}, "no pages"},
            {{{200, 100, {png}}}, "not a JPEG"},
            {{{200, 100, {tmp.path() / "missing.jpg"}}}, "missing.jpg"},
            {{{0, 100, {png}}}, "no size"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(render::WritePdfPages(c.pages, out, "P", &error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // A refused write leaves neither the output nor its ".part" file.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(tmp.path() / "out.pdf.part"));
    }
}
