// Tiled images and the tile cache: eviction with write-back, swap files,
// settings, use from several threads, copies and reductions through tiles.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/Image.h"
#include "imaging/Processing.h"
#include "imaging/TiledImage.h"
#include "tests/common/TempFolder.h"

using namespace imaging;
namespace fs = std::filesystem;

namespace {

// Returns a deterministic byte for a pixel and channel, wrapping modulo 256 on the cast. The seed
// shifts every value, so buffers made with different seeds differ. For example, Pattern(2, 1, 0)
// is 26 + 7 + 0 + 0 + (2 >> 3 = 0) = 33.
uint8_t Pattern(int x, int y, int c, int seed = 0)
{
    return static_cast<uint8_t>(x * 13 + y * 7 + c * 101 + seed * 37 + ((x * y) >> 3));
}

// Builds an interleaved, row-major buffer with no padding, so the row stride is w * ch. The size_t
// casts keep the index products from overflowing int.
std::vector<uint8_t> MakeBuffer(int w, int h, int ch, int seed = 0)
{
    std::vector<uint8_t> b(static_cast<size_t>(w) * h * ch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c)
                b[(static_cast<size_t>(y) * w + x) * ch + c] = Pattern(x, y, c, seed);
    return b;
}

// Every test runs with a tiny cache in a swap folder of its own.
class TiledTest : public testing::Test {
protected:
    // A three-tile cache with 16 x 8 tiles. Nearly every image below needs far more tiles than
    // that, so eviction and write-back happen all the time.
    void SetUp() override { Configure(3, 16, 8); }
    // Restores the default settings, so the tiny cache and this test's folder do not carry into
    // later tests.
    void TearDown() override { ReconfigureTileEngine(TileEngineConfig{}); }
    // The path "*" means this test's own temporary folder. Tests pass "" or another path
    // explicitly to exercise those cases.
    void Configure(int maxTiles, int sizeX, int sizeY, std::string path = "*")
    {
        TileEngineConfig c;
        c.maxTiles = maxTiles;
        c.tileSizeX = sizeX;
        c.tileSizeY = sizeY;
        c.swapPath = path == "*" ? m_dir.string() : path;
        // This ASSERT only leaves Configure. The fatal failure is still recorded against the test.
        ASSERT_TRUE(ReconfigureTileEngine(c));
    }
    // Counts every entry in the swap folder. Tests use it to confirm that no swap file is left
    // behind.
    size_t FilesInDir() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir))
            ++n;
        return n;
    }
    testutil::TempFolder m_tmp;
    // Declared after m_tmp, so m_tmp is already constructed when its path is taken.
    fs::path m_dir = m_tmp.path();
};

struct GeometryCase {
    int channels;
    // A single channel gets a tile width four times the configured X size. Three and four channels
    // get the X size itself, as the instantiation below expects.
    int tileWidth; // with Tile Size X 16 (64 bytes per tile row)
};

class TiledGeometry : public TiledTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(TiledGeometry, ImageLargerThanTheCacheReadsBackWhatWasWritten)
{
    const GeometryCase& p = GetParam();
    const int w = 100, h = 50;
    CTiledImage img;
    ASSERT_TRUE(img.CreateTiled(w, h, p.channels));
    EXPECT_EQ(img.TileWidth(), p.tileWidth);
    EXPECT_EQ(img.TileHeight(), 8);
    EXPECT_EQ(img.TilesAcross(), (w + p.tileWidth - 1) / p.tileWidth);
    // 50 rows over 8-row tiles: ceil(50 / 8) = 7.
    EXPECT_EQ(img.TilesDown(), 7);
    // For one channel, 2 x 7 = 14 tiles. For three or four channels, 7 x 7 = 49 tiles.
    ASSERT_GT(img.TilesAcross() * img.TilesDown(), 3); // far more tiles than buffers

