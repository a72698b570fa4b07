// Speed of the pixel processing layer, each against a baseline measured in
// the same run:
//  - cubic resize (6000x4000 -> 1500x1000 and 2000x1333 -> 4000x2666, 4
//    channels) against Pillow's Image.resize(..., BICUBIC) on the same pixels
//    (bench/pillow_resize.py run with Debian's /usr/bin/python3);
//  - colour twist plus contrast stretch over 24 megapixels against a plain
//    copy (memcpy) of the same bytes.
// The ratios are printed after the table (below 1: faster than the baseline).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImgColor.h"
#include "imaging/Processing.h"

using namespace imaging;

namespace {

// Fills every channel with a fixed, repeatable pattern. The x*x/97 term changes faster and faster
// along a row, which gives the resampler detail to work on. Example: x=10, y=2, c=1 gives
// 100/97=1, plus 6, 40 and (10^2)&31=8, which makes 55.
void FillSource(CImage& img)
{
    for (int y = 0; y < img.Height(); ++y) {
        uint8_t* p = img.Row(y);
        for (int x = 0; x < img.Width(); ++x)
            for (int c = 0; c < img.Channels(); ++c)
                p[x * img.Channels() + c] = static_cast<uint8_t>((x * x / 97 + y * 3 + c * 40 + ((x ^ y) & 31)) & 255);
    }
}

const CImage& Source(int w, int h)
{
    // One source per size, built on first request and then reused, so ResizeCubic and the Pillow
    // runs of a job read the same pixels.
    static std::map<std::pair<int, int>, std::unique_ptr<CImage>> cache;
    auto& slot = cache[{w, h}];
    if (!slot) {
        slot = std::make_unique<CImage>();
        slot->Create(w, h, true);
        FillSource(*slot);
    }
    return *slot;
}

void BM_ResizeCubic(benchmark::State& state)
{
    const CImage& src = Source(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CImage dst;
    // The destination is allocated once outside the loop, so only the resampling is timed.
    dst.Create(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)), true);
    for (auto _ : state) {
        if (Resize(src, dst, Interpolation::Cubic) != ProcStatus::Ok)
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(dst.Bits());
    }
}

// CPU seconds per run of the Pillow benchmarks, by benchmark name.
std::map<std::string, double> g_pillowCpu;

std::string PillowScript()
{
    // The environment variable takes precedence; otherwise the script is looked for beside this
    // source file, at the path __FILE__ held when it was compiled.
    if (const char* env = std::getenv("ORLIMBA_PILLOW_SCRIPT"))
        return env;
    return (std::filesystem::path(__FILE__).parent_path() / "pillow_resize.py").string();
}

// Pillow timings come from its own process; each run is one manual iteration.
void BM_PillowBicubic(benchmark::State& state, const char* mode)
{
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
    const CImage& src = Source(sw, sh);
    // mkstemp rewrites the X characters in place and opens the file, so the array must be
    // writable.
    char raw[] = "/tmp/orlimba-bench-XXXXXX";
    const int fd = mkstemp(raw);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    bool ok = true;
    // The raw rows go out one at a time with no header, 4 bytes per pixel (24000 bytes per row for
    // a 6000-wide source); the loop stops at the first short write.
    for (int y = 0; y < sh && ok; ++y)
        ok = write(fd, src.Row(y), static_cast<size_t>(sw) * 4) == static_cast<ssize_t>(sw) * 4;
    close(fd);
    std::vector<double> times, cpu;
    if (ok) {
        // The arguments are the raw file, the source and target sizes, the mode and the run count;
        // max_iterations is the value fixed by Iterations(5) at registration.
        const std::string cmd = "/usr/bin/python3 '" + PillowScript() + "' " + raw + " " + std::to_string(sw) + " "
                                + std::to_string(sh) + " " + std::to_string(dw) + " " + std::to_string(dh) + " " + mode
                                + " " + std::to_string(state.max_iterations);
        if (FILE* p = popen(cmd.c_str(), "r")) {
            double t, c;
            // Each line from the script is read as a pair: wall seconds, then CPU seconds of one
            // run.
            while (std::fscanf(p, "%lf %lf", &t, &c) == 2) {
                times.push_back(t);
                cpu.push_back(c);
            }
            pclose(p);
        }
    }
    std::remove(raw);
    // There must be exactly one pair per iteration, or there would be no time to give to some
    // iteration below.
    if (times.size() != static_cast<size_t>(state.max_iterations)) {
        state.SkipWithError("Pillow did not run (is python3-pil installed?)");
        return;
    }
    size_t i = 0;
    // Manual time: the loop does no work and only reports each run Pillow measured, in order.
    for (auto _ : state)
        state.SetIterationTime(times[i++]);
    double sum = 0;
    for (double c : cpu)
        sum += c;
    // The key is rebuilt to match the registered name, e.g.
    // "PillowBicubic_RGBX/reduce_6000x4000_to_1500x1000", so main can find it by prefix.
    const std::string job = std::string(dw < sw ? "reduce_" : "enlarge_") + std::to_string(sw) + "x"
                            + std::to_string(sh) + "_to_" + std::to_string(dw) + "x" + std::to_string(dh);
    // Mean CPU seconds per run; the reporter cannot see this, because the work ran in the child
    // process.
    g_pillowCpu[std::string("PillowBicubic_") + mode + "/" + job] = sum / static_cast<double>(cpu.size());
}

