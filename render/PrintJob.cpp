/*
 * Renders album pages to print files on a background thread. CPrintJob works on the album returned
 * by CloneAlbum. Run opens the output folder, creates an offscreen CTiledPageRenderer, and sums
 * the tile counts of the chosen pages for progress; it then calls PrintPage for each page.
 * RenderPage cuts a page into a grid of tiles no wider or taller than the renderer's side, draws
 * the page and any neighbours its drawing mode asks for once per tile, and reads each tile back
 * into a whole or tiled page image. PrintPage reduces that image by the multisampling factor, may
 * add a proof mark, and saves it as JPEG into the pending folder; a cover is saved as two halves.
 * Run commits all pages into the output at its end.
 */
#include "render/PrintJob.h"

#include "imaging/ImageFile.h"
#include "imaging/Processing.h"
#include "imaging/TiledImage.h"
#include "model/Preflight.h"
#include "render/SceneDraw.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace render {

using namespace treeNode;

// A null album falls back to 100 × 100 mm. RenderPage passes the multisampling factor for its
// render size, while PrintPage passes 1 because it uses only the millimetres.
SPrintPageSize PrintPageSize(const CVelanzaTreeNode* album, const CPaginaTreeNode& page, int dpi, int multisampling)
{
    // The project check judges page sizes by the same numbers.
    const model::SPrintedPageSize printed =
            model::PrintedPageSize(album ? album->PageWidthMm() : 100, album ? album->PageHeightMm() : 100,
                                   page.Extension(), dpi, multisampling);
    SPrintPageSize s;
    s.widthMm = printed.widthMm;
    s.heightMm = printed.heightMm;
    s.width = printed.width;
    s.height = printed.height;
    return s;
}

std::string PrintFileName(int pageNumber, int widthMm, int heightMm)
{
    char name[64];
    // Example: page 3 at 300 × 200 mm gives "pag03 (300,200).jpg"; snprintf truncates anything
    // longer than the 64-byte buffer.
    std::snprintf(name, sizeof name, "pag%02d (%d,%d).jpg", pageNumber, widthMm, heightMm);
    return name;
}

STileGrid ComputeTileGrid(int width, int height, int maxSide)
{
    STileGrid g;
    if (width < 1 || height < 1 || maxSide < 1)
        return g;
    // Takes the fewest tiles no larger than maxSide, then spreads the size evenly. Example: 10000
    // pixels with maxSide 4096 gives 3 columns of 3334, the last running 2 pixels past the edge.
    g.columns = (width + maxSide - 1) / maxSide;
    g.rows = (height + maxSide - 1) / maxSide;
    g.tileWidth = (width + g.columns - 1) / g.columns;
    g.tileHeight = (height + g.rows - 1) / g.rows;
    return g;
}

// ---------------------------------------------------------------- renderer

bool CTiledPageRenderer::Create(int maxSide, std::string* error)
{
    // A 16 × 16 target is enough to get a device; RenderPage resizes it to the tile size.
    if (!m_rc.CreateOffscreen(16, 16, error))
        return false;
    // Below the largest texture, as the screen's back buffers are.
    const int device = std::max(64, m_rc.Device()->HardwareMaxTextureSize() - 512);
    // Example: a hardware limit of 16384 caps tiles at 15872. The floor of 64 keeps a tiny limit
    // usable.
    m_maxSide = std::clamp(maxSide, 1, device);
    return true;
}

