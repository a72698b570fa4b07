// The photo bar filled for a project of 500 photographs (1024-pixel
// previews, as the program keeps them in img/), against decoding those
// previews alone at the thumbnail size, in the same run.
//
//  BM_PhotoBarFill: each iteration first decodes the 500 previews on this
//      thread ("decode_ms"), then fills a shown photo list from the same
//      names and waits for the end of the fill ("fill_ms", wall time from
//      the call to the last item shown). "overhead_pct" is fill over decode
//      alone. "max_block_ms" is the longest the user-interface thread did
//      not answer during the fill: a 1 ms precise timer measures the gaps
//      between its ticks. On a loaded machine that gap holds the time
//      the thread waited for a processor too, so "max_ui_cpu_ms" gives the
//      most processor time the user-interface thread spent between two
//      ticks (its own work, without the waiting).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench_bars
//
// The previews are written once, before any timing, into a temporary
// folder that is removed at the end.
#include "app/gui/ImgListView.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

constexpr int kPhotos = 500;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct World {
    std::filesystem::path folder;
    std::vector<std::string> names;
    World()
    {
        char pattern[] = "/tmp/orlimba-bench-bars-XXXXXX";
        folder = ::mkdtemp(pattern);
        QImage picture(1024, 683, QImage::Format_RGB32);
        for (int i = 0; i < kPhotos; ++i) {
            // Detail a JPEG has to work for: gradients and a few shapes.
            QPainter p(&picture);
            QLinearGradient g(0, 0, 1024, 683);
            g.setColorAt(0, QColor::fromHsv(i * 7 % 360, 180, 230));
            g.setColorAt(1, QColor::fromHsv((i * 7 + 120) % 360, 200, 60));
            p.fillRect(picture.rect(), g);
            p.setBrush(QColor::fromHsv(i * 13 % 360, 255, 255));
            p.drawEllipse(QPoint(200 + i % 600, 300), 150, 100);
            p.end();
            const std::string name = std::to_string(i + 1) + ".jpg";
            picture.save(QString::fromStdString((folder / name).string()), "JPEG", 90);
            names.push_back(name);
        }
    }
    ~World()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};
std::unique_ptr<World> g_world;

void BM_PhotoBarFill(benchmark::State& state)
{
    CFotoImgListView list;
    list.resize(240, 900);
    list.show();
    list.SetFolder(g_world->folder.string() + "/");
    const QSize cell = list.ThumbnailSize();
    double decodeMs = 0, fillMs = 0, maxBlockMs = 0, maxCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const std::string& name : g_world->names) {
            imaging::CImage image;
            imaging::ReducedRequest request;
            request.channels = 1;
            request.limit = std::max(cell.width(), cell.height());
            imaging::LoadReduced(image, (g_world->folder / name).string(), request);
            benchmark::DoNotOptimize(image.Width());
        }
        decodeMs += clock.nsecsElapsed() / 1e6;

        QEventLoop loop;
        QObject::connect(&list, &CImgListView::fillFinished, &loop, &QEventLoop::quit);
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QElapsedTimer tick;
        double longest = 0, longestCpu = 0, cpuAtTick = ThreadCpuMs();
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, tick.nsecsElapsed() / 1e6);
            const double cpu = ThreadCpuMs();
            longestCpu = std::max(longestCpu, cpu - cpuAtTick);
            cpuAtTick = cpu;
            tick.restart();
        });
        clock.restart();
        tick.start();
        probe.start();
        list.FillFromNames(g_world->names);
        loop.exec();
        QApplication::processEvents(); // the last items laid out and painted
        fillMs += clock.nsecsElapsed() / 1e6;
        probe.stop();
        maxBlockMs = std::max(maxBlockMs, longest);
        maxCpuMs = std::max(maxCpuMs, longestCpu);
        if (list.count() != kPhotos)
            state.SkipWithError("the list did not show every photograph");
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decodeMs / n;
    state.counters["fill_ms"] = fillMs / n;
    state.counters["overhead_pct"] = (fillMs / decodeMs - 1.0) * 100.0;
    state.counters["max_block_ms"] = maxBlockMs;
    state.counters["max_ui_cpu_ms"] = maxCpuMs;
}
BENCHMARK(BM_PhotoBarFill)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_bars needs a display: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_world = std::make_unique<World>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.reset();
    return 0;
}
