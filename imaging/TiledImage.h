#pragma once
// CTiledImage: an image whose pixels live in fixed-size tiles held by one
// process-wide tile cache, backed by a swap file per image, so that page
// images of several hundred megabytes can be assembled in bounded memory.
//
// The cache keeps at most "Max Tiles" tile buffers of Tile Size X x 4 bytes by
// Tile Size Y rows each, evicts the least recently used tile of any tiled
// image and writes a tile back to its image's swap file only when it changed.
// Tiles are read and written through ReadRect / WriteRect (or the processing
// layer's CopyRegion / DecimateBlur); Row() and Bits() of a tiled image are
// null. The cache is safe to use from several threads.
//
// The settings are read once per process, when the first tiled image is
// created, from the provider the program installs (the imaging code itself
// reads no settings).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/Image.h"

namespace imaging {

struct TileEngineConfig {
    int maxTiles = 128;   // tile buffers kept in memory
    int tileSizeX = 512;  // tile width in 4-byte units
    int tileSizeY = 512;  // tile height in rows
    std::string swapPath; // folder of the swap files; empty = a private temporary folder
};

using TileEngineConfigProvider = std::function<TileEngineConfig()>;

// Installs the function that supplies the settings. It is called once, when
// the first tiled image of the run is created; without a provider the
// defaults apply.
void SetTileEngineConfigProvider(TileEngineConfigProvider provider);

// The settings in use (after validation: values below 1 take the default,
// tile sizes are limited to 16384). Reads them through the provider when that
// has not happened yet.
TileEngineConfig CurrentTileEngineConfig();

// Replaces the settings at once, for tools and tests. Refused (false) while
// any tiled image exists.
bool ReconfigureTileEngine(const TileEngineConfig& config);

// Forgets the settings in use: the provider is asked again when the next
// tiled image is created. Refused (false) while any tiled image exists.
bool ResetTileEngineConfig();

struct TileCacheStats {
    int tilesInMemory = 0;     // tile buffers currently held
    int maxTiles = 0;          // limit in use
    int liveImages = 0;        // tiled images with tiles or a swap file
    uint64_t tilesWritten = 0; // tiles written to swap files since start
    uint64_t tilesRead = 0;    // tiles read back from swap files since start
};
TileCacheStats GetTileCacheStats();

class CTiledImage : public CImage {
public:
    CTiledImage();
    ~CTiledImage() override;
    CTiledImage(CTiledImage&&) = delete;
    CTiledImage& operator=(CTiledImage&&) = delete;

    // Releases the old content (and its swap file) and creates a tiled image
    // of 1, 3 or 4 channels. Tile width in pixels = the largest power of two
    // not above Tile Size X x 4 / channels; tile height = Tile Size Y. Opens a
    // new swap file (exclusive creation, owner-only access) named
    // "img%08d.til" with the image number, in "Swap Path" or in a private
    // temporary folder. False, image empty, when the size is outside
    // 1..32768 or the swap file cannot be created. Pixels never written read
    // as 0.
    bool CreateTiled(int width, int height, int channels);

    // Frees this image's tiles from the cache, closes and deletes the swap
    // file; the image becomes empty.
    void ReleaseTiles();
    void Release() override;

    bool IsValid() const override { return m_tilesAcross > 0; }
    bool IsTiled() const override { return true; }

    // Copies a rectangle (x, y from the bottom-left, rows bottom-up) from /
    // to a buffer with the image's channel count and `stride` bytes per row
    // (the first row of the buffer is row y). The rectangle must lie inside
    // the image. False on bad arguments or when the swap file failed (then
    // the image's content is no longer reliable, see HasIoError).
    bool WriteRect(int x, int y, int w, int h, const uint8_t* src, ptrdiff_t stride);
    bool ReadRect(int x, int y, int w, int h, uint8_t* dst, ptrdiff_t stride) const;

    // Sets the region of interest (channel of interest honoured) to v.
    bool Fill(uint8_t v) override;

    // A write or read of the swap file failed at some point.
    bool HasIoError() const { return m_ioError.load(); }
    const std::string& SwapFilePath() const { return m_swapPath; }
    bool SwapFileOpen() const { return m_fd >= 0; }
    int TileWidth() const { return m_tileWidth; }
    int TileHeight() const { return m_tileHeight; }
    int TilesAcross() const { return m_tilesAcross; }
    int TilesDown() const { return m_tilesDown; }

private:
    friend class TileCache;

    template<class Fn>
    bool ForEachTile(int x, int y, int w, int h, bool write, Fn&& fn) const;

    int m_fd = -1;
    std::string m_swapPath;
    int m_tileWidth = 0;
    int m_tileHeight = 0;
    int m_tilesAcross = 0;
    int m_tilesDown = 0;
    size_t m_tileBytes = 0;                // bytes of one tile buffer
    mutable std::vector<void*> m_entries;  // cache entry of each tile, or null
    mutable std::vector<uint8_t> m_stored; // tile has been written to the swap file
    mutable std::atomic<bool> m_ioError{false};
};

} // namespace imaging

using imaging::CTiledImage;