constexpr int kW = 6000, kH = 4000; // 24 megapixels

void BM_PlainCopy24MP(benchmark::State& state)
{
    const CImage& src = Source(kW, kH);
    CImage dst;
    dst.Create(kW, kH, true, true, 0);
    for (auto _ : state) {
        // ClobberMemory makes the stores count as observable, so the copy cannot be dropped.
        std::memcpy(dst.Bits(), src.Bits(), src.ByteSize());
        benchmark::ClobberMemory();
    }
    // Throughput counts the source bytes, the same figure as in both colour benchmarks, so their
    // rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.ByteSize());
}

// One fixed adjustment, shared by both colour benchmarks, so both compute the same result.
CImgColor Adjustment()
{
    CImgColor c;
    c.red = 1.2f;
    c.green = 0.9f;
    c.saturation = 0.7f;
    c.brightness = 1.3f;
    c.contrast = 0.65f;
    return c;
}

// As a texture fill does it: twist from the source into the tile, then the
// contrast stretch on the tile.
void BM_TwistThenStretch24MP(benchmark::State& state)
{
    const CImage& src = Source(kW, kH);
    CImage dst;
    dst.Create(kW, kH, true, true, 0);
    const CImgColor c = Adjustment();
    // The matrix and the contrast table are built once outside the loop, so only applying them is
    // timed.
    const ColourMatrix m = BuildColourMatrix(c, true);
    CLut lut;
    BuildContrastTable(c.contrast, lut);
    const Lut256 table = lut.Table();
    for (auto _ : state) {
        ApplyColourTwist(src, m, dst);
        // The stretch runs in place on dst with the contrast table on three channels and the
        // identity table on the fourth, which leaves that channel as the twist wrote it.
        ContrastStretch(dst, dst, {&table, &table, &table, &IdentityLut()});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.ByteSize());
}

// The same result in one pass (what ApplyColourAdjustment does).
void BM_TwistAndStretchOnePass24MP(benchmark::State& state)
{
    const CImage& src = Source(kW, kH);
    CImage dst;
    dst.Create(kW, kH, true, true, 0);
    const CImgColor c = Adjustment();
    for (auto _ : state) {
        ApplyColourAdjustment(src, dst, c);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.ByteSize());
}

// Collects the mean real time of every benchmark to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records the seconds per iteration, real and CPU, of every successful plain iteration run
    // under its full name; aggregates and failed runs are left out. Then the table is printed as
    // usual.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                seconds[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
                cpuSeconds[r.benchmark_name()] = r.cpu_accumulated_time / r.iterations;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> cpuSeconds; // all threads of the process
};

} // namespace

