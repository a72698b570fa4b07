// Three-dimensional texts against photographs of the same place and size.
//
//  BM_TextMesh: building the mesh of a 40-character, two-line text in a
//      common face (outlines, flattening, tessellation, extrusion, joining),
//      as a text does once after each change of its text or font.
//  BM_PhotoDecode: decoding the 1024 x 683 JPEG preview of one photograph,
//      what a photograph costs once when it is placed (the baseline of
//      BM_TextMesh).
//  BM_Frame/K/N: frames of a 1920 x 1080 page view (white background) with N
//      objects of kind K: 0 nothing (the cost of the frame itself), 1 photos,
//      2 extruded, lit texts with shadows, each kind in the same places and
//      sizes. Meshes and textures are made before timing.
#include "BenchPhotos.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"
#include "render/TextMesh.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kTwoLines = "Anna e Marco, sposi\r\n12 giugno 2026 Verona"; // 40 characters

fs::path BenchFolder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("orlimba_bench_text_" + std::to_string(::getpid()));
        fs::create_directories(d / "proj" / "img");
        return d;
    }();
    return dir;
}

// A photograph-like JPEG of w x h pixels in the project's picture folder.
std::string MakePhoto(const std::string& name, int w, int h, int seed)
{
    return bench::WritePhoto(BenchFolder() / "proj" / "img" / name, w, h, seed);
}

void BM_TextMesh(benchmark::State& state)
{
    render::STextMeshData data;
    for (auto _ : state) {
        render::BuildTextMesh(kTwoLines, {"Arial", 400, false}, data);
        benchmark::DoNotOptimize(data.vertices.data());
    }
    state.counters["vertices"] = double(data.vertices.size());
    state.counters["triangles"] = double(data.indices.size() / 3);
}
BENCHMARK(BM_TextMesh)->Unit(benchmark::kMillisecond);

void BM_PhotoDecode(benchmark::State& state)
{
    const std::string path = MakePhoto("decode.jpg", 1024, 683, 7);
    for (auto _ : state) {
        imaging::CImage img;
        benchmark::DoNotOptimize(imaging::LoadImage(img, path, {.channels = 2, .factor = 1, .convert = true}));
    }
}
BENCHMARK(BM_PhotoDecode)->Unit(benchmark::kMillisecond);

enum Kind { kNothing = 0, kPhotos = 1, kTexts = 2 };

void BM_Frame(benchmark::State& state)
{
    const auto kind = Kind(state.range(0));
    const int count = kind == kNothing ? 0 : int(state.range(1));
    treeNode::CHeadlessHost host;
    host.SetProjectFolder(BenchFolder() / "proj");
    treeNode::SetTreeNodeHelper(&host);
    render::CD3DObj rc;
    if (!rc.CreateOffscreen(1920, 1080)) {
        treeNode::SetTreeNodeHelper(nullptr);
        state.SkipWithError("no offscreen device");
        return;
    }
    auto album = std::make_unique<treeNode::CVelanzaTreeNode>(&rc);
    album->SetPageSizeMm(300, 200);
    album->AddChild(std::make_unique<treeNode::CPaginaTreeNode>(album.get()));
    album->SetCurrentPageIndex(0);
    host.SetRoot(album.get());
    treeNode::CPaginaTreeNode* page = album->Page(0);
    // A photograph covers the box of the text it stands for.
    std::vector<float> boxWidths;
    for (int i = 0; i < count; ++i) {
        const float x = -0.5f + 0.25f * float(i % 5);
        const float y = 0.3f - 0.3f * float(i / 5);
        const char* text = i % 2 ? "12 giugno 2026" : "Anna & Marco";
        const char* face = i % 2 ? "Times New Roman" : "Arial";
        if (kind == kPhotos) {
            render::STextMeshData data;
            render::BuildTextMesh(text, {face, 700, false}, data);
            boxWidths.push_back(data.width * 0.08f);
            const std::string name = "frame" + std::to_string(i) + ".jpg";
            MakePhoto(name, 1024, 683, i);
            auto p = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, name);
            p->SetPosition(x, y);
            p->SetScale(0.08f, 0.08f);
            page->AddChild(std::move(p));
            continue;
        }
        auto t = std::make_unique<treeNode::CTestoTreeNode>(page);
        t->SetText(text);
        treeNode::SLogFont f;
        f.faceName = face;
        f.weight = 700;
        t->SetFont(f);
        t->SetPosition(x, y);
        t->SetScale(0.08f, 0.08f);
        t->Params().color = 0x2040C0;
        t->Params().scaleZ = 0.3f;
        t->Params().rotationX = 0.3f;
        t->Params().specularColor = 0xFFFFFF;
        t->Params().specularHighlights = 40;
        t->Params().shadow = true;
        t->Params().lightDistance = 5.0f;
        page->AddChild(std::move(t));
    }
    render::SPageFrame frame;
    frame.neighbours = false;
    render::RenderPageFrame(rc, *album, 0, frame); // builds the meshes, loads the pictures
    for (size_t i = 0; i < boxWidths.size(); ++i) {
        treeNode::CTreeNode* photo = page->Children()[i].get();
        if (photo->GetNaturalWidth() > 0.0f)
            photo->SetScale(boxWidths[i] / photo->GetNaturalWidth(), 0.08f);
    }
    render::RenderPageFrame(rc, *album, 0, frame);
    glFinish();
    for (auto _ : state) {
        render::RenderPageFrame(rc, *album, 0, frame);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    album.reset();
    treeNode::SetTreeNodeHelper(nullptr);
}
BENCHMARK(BM_Frame)
        ->Args({kNothing, 0})
        ->Args({kPhotos, 1})
        ->Args({kTexts, 1})
        ->Args({kPhotos, 10})
        ->Args({kTexts, 10})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