    // Stats are global to the cache, so only the difference from this snapshot belongs to this
    // test.
    const auto before = GetTileCacheStats();
    const auto data = MakeBuffer(w, h, p.channels);
    // Written in uneven bands so that band edges cross the tiles.
    for (int y = 0; y < h; y += 11) {
        // Bands start at rows 0, 11, 22, 33 and 44. The last band has only 6 rows.
        const int rows = std::min(11, h - y);
        // The source pointer is offset by whole rows. The stride is the full image row, w *
        // channels.
        ASSERT_TRUE(
                img.WriteRect(0, y, w, rows, data.data() + static_cast<size_t>(y) * w * p.channels, w * p.channels));
    }
    std::vector<uint8_t> back(data.size(), 0);
    // Read back in columns, another access order.
    for (int x = 0; x < w; x += 23) {
        // Columns start at 0, 23, 46, 69 and 92. The last column is 8 pixels wide.
        const int cols = std::min(23, w - x);
        // Each column lands at its own x offset inside the same full-width buffer, so the strides
        // match the write side.
        ASSERT_TRUE(img.ReadRect(x, 0, cols, h, back.data() + static_cast<size_t>(x) * p.channels, w * p.channels));
    }
    EXPECT_EQ(back, data);
    const auto after = GetTileCacheStats();
    EXPECT_LE(after.tilesInMemory, 3);
    // At most three tiles can stay resident, so every other tile must have been written out at
    // least once. With four channels that is 49 - 3 = 46 writes.
    EXPECT_GE(after.tilesWritten - before.tilesWritten, static_cast<uint64_t>(img.TilesAcross() * img.TilesDown() - 3));
    EXPECT_FALSE(img.HasIoError());
}

INSTANTIATE_TEST_SUITE_P(Channels, TiledGeometry,
                         testing::Values(GeometryCase{1, 64}, GeometryCase{3, 16}, GeometryCase{4, 16}));

TEST_F(TiledTest, DefaultSettingsGiveTheDocumentedGrid)
{
    // Defaults are applied here rather than the fixture's tiny setup.
    ASSERT_TRUE(ReconfigureTileEngine(TileEngineConfig{}));
    CTiledImage img;
    ASSERT_TRUE(img.CreateTiled(10000, 7000, 4));
    EXPECT_EQ(img.TileWidth(), 512);
    EXPECT_EQ(img.TileHeight(), 512);
    // ceil(10000 / 512) = 20 tiles across and ceil(7000 / 512) = 14 down.
    EXPECT_EQ(img.TilesAcross(), 20);
    EXPECT_EQ(img.TilesDown(), 14);
    CTiledImage grey;
    ASSERT_TRUE(grey.CreateTiled(100, 100, 1));
    // A grey image gets a tile four times as wide, 4 x 512.
    EXPECT_EQ(grey.TileWidth(), 2048);
}

TEST_F(TiledTest, TwoImagesShareTheCacheWithoutMixingTiles)
{
    CTiledImage a, b;
    // 40 x 20 with 16 x 8 tiles gives 3 x 3 = 9 tiles per image, eighteen in all against three
    // buffers.
    ASSERT_TRUE(a.CreateTiled(40, 20, 4));
    ASSERT_TRUE(b.CreateTiled(40, 20, 4));
    const auto da = MakeBuffer(40, 20, 4, 1);
    const auto db = MakeBuffer(40, 20, 4, 2);
    // Interleaved row by row: every write of one evicts tiles of the other.
    for (int y = 0; y < 20; ++y) {
        // 160 is one row of 40 four-channel pixels.
        ASSERT_TRUE(a.WriteRect(0, y, 40, 1, da.data() + y * 160, 160));
        ASSERT_TRUE(b.WriteRect(0, y, 40, 1, db.data() + y * 160, 160));
    }
    std::vector<uint8_t> ra(da.size()), rb(db.size());
    // Reading b before a reverses the write order. Each image's tiles must come back from its own
    // swap file.
    ASSERT_TRUE(b.ReadRect(0, 0, 40, 20, rb.data(), 160));
    ASSERT_TRUE(a.ReadRect(0, 0, 40, 20, ra.data(), 160));
    EXPECT_EQ(ra, da);
    EXPECT_EQ(rb, db);
}

