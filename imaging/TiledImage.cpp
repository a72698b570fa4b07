/*
 * Implements tiled images on one process-wide least-recently-used tile cache whose single mutex
 * guards all tile state. CreateTiled reads the settings once through EnsureConfigured, derives the
 * tile geometry, creates the image's own swap file and counts the image as live. ReadRect,
 * WriteRect and Fill all go through ForEachTile, which splits a rectangle at tile borders and,
 * under the lock, asks AcquireLocked for each tile's buffer. AcquireLocked loads a tile from the
 * swap file or zero-fills it, evicting the oldest tile of any image and writing that tile back
 * only if it is dirty. ReleaseTiles drops an image's tiles unwritten and deletes its swap file;
 * Reconfigure and Reset are refused while any image is live.
 */
#include "imaging/TiledImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace imaging {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxTileSide = 16384;

// Each count below 1 takes the default of a default-built config, then the tile sides are clamped;
// e.g. tileSizeX 0 becomes 512 and 20000 becomes 16384. maxTiles has no upper clamp, and swapPath
// passes through unchanged.
TileEngineConfig Validated(TileEngineConfig c)
{
    const TileEngineConfig d;
    if (c.maxTiles < 1)
        c.maxTiles = d.maxTiles;
    if (c.tileSizeX < 1)
        c.tileSizeX = d.tileSizeX;
    if (c.tileSizeY < 1)
        c.tileSizeY = d.tileSizeY;
    c.tileSizeX = std::min(c.tileSizeX, kMaxTileSide);
    c.tileSizeY = std::min(c.tileSizeY, kMaxTileSide);
    return c;
}

// Positional writes leave no shared file offset between threads. A short write advances both
// pointer and offset and loops again, EINTR retries, and any other error or a zero-byte write
// gives false.
bool WriteAll(int fd, const uint8_t* p, size_t n, off_t off)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, off);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
        off += w;
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n, off_t off)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, off);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A return of 0 means end of file before n bytes, so a read past the file's end fails
        // instead of leaving part of the buffer unfilled.
        if (r == 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        off += r;
    }
    return true;
}

// The private folder for swap files when no "Swap Path" is set: made once,
// owner-only, removed with its content when the process ends.
class PrivateSwapFolder {
public:
    // Runs when the cache singleton is destroyed; errors from remove_all are ignored.
    ~PrivateSwapFolder()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
    }
    // Called with the cache lock held.
    const std::string& Path()
    {
        // If mkdtemp fails, m_path stays empty, the empty path is returned (CreateTiled then
        // fails), and the next call tries again.
        if (m_path.empty()) {
            std::error_code ec;
            fs::path base = fs::temp_directory_path(ec);
            if (ec)
                base = "/tmp";
            std::string templ = (base / "orlimba-swap-XXXXXX").string();
            if (::mkdtemp(templ.data()))
                m_path = templ;
        }
        return m_path;
    }

private:
    std::string m_path;
};

} // namespace

// One cache for the whole process. All tile state of every tiled image (its
// entry table and stored flags) is guarded by the cache's mutex.
class TileCache {
public:
    // The raw pointer to an entry kept in the owner's m_entries stays valid because std::list
    // never moves its nodes; self lets the entry be spliced or erased in constant time.
    struct Entry {
        std::unique_ptr<uint8_t[]> buffer;
        CTiledImage* owner = nullptr;
        bool dirty = false;
        int index = 0; // tile index in the owner: x + y x tiles across
        int tx = 0;
        int ty = 0;
        std::list<Entry>::iterator self;
    };

    static TileCache& Instance()
    {
        static TileCache cache;
        return cache;
    }

    // Public because CTiledImage locks it directly around calls to the ...Locked methods.
    std::mutex mutex;

    void SetProvider(TileEngineConfigProvider p)
    {
        std::lock_guard lock(mutex);
        m_provider = std::move(p);
    }

    // Lock held; the settings have been read (EnsureConfigured).
    const TileEngineConfig& ConfigLocked()
    {
        if (!m_configured) { // not reached through EnsureConfigured; defaults
            m_config = Validated(TileEngineConfig{});
            m_configured = true;
        }
        return m_config;
    }