namespace {

// Gives the heap's free memory back to the system. A tile frees large
// blocks (decoded pictures, texture uploads, read-back bands) that glibc
// serves from the heap once its adaptive mmap threshold has risen to their
// size; kept there, they fragment and the process grows with every tile,
// so that a page of many tiles took twice the memory of one of few.
void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Outline and fold lines are turned off on the page and on each drawn neighbour before rendering;
// null neighbours are skipped.
void HideLines(CPaginaTreeNode* page)
{
    if (page) {
        page->SetShowOutline(false);
        page->SetShowFoldLines(false);
    }
}

bool MakePageImage(std::unique_ptr<imaging::CImage>& image, int W, int H, bool tiled, std::string* error)
{
    // The previous page's image is reused when its size and kind match, so a run of same-size
    // pages allocates once.
    if (image && image->IsValid() && image->Width() == W && image->Height() == H && image->IsTiled() == tiled)
        return true;
    image.reset();
    // The size is checked before any allocation, so a page that is too large fails with a reason
    // the user can act on.
    if (!imaging::IsValidImageSize(W, H)) {
        if (error)
            *error = "a page of " + std::to_string(W) + " x " + std::to_string(H)
                     + " pixels is too large (at most 32768 each way): lower the resolution or the antialiasing";
        return false;
    }
    if (tiled) {
        auto t = std::make_unique<imaging::CTiledImage>();
        // 3 channels match the GL_BGR bytes that ReadTile writes into it.
        if (!t->CreateTiled(W, H, 3)) {
            if (error)
                *error = "cannot make the tiled page image (swap file)";
            return false;
        }
        image = std::move(t);
    } else {
        auto p = std::make_unique<imaging::CImage>();
        if (!p->Create(W, H, false, true, 0)) {
            if (error)
                *error = "no memory for a page of " + std::to_string(W) + " x " + std::to_string(H) + " pixels";
            return false;
        }
        image = std::move(p);
    }
    return true;
}

} // namespace

bool CTiledPageRenderer::ReadTile(imaging::CImage& image, int x0, int y0, std::string* error)
{
    const int W = image.Width(), H = image.Height();
    const int bw = m_rc.TargetWidth(), bh = m_rc.TargetHeight();
    const int xa = std::max(0, x0), xb = std::min(W, x0 + bw);
    const int ya = std::max(0, y0), yb = std::min(H, y0 + bh);
    // The target is clipped to the image, since tiles in the last column and row overhang it; a
    // tile wholly outside has nothing to copy.
    if (xa >= xb || ya >= yb)
        return true;
    const int w = xb - xa, h = yb - ya;
    // GL rows count from the bottom of the target, as image rows in memory do.
    const int glx = xa - x0, gly = bh - (yb - y0);
    // Pending GL errors are drained first, so the checks below see only this read's errors.
    while (glGetError() != GL_NO_ERROR) {}
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_rc.TargetFramebuffer());
    bool ok = true;
    if (image.IsTiled()) {
        // In bands of rows, so that a tile never sits twice in memory.
        const int bandRows = std::min(h, 256);
        std::vector<uint8_t> band(size_t(w) * 3 * size_t(bandRows));
        // Alignment 1 with row length 0 packs rows tightly at w × 3 bytes, the stride passed to
        // WriteRect.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        for (int done = 0; done < h && ok; done += bandRows) {
            const int rows = std::min(bandRows, h - done);
            glReadPixels(glx, gly + done, w, rows, GL_BGR, GL_UNSIGNED_BYTE, band.data());
            ok = glGetError() == GL_NO_ERROR;
            auto& tiled = static_cast<imaging::CTiledImage&>(image);
            // Row H - yb is the tile's bottom row counted from the image's bottom, and each band
            // moves up by the rows already done.
            if (ok && !tiled.WriteRect(xa, H - yb + done, w, rows, band.data(), ptrdiff_t(w) * 3)) {
                if (error)
                    *error = "cannot write the page image's swap file";
                return false;
            }
        }
    } else {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // A row length of W makes GL step one full image row between rows, so pixels land straight
        // in the image. It is reset afterwards so later reads are not affected.
        glPixelStorei(GL_PACK_ROW_LENGTH, W);
        glReadPixels(glx, gly, w, h, GL_BGR, GL_UNSIGNED_BYTE, image.Row(H - yb) + ptrdiff_t(xa) * 3);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        ok = glGetError() == GL_NO_ERROR;
    }
    if (!ok && error)
        *error = "cannot read a tile back from the device";
    return ok;
}

