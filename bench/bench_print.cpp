// Printing speed and memory.
//
//  BM_PrintPage/1 and /2: the whole project print of one 30 x 30 cm page at
//      300 dpi (3543 x 3543 pixels, x2 each way with multisampling 2) holding
//      four 24-megapixel photographs (6000 x 4000 JPEG): clone, render in
//      tiles from the reference pictures, reduce, write the JPEG with its
//      resolution and the sRGB profile.
//  BM_DecodeEncodeFloor: decoding those four photographs in full plus
//      encoding the page image once, as printing does (the baseline).
//  BM_PrintSpreadTileEngine/CAP: a 60 x 30 cm spread at 600 dpi (14173 x
//      7086) with the page image in the tile engine and the back buffer
//      capped at CAP pixels each way. Each print runs in a process of its own
//      (this program started again with --print-spread-child CAP), so
//      "peak_MiB" is the peak resident memory of that print alone (the
//      highest of three), and the caps are compared in one run; the time is
//      the child's wall-clock time of the print.
//
// The CPU column counts every thread of the process (the GL rasteriser's
// threads draw the tiles), which on a shared machine says more than the
// wall-clock time.
#include "BenchPhotos.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "imaging/TiledImage.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "render/PrintJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A child started to print the spread is given its parent's folder, where
// the photographs are made already.
const char* const kFolderVariable = "ORLIMBA_BENCH_PRINT_DIR";

fs::path BenchFolder()
{
    static const fs::path dir = [] {
        const char* given = std::getenv(kFolderVariable);
        fs::path d = given && *given
                             ? fs::path(given)
                             : fs::temp_directory_path() / ("orlimba_bench_print_" + std::to_string(::getpid()));
        fs::create_directories(d / "proj" / "img");
        fs::create_directories(d / "proj" / "rif");
        return d;
    }();
    return dir;
}

// A photograph-like JPEG of w x h pixels.
std::string MakePhoto(const std::string& name, int w, int h, int seed)
{
    return bench::WritePhoto(BenchFolder() / "proj" / "img" / name, w, h, seed); // no image list: the picture itself
}

struct World {
    World(int widthMm, int heightMm, int extension)
    {
        treeNode::SLibraryFolders folders;
        host = std::make_unique<treeNode::CHeadlessHost>(folders);
        host->SetProjectFolder(BenchFolder() / "proj");
        treeNode::SetTreeNodeHelper(host.get());
        album = std::make_unique<treeNode::CVelanzaTreeNode>(nullptr);
        album->SetPageSizeMm(widthMm, heightMm);
        auto page = std::make_unique<treeNode::CPaginaTreeNode>(album.get());
        page->SetExtension(extension);
        const float W = page->GetNaturalWidth();
        int i = 0;
        for (float y : {0.25f, -0.25f})
            for (float x : {-0.25f, 0.25f}) {
                const std::string name = "photo" + std::to_string(i) + ".jpg";
                photos.push_back(MakePhoto(name, 6000, 4000, i));
                auto node =
                        std::make_unique<treeNode::CImgTreeNode>("immagine", page.get(), treeNode::kKindPhoto, name);
                node->SetPosition(x * W, y);
                node->SetScale(0.45f, 0.45f);
                page->AddChild(std::move(node));
                ++i;
            }
        album->AddChild(std::move(page));
    }
    ~World()
    {
        album.reset();
        treeNode::SetTreeNodeHelper(nullptr);
    }
    bool Print(int dpi, int m, bool tileEngine, int maxBackBuffer = render::SPrintOptions().maxBackBuffer)
    {
        render::SPrintOptions o;
        o.maxBackBuffer = maxBackBuffer;
        o.firstPage = o.lastPage = 1;
        o.dpi = dpi;
        o.multisampling = m;
        o.tileEngine = tileEngine;
        o.projectFolder = BenchFolder() / "proj";
        render::CPrintJob job(*album, o);
        const bool ok = job.Run();
        if (!ok) {
            std::fprintf(stderr, "print: %s\n", job.JobError().c_str());
            for (const render::SPrintedPage& p : job.Pages()) {
                std::fprintf(stderr, "page %d: %s\n", p.number, p.error.c_str());
                for (const std::string& m : p.missingPictures)
                    std::fprintf(stderr, "  missing: %s\n", m.c_str());
            }
        }
        return ok;
    }
    std::unique_ptr<treeNode::CHeadlessHost> host;
    std::unique_ptr<treeNode::CVelanzaTreeNode> album;
    std::vector<std::string> photos;
};

double PeakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_PrintPage(benchmark::State& state)
{
    World w(300, 300, 0);
    for (auto _ : state)
        if (!w.Print(300, int(state.range(0)), false))
            state.SkipWithError("the print failed");
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_PrintPage)
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->MeasureProcessCPUTime()
        ->UseRealTime();

void BM_DecodeEncodeFloor(benchmark::State& state)
{
    World w(300, 300, 0);
    imaging::CImage page;
    page.Create(3543, 3543, false, true, 200);
    const std::string out = (BenchFolder() / "floor.jpg").string();
    for (auto _ : state) {
        for (const std::string& p : w.photos) {
            imaging::CImage img;
            if (!imaging::LoadImage(img, p, {}))
                state.SkipWithError("decoding failed");
        }
        if (!imaging::SaveJpegWithResolution(page, out, 300, true))
            state.SkipWithError("encoding failed");
    }
}
BENCHMARK(BM_DecodeEncodeFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// In the child: prints the spread with the back buffer capped at `cap` and
// writes "peak_KiB milliseconds tiles_written" to stdout.
int PrintSpreadChild(int cap)
{
    World w(300, 300, 3); // both sides extended: 600 x 300 mm
    const auto start = std::chrono::steady_clock::now();
    const bool ok = w.Print(600, 1, true, cap);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%ld %.0f %llu\n", long(u.ru_maxrss), ms,
                static_cast<unsigned long long>(imaging::GetTileCacheStats().tilesWritten));
    return ok ? 0 : 1;
}

void BM_PrintSpreadTileEngine(benchmark::State& state)
{
    {
        World made(300, 300, 3); // the photographs, made here and not in the child
    }
    const int cap = int(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const std::string folder = BenchFolder().string(), capText = std::to_string(cap);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv(kFolderVariable, folder.c_str(), 1);
            ::execl("/proc/self/exe", "bench_print", "--print-spread-child", capText.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        char buf[256];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            said.append(buf, size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        long peakKiB = 0;
        double ms = 0;
        unsigned long long written = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
            || std::sscanf(said.c_str(), "%ld %lf %llu", &peakKiB, &ms, &written) != 3) {
            state.SkipWithError("the print failed");
            break;
        }
        state.SetIterationTime(ms / 1000);
        peak = std::max(peak, double(peakKiB) / 1024.0);
        state.counters["swap_tiles_written"] = double(written);
    }
    // The highest of the runs: how much a machine must have to print it.
    state.counters["peak_MiB"] = peak;
}
// 4096: the jobs' cap (8 tiles of 3544 x 3543); 2048: 28 tiles of 2025 x
// 1772, for the trade between memory and time.
BENCHMARK(BM_PrintSpreadTileEngine)
        ->Arg(4096)
        ->Arg(2048)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--print-spread-child")
        return PrintSpreadChild(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
