// Page drawing speed on the offscreen device.
//
//  BM_ScreenFrame/1 and /20: frames of a 1920 x 1080 page view showing 1 or 20
//      placed 1024-pixel photographs (previews, already uploaded). The
//      "uploads" counter is the texture uploads per frame once the pictures
//      are loaded: it must stay 0.
//  BM_PrintPage: one 300-dpi 30 x 30 cm page (3543 x 3543) drawn from the
//      reference pictures, which loads, sizes and uploads every photograph
//      and releases it after drawing, as printing does.
//  BM_PrintPageEmpty: the same page without photographs (clear and background).
//  BM_DecodePhotos: only decoding the same reference pictures (the baseline
//      of BM_PrintPage).
#include "BenchPhotos.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path BenchFolder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("orlimba_bench_render_" + std::to_string(::getpid()));
        fs::create_directories(d / "proj" / "img");
        return d;
    }();
    return dir;
}

// A photograph-like JPEG (smooth colours and some detail) of w x h pixels.
std::string MakePhoto(const std::string& name, int w, int h, int seed)
{
    return bench::WritePhoto(BenchFolder() / "proj" / "img" / name, w, h, seed);
}

struct World {
    treeNode::CHeadlessHost host;
    render::CD3DObj rc;
    std::unique_ptr<treeNode::CVelanzaTreeNode> album;
    bool ok = false;

    World(int width, int height, int pageWmm, int pageHmm)
    {
        host.SetProjectFolder(BenchFolder() / "proj");
        treeNode::SetTreeNodeHelper(&host);
        ok = rc.CreateOffscreen(width, height);
        album = std::make_unique<treeNode::CVelanzaTreeNode>(&rc);
        album->SetPageSizeMm(pageWmm, pageHmm);
        auto page = std::make_unique<treeNode::CPaginaTreeNode>(album.get());
        album->AddChild(std::move(page));
        album->SetCurrentPageIndex(0);
        host.SetRoot(album.get());
    }
    ~World()
    {
        album.reset();
        treeNode::SetTreeNodeHelper(nullptr);
    }
    void AddPhoto(const std::string& name, float x, float y, float s, float rotation)
    {
        auto node = std::make_unique<treeNode::CImgTreeNode>("immagine", album->Page(0), treeNode::kKindPhoto, name);
        node->SetPosition(x, y);
        node->SetScale(s, s);
        node->SetRotation(rotation);
        album->Page(0)->AddChild(std::move(node));
    }
    void Frame()
    {
        render::SPageFrame f;
        f.neighbours = false;
        render::RenderPageFrame(rc, *album, 0, f);
        glFinish();
    }
};

void BM_ScreenFrame(benchmark::State& state)
{
    const int photos = int(state.range(0));
    World w(1920, 1080, 300, 200);
    if (!w.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    for (int i = 0; i < photos; ++i) {
        const std::string name = "screen" + std::to_string(i) + ".jpg";
        MakePhoto(name, 1024, 683, i);
        w.AddPhoto(name, -0.6f + 0.3f * float(i % 5), 0.3f - 0.2f * float(i / 5), 0.18f, 0.05f * float(i % 3));
    }
    w.Frame(); // loads and uploads every picture
    const uint64_t before = w.rc.Device()->Stats().textureUploads;
    for (auto _ : state)
        w.Frame();
    state.counters["uploads_per_frame"] =
            double(w.rc.Device()->Stats().textureUploads - before) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenFrame)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kPrintPhotos = 4;

std::string PrintPhoto(int i) { return MakePhoto("print" + std::to_string(i) + ".jpg", 3000, 2000, 100 + i); }

void BM_PrintPage(benchmark::State& state)
{
    World w(3543, 3543, 300, 300);
    if (!w.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    w.album->SetLowResolution(false);
    w.rc.SetZoom(1.0f, 1.0f);
    w.rc.SetPixelsPerUnit(3543.0f);
    for (int i = 0; i < kPrintPhotos; ++i) {
        const std::string path = PrintPhoto(i);
        w.AddPhoto(fs::path(path).filename().string(), -0.22f + 0.44f * float(i % 2), 0.22f - 0.44f * float(i / 2),
                   0.3f, i == 3 ? 0.1f : 0.0f);
    }
    for (auto _ : state)
        w.Frame();
    state.counters["photos"] = kPrintPhotos;
}
BENCHMARK(BM_PrintPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 3543 x 3543 page without photographs: the fixed cost of the target.
void BM_PrintPageEmpty(benchmark::State& state)
{
    World w(3543, 3543, 300, 300);
    if (!w.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    w.album->SetLowResolution(false);
    w.rc.SetZoom(1.0f, 1.0f);
    for (auto _ : state)
        w.Frame();
}
BENCHMARK(BM_PrintPageEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePhotos(benchmark::State& state)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kPrintPhotos; ++i)
        paths.push_back(PrintPhoto(i));
    for (auto _ : state) {
        for (const std::string& p : paths) {
            imaging::CImage img;
            benchmark::DoNotOptimize(imaging::LoadImage(img, p, {.channels = 2, .factor = 1, .convert = true}));
        }
    }
    state.counters["photos"] = kPrintPhotos;
}
BENCHMARK(BM_DecodePhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