CTiledPageRenderer::Result CTiledPageRenderer::RenderPage(CVelanzaTreeNode& album, int index, int dpi,
                                                          int multisampling, bool tiled,
                                                          std::unique_ptr<imaging::CImage>& image,
                                                          const std::atomic<bool>* cancel, const TileCallback& onTile,
                                                          std::string* error)
{
    CPaginaTreeNode* page = album.Page(index);
    // A missing page is reported with its 1-based number; otherwise the cause is a missing device.
    if (!page || !m_rc.HasDevice()) {
        if (error)
            *error = page ? "no device" : "no page " + std::to_string(index + 1);
        return Result::NoImage;
    }
    const SPrintPageSize size = PrintPageSize(&album, *page, dpi, multisampling);
    const int W = size.width, H = size.height;
    if (!MakePageImage(image, W, H, tiled, error))
        return Result::NoImage;
    m_grid = ComputeTileGrid(W, H, m_maxSide);
    const int c = m_grid.columns, r = m_grid.rows, bw = m_grid.tileWidth, bh = m_grid.tileHeight;
    // The offscreen target is resized only when the tile size changes.
    if ((m_rc.TargetWidth() != bw || m_rc.TargetHeight() != bh) && !m_rc.ResizeOffscreen(bw, bh, error))
        return Result::NoImage;
    if (!m_rc.MakeCurrent()) {
        if (error)
            *error = "cannot make the print device current";
        return Result::NoImage;
    }

    m_rc.SetPan(0.0f, 0.0f);
    m_rc.SetZoom(1.0f, 1.0f);
    // Pixels per unit use the reduced page height: 8000 rendered rows at factor 4 give 2000.
    m_rc.SetPixelsPerUnit(float(H / multisampling));

    // Drawing-mode bit 1 selects the previous page and bit 2 the next, when they exist. They are
    // drawn before the page, so the page is painted over them.
    CPaginaTreeNode* previous = (page->DrawingMode() & 1) && index > 0 ? album.Page(index - 1) : nullptr;
    CPaginaTreeNode* next =
            (page->DrawingMode() & 2) && index + 1 < album.PageCount() ? album.Page(index + 1) : nullptr;
    HideLines(page);
    HideLines(previous);
    HideLines(next);
    const float pageWidth = page->GetNaturalWidth();
    // For a page 1.5 units wide, the shift is 0.75 for a neighbour whose Extension is 3, otherwise
    // 0.5.
    const auto shiftOf = [&](CPaginaTreeNode* n) { return pageWidth * (n->Extension() == 3 ? 0.5f : 1.0f / 3.0f); };

    // The page image is centred on the page; tile (j, i) holds its pixels
    // from (j bw, i bh), the last column and row running past its edges.
    // Every pixel then sits where it would with one tile, so tiles join
    // without seams whatever the tile size.
    // Page units per pixel: the page's height is H pixels and its width
    // exactly W (whole pixels differ from the page's proportions by less
    // than a pixel, which would leave a white edge).
    const float unitX = pageWidth / float(W), unitY = 1.0f / float(H);
    // The projection spans exactly one tile. Example: W 9000 for a width of 1.5 gives unitX
    // 1/6000, so a 3000-pixel tile spans 0.5 units.
    m_rc.SetProjection(float(bw) * unitX, float(bh) * unitY);
    Result result = Result::Done;
    int done = 0;
    for (int i = 0; i < r && result == Result::Done; ++i) {
        // Cancellation is checked once per row of tiles, so a row already begun is finished.
        if (cancel && cancel->load()) {
            result = Result::Cancelled;
            break;
        }
        for (int j = 0; j < c; ++j) {
            // Centre of tile (j, i) in page units; the view brings it to the
            // centre of the target.
            const float cx = (float(j * bw) + 0.5f * float(bw) - 0.5f * float(W)) * unitX;
            // Example: W 9000, bw 3000, j 0: the tile's centre pixel 1500 lies 3000 left of the
            // page centre, so cx is -3000 × unitX. cy is positive for the top row, because page
            // units run upward.
            const float cy = (0.5f * float(H) - float(i * bh) - 0.5f * float(bh)) * unitY;
            const Mat4 tileView = Mat4::Translation(-cx, -cy, 0.0f);
            // Each tile starts white, so anything left undrawn prints as paper.
            m_rc.Clear(0xFFFFFFFF);
            if (previous) {
                m_rc.SetViewMatrix(Mat4::Translation(-shiftOf(previous), 0.0f, 0.0f) * tileView);
                // Stencil levels are reset before each DrawNode call, so one node's stencil use
                // does not carry into the next.
                m_rc.ResetStencilLevels();
                DrawNode(m_rc, *previous, kDrawNormal, 0, false);
            }
            if (next) {
                m_rc.SetViewMatrix(Mat4::Translation(shiftOf(next), 0.0f, 0.0f) * tileView);
                m_rc.ResetStencilLevels();
                DrawNode(m_rc, *next, kDrawNormal, 0, false);
            }
            m_rc.SetViewMatrix(tileView);
            m_rc.ResetStencilLevels();
            DrawNode(m_rc, *page, kDrawNormal, 0, false);
            // A failed read also ends the row loop, since result is no longer Done.
            if (!ReadTile(*image, j * bw, i * bh, error)) {
                result = Result::TileFailed;
                break;
            }
            ++done;
            ReturnFreedMemory();
            // onTile gets the tiles done on this page and the page's total tile count.
            if (onTile)
                onTile(done, m_grid.Count());
        }
    }
    // The drawn nodes' graphics are released after a cancel or a failure as well as after success.
    page->ReleaseGraphics();
    if (previous)
        previous->ReleaseGraphics();
    if (next)
        next->ReleaseGraphics();
    ReturnFreedMemory();
    m_rc.UpdateView();
    return result;
}

