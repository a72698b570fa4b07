// Three-dimensional texts.
//
//  BM_TextMesh: building the mesh of a 40-character, two-line text in a
//      common face (outlines, flattening, tessellation, extrusion, joining),
//      as a text does once after each change of its text or font.
//  BM_TextFrame/0, /1, /10: frames of a 1920 x 1080 page view (white
//      background) with no text (the baseline), 1 and 10 extruded, lit
//      texts with shadows; meshes are built before timing.
#include "model/Nodes.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"
#include "render/TextMesh.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>

namespace {

const char* kTwoLines = "Anna e Marco, sposi\r\n12 giugno 2026 Verona"; // 40 characters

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

void BM_TextFrame(benchmark::State& state)
{
    const int texts = int(state.range(0));
    render::CD3DObj rc;
    if (!rc.CreateOffscreen(1920, 1080)) {
        state.SkipWithError("no offscreen device");
        return;
    }
    auto album = std::make_unique<treeNode::CVelanzaTreeNode>(&rc);
    album->SetPageSizeMm(300, 200);
    album->AddChild(std::make_unique<treeNode::CPaginaTreeNode>(album.get()));
    album->SetCurrentPageIndex(0);
    treeNode::CPaginaTreeNode* page = album->Page(0);
    for (int i = 0; i < texts; ++i) {
        auto t = std::make_unique<treeNode::CTestoTreeNode>(page);
        t->SetText(i % 2 ? "12 giugno 2026" : "Anna & Marco");
        treeNode::SLogFont f;
        f.faceName = i % 2 ? "Times New Roman" : "Arial";
        f.weight = 700;
        t->SetFont(f);
        t->SetPosition(-0.5f + 0.25f * float(i % 5), 0.3f - 0.3f * float(i / 5));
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
    render::RenderPageFrame(rc, *album, 0, frame); // builds the meshes
    glFinish();
    for (auto _ : state) {
        render::RenderPageFrame(rc, *album, 0, frame);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextFrame)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