TEST_F(TiledTest, PixelsNeverWrittenReadAsZero)
{
    CTiledImage img;
    ASSERT_TRUE(img.CreateTiled(50, 30, 3));
    const auto d = MakeBuffer(10, 5, 3);
    // The source stride is 10 pixels x 3 channels = 30.
    ASSERT_TRUE(img.WriteRect(20, 10, 10, 5, d.data(), 30));
    // Fill the cache with another image so the written tile is evicted.
    CTiledImage other;
    // 64 x 64 x 4 needs 4 x 8 = 32 tiles. Filling them all pushes every tile of img out of the
    // three-tile cache.
    ASSERT_TRUE(other.CreateTiled(64, 64, 4));
    ASSERT_TRUE(other.Fill(0xEE));
    // The buffer is pre-set to 1, so any zero read back came from the image and not from the
    // buffer.
    std::vector<uint8_t> all(50 * 30 * 3, 1);
    ASSERT_TRUE(img.ReadRect(0, 0, 50, 30, all.data(), 150));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool written = x >= 20 && x < 30 && y >= 10 && y < 15;
                // Written pixels hold the pattern relative to the write origin (20, 10).
                const uint8_t want = written ? Pattern(x - 20, y - 10, c) : 0;
                ASSERT_EQ(all[(y * 50 + x) * 3 + c], want) << x << "," << y;
            }
}

TEST_F(TiledTest, RectanglesOutsideTheImageAreRefused)
{
    CTiledImage img;
    ASSERT_TRUE(img.CreateTiled(20, 10, 4));
    std::vector<uint8_t> buf(21 * 11 * 4);
    // Each call below is refused for a different reason. This one is one column too wide.
    EXPECT_FALSE(img.WriteRect(0, 0, 21, 1, buf.data(), 84));
    // Rows 5 through 10 run past the height of 10.
    EXPECT_FALSE(img.ReadRect(0, 5, 1, 6, buf.data(), 4));
    EXPECT_FALSE(img.ReadRect(-1, 0, 1, 1, buf.data(), 4));
    EXPECT_FALSE(img.ReadRect(0, 0, 0, 1, buf.data(), 4));
    CTiledImage empty;
    // An image never created has no tiles to read.
    EXPECT_FALSE(empty.ReadRect(0, 0, 1, 1, buf.data(), 4));
}