// ---------------------------------------------------------------- page images

bool ReducePageImage(imaging::CImage& page, int multisampling, std::unique_ptr<imaging::CImage>& out,
                     std::string* error)
{
    // A factor below 1 counts as 1, and the reduced size rounds down: 8001 × 6000 at factor 4
    // gives 2000 × 1500, and the last source column is left out.
    const int m = std::max(1, multisampling);
    const int w = page.Width() / m, h = page.Height() / m;
    if (page.IsTiled()) {
        // A page in the tile engine is reduced into the tile engine too, a
        // band of rows at a time, so that neither page sits whole in memory.
        auto reduced = std::make_unique<imaging::CTiledImage>();
        imaging::CImage band;
        constexpr int kBandRows = 256;
        if (!reduced->CreateTiled(w, h, page.Channels())
            || !band.CreateChannels(w, std::min(h, kBandRows), page.Channels())) {
            if (error)
                *error = "no memory for the reduced page";
            return false;
        }
        for (int y = 0; y < h; y += kBandRows) {
            const int rows = std::min(kBandRows, h - y);
            // Only the last band can be shorter, so the buffer is remade once at its height.
            if (rows != band.Height() && !band.CreateChannels(w, rows, page.Channels())) {
                if (error)
                    *error = "no memory for the reduced page";
                return false;
            }
            // BadArgument stands when the selection fails, so that case is reported through the
            // same message.
            imaging::ProcStatus st = imaging::ProcStatus::BadArgument;
            // Band y reads source rows y·m up to (y + rows)·m, w·m pixels wide: the band at y 256
            // with factor 4 reads rows 1024 to 2047.
            if (page.SelectRect(0, 0, y * m, w * m, rows * m))
                st = imaging::DecimateBlur(page, band, m);
            // The selection is reset whether or not decimation ran, so the page is left
            // unselected.
            page.ResetRoi();
            if (st != imaging::ProcStatus::Ok) {
                if (error)
                    *error = std::string("cannot reduce the page: ") + imaging::ProcStatusText(st);
                return false;
            }
            if (!reduced->WriteRect(0, y, w, rows, band.Row(0), band.RowBytes())) {
                if (error)
                    *error = "cannot write the reduced page to the tile engine";
                return false;
            }
        }
        out = std::move(reduced);
        return true;
    }
    auto reduced = std::make_unique<imaging::CImage>();
    if (!reduced->Create(w, h, false)) {
        if (error)
            *error = "no memory for the reduced page";
        return false;
    }
    const imaging::ProcStatus st = imaging::DecimateBlur(page, *reduced, m);
    if (st != imaging::ProcStatus::Ok) {
        if (error)
            *error = std::string("cannot reduce the page: ") + imaging::ProcStatusText(st);
        return false;
    }
    out = std::move(reduced);
    return true;
}

