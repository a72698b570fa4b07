// Picture import: 200 photographs of 12 megapixels (4000 x 3000 JPEG,
// quality 90, written here with libjpeg) brought into a fresh project one by
// one (reference copy + 1024-pixel preview), against one full-size decode of
// the same JPEG. The import decodes each source once, at the reduced DCT
// scale the preview needs, so a photograph should cost less than decoding it
// whole.
//
//   build-X/bench_import [--benchmark_filter=...]
//
// After the runs it prints the ratio import / full decode.
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/ImageList.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPhotos = 200;

// A photograph-like picture: smooth shading with fine noise, different for
// every seed, so the JPEG is about as large as a camera's.
void WritePhoto(const std::string& path, unsigned seed, const std::vector<uint8_t>& noise)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    const size_t mask = noise.size() - 1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t n = (size_t(x) * 31 + size_t(y) * 977 + seed * 7919) & mask;
            const int shade = ((x + int(seed) * 37) * 255 / kWidth + y * 255 / kHeight) / 2;
            row[3 * size_t(x) + 0] = uint8_t(std::clamp(shade + noise[n] / 8 - 16, 0, 255));
            row[3 * size_t(x) + 1] = uint8_t(std::clamp((shade * 3) / 4 + noise[(n + 101) & mask] / 8, 0, 255));
            row[3 * size_t(x) + 2] = uint8_t(std::clamp(255 - shade + noise[(n + 211) & mask] / 8 - 16, 0, 255));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

struct Corpus {
    fs::path root;
    std::vector<std::string> photos;

    Corpus()
    {
        std::string pattern = (fs::temp_directory_path() / "orlimba-bench-import-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp failed");
        root = name.data();
        fs::create_directories(root / "photos");
        std::vector<uint8_t> noise(1 << 16);
        unsigned state = 12345;
        for (auto& v : noise) {
            state = state * 1103515245u + 12345u;
            v = uint8_t(state >> 16);
        }
        for (int i = 0; i < kPhotos; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "IMG_%04d.JPG", i);
            photos.push_back((root / "photos" / file).string());
            WritePhoto(photos.back(), unsigned(i), noise);
        }
    }
    ~Corpus()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

void BM_FullDecode(benchmark::State& state)
{
    Corpus& c = TheCorpus();
    size_t i = 0;
    for (auto _ : state) {
        imaging::CImage image;
        const imaging::ImageLoadResult read =
                imaging::LoadImage(image, c.photos[i++ % c.photos.size()], {.channels = 0, .factor = 1});
        if (!read) {
            state.SkipWithError(read.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(image.Bits());
    }
}

// One iteration = one photograph imported into the project.
void BM_ImportPhotograph(benchmark::State& state)
{
    Corpus& c = TheCorpus();
    const fs::path project = c.root / "project";
    fs::remove_all(project);
    fs::create_directories(project / "img");
    fs::create_directories(project / "rif");
    velz_imagelist::CMImageList list;
    size_t i = 0;
    for (auto _ : state) {
        std::string error;
        if (!list.AddImageFile(c.photos[i++ % c.photos.size()], project.string(), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    fs::remove_all(project);
}

BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->Iterations(kPhotos);
BENCHMARK(BM_ImportPhotograph)->Unit(benchmark::kMillisecond)->Iterations(kPhotos);

// Remembers the real time per iteration of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perIteration; // seconds

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0)
                perIteration[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3; // ms -> s
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fprintf(stderr, "writing %d photographs of %d x %d...\n", kPhotos, kWidth, kHeight);
    TheCorpus();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto decode = reporter.perIteration.find("BM_FullDecode/iterations:200");
    const auto import = reporter.perIteration.find("BM_ImportPhotograph/iterations:200");
    if (decode != reporter.perIteration.end() && import != reporter.perIteration.end() && decode->second > 0)
        std::printf("\nimport per photograph / full-size decode = %.3f (%.1f ms / %.1f ms)\n",
                    import->second / decode->second, import->second * 1e3, decode->second * 1e3);
    benchmark::Shutdown();
    return 0;
}