    // Reads the settings through the provider when that has not happened
    // yet. The provider is the program's code: it is called without the lock
    // held, so that it may do whatever it needs.
    const TileEngineConfig& EnsureConfigured(std::unique_lock<std::mutex>& lock)
    {
        if (!m_configured) {
            // The provider is copied before unlocking, so a SetProvider running meanwhile cannot
            // change the call in progress.
            TileEngineConfigProvider provider = m_provider;
            TileEngineConfig c;
            if (provider) {
                lock.unlock();
                c = provider();
                lock.lock();
            }
            // Another thread may have configured the cache while the lock was released; the first
            // result wins and this one is discarded.
            if (!m_configured) {
                m_config = Validated(c);
                m_configured = true;
            }
        }
        return m_config;
    }

    bool Reconfigure(const TileEngineConfig& c)
    {
        std::lock_guard lock(mutex);
        // Existing images keep tile geometry and m_tileBytes derived from the old settings. Spare
        // buffers are cleared because their size comes from the old tile size.
        if (m_liveImages > 0)
            return false;
        m_config = Validated(c);
        m_configured = true;
        m_spare.clear();
        return true;
    }

    bool Reset()
    {
        std::lock_guard lock(mutex);
        if (m_liveImages > 0)
            return false;
        m_configured = false;
        m_spare.clear();
        return true;
    }

    TileCacheStats Stats()
    {
        std::lock_guard lock(mutex);
        TileCacheStats s;
        s.tilesInMemory = static_cast<int>(m_list.size());
        // Before the first configuration the default limit is reported.
        s.maxTiles = m_configured ? m_config.maxTiles : TileEngineConfig().maxTiles;
        s.liveImages = m_liveImages;
        s.tilesWritten = m_written;
        s.tilesRead = m_read;
        return s;
    }

    size_t TileBytesLocked()
    {
        const TileEngineConfig& c = ConfigLocked();
        // Independent of channel count, so any buffer fits any image; e.g. 512 x 4 x 512 =
        // 1,048,576 bytes.
        return static_cast<size_t>(c.tileSizeX) * 4 * static_cast<size_t>(c.tileSizeY);
    }

    std::string SwapFolderLocked()
    {
        const TileEngineConfig& c = ConfigLocked();
        if (!c.swapPath.empty())
            return c.swapPath;
        return m_privateFolder.Path();
    }

    void ImageCreatedLocked() { ++m_liveImages; }
    void ImageReleasedLocked() { --m_liveImages; }

    // Returns the buffer of tile `index` of `img`, loading it (and evicting
    // the least recently used tile when the cache is full). Lock held.
    uint8_t* AcquireLocked(const CTiledImage& cimg, int index, bool write)
    {
        // The entry stores a non-const owner so that a later eviction can update that image's
        // entry table and stored flags.
        auto& img = const_cast<CTiledImage&>(cimg);
        if (auto* hit = static_cast<Entry*>(img.m_entries[index])) {
            // dirty is sticky: a later read access never clears it.
            if (write)
                hit->dirty = true;
            m_list.splice(m_list.begin(), m_list, hit->self);
            return hit->buffer.get();
        }
        std::unique_ptr<uint8_t[]> buffer;
        // The victim may belong to another image. It is written back before its owner's pointer is
        // cleared, and its buffer is reused without a new allocation.
        if (static_cast<int>(m_list.size()) >= m_config.maxTiles && !m_list.empty()) {
            Entry& victim = m_list.back();
            WriteBackLocked(victim);
            victim.owner->m_entries[victim.index] = nullptr;
            buffer = std::move(victim.buffer);
            m_list.pop_back();
        } else if (!m_spare.empty()) {
            buffer = std::move(m_spare.back());
            m_spare.pop_back();
        } else {
            buffer.reset(new (std::nothrow) uint8_t[TileBytesLocked()]);
            // A null result makes ForEachTile return false.
            if (!buffer)
                return nullptr;
        }
        // Tile i lies at offset i x m_tileBytes in the swap file; e.g. with 1 MiB tiles, tile 5
        // starts at 5,242,880.
        const size_t bytes = img.m_tileBytes;
        // The stored flag is set only by a successful write-back, so a never-written tile is
        // zero-filled. This is why unwritten pixels read as 0.
        if (img.m_stored[index]) {
            if (img.m_fd < 0
                || !ReadAll(img.m_fd, buffer.get(), bytes, static_cast<off_t>(index) * static_cast<off_t>(bytes))) {
                // The caller still gets a zeroed buffer; ForEachTile reports the sticky error
                // after its loop.
                img.m_ioError = true;
                std::memset(buffer.get(), 0, bytes);
            } else {
                ++m_read;
            }
        } else {
            std::memset(buffer.get(), 0, bytes);
        }
        m_list.emplace_front();
        Entry& e = m_list.front();
        e.buffer = std::move(buffer);
        e.owner = &img;
        e.dirty = write;
        e.index = index;
        // E.g. with 3 tiles across, index 7 gives tx 1, ty 2.
        e.tx = index % img.m_tilesAcross;
        e.ty = index / img.m_tilesAcross;
        e.self = m_list.begin();
        img.m_entries[index] = &e;
        return e.buffer.get();
    }