TEST_F(TiledTest, SwapFileIsNamedByImageNumberAndDeletedOnRelease)
{
    std::string path;
    {
        CTiledImage img;
        ASSERT_TRUE(img.CreateTiled(30, 30, 4));
        char name[32];
        // The expected swap file name is built from the image number, zero-padded to eight digits.
        std::snprintf(name, sizeof name, "img%08d.til", img.ImageNumber());
        path = (m_dir / name).string();
        EXPECT_EQ(img.SwapFilePath(), path);
        EXPECT_TRUE(fs::exists(path));
        // Only the owner may read and write the swap file.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        img.ReleaseTiles();
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(img.IsValid());
        // Created again, then released by the destructor.
        ASSERT_TRUE(img.CreateTiled(30, 30, 4));
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
    // Nothing at all is left in the folder once the destructor has run.
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(TiledTest, AnExistingFileIsNeverOverwritten)
{
    CTiledImage img;
    char name[32];
    // Works out the name this image would take, then occupies it before CreateTiled runs.
    std::snprintf(name, sizeof name, "img%08d.til", img.ImageNumber());
    const fs::path squatter = m_dir / name;
    {
        // The temporary stream is closed at the end of this scope, before the image is created.
        std::ofstream(squatter) << "keep me";
    }
    ASSERT_TRUE(img.CreateTiled(40, 40, 4));
    EXPECT_NE(img.SwapFilePath(), squatter.string());
    // Fill forces tiles of a 40 x 40 image (15 tiles) out to the swap file, which must not be the
    // squatter's file.
    ASSERT_TRUE(img.Fill(0x55));
    img.ReleaseTiles();
    std::ifstream in(squatter);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(TiledTest, MissingSwapFolderFailsTheCreation)
{
    // The folder is never created, so CreateTiled must fail rather than make it.
    Configure(3, 16, 8, (m_dir / "does-not-exist").string());
    CTiledImage img;
    EXPECT_FALSE(img.CreateTiled(30, 30, 4));
    EXPECT_FALSE(img.IsValid());
}

TEST_F(TiledTest, EmptySwapPathUsesAPrivateFolder)
{
    Configure(3, 16, 8, "");
    CTiledImage img;
    ASSERT_TRUE(img.CreateTiled(30, 30, 4));
    const fs::path folder = fs::path(img.SwapFilePath()).parent_path();
    EXPECT_NE(folder, fs::temp_directory_path());
    // The private folder is open to the owner only, mode 0700.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::string path = img.SwapFilePath();
    img.ReleaseTiles();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(TiledTest, TooLargeImagesAreRefused)
{
    CTiledImage img;
    EXPECT_FALSE(img.CreateTiled(40000, 100, 4));
    // A two-channel image is refused too, not only the over-wide one.
    EXPECT_FALSE(img.CreateTiled(100, 100, 2));
    // Refused creations leave no swap file behind.
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(TiledTest, SettingsComeFromTheProviderOnceAndStayWhileImagesLive)
{
    std::atomic<int> calls{0};
    // The lambda holds calls and the fixture by reference. It must be removed before calls goes
    // out of scope.
    SetTileEngineConfigProvider([&] {
        ++calls;
        TileEngineConfig c;
        c.maxTiles = 2;
        c.tileSizeX = 8;
        c.tileSizeY = 4;
        c.swapPath = m_dir.string();
        return c;
    });
    ASSERT_TRUE(ResetTileEngineConfig());
    {
        CTiledImage a, b;
        ASSERT_TRUE(a.CreateTiled(20, 20, 4));
        ASSERT_TRUE(b.CreateTiled(20, 20, 4));
        // Two images were created, but the provider was consulted only once.
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(a.TileWidth(), 8);
        EXPECT_EQ(a.TileHeight(), 4);
        // While images are alive, the settings cannot be replaced or reset.
        EXPECT_FALSE(ReconfigureTileEngine(TileEngineConfig{}));
        EXPECT_FALSE(ResetTileEngineConfig());
    }
    // Cleared after both images are gone, so TearDown can reconfigure and no later test sees this
    // provider.
    SetTileEngineConfigProvider(nullptr);
}

TEST_F(TiledTest, UnusableSettingsFallBackToDefaults)
{
    TileEngineConfig c;
    c.maxTiles = 0;
    c.tileSizeX = -3;
    c.tileSizeY = 0;
    c.swapPath = m_dir.string();
    ASSERT_TRUE(ReconfigureTileEngine(c));
    const TileEngineConfig used = CurrentTileEngineConfig();
    // Zero or negative values are each replaced by their default.
    EXPECT_EQ(used.maxTiles, 128);
    EXPECT_EQ(used.tileSizeX, 512);
    EXPECT_EQ(used.tileSizeY, 512);
}

TEST_F(TiledTest, SeveralThreadsUseTheCacheAtOnce)
{
    // Each thread works on its own image; the three-tile cache is shared, so
    // every access evicts tiles of the other threads.
    constexpr int kThreads = 4;
    // A vector<int> rather than vector<bool>: vector<bool> packs bits, so writes from different
    // threads would touch the same bytes.
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so each thread keeps its own index and seed.
        threads.emplace_back([&, t] {
            CTiledImage img;
            // Any failure returns early and leaves ok[t] at 0.
            if (!img.CreateTiled(64, 40, 4))
                return;
            const auto data = MakeBuffer(64, 40, 4, t);
            for (int round = 0; round < 5; ++round) {
                // Bands of 3 rows with a 256-byte stride (64 x 4). The last band, at row 39, has
                // one row.
                for (int y = 0; y < 40; y += 3)
                    if (!img.WriteRect(0, y, 64, std::min(3, 40 - y), data.data() + y * 256, 256))
                        return;
                std::vector<uint8_t> back(data.size());
                if (!img.ReadRect(0, 0, 64, 40, back.data(), 256) || back != data)
                    return;
            }
            ok[t] = 1;
        });
    }
    // All threads are joined before ok is read.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ok[t], 1) << "thread " << t;
}

TEST_F(TiledTest, CopyRegionBetweenPlainAndTiledImages)
{
    CImage src;
    ASSERT_TRUE(src.Create(37, 29, true));
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            for (int c = 0; c < 4; ++c)
                src.Row(y)[x * 4 + c] = Pattern(x, y, c);
    // A 3-channel page image, as the print job makes.
    CTiledImage page;
    ASSERT_TRUE(page.CreateTiled(60, 40, 3));
    // Places the 37 x 29 region at x 10, y 5 of the page.
    ASSERT_TRUE(page.SelectRect(0, 10, 5, 37, 29));
    ASSERT_EQ(CopyRegion(src, page), ProcStatus::Ok);

    CImage out;
    ASSERT_TRUE(out.Create(60, 40, true, true, 200));
    // Clears the region so the whole page is the copy source.
    page.ResetRoi();
    ASSERT_EQ(CopyRegion(page, out), ProcStatus::Ok);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // Pixels outside the region were never written, so they read as zero.
            const bool inside = x >= 10 && x < 47 && y >= 5 && y < 34;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.Row(y)[x * 4 + c], inside ? Pattern(x - 10, y - 5, c) : 0);
            ASSERT_EQ(out.Row(y)[x * 4 + 3], 200); // 3 -> 4 keeps the alpha
        }

    // Into a 4-channel tiled image, 3 -> 4: the tiled alpha stays.
    CTiledImage t4;
    ASSERT_TRUE(t4.CreateTiled(60, 40, 4));
    // Every channel, alpha included, is set to 9 before the copy.
    ASSERT_TRUE(t4.Fill(9));
    ASSERT_EQ(CopyRegion(page, t4), ProcStatus::Ok);
    std::vector<uint8_t> px(4);
    ASSERT_TRUE(t4.ReadRect(12, 6, 1, 1, px.data(), 4));
    // Page pixel (12, 6) came from source pixel (12 - 10, 6 - 5) = (2, 1).
    EXPECT_EQ(px[0], Pattern(2, 1, 0));
    EXPECT_EQ(px[3], 9);

    ASSERT_TRUE(out.SelectRect(0, 0, 0, 5, 5));
    // A 5 x 5 selection cannot take a 60 x 40 page.
    EXPECT_EQ(CopyRegion(page, out), ProcStatus::SizeMismatch);
}

TEST_F(TiledTest, DecimateBlurReadsATiledPage)
{
    // The output is 10 x 6. Column 30 and rows 18 and 19 fall in no 3 x 3 block.
    const int f = 3, w = 31, h = 20; // remainders in both directions
    CImage plain;
    ASSERT_TRUE(plain.Create(w, h, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                plain.Row(y)[x * 3 + c] = Pattern(x, y, c);
    CTiledImage page;
    ASSERT_TRUE(page.CreateTiled(w, h, 3));
    // Fills the tiled page from the plain image, so both sources hold identical pixels.
    ASSERT_EQ(CopyRegion(plain, page), ProcStatus::Ok);

    CImage fromTiled, fromPlain;
    ASSERT_TRUE(fromTiled.Create(w / f, h / f, false));
    ASSERT_TRUE(fromPlain.Create(w / f, h / f, false));
    ASSERT_EQ(DecimateBlur(page, fromTiled, f), ProcStatus::Ok);
    ASSERT_EQ(DecimateBlur(plain, fromPlain, f), ProcStatus::Ok);
    for (int y = 0; y < h / f; ++y)
        for (int x = 0; x < w / f; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                        sum += Pattern(x * f + i, y * f + j, c);
                // A rounded mean of the block, (sum + 4) / 9. For example, a sum of 100 gives 104
                // / 9 = 11.
                const int want = (sum + f * f / 2) / (f * f);
                ASSERT_EQ(fromTiled.Row(y)[x * 3 + c], want);
                ASSERT_EQ(fromPlain.Row(y)[x * 3 + c], want);
            }
}

} // namespace
