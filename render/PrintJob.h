#pragma once
// Printing an album at photographic resolution.
//
// A page is rendered offscreen in tiles as large as the back buffer: the
// projection is scaled by the number of columns and rows and shifted for
// each tile, so the tiles of one page join without seams. With multisampling
// m the page is rendered m times larger in each direction and reduced by
// block averaging when it is saved. The page image is a plain image, or a
// tiled image whose tiles live in the tile engine's swap files.
//
// The project print job (CPrintJob) works on a copy of the album with its own
// offscreen context, on a worker thread or on the calling thread, and writes
// one JPEG per page into the project's "prt" folder with the resolution in
// the JFIF header and the sRGB profile embedded; a cover page is written as
// its two halves, "retro.jpg" (left) and "fronte.jpg" (right). The pages
// replace the earlier set in prt when the job ends (model/PrintFolder.h):
// prt never holds pages of two prints, and a set from a job that did not
// write every page is marked incomplete.
#include "imaging/Image.h"
#include "model/Nodes.h"
#include "model/PrintFolder.h"
#include "render/D3DObj.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace render {

// Millimetres to inches.
inline constexpr double kInchPerMm = 0.03937008;

// Physical and pixel size of a printed page: the album's page size (100 x 100
// mm without an album), the width x1.5 for a page extended on one side and x2
// for both; pixels = int(mm x dpi / 25.4) x multisampling.
struct SPrintPageSize {
    double widthMm = 0; // whole millimetres times the extension factor
    double heightMm = 0;
    int width = 0; // pixels, multisampling included
    int height = 0;
};
SPrintPageSize PrintPageSize(const treeNode::CVelanzaTreeNode* album, const treeNode::CPaginaTreeNode& page, int dpi,
                             int multisampling);

// "pag%02d (%d,%d).jpg": the 1-based page number, width and height in whole
// millimetres.
std::string PrintFileName(int pageNumber, int widthMm, int heightMm);

// Tiles of a page image: columns x rows tiles of tileWidth x tileHeight.
struct STileGrid {
    int columns = 0;
    int rows = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int Count() const { return columns * rows; }
};
// The fewest tiles no larger than maxSide each way, then the tile size that
// covers the image with that many (so no tile is much larger than the page).
STileGrid ComputeTileGrid(int width, int height, int maxSide);

// Renders album pages in tiles on its own offscreen device (made on the
// thread that calls Create; used only there).
class CTiledPageRenderer {
public:
    // Back buffers are at most maxSide pixels each way (and 512 below the
    // largest texture of the device).
    bool Create(int maxSide, std::string* error = nullptr);
    CD3DObj& RenderContext() { return m_rc; }
    int MaxSide() const { return m_maxSide; }

    // Called after every tile with (tiles done on this page, tiles of the page).
    using TileCallback = std::function<void(int done, int total)>;

    enum class Result {
        Done,
        Cancelled,  // stopped after a row of tiles: the image is incomplete
        NoImage,    // the page image could not be made (size, memory, swap file)
        TileFailed, // a tile could not be drawn or read back
    };
    // Renders page `index` of the album into `image` (made, or kept when it
    // already has the size: plain, or tiled with `tiled`, 3 channels, B G R).
    // Rows of tiles stop after the current one when `cancel` is set.
    Result RenderPage(treeNode::CVelanzaTreeNode& album, int index, int dpi, int multisampling, bool tiled,
                      std::unique_ptr<imaging::CImage>& image, const std::atomic<bool>* cancel,
                      const TileCallback& onTile, std::string* error);

    // The grid the last page was rendered with.
    const STileGrid& LastGrid() const { return m_grid; }

private:
    bool ReadTile(imaging::CImage& image, int x0, int y0, std::string* error);

    CD3DObj m_rc;
    int m_maxSide = 0;
    STileGrid m_grid;
};

// Reduces a rendered page by the multisampling factor m (m x m blocks
// averaged) into a new image: plain, or tiled when the page is tiled.
bool ReducePageImage(imaging::CImage& page, int multisampling, std::unique_ptr<imaging::CImage>& out,
                     std::string* error = nullptr);