    // Drops every tile of `img` from the cache without writing it. Lock held.
    void DropImageLocked(CTiledImage& img)
    {
        // Tiles are not written back because ReleaseTiles deletes the swap file right afterwards.
        for (void*& p : img.m_entries) {
            if (auto* e = static_cast<Entry*>(p)) {
                // Keep a few buffers for the next tiled image instead of
                // returning them all to the allocator at once.
                if (m_spare.size() < 4)
                    m_spare.push_back(std::move(e->buffer));
                m_list.erase(e->self);
                p = nullptr;
            }
        }
        // The count still includes the image being dropped (ImageReleasedLocked comes later), so
        // <= 1 means it is the last one and the spares are freed.
        if (m_liveImages <= 1)
            m_spare.clear();
    }

private:
    void WriteBackLocked(Entry& e)
    {
        CTiledImage& img = *e.owner;
        if (!e.dirty)
            return;
        const size_t bytes = img.m_tileBytes;
        if (img.m_fd >= 0
            && WriteAll(img.m_fd, e.buffer.get(), bytes, static_cast<off_t>(e.index) * static_cast<off_t>(bytes))) {
            img.m_stored[e.index] = 1;
            ++m_written;
        } else {
            // The tile's content is lost: every later access reports it.
            img.m_ioError = true;
        }
        // Cleared even after a failed write, so a failing tile is not retried on every eviction;
        // the loss stays recorded in m_ioError.
        e.dirty = false;
    }

    TileEngineConfigProvider m_provider;
    TileEngineConfig m_config;
    bool m_configured = false;
    std::list<Entry> m_list; // most recently used first
    std::vector<std::unique_ptr<uint8_t[]>> m_spare;
    int m_liveImages = 0;
    uint64_t m_written = 0;
    uint64_t m_read = 0;
    PrivateSwapFolder m_privateFolder;
};

void SetTileEngineConfigProvider(TileEngineConfigProvider provider)
{
    TileCache::Instance().SetProvider(std::move(provider));
}

TileEngineConfig CurrentTileEngineConfig()
{
    TileCache& cache = TileCache::Instance();
    std::unique_lock lock(cache.mutex);
    return cache.EnsureConfigured(lock);
}

bool ReconfigureTileEngine(const TileEngineConfig& config) { return TileCache::Instance().Reconfigure(config); }

bool ResetTileEngineConfig() { return TileCache::Instance().Reset(); }

TileCacheStats GetTileCacheStats() { return TileCache::Instance().Stats(); }

CTiledImage::CTiledImage() = default;

CTiledImage::~CTiledImage() { ReleaseTiles(); }

void CTiledImage::Release() { ReleaseTiles(); }