bool CopyImagePart(imaging::CImage& src, int x, int y, int w, int h, std::unique_ptr<imaging::CImage>& out,
                   std::string* error)
{
    std::unique_ptr<imaging::CImage> part;
    bool made;
    // The part is of the same kind and channel count as the source.
    if (src.IsTiled()) {
        auto t = std::make_unique<imaging::CTiledImage>();
        made = t->CreateTiled(w, h, src.Channels());
        part = std::move(t);
    } else {
        part = std::make_unique<imaging::CImage>();
        made = part->CreateChannels(w, h, src.Channels());
    }
    // y counts from the top and the selection from the bottom, so src.Height() - y - h is the
    // part's bottom row: y 0 and h equal to the image height give 0.
    if (!made || !src.SelectRect(0, x, src.Height() - y - h, w, h)) {
        if (error)
            *error = "cannot make a part of the page image";
        return false;
    }
    const imaging::ProcStatus st = imaging::CopyRegion(src, *part);
    src.ResetRoi();
    if (st != imaging::ProcStatus::Ok) {
        if (error)
            *error = std::string("cannot copy a part of the page image: ") + imaging::ProcStatusText(st);
        return false;
    }
    out = std::move(part);
    return true;
}

// ---------------------------------------------------------------- project print

CPrintJob::CPrintJob(const CVelanzaTreeNode& album, SPrintOptions options)
    : m_album(album.CloneAlbum(nullptr))
    , m_options(std::move(options))
{
    // The range is clamped to 1..count, with count at least 1 even for an empty album, and swapped
    // if reversed. First 5 and last 2 on a 10-page album become 2..5; multisampling is held to
    // 1..8.
    const int count = std::max(1, m_album->PageCount());
    int a = std::clamp(m_options.firstPage, 1, count), b = std::clamp(m_options.lastPage, 1, count);
    if (a > b)
        std::swap(a, b);
    m_options.firstPage = a;
    m_options.lastPage = b;
    m_options.dpi = std::max(1, m_options.dpi);
    m_options.multisampling = std::clamp(m_options.multisampling, 1, 8);
}

// The thread captures this, so it is stopped and joined before any member is destroyed.
CPrintJob::~CPrintJob()
{
    Cancel();
    Wait();
}

