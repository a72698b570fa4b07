// Writing and reading back a tiled 10000 x 7000 4-channel page image with the
// default tile settings ("Max Tiles" 128, 512 x 512 tiles): time, tiles that
// went through the swap file, and the peak resident memory of the process.
// Run it under /usr/bin/time -v for the peak as the system sees it; the
// baseline is the size the image would take as one plain buffer.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/TiledImage.h"

using namespace imaging;

namespace {

constexpr int kW = 10000, kH = 7000, kCh = 4, kBand = 64;

inline uint8_t Pattern(int x, int y, int c) { return static_cast<uint8_t>(x * 3 + y * 5 + c * 71 + ((x ^ y) >> 4)); }

void MakeBand(std::vector<uint8_t>& band, int y0, int rows)
{
    for (int r = 0; r < rows; ++r) {
        uint8_t* p = band.data() + static_cast<size_t>(r) * kW * kCh;
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < kCh; ++c)
                p[x * kCh + c] = Pattern(x, y0 + r, c);
    }
}

long PeakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_TiledRoundTrip10000x7000(benchmark::State& state)
{
    ReconfigureTileEngine(TileEngineConfig{}); // the defaults: 128 tiles of 1 MiB
    std::vector<uint8_t> band(static_cast<size_t>(kW) * kCh * kBand);
    std::vector<uint8_t> want(band.size());
    bool exact = true;
    uint64_t written = 0, read = 0;
    for (auto _ : state) {
        const TileCacheStats before = GetTileCacheStats();
        CTiledImage img;
        if (!img.CreateTiled(kW, kH, kCh)) {
            state.SkipWithError("cannot create the tiled image");
            return;
        }
        for (int y = 0; y < kH; y += kBand) {
            const int rows = std::min(kBand, kH - y);
            MakeBand(band, y, rows);
            if (!img.WriteRect(0, y, kW, rows, band.data(), kW * kCh)) {
                state.SkipWithError("write failed");
                return;
            }
        }
        for (int y = 0; y < kH; y += kBand) {
            const int rows = std::min(kBand, kH - y);
            if (!img.ReadRect(0, y, kW, rows, band.data(), kW * kCh)) {
                state.SkipWithError("read failed");
                return;
            }
            MakeBand(want, y, rows);
            exact = exact && std::memcmp(band.data(), want.data(), static_cast<size_t>(rows) * kW * kCh) == 0;
        }
        const TileCacheStats after = GetTileCacheStats();
        written = after.tilesWritten - before.tilesWritten;
        read = after.tilesRead - before.tilesRead;
    }
    if (!exact)
        state.SkipWithError("the image read back differs from what was written");
    state.counters["tiles_written"] = static_cast<double>(written);
    state.counters["tiles_read"] = static_cast<double>(read);
    state.counters["peak_rss_MiB"] = PeakRssKiB() / 1024.0;
    state.counters["plain_image_MiB"] = static_cast<double>(kW) * kH * kCh / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_TiledRoundTrip10000x7000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