void CTiledImage::ReleaseTiles()
{
    // Entries are dropped under the lock before the file is closed, so no eviction can write this
    // image's tiles to a closed descriptor.
    if (m_tilesAcross > 0 || m_fd >= 0) {
        TileCache& cache = TileCache::Instance();
        std::lock_guard lock(cache.mutex);
        cache.DropImageLocked(*this);
        cache.ImageReleasedLocked();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_swapPath.empty()) {
        ::unlink(m_swapPath.c_str());
        m_swapPath.clear();
    }
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_stored.clear();
    m_stored.shrink_to_fit();
    m_tileWidth = m_tileHeight = m_tilesAcross = m_tilesDown = 0;
    m_tileBytes = 0;
    m_ioError = false;
    CImage::Release();
}

bool CTiledImage::CreateTiled(int width, int height, int channels)
{
    // Releases first, so every failed call leaves the image empty.
    ReleaseTiles();
    if (!IsValidImageSize(width, height) || (channels != 1 && channels != 3 && channels != 4))
        return false;

    TileCache& cache = TileCache::Instance();
    std::unique_lock lock(cache.mutex);
    const TileEngineConfig& cfg = cache.EnsureConfigured(lock);
    const int rowBytes = cfg.tileSizeX * 4;
    int tw = 1;
    // Largest power of two not above the buffer's row bytes divided by channels; with tileSizeX
    // 512 (2048 bytes), 1 channel gives 2048, 3 channels 512 (from 682), and 4 channels 512.
    while (tw * 2 <= rowBytes / channels)
        tw *= 2;
    const int th = cfg.tileSizeY;
    const size_t tileBytes = cache.TileBytesLocked();
    const std::string folder = cache.SwapFolderLocked();
    // The settings are copied under the lock, and the file work below runs without it.
    lock.unlock();
    if (folder.empty())
        return false;

    // Exclusive creation: never reuse or follow a file that already exists.
    // A leftover file of the same name (another process, an earlier crash)
    // makes us pick a numbered variant instead.
    char name[64];
    std::snprintf(name, sizeof name, "img%08d.til", ImageNumber());
    std::string path = (fs::path(folder) / name).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only EEXIST tries a numbered variant, up to 999 of them; any other open error stops at once.
    for (int k = 1; fd < 0 && errno == EEXIST && k < 1000; ++k) {
        std::snprintf(name, sizeof name, "img%08d-%d.til", ImageNumber(), k);
        path = (fs::path(folder) / name).string();
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;

    m_fd = fd;
    m_swapPath = path;
    m_tileWidth = tw;
    m_tileHeight = th;
    // Rounded-up division; e.g. width 1000 with tiles 512 wide gives 2 tiles across.
    m_tilesAcross = (width + tw - 1) / tw;
    m_tilesDown = (height + th - 1) / th;
    m_tileBytes = tileBytes;
    const size_t n = static_cast<size_t>(m_tilesAcross) * static_cast<size_t>(m_tilesDown);
    try {
        m_entries.assign(n, nullptr);
        m_stored.assign(n, 0);
    } catch (const std::bad_alloc&) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_swapPath.c_str());
        m_swapPath.clear();
        m_tilesAcross = m_tilesDown = 0;
        return false;
    }
    m_ioError = false;
    SetGeometry(width, height, channels);
    // Rounded up to a multiple of 8; e.g. width 10 x 3 channels = 30 becomes 32.
    m_stride = (width * channels + 7) & ~7;

    lock.lock();
    // The image is counted as live only after every step has succeeded.
    cache.ImageCreatedLocked();
    return true;
}

