// JPEG decoding through the image loader against libjpeg-turbo used directly,
// and thumbnails from the reduced copy against a 1/8 decoding of the
// photograph. The photograph is a 6000 x 4000 (24-megapixel) baseline JPEG
// of photo-like content (gradients with fine noise), made at start-up.
//
//   bench_imagefile --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "imaging/ImageFile.h"

namespace {

struct Files {
    std::string photo;    // plain JPEG
    std::string withCopy; // the same with its reduced copy appended
};

const Files& TestFiles()
{
    static Files files = [] {
        Files f;
        const auto dir = std::filesystem::temp_directory_path() / "orlimba_bench_imagefile";
        std::filesystem::create_directories(dir);
        f.photo = (dir / "photo24mp.jpg").string();
        f.withCopy = (dir / "photo24mp_copy.jpg").string();
        CImage img;
        img.CreateChannels(6000, 4000, 3);
        std::mt19937 rng(1);
        for (int y = 0; y < 4000; ++y) {
            uint8_t* row = img.Row(y);
            for (int x = 0; x < 6000; ++x) {
                const int noise = int(rng() % 24);
                row[x * 3] = uint8_t(40 + (x * 150) / 6000 + noise);
                row[x * 3 + 1] = uint8_t(60 + (y * 120) / 4000 + noise);
                row[x * 3 + 2] = uint8_t(90 + ((x + y) * 100) / 10000 + noise);
            }
        }
        imaging::SaveImage(img, f.photo, imaging::kImageJpeg, 90);
        std::filesystem::copy_file(f.photo, f.withCopy, std::filesystem::copy_options::overwrite_existing);
        CImage thumb;
        imaging::LoadReduced(thumb, f.withCopy, {.channels = 1, .limit = 256, .keepCopy = true});
        return f;
    }();
    return files;
}

// libjpeg-turbo on its own: stdio source, BGR output into one buffer.
void DecodeDirect(const std::string& path, int denom, std::vector<uint8_t>& out)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, file);
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGR;
    c.scale_num = 1;
    c.scale_denom = unsigned(denom);
    jpeg_start_decompress(&c);
    const size_t stride = size_t(c.output_width) * 3;
    out.resize(stride * c.output_height);
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[8];
        const int n = std::min<int>(8, int(c.output_height - c.output_scanline));
        for (int i = 0; i < n; ++i)
            rows[i] = out.data() + (c.output_scanline + i) * stride;
        jpeg_read_scanlines(&c, rows, JDIMENSION(n));
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(file);
}

void BM_LibjpegDirect(benchmark::State& state)
{
    const Files& f = TestFiles();
    for (auto _ : state) {
        std::vector<uint8_t> out; // allocated per decode, as the loader does
        DecodeDirect(f.photo, int(state.range(0)), out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_LoadImage(benchmark::State& state)
{
    const Files& f = TestFiles();
    for (auto _ : state) {
        CImage img;
        if (!imaging::LoadImage(img, f.photo, {.channels = 0, .factor = int(state.range(0))}))
            state.SkipWithError("LoadImage failed");
        benchmark::DoNotOptimize(img.Bits());
    }
}

// Baseline of the thumbnail: what a browser would do without the copy.
void BM_Thumbnail_EighthDecode(benchmark::State& state)
{
    const Files& f = TestFiles();
    for (auto _ : state) {
        CImage img;
        imaging::LoadImage(img, f.photo, {.channels = 1, .factor = 8});
        benchmark::DoNotOptimize(img.Bits());
    }
}

void BM_Thumbnail_ReducedCopy(benchmark::State& state)
{
    const Files& f = TestFiles();
    for (auto _ : state) {
        CImage img;
        if (!imaging::LoadReduced(img, f.withCopy, {.channels = 1, .limit = 256, .keepCopy = true})
            || img.Width() != 188)
            state.SkipWithError("LoadReduced did not use the copy");
        benchmark::DoNotOptimize(img.Bits());
    }
}

BENCHMARK(BM_LibjpegDirect)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail_EighthDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail_ReducedCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
