// The page view on screen (needs a display: run it under xvfb-run).
//
//  BM_DragFrame: one photograph dragged across a page of 20 photographs of
//      12 megapixels (imported into a project as the program imports them:
//      reference copy and 1024-pixel preview), by synthetic mouse moves; each
//      iteration is one pointer move and the frame it brings on screen. The
//      "fps" counter is frames per second while dragging; "cpu_ms_per_frame"
//      the processor time of the process (event handling, drawing and the
//      software rasteriser's threads) per frame, which a busy machine does
//      not inflate the way it inflates the wall time.
//  BM_RedrawFrame: the same page redrawn without any input (the baseline:
//      what one frame costs by itself).
//  BM_IdleCpu: processor time of the whole process over 10 s with the view
//      shown and nothing happening ("cpu_percent" of one core).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench_view
//
// The photographs are made and imported once, before any timing, in a
// temporary folder that is removed at the end.
#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/TreeNodeHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 20;
constexpr int kPhotoWidth = 4000; // 12 megapixels
constexpr int kPhotoHeight = 3000;
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 853;

// A photograph-like picture: shading and detail, different for every seed.
void WritePhoto(const std::string& path, int seed)
{
    imaging::CImage img;
    img.Create(kPhotoWidth, kPhotoHeight, false);
    for (int y = 0; y < kPhotoHeight; ++y) {
        uint8_t* row = img.Row(y);
        for (int x = 0; x < kPhotoWidth; ++x) {
            row[x * 3 + 0] = uint8_t((x * 255 / kPhotoWidth + seed * 37) & 255);
            row[x * 3 + 1] = uint8_t((y * 255 / kPhotoHeight + seed * 11) & 255);
            row[x * 3 + 2] = uint8_t(128 + 100 * std::sin((x ^ y) * 0.01 + seed));
        }
    }
    imaging::SaveImage(img, path, imaging::kImageJpeg, 90);
}

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A project of one 300 x 200 mm page with 20 imported photographs, shown in a page view.
class World {
public:
    World();
    ~World()
    {
        view.reset();
        engine.SetAlbum(nullptr);
        album.reset();
        treeNode::SetTreeNodeHelper(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    editor::PageView& View() { return *view; }
    CPageGLWidget& Surface() { return *view->GLWidget(); }
    treeNode::CPaginaTreeNode& Page() { return *album->CurrentPage(); }
    bool ok = false;

    // Sends a pointer event to the page surface.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), Surface().mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&Surface(), &e);
    }
    // Processes events until the surface has drawn one more frame (false
    // when none comes within 30 s: the surface cannot draw).
    bool WaitForFrame(int before)
    {
        QElapsedTimer waited;
        waited.start();
        while (Surface().FramesDrawn() == before) {
            if (waited.elapsed() > 30000)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        return true;
    }

private:
    fs::path dir;
    treeNode::CHeadlessHost host;
    std::unique_ptr<treeNode::CVelanzaTreeNode> album;
    app::CommandEngine engine;
    app::DocumentEvents events;
    std::unique_ptr<editor::PageView> view;
};

std::unique_ptr<World> g_world; // made in main, after the application object

World::World()
{
    dir = fs::temp_directory_path() / ("orlimba_bench_view_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sources");
    fs::create_directories(dir / "proj" / "img");
    fs::create_directories(dir / "proj" / "rif");
    host.SetProjectFolder(dir / "proj");
    treeNode::SetTreeNodeHelper(&host);
    album = std::make_unique<treeNode::CVelanzaTreeNode>(nullptr);
    album->SetPageSizeMm(300, 200);
    album->NewPage();
    album->GoToPage(0);
    host.SetRoot(album.get());
    std::vector<std::string> sources;
    for (int i = 0; i < kPhotos; ++i) {
        const fs::path path = dir / "sources" / ("photo" + std::to_string(100 + i) + ".jpg");
        WritePhoto(path.string(), i);
        sources.push_back(path.string());
    }
    const auto results = album->ImageList().ImportImageFiles(sources, (dir / "proj").string());
    int placed = 0;
    for (const auto& r : results) {
        if (!r.entry) {
            std::fprintf(stderr, "%s: %s\n", r.source.c_str(), r.error.c_str());
            continue;
        }
        auto node = std::make_unique<treeNode::CImgTreeNode>("immagine", &Page(), treeNode::kKindPhoto, r.entry->thumb);
        node->SetNaturalSize(float(kPhotoWidth) / float(kPhotoHeight), 1.0f);
        node->SetPosition(-0.6f + 0.3f * float(placed % 5), 0.3f - 0.2f * float(placed / 5));
        node->SetScale(0.18f, 0.18f);
        node->SetRotation(0.05f * float(placed % 3));
        Page().AddChild(std::move(node));
        ++placed;
    }
    engine.SetAlbum(album.get());
    engine.SetEvents(&events);
    view = std::make_unique<editor::PageView>();
    view->SetEngine(&engine, &events);
    view->resize(kViewWidth, kViewHeight);
    view->show();
    // The first frame loads and uploads every preview.
    const int before = Surface().FramesDrawn();
    Surface().update();
    ok = WaitForFrame(before) && placed == kPhotos && Surface().DeviceError().empty();
    if (!ok)
        std::fprintf(stderr, "set-up failed: %d photographs, device: %s\n", placed, Surface().DeviceError().c_str());
}

void BM_DragFrame(benchmark::State& state)
{
    World& w = *g_world;
    if (!w.ok) {
        state.SkipWithError("no page view");
        return;
    }
    // Press on the first photograph and move it back and forth across the page.
    treeNode::CTreeNode* photo = w.Page().Child(0);
    const QPoint start = w.View().PixelFromPage(QPointF(photo->GetX(), photo->GetY())).toPoint();
    w.Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QPoint p = start;
    int step = 6;
    const int left = start.x(), right = kViewWidth - kViewWidth / 8;
    int frames = 0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        p.rx() += step;
        if (p.x() > right || p.x() < left)
            step = -step;
        p.ry() = start.y() + (p.x() - start.x()) / 4;
        const int before = w.Surface().FramesDrawn();
        w.Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        if (!w.WaitForFrame(before)) {
            state.SkipWithError("no frame");
            break;
        }
        ++frames;
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    w.Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu * 1000.0 / frames : 0.0;
    state.counters["moved_x"] = photo->GetX();
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void BM_RedrawFrame(benchmark::State& state)
{
    World& w = *g_world;
    if (!w.ok) {
        state.SkipWithError("no page view");
        return;
    }
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        const int before = w.Surface().FramesDrawn();
        w.Surface().update();
        if (!w.WaitForFrame(before)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RedrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void BM_IdleCpu(benchmark::State& state)
{
    World& w = *g_world;
    if (!w.ok) {
        state.SkipWithError("no page view");
        return;
    }
    QApplication::processEvents();
    double cpu = 0.0;
    int framesIdle = 0;
    for (auto _ : state) {
        const int frames = w.Surface().FramesDrawn();
        const double before = ProcessCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = ProcessCpuSeconds() - before;
        framesIdle = w.Surface().FramesDrawn() - frames;
    }
    state.counters["cpu_percent"] = cpu / 10.0 * 100.0;
    state.counters["frames"] = framesIdle;
}
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_view needs a display: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_world = std::make_unique<World>(); // set-up outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.reset();
    return 0;
}