// These names carry the same job suffix as the Pillow entries, which lets main pair them;
// MeasureProcessCPUTime makes the CPU figure cover every thread of the process.
BENCHMARK(BM_ResizeCubic)
        ->Name("ResizeCubic/reduce_6000x4000_to_1500x1000")
        ->Args({6000, 4000, 1500, 1000})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(1.0);
// BENCHMARK_CAPTURE passes the mode string through to the script; Iterations(5) sets
// max_iterations, which is also the number of runs asked of Pillow.
BENCHMARK_CAPTURE(BM_PillowBicubic, RGBX, "RGBX")
        ->Name("PillowBicubic_RGBX/reduce_6000x4000_to_1500x1000")
        ->Args({6000, 4000, 1500, 1000})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
BENCHMARK_CAPTURE(BM_PillowBicubic, RGBA, "RGBA")
        ->Name("PillowBicubic_RGBA/reduce_6000x4000_to_1500x1000")
        ->Args({6000, 4000, 1500, 1000})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
BENCHMARK(BM_ResizeCubic)
        ->Name("ResizeCubic/enlarge_2000x1333_to_4000x2666")
        ->Args({2000, 1333, 4000, 2666})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PillowBicubic, RGBX, "RGBX")
        ->Name("PillowBicubic_RGBX/enlarge_2000x1333_to_4000x2666")
        ->Args({2000, 1333, 4000, 2666})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
BENCHMARK_CAPTURE(BM_PillowBicubic, RGBA, "RGBA")
        ->Name("PillowBicubic_RGBA/enlarge_2000x1333_to_4000x2666")
        ->Args({2000, 1333, 4000, 2666})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
BENCHMARK(BM_PlainCopy24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_TwistThenStretch24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_TwistAndStretchOnePass24MP)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; any argument left over is reported and ends the
    // program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Looks a benchmark up by the start of its name (arguments follow it).
    auto find = [](const std::map<std::string, double>& m, const std::string& prefix) -> double {
        // Matches the exact name, or the name followed by "/" and more parts; the first match in
        // map order wins, and -1 means not found.
        for (const auto& kv : m)
            if (kv.first.rfind(prefix + "/", 0) == 0 || kv.first == prefix)
                return kv.second;
        return -1.0;
    };
    // Wall-clock ratio, and the ratio of CPU time (all threads) that stays
    // meaningful when the machine is busy with other work.
    auto ratio = [&](const std::string& ours, const std::string& base, bool pillow) {
        const double a = find(reporter.seconds, ours), b = find(reporter.seconds, base);
        // A missing or skipped benchmark prints no line.
        if (a <= 0 || b <= 0)
            return;
        const double ac = find(reporter.cpuSeconds, ours);
        // For Pillow, the reporter's CPU time covers only the empty loop in this process, so the
        // child's own CPU mean is used instead.
        const double bc = pillow ? find(g_pillowCpu, base) : find(reporter.cpuSeconds, base);
        // Example: 50 ms for ours and 100 ms for the baseline prints wall 0.500. If the baseline
        // CPU is missing, the CPU ratio prints as 0.
        std::printf("ratio %-40s / %-46s wall %.3f (%.1f / %.1f ms)  cpu %.3f (%.1f / %.1f ms)\n", ours.c_str(),
                    base.c_str(), a / b, a * 1e3, b * 1e3, bc > 0 ? ac / bc : 0.0, ac * 1e3, bc * 1e3);
    };
    for (const char* job : {"reduce_6000x4000_to_1500x1000", "enlarge_2000x1333_to_4000x2666"}) {
        const std::string ours = std::string("ResizeCubic/") + job;
        ratio(ours, std::string("PillowBicubic_RGBX/") + job, true);
        ratio(ours, std::string("PillowBicubic_RGBA/") + job, true);
    }
    // Both colour paths are compared with a bare copy of the same 24 megapixels.
    ratio("BM_TwistThenStretch24MP", "BM_PlainCopy24MP", false);
    ratio("BM_TwistAndStretchOnePass24MP", "BM_PlainCopy24MP", false);
    return 0;
}