void CPrintJob::Start()
{
    // Any earlier run is joined first, so only one thread at a time works on the members.
    // m_running is set before the thread starts, so callers see the job as running at once.
    Wait();
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void CPrintJob::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

SPrintProgress CPrintJob::Progress() const
{
    SPrintProgress p;
    // Each counter is loaded on its own, so the three values may come from slightly different
    // moments.
    p.page = m_page.load();
    p.tilesDone = m_tilesDone.load();
    p.tilesTotal = m_tilesTotal.load();
    return p;
}

void CPrintJob::Report()
{
    if (m_onProgress)
        m_onProgress(Progress());
}

bool CPrintJob::PrintPage(CTiledPageRenderer& renderer, int index, std::unique_ptr<imaging::CImage>& image,
                          SPrintedPage& result)
{
    CD3DObj& rc = renderer.RenderContext();
    // Missing pictures are collected per page: cleared before rendering, copied after, and cleared
    // again.
    rc.ClearMissingPictures();
    const int before = m_tilesDone.load();
    std::string error;
    // before makes tilesDone count across pages: with 12 tiles done earlier, this page's 3rd tile
    // reports 15.
    const auto onTile = [&](int done, int) {
        m_tilesDone = before + done;
        Report();
    };
    const CTiledPageRenderer::Result rendered =
            renderer.RenderPage(*m_album, index, m_options.dpi, m_options.multisampling, m_options.tileEngine, image,
                                &m_cancel, onTile, &error);
    result.missingPictures = rc.MissingPictures();
    rc.ClearMissingPictures();
    if (image) {
        result.pixelWidth = image->Width();
        result.pixelHeight = image->Height();
    }
    // true lets Run go on to the next page and false ends the job. After a cancel, Run's own loop
    // check stops it.
    switch (rendered) {
    case CTiledPageRenderer::Result::Done: break;
    case CTiledPageRenderer::Result::Cancelled: result.error = "cancelled"; return true;
    case CTiledPageRenderer::Result::NoImage:
        result.error = error;
        m_jobError = error;
        return false; // the job ends
    case CTiledPageRenderer::Result::TileFailed:
        result.error = error;
        // Dropping the image makes MakePageImage build a fresh one for the next page.
        image.reset();
        return true; // on with the next page
    }

    std::unique_ptr<imaging::CImage> reduced;
    if (m_options.multisampling > 1 && !ReducePageImage(*image, m_options.multisampling, reduced, &error)) {
        result.error = error;
        return true;
    }
    // Without multisampling, out is the rendered image itself.
    imaging::CImage& out = reduced ? *reduced : *image;
    if (m_options.proof && !DrawProofMark(out, &error)) {
        result.error = error;
        return true;
    }
    const CPaginaTreeNode* page = m_album->Page(index);
    // Factor 1 here because only the millimetres are used.
    const SPrintPageSize size = PrintPageSize(m_album.get(), *page, m_options.dpi, 1);
    result.widthMm = size.widthMm;
    result.heightMm = size.heightMm;
    // Into the private folder; the job moves the pages into prt at its end.
    const auto save = [&](imaging::CImage& picture, const std::string& name) {
        // The file is written to the pending location, with the job's dpi, while result records
        // the path shown to the user.
        const imaging::ImageFileResult saved =
                imaging::SaveJpegWithResolution(picture, m_output->PendingFile(name).string(), m_options.dpi, true);
        if (!saved) {
            result.error = saved.error;
            return false;
        }
        result.files.push_back(m_output->ShownFile(name));
        return true;
    };
    if (page->IsCover()) {
        // The left half is saved as retro.jpg and the right as fronte.jpg. With an odd width the
        // right half gets the extra column: 7001 gives 3500 and 3501.
        const int w = out.Width(), h = out.Height(), half = w / 2;
        std::unique_ptr<imaging::CImage> part;
        if (!CopyImagePart(out, 0, 0, half, h, part, &error)) {
            result.error = error;
            return true;
        }
        if (!save(*part, "retro.jpg"))
            return true;
        // The first part is freed before the second is made, so only one half is held at a time.
        part.reset();
        if (!CopyImagePart(out, half, 0, w - half, h, part, &error)) {
            result.error = error;
            return true;
        }
        // A failed save has already set result.error, so the page is still reported and the job
        // goes on.
        save(*part, "fronte.jpg");
        return true;
    }
    // Millimetres are truncated for the name: 210.7 becomes 210.
    save(out, PrintFileName(index + 1, int(size.widthMm), int(size.heightMm)));
    return true;
}

bool CPrintJob::Run()
{
    // All per-run state is reset, so the same job can run again.
    m_running = true;
    m_succeeded = false;
    m_pages.clear();
    m_jobError.clear();
    m_tilesDone = 0;
    m_page = 0;
    m_output.reset();
    {
        CTiledPageRenderer renderer;
        std::string error;
        // prt first: a link in its place stops the job before anything is drawn.
        m_output = model::CPrintOutput::Open(m_options.projectFolder, &error);
        if (!m_output) {
            m_jobError = error;
        } else if (!renderer.Create(m_options.maxBackBuffer, &error)) {
            m_jobError = "no offscreen device for printing: " + error;
        } else {
            m_album->SetRenderContext(&renderer.RenderContext());
            m_album->SetLowResolution(false);
            // The total uses the same grid as RenderPage, so progress has a fixed denominator;
            // pages that do not exist add nothing.
            int total = 0;
            for (int p = m_options.firstPage; p <= m_options.lastPage; ++p)
                if (const CPaginaTreeNode* page = m_album->Page(p - 1)) {
                    const SPrintPageSize s =
                            PrintPageSize(m_album.get(), *page, m_options.dpi, m_options.multisampling);
                    total += ComputeTileGrid(s.width, s.height, renderer.MaxSide()).Count();
                }
            m_tilesTotal = total;
            if (m_album->PageCount() == 0) {
                m_jobError = "the album has no pages";
            } else {
                // One image is shared across pages so that MakePageImage can reuse it.
                std::unique_ptr<imaging::CImage> image;
                for (int p = m_options.firstPage; p <= m_options.lastPage && !m_cancel.load(); ++p) {
                    m_page = p;
                    Report();
                    SPrintedPage result;
                    result.number = p;
                    const bool goOn = PrintPage(renderer, p - 1, image, result);
                    m_pages.push_back(std::move(result));
                    Report();
                    // A false from PrintPage ends the loop, but its result is still recorded
                    // above.
                    if (!goOn)
                        break;
                }
            }
            m_album->ReleaseGraphics();
        }
        // The copy's resources go while its device lives.
        m_album.reset();
    }
    if (m_output) {
        // The new set replaces the old one in prt, marked incomplete unless
        // every page asked for was written.
        bool complete = m_jobError.empty() && !m_cancel.load() && int(m_pages.size()) == PageCountToPrint();
        std::vector<std::string> names;
        for (const SPrintedPage& p : m_pages) {
            complete = complete && p.error.empty() && !p.files.empty();
            for (const auto& file : p.files)
                names.push_back(file.filename().string());
        }
        std::string error;
        // When the commit fails, pages keep their errors but lose their files, since those were
        // not moved into place.
        if (!m_output->Commit(names, complete, &error)) {
            m_jobError = error.empty() ? "cannot move the pages into " + m_output->ShownFile("").string() : error;
            for (SPrintedPage& p : m_pages)
                p.files.clear();
        }
    }
    // Success also needs no missing pictures on any page, even though such pages were written.
    bool ok = m_jobError.empty() && !m_cancel.load();
    for (const SPrintedPage& p : m_pages)
        ok = ok && p.error.empty() && p.missingPictures.empty();
    m_succeeded = ok;
    // m_running is cleared before the final report, so the callback sees the job as finished.
    m_running = false;
    Report();
    return ok;
}

std::vector<std::filesystem::path> CPrintJob::ReadableFiles(const SPrintedPage& page) const
{
    std::vector<std::filesystem::path> files;
    // Without an open output there are no files to read.
    if (!m_output)
        return files;
    for (const auto& file : page.files)
        files.push_back(m_output->ReadableFile(file.filename().string()));
    return files;
}

} // namespace render