// Copies a rectangle (x, y from the top-left, in pixels) of an image, plain
// or tiled, into a new image of the same kind.
bool CopyImagePart(imaging::CImage& src, int x, int y, int w, int h, std::unique_ptr<imaging::CImage>& out,
                   std::string* error = nullptr);

// Writes "Test" in red across the middle of the image (plain or tiled, 3 or
// 4 channels), in Arial (or the font fontconfig gives for it), with a
// transparent background: the mark of a proof print.
bool DrawProofMark(imaging::CImage& image, std::string* error = nullptr);

// What a project print does.
struct SPrintOptions {
    int firstPage = 1; // 1-based; the two ends are put in order and clamped to the album
    int lastPage = 1;
    int dpi = 300;
    int multisampling = 1; // 1..8
    bool proof = false;    // "Test" across every page
    bool tileEngine = false;
    int maxBackBuffer = 4096;
    std::filesystem::path projectFolder; // pages go into projectFolder/prt
};

// One page printed, or not.
struct SPrintedPage {
    int number = 0;                           // 1-based
    std::vector<std::filesystem::path> files; // written (two for a cover), as projectFolder/prt/name
    std::vector<std::string> missingPictures; // drawn as "missing picture" marks
    std::string error;                        // why it was not written; empty when it was
    int pixelWidth = 0;                       // rendered size (multisampling included)
    int pixelHeight = 0;
    double widthMm = 0; // physical size (the whole spread of a cover)
    double heightMm = 0;
};

struct SPrintProgress {
    int page = 0;       // 1-based page being printed (0 before the first)
    int tilesDone = 0;  // over the whole job
    int tilesTotal = 0; // over the whole job (known before the first tile)
};

class CPrintJob {
public:
    // Copies the album (on the calling thread). The options' page range is
    // put in order and clamped here.
    CPrintJob(const treeNode::CVelanzaTreeNode& album, SPrintOptions options);
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    const SPrintOptions& Options() const { return m_options; }
    int PageCountToPrint() const { return m_options.lastPage - m_options.firstPage + 1; }

    // Called on the job's thread after every tile and every page.
    void SetProgressCallback(std::function<void(const SPrintProgress&)> callback)
    {
        m_onProgress = std::move(callback);
    }

    // Runs the whole job on the calling thread. False when the job ended
    // early (the device or a page image could not be made, or it was
    // cancelled) or a page was not written or misses a picture.
    bool Run();
    // Runs it on a worker thread; Wait joins it.
    void Start();
    void Wait();
    bool IsRunning() const { return m_running.load(); }
    // Stops after the current row of tiles; no further page is started.
    void Cancel() { m_cancel.store(true); }
    bool IsCancelled() const { return m_cancel.load(); }

    SPrintProgress Progress() const;
    // The results, once the job has ended.
    const std::vector<SPrintedPage>& Pages() const { return m_pages; }
    const std::string& JobError() const { return m_jobError; }
    bool Succeeded() const { return m_succeeded; }
    // The files of a printed page reached through the prt folder the job
    // opened (not through a link put in its place since), for reading them
    // back while this job lives; empty when the job had no folder.
    std::vector<std::filesystem::path> ReadableFiles(const SPrintedPage& page) const;

private:
    bool PrintPage(CTiledPageRenderer& renderer, int index, std::unique_ptr<imaging::CImage>& image,
                   SPrintedPage& result);
    void Report();

    std::unique_ptr<treeNode::CVelanzaTreeNode> m_album;
    SPrintOptions m_options;
    std::function<void(const SPrintProgress&)> m_onProgress;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_page{0};
    std::atomic<int> m_tilesDone{0};
    std::atomic<int> m_tilesTotal{0};
    std::vector<SPrintedPage> m_pages;
    std::string m_jobError;
    bool m_succeeded = false;
    std::unique_ptr<model::CPrintOutput> m_output;
};

} // namespace render