// Calls fn(tileBuffer, tileStride, tileX0, tileY0, rx, ry, rw, rh) for every
// tile meeting the rectangle, with (rx, ry, rw, rh) the part of the rectangle
// inside that tile in image coordinates; the cache lock is held during each
// call so that no other thread can evict the tile meanwhile.
template<class Fn>
bool CTiledImage::ForEachTile(int x, int y, int w, int h, bool write, Fn&& fn) const
{
    // x > m_width - w keeps x + w from being computed, so large arguments cannot overflow.
    if (m_tilesAcross <= 0 || w <= 0 || h <= 0 || x < 0 || y < 0 || x > m_width - w || y > m_height - h)
        return false;
    TileCache& cache = TileCache::Instance();
    // A tile row uses tileWidth x channels bytes, which may be less than the buffer's row; e.g.
    // 1536 of 2048 bytes for 3 channels.
    const int tstride = m_tileWidth * m_channels;
    // E.g. x 500, w 30, tile width 512 gives tiles 0..1; the clipping below gives rx 500, rw 12 in
    // tile 0 and rx 512, rw 18 in tile 1.
    const int tx0 = x / m_tileWidth, tx1 = (x + w - 1) / m_tileWidth;
    const int ty0 = y / m_tileHeight, ty1 = (y + h - 1) / m_tileHeight;
    for (int ty = ty0; ty <= ty1; ++ty) {
        const int ry = std::max(y, ty * m_tileHeight);
        const int rh = std::min(y + h, (ty + 1) * m_tileHeight) - ry;
        for (int tx = tx0; tx <= tx1; ++tx) {
            const int rx = std::max(x, tx * m_tileWidth);
            const int rw = std::min(x + w, (tx + 1) * m_tileWidth) - rx;
            // The lock is taken per tile, so other threads can interleave between tiles. fn runs
            // under a non-recursive mutex and so must not call back into the cache.
            std::lock_guard lock(cache.mutex);
            uint8_t* buf = cache.AcquireLocked(*this, tx + ty * m_tilesAcross, write);
            // An allocation failure stops the walk partway, after earlier tiles have already been
            // processed.
            if (!buf)
                return false;
            fn(buf, tstride, tx * m_tileWidth, ty * m_tileHeight, rx, ry, rw, rh);
        }
    }
    // The I/O error is reported after the walk and stays set, so every later call returns false
    // until ReleaseTiles.
    return !m_ioError;
}

bool CTiledImage::WriteRect(int x, int y, int w, int h, const uint8_t* src, ptrdiff_t stride)
{
    if (!src)
        return false;
    const int ch = m_channels;
    return ForEachTile(x, y, w, h, true, [&](uint8_t* buf, int ts, int bx, int by, int rx, int ry, int rw, int rh) {
        for (int r = 0; r < rh; ++r) {
            // Row 0 of the caller's buffer is image row y, so image row ry + r sits (ry - y + r)
            // rows into it.
            const uint8_t* s = src + (ry - y + r) * stride + static_cast<ptrdiff_t>(rx - x) * ch;
            uint8_t* d = buf + static_cast<ptrdiff_t>(ry - by + r) * ts + static_cast<ptrdiff_t>(rx - bx) * ch;
            std::memcpy(d, s, static_cast<size_t>(rw) * ch);
        }
    });
}

bool CTiledImage::ReadRect(int x, int y, int w, int h, uint8_t* dst, ptrdiff_t stride) const
{
    if (!dst)
        return false;
    const int ch = m_channels;
    return ForEachTile(x, y, w, h, false, [&](uint8_t* buf, int ts, int bx, int by, int rx, int ry, int rw, int rh) {
        for (int r = 0; r < rh; ++r) {
            const uint8_t* s = buf + static_cast<ptrdiff_t>(ry - by + r) * ts + static_cast<ptrdiff_t>(rx - bx) * ch;
            uint8_t* d = dst + (ry - y + r) * stride + static_cast<ptrdiff_t>(rx - x) * ch;
            std::memcpy(d, s, static_cast<size_t>(rw) * ch);
        }
    });
}

bool CTiledImage::Fill(uint8_t v)
{
    if (!IsValid())
        return false;
    const ImageRoi r = Roi();
    const int ch = m_channels;
    return ForEachTile(r.x, r.y, r.width, r.height, true,
                       [&](uint8_t* buf, int ts, int bx, int by, int rx, int ry, int rw, int rh) {
                           for (int row = 0; row < rh; ++row) {
                               uint8_t* d = buf + static_cast<ptrdiff_t>(ry - by + row) * ts
                                            + static_cast<ptrdiff_t>(rx - bx) * ch;
                               // coi 0 sets all channels; otherwise coi is the 1-based channel
                               // written in each pixel.
                               if (r.coi == 0) {
                                   std::memset(d, v, static_cast<size_t>(rw) * ch);
                               } else {
                                   for (int i = 0; i < rw; ++i)
                                       d[static_cast<size_t>(i) * ch + r.coi - 1] = v;
                               }
                           }
                       });
}

} // namespace imaging
