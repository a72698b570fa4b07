// Speed of the crop cut and of the colour dialog's live preview.
//
//  BM_CutFreeHand: the cut of a 6000 x 4000 (24-megapixel) photograph with a
//      free-hand outline of 2,000 points, "Arrotonda" 50 and "Sfuma" 30:
//      region, spline, mask, the cut picture and its TIFF file.
//  BM_CutMaskOnly: the mask of the same region alone.
//  BM_WriteTiffOnly: writing a TIFF of the cut's size (the baseline of the
//      file part).
//  BM_ColourPreviewFrame/N: one step of a colour slider drag on a 1920 x 1080
//      view of a page of 20 photographs, N of them selected: the preview
//      colour is set as the dialog does and the page is drawn.
//  BM_PlainFrame: the same page drawn with nothing changed (the baseline).
#include "app/core/ColorEdit.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/ClipPicture.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path BenchFolder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("orlimba_bench_crop_" + std::to_string(::getpid()));
        fs::create_directories(d / "proj" / "img");
        return d;
    }();
    return dir;
}

const imaging::CImage& Source24()
{
    static imaging::CImage img = [] {
        imaging::CImage i;
        i.Create(6000, 4000, false);
        for (int y = 0; y < 4000; ++y) {
            uint8_t* row = i.Row(y);
            for (int x = 0; x < 6000; ++x) {
                row[3 * x] = uint8_t(x);
                row[3 * x + 1] = uint8_t(y);
                row[3 * x + 2] = uint8_t(x + y);
            }
        }
        return i;
    }();
    return img;
}

// A wobbly closed outline of 2,000 points around the middle of the picture.
crop::CPoly FreeHand()
{
    crop::CPoly p;
    for (int i = 0; i < 2000; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 2000.0;
        const double r = 1.0 + 0.08 * std::sin(7 * a) + 0.03 * std::sin(31 * a);
        p.push_back({int(3000 + 2400 * r * std::cos(a)), int(2000 + 1700 * r * std::sin(a))});
    }
    p.push_back(p.front());
    return p;
}

void BM_CutFreeHand(benchmark::State& state)
{
    const imaging::CImage& source = Source24();
    const crop::CPoly outline = FreeHand();
    const std::string path = (BenchFolder() / "cut.tif").string();
    crop::SClipResult r;
    for (auto _ : state) {
        crop::CRegion region;
        crop::Combine(region, outline, crop::kReplace);
        r = crop::MakeClipPicture(source, region, 0.5f, 0.3f, path);
        benchmark::DoNotOptimize(r.ok);
    }
    if (!r.ok)
        state.SkipWithError(r.error.c_str());
    state.counters["cut_megapixels"] = double(r.bounds.Width()) * r.bounds.Height() / 1e6;
}
BENCHMARK(BM_CutFreeHand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutMaskOnly(benchmark::State& state)
{
    crop::CRegion region;
    crop::Combine(region, FreeHand(), crop::kReplace);
    const crop::SBounds b = crop::ClipBounds(region, 0.5f, 6000, 4000);
    for (auto _ : state)
        benchmark::DoNotOptimize(crop::RenderClipMask(region, 0.5f, 0.3f, b).data());
}
BENCHMARK(BM_CutMaskOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteTiffOnly(benchmark::State& state)
{
    crop::CRegion region;
    crop::Combine(region, FreeHand(), crop::kReplace);
    const crop::SBounds b = crop::ClipBounds(region, 0.5f, 6000, 4000);
    imaging::CImage cut;
    cut.Create(b.Width(), b.Height(), true, true, 128);
    const std::string path = (BenchFolder() / "plain.tif").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::SaveImage(cut, path, imaging::kImageTiff).ok);
}
BENCHMARK(BM_WriteTiffOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string MakePhoto(const std::string& name, int seed)
{
    const fs::path path = BenchFolder() / "proj" / "img" / name;
    if (fs::exists(path))
        return path.string();
    imaging::CImage img;
    img.Create(1024, 683, false);
    for (int y = 0; y < 683; ++y) {
        uint8_t* row = img.Row(y);
        for (int x = 0; x < 1024; ++x) {
            row[x * 3 + 0] = uint8_t((x / 4 + seed * 37) & 255);
            row[x * 3 + 1] = uint8_t((y * 255 / 683 + seed * 11) & 255);
            row[x * 3 + 2] = uint8_t(128 + 100 * std::sin((x + y + seed * 5) * 0.05));
        }
    }
    imaging::SaveImage(img, path.string(), imaging::kImageJpeg, 90);
    return path.string();
}

struct PageWorld {
    treeNode::CHeadlessHost host;
    render::CD3DObj rc;
    std::unique_ptr<treeNode::CVelanzaTreeNode> album;
    bool ok = false;

    explicit PageWorld(int selected)
    {
        host.SetProjectFolder(BenchFolder() / "proj");
        treeNode::SetTreeNodeHelper(&host);
        ok = rc.CreateOffscreen(1920, 1080);
        album = std::make_unique<treeNode::CVelanzaTreeNode>(&rc);
        album->SetPageSizeMm(300, 200);
        album->NewPage();
        album->GoToPage(0);
        host.SetRoot(album.get());
        treeNode::CPaginaTreeNode* page = album->CurrentPage();
        for (int i = 0; i < 20; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            MakePhoto(name, i);
            auto node = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, name);
            node->SetPosition(-0.6f + 0.3f * float(i % 5), 0.3f - 0.2f * float(i / 5));
            node->SetScale(0.18f, 0.18f);
            treeNode::CImgTreeNode* raw = node.get();
            page->AddChild(std::move(node));
            if (i < selected)
                raw->SetSelected(true);
        }
        Frame(); // loads and uploads every picture
    }
    ~PageWorld()
    {
        album.reset();
        treeNode::SetTreeNodeHelper(nullptr);
    }
    void Frame()
    {
        render::SPageFrame f;
        f.neighbours = false;
        render::RenderPageFrame(rc, *album, 0, f);
        glFinish();
    }
};

void BM_ColourPreviewFrame(benchmark::State& state)
{
    PageWorld w(int(state.range(0)));
    if (!w.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    app::ColorEditSession session(*w.album->CurrentPage(), false);
    app::ColorPositions positions = app::PositionsFromColor(session.Start());
    int step = 0;
    for (auto _ : state) {
        // The red slider moving back and forth by one position per frame.
        positions[app::kRowRed] = 50 + (step++ % 40);
        session.Preview(app::ColorFromPositions(positions));
        w.Frame();
    }
    session.Cancel();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColourPreviewFrame)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFrame(benchmark::State& state)
{
    PageWorld w(1);
    if (!w.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    for (auto _ : state)
        w.Frame();
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
