/*
 * Byte-image operations on the regions of interest of CImage objects: resampling by separable
 * fixed-point convolution, copies with channel conversion, block-average reduction, a colour twist
 * fused with tone tables, histograms, premultiplication, shifts and products. The operations check
 * their inputs, turn each ROI into a raw Region and mostly hand row ranges to ParallelRows.
 * ParallelRows spreads the rows over threads, watches the cancel flag and reports progress from
 * the calling thread. Only CopyRegion, and DecimateBlur for its source, accept tiled images,
 * moving them through bands of rows. Resize, CopyRegion, DecimateBlur and TwistAndStretch turn
 * allocation failures into NoMemory through Guarded.
 */
#include "imaging/Processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/TiledImage.h"

// Hot loops are written plainly so that the compiler vectorises them; on
// x86-64 with GCC they are also built for AVX2 and picked at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORL_HOT __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#define ORL_X86_DISPATCH 1
#include <immintrin.h>
#else
#define ORL_HOT
#endif

namespace imaging {

// Gives fixed English text for each status, for messages. A value outside the enumeration gives
// "unknown".
const char* ProcStatusText(ProcStatus s)
{
    switch (s) {
    case ProcStatus::Ok: return "ok";
    case ProcStatus::EmptyImage: return "empty image";
    case ProcStatus::BadArgument: return "bad argument";
    case ProcStatus::SizeMismatch: return "region sizes do not match";
    case ProcStatus::LayoutMismatch: return "channel layouts do not match";
    case ProcStatus::NoMemory: return "out of memory";
    case ProcStatus::IoError: return "swap file error";
    case ProcStatus::Cancelled: return "cancelled";
    }
    return "unknown";
}

namespace {

// ---------------------------------------------------------------------------
// Regions and threads

// The region of interest of a plain image as raw memory.
struct Region {
    uint8_t* base = nullptr; // first selected pixel of the first ROI row
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    // 0 means every channel of each pixel; otherwise it is the 1-based channel that alone is read
    // or written.
    int coi = 0;
};

Region RegionOf(const CImage& img)
{
    Region r;
    const ImageRoi& roi = img.Roi();
    // The const is cast away so that one struct serves both sources and destinations. In the code
    // here, writes go only through regions made from destination images.
    auto* bits = const_cast<uint8_t*>(img.Bits());
    // Example: an ROI at x 10, y 5 in a 3-channel image with 300-byte rows starts 5 x 300 + 10 x 3
    // = 1530 bytes in.
    r.base = bits + static_cast<ptrdiff_t>(roi.y) * img.RowBytes() + static_cast<ptrdiff_t>(roi.x) * img.Channels();
    r.stride = img.RowBytes();
    r.width = roi.width;
    r.height = roi.height;
    r.channels = img.Channels();
    r.coi = roi.coi;
    return r;
}

inline uint8_t* RowOf(const Region& r, int y) { return r.base + static_cast<ptrdiff_t>(y) * r.stride; }

int WorkerCount(const ProcControl& ctl, int rows, size_t bytesPerRow)
{
    // Runs on one thread when that is asked for, when there is a single row, or when the job is
    // under 256 KiB: 100 rows of 2000 bytes (200000 bytes) run on the caller alone.
    if (ctl.threads == 1 || rows < 2)
        return 1;
    // Small jobs are not worth a thread start.
    if (static_cast<double>(rows) * static_cast<double>(bytesPerRow) < 256.0 * 1024.0)
        return 1;
    // A request of 0 or less takes the hardware thread count, which may be reported as 0 and is
    // then clamped to 1. There are never more than 16 threads, or more threads than rows.
    int n = ctl.threads > 0 ? ctl.threads : static_cast<int>(std::thread::hardware_concurrency());
    n = std::clamp(n, 1, 16);
    return std::min(n, rows);
}

// Runs fn(y0, y1) over [0, rows) in bands on several threads. Progress is
// reported from the calling thread as (base + rows done, total).
template<class Fn>
ProcStatus ParallelRows(int rows, size_t bytesPerRow, const ProcControl& ctl, Fn&& fn, int progressBase = 0,
                        int progressTotal = 0)
{
    if (rows <= 0)
        return ProcStatus::Ok;
    if (progressTotal <= 0)
        progressTotal = rows;
    const int n = WorkerCount(ctl, rows, bytesPerRow);
    // Aims at about eight chunks per worker, each between 1 and 64 rows, handed out through `next`
    // so that faster threads take more: 1000 rows on 4 workers give chunks of 31 rows.
    const int chunk = std::clamp(rows / (n * 8), 1, 64);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    // Workers stop before their next chunk once any worker has failed or the caller's cancel flag
    // is set. A chunk that has already started is finished.
    auto cancelled = [&] {
        return failed.load(std::memory_order_relaxed) || (ctl.cancel && ctl.cancel->load(std::memory_order_relaxed));
    };
    auto work = [&](bool report) {
        for (;;) {
            if (cancelled())
                return;
            const int y0 = next.fetch_add(chunk, std::memory_order_relaxed);
            if (y0 >= rows)
                return;
            const int y1 = std::min(rows, y0 + chunk);
            try {
                fn(y0, y1);
            } catch (...) { // a work buffer could not be had: stop everybody
                failed.store(true);
                return;
            }
            // `d` counts the rows finished by every worker up to this chunk. Only the calling
            // thread reports, so the hook runs on that thread and sees increasing values.
            const int d = done.fetch_add(y1 - y0, std::memory_order_relaxed) + (y1 - y0);
            if (report && ctl.progress)
                ctl.progress(progressBase + d, progressTotal);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < n; ++i) {
        try {
            threads.emplace_back(work, false);
        } catch (const std::system_error&) {
            break; // fewer threads, same result
        }
    }
    // The calling thread is a worker too, so with n = 1 no thread is started.
    work(true);
    for (auto& t : threads)
        t.join();
    // Any exception from fn is reported as NoMemory. Rows left undone after a stop without failure
    // mean the job was cancelled; a cancel that arrives after the last chunk still yields Ok.
    if (failed.load())
        return ProcStatus::NoMemory;
    if (done.load() < rows)
        return ProcStatus::Cancelled;
    return ProcStatus::Ok;
}

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// ---------------------------------------------------------------------------
// Resampling: separable convolution in fixed point (22 fractional bits),
// 8-bit intermediate.

constexpr int kPrecision = 22;
// Half a unit, added before the right shift so that results round to nearest. With 22 fractional
// bits, level 255 at unit weight is about 1.07e9, leaving headroom below 2^31 for the cubic
// filter's overshoot.
constexpr int32_t kHalf = 1 << (kPrecision - 1);

// Cubic convolution kernel with a = -0.5. It is nonzero within distance 2 and has negative lobes
// between 1 and 2.
double CubicFilter(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

// Tent kernel, nonzero within distance 1.
double LinearFilter(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// For each output index: the first input index, the number of taps used, and `taps` weight slots,
// of which the first `count` hold 22-bit fixed-point weights.
struct Coeffs {
    int taps = 0;
    std::vector<int> start;
    std::vector<int> count;
    std::vector<int32_t> weights; // taps per output index
};

void ComputeCoeffs(int inSize, int outSize, Interpolation interp, Coeffs& c)
{
    const double scale = static_cast<double>(inSize) / outSize;
    // When shrinking, the kernel is stretched by the scale so that every input pixel contributes;
    // when enlarging it keeps its base width. Example: 1000 to 250 with the cubic filter gives
    // scale 4, support 8 and 17 taps.
    const double filterScale = std::max(scale, 1.0);
    const double baseSupport = interp == Interpolation::Cubic ? 2.0 : 1.0;
    const double support = baseSupport * filterScale;
    auto filter = interp == Interpolation::Cubic ? CubicFilter : LinearFilter;
    c.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
    c.start.assign(outSize, 0);
    c.count.assign(outSize, 0);
    c.weights.assign(static_cast<size_t>(outSize) * c.taps, 0);
    std::vector<double> w(c.taps);
    for (int i = 0; i < outSize; ++i) {
        // The centre of output pixel i in input coordinates, with input pixel k centred at k +
        // 0.5. The window is cut at the image edges and its weights are renormalised by their sum.
        const double center = (i + 0.5) * scale;
        int xmin = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
        int xmax = std::min(static_cast<int>(std::floor(center + support + 0.5)), inSize);
        int n = std::min(xmax - xmin, c.taps);
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            // Example, linear from 100 to 200: for i = 1 the centre is 0.75, and inputs 0 and 1
            // get 0.75 and 0.25. For i = 0 only input 0 lies in the window, and it gets weight 1
            // after normalisation.
            w[k] = filter((k + xmin - center + 0.5) / filterScale);
            sum += w[k];
        }
        // Drop zero weights at both ends.
        int first = 0;
        while (first < n - 1 && w[first] == 0.0)
            ++first;
        int last = n - 1;
        while (last > first && w[last] == 0.0)
            --last;
        if (sum == 0.0) { // cannot happen with these filters; keep it safe
            w[first] = 1.0;
            sum = 1.0;
            last = first;
        }
        c.start[i] = xmin + first;
        c.count[i] = last - first + 1;
        int32_t* out = &c.weights[static_cast<size_t>(i) * c.taps];
        for (int k = first; k <= last; ++k)
            out[k - first] = static_cast<int32_t>(std::lround(w[k] / sum * (1 << kPrecision)));
    }
}

// One output row of the vertical pass: out[i] = sum_k rows[k][i] * w[k].
ORL_HOT void VerticalKernel(const uint8_t* base, ptrdiff_t stride, int n, const int32_t* w, int count, uint8_t* out)
{
    // Accumulators for 2048 bytes of the row live on the stack (8 KiB). Each tap adds one whole
    // source-row span, a loop the compiler vectorises.
    constexpr int kBlock = 2048;
    int32_t acc[kBlock];
    for (int i0 = 0; i0 < n; i0 += kBlock) {
        const int m = std::min(kBlock, n - i0);
        for (int i = 0; i < m; ++i)
            acc[i] = kHalf;
        for (int k = 0; k < count; ++k) {
            const uint8_t* s = base + k * stride + i0;
            const int32_t wk = w[k];
            for (int i = 0; i < m; ++i)
                acc[i] += static_cast<int32_t>(s[i]) * wk;
        }
        uint8_t* o = out + i0;
        for (int i = 0; i < m; ++i) {
            int v = acc[i] >> kPrecision;
            v = v < 0 ? 0 : v;
            v = v > 255 ? 255 : v;
            o[i] = static_cast<uint8_t>(v);
        }
    }
}

// Four-channel rows have their own kernel, built with the target clones; p walks whole pixels from
// start[x].
ORL_HOT void HorizontalKernel4(const uint8_t* in, uint8_t* out, int outW, const int* start, const int* count,
                               const int32_t* weights, int taps)
{
    for (int x = 0; x < outW; ++x) {
        const uint8_t* p = in + static_cast<ptrdiff_t>(start[x]) * 4;
        const int32_t* k = weights + static_cast<ptrdiff_t>(x) * taps;
        const int n = count[x];
        int32_t a[4] = {kHalf, kHalf, kHalf, kHalf};
        for (int j = 0; j < n; ++j) {
            const int32_t kj = k[j];
            for (int c = 0; c < 4; ++c)
                a[c] += static_cast<int32_t>(p[j * 4 + c]) * kj;
        }
        for (int c = 0; c < 4; ++c) {
            int v = a[c] >> kPrecision;
            v = v < 0 ? 0 : v;
            v = v > 255 ? 255 : v;
            out[x * 4 + c] = static_cast<uint8_t>(v);
        }
    }
}

template<int NC>
void HorizontalKernelN(const uint8_t* in, uint8_t* out, int outW, const int* start, const int* count,
                       const int32_t* weights, int taps)
{
    for (int x = 0; x < outW; ++x) {
        const uint8_t* p = in + static_cast<ptrdiff_t>(start[x]) * NC;
        const int32_t* k = weights + static_cast<ptrdiff_t>(x) * taps;
        const int n = count[x];
        int32_t a[NC];
        for (int c = 0; c < NC; ++c)
            a[c] = kHalf;
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < NC; ++c)
                a[c] += static_cast<int32_t>(p[j * NC + c]) * k[j];
        for (int c = 0; c < NC; ++c)
            out[x * NC + c] = Clamp255(a[c] >> kPrecision);
    }
}

// Channel counts 4 and 3 have their own kernels; any other count goes through the one-channel
// kernel.
void HorizontalRow(int nc, const uint8_t* in, uint8_t* out, int outW, const Coeffs& c)
{
    switch (nc) {
    case 4: HorizontalKernel4(in, out, outW, c.start.data(), c.count.data(), c.weights.data(), c.taps); break;
    case 3: HorizontalKernelN<3>(in, out, outW, c.start.data(), c.count.data(), c.weights.data(), c.taps); break;
    default: HorizontalKernelN<1>(in, out, outW, c.start.data(), c.count.data(), c.weights.data(), c.taps); break;
    }
}

// Packed pixels of nc channels in, packed out.
ProcStatus ResizePacked(const uint8_t* src, ptrdiff_t sstride, int sw, int sh, uint8_t* dst, ptrdiff_t dstride, int dw,
                        int dh, int nc, Interpolation interp, const ProcControl& ctl)
{
    // Nearest neighbour takes the source pixel under each output centre: 3 columns to 2 take
    // columns 0 and 2. The min keeps the index inside the last row or column.
    if (interp == Interpolation::Nearest) {
        std::vector<int> xs(dw);
        for (int x = 0; x < dw; ++x)
            xs[x] = std::min(sw - 1, static_cast<int>((x + 0.5) * sw / dw));
        return ParallelRows(dh, static_cast<size_t>(dw) * nc, ctl, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const int sy = std::min(sh - 1, static_cast<int>((y + 0.5) * sh / dh));
                const uint8_t* s = src + sy * sstride;
                uint8_t* d = dst + y * dstride;
                for (int x = 0; x < dw; ++x)
                    std::memcpy(d + static_cast<ptrdiff_t>(x) * nc, s + static_cast<ptrdiff_t>(xs[x]) * nc, nc);
            }
        });
    }

    // A direction whose size does not change is skipped, saving a pass and its buffer.
    const bool needH = sw != dw;
    const bool needV = sh != dh;
    Coeffs cx, cy;
    if (needH)
        ComputeCoeffs(sw, dw, interp, cx);
    if (needV)
        ComputeCoeffs(sh, dh, interp, cy);

    auto horizontal = [&](const uint8_t* in, ptrdiff_t istride, uint8_t* out, ptrdiff_t ostride, int rows, int base,
                          int total) {
        return ParallelRows(
                rows, static_cast<size_t>(dw) * nc * cx.taps, ctl,
                [&](int y0, int y1) {
                    for (int y = y0; y < y1; ++y)
                        HorizontalRow(nc, in + y * istride, out + y * ostride, dw, cx);
                },
                base, total);
    };
    auto vertical = [&](const uint8_t* in, ptrdiff_t istride, uint8_t* out, ptrdiff_t ostride, int width, int base,
                        int total) {
        return ParallelRows(
                dh, static_cast<size_t>(width) * nc * cy.taps, ctl,
                [&](int y0, int y1) {
                    for (int y = y0; y < y1; ++y)
                        VerticalKernel(in + cy.start[y] * istride, istride, width * nc,
                                       &cy.weights[static_cast<size_t>(y) * cy.taps], cy.count[y], out + y * ostride);
                },
                base, total);
    };

    // When neither size changes, rows are copied plainly on the calling thread, with no progress
    // reports or cancellation checks.
    if (!needH && !needV) {
        for (int y = 0; y < sh; ++y)
            std::memcpy(dst + y * dstride, src + y * sstride, static_cast<size_t>(sw) * nc);
        return ProcStatus::Ok;
    }
    if (!needV)
        return horizontal(src, sstride, dst, dstride, sh, 0, sh);
    if (!needH)
        return vertical(src, sstride, dst, dstride, sw, 0, dh);

    // Both directions: do first the pass that leaves the cheaper horizontal
    // work (the vertical pass vectorises better).
    const double hFirst = 2.0 * dw * static_cast<double>(sh) * cx.taps + static_cast<double>(dw) * dh * cy.taps;
    const double vFirst = static_cast<double>(sw) * dh * cy.taps + 2.0 * dw * static_cast<double>(dh) * cx.taps;
    // Horizontal work is counted as twice as costly. Example: 4000x3000 to 1000x750 with 17 taps
    // each way costs 102M + 12.75M horizontal first and 51M + 25.5M vertical first, so the
    // vertical pass runs first.
    if (hFirst <= vFirst) {
        const ptrdiff_t ts = static_cast<ptrdiff_t>(dw) * nc;
        // The intermediate is packed at the output width and the source height. Progress runs over
        // sh + dh rows across both passes.
        std::unique_ptr<uint8_t[]> tmp(new (std::nothrow) uint8_t[ts * sh]);
        if (!tmp)
            return ProcStatus::NoMemory;
        ProcStatus st = horizontal(src, sstride, tmp.get(), ts, sh, 0, sh + dh);
        if (st != ProcStatus::Ok)
            return st;
        return vertical(tmp.get(), ts, dst, dstride, dw, sh, sh + dh);
    }
    const ptrdiff_t ts = static_cast<ptrdiff_t>(sw) * nc;
    // Here the intermediate has the source width and the output height, and both passes count dh
    // rows against a total of 2 x dh.
    std::unique_ptr<uint8_t[]> tmp(new (std::nothrow) uint8_t[ts * dh]);
    if (!tmp)
        return ProcStatus::NoMemory;
    ProcStatus st = vertical(src, sstride, tmp.get(), ts, sw, 0, 2 * dh);
    if (st != ProcStatus::Ok)
        return st;
    return horizontal(tmp.get(), ts, dst, dstride, dh, dh, 2 * dh);
}

// One channel of a region into a packed buffer and back.
void ExtractChannel(const Region& r, uint8_t* out)
{
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* s = RowOf(r, y) + (r.coi - 1);
        uint8_t* d = out + static_cast<ptrdiff_t>(y) * r.width;
        for (int x = 0; x < r.width; ++x)
            d[x] = s[static_cast<ptrdiff_t>(x) * r.channels];
    }
}

void InsertChannel(const uint8_t* in, const Region& r)
{
    for (int y = 0; y < r.height; ++y) {
        uint8_t* d = RowOf(r, y) + (r.coi - 1);
        const uint8_t* s = in + static_cast<ptrdiff_t>(y) * r.width;
        for (int x = 0; x < r.width; ++x)
            d[static_cast<ptrdiff_t>(x) * r.channels] = s[x];
    }
}

// Two images count as the same buffer when they share a non-null base pointer, whatever their
// ROIs.
bool SameBuffer(const CImage& a, const CImage& b) { return a.Bits() && a.Bits() == b.Bits(); }

} // namespace

static ProcStatus ResizeUnguarded(const CImage& src, CImage& dst, Interpolation interp, const ProcControl& ctl)
{
    // Plain images only. Source and destination must be different memory because the passes read
    // the source while writing the destination.
    if (src.IsTiled() || dst.IsTiled())
        return ProcStatus::BadArgument;
    if (!src.Bits() || !dst.Bits())
        return ProcStatus::EmptyImage;
    if (SameBuffer(src, dst))
        return ProcStatus::BadArgument;
    const Region s = RegionOf(src);
    const Region d = RegionOf(dst);
    // Either both images name a channel of interest or neither does, and packed resizing also
    // needs equal channel counts. The two ROIs give the source and target sizes.
    if ((s.coi != 0) != (d.coi != 0))
        return ProcStatus::LayoutMismatch;
    if (s.coi == 0) {
        if (s.channels != d.channels)
            return ProcStatus::LayoutMismatch;
        return ResizePacked(s.base, s.stride, s.width, s.height, d.base, d.stride, d.width, d.height, s.channels,
                            interp, ctl);
    }
    // One channel: pack it, resample, put it back.
    std::unique_ptr<uint8_t[]> in(new (std::nothrow) uint8_t[static_cast<size_t>(s.width) * s.height]);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(d.width) * d.height]);
    if (!in || !out)
        return ProcStatus::NoMemory;
    // Only the destination's channel of interest is written, so its other channels keep their
    // bytes; nothing is written when resizing fails or is cancelled.
    ExtractChannel(s, in.get());
    const ProcStatus st =
            ResizePacked(in.get(), s.width, s.width, s.height, out.get(), d.width, d.width, d.height, 1, interp, ctl);
    if (st == ProcStatus::Ok)
        InsertChannel(out.get(), d);
    return st;
}

ProcStatus Decimate(const CImage& src, CImage& dst, Interpolation interp, const ProcControl& ctl)
{
    // Refuses only enlargement, and only when both images are valid; every other check is left to
    // Resize.
    if (src.IsValid() && dst.IsValid() && (dst.Roi().width > src.Roi().width || dst.Roi().height > src.Roi().height))
        return ProcStatus::BadArgument;
    return Resize(src, dst, interp, ctl);
}

// ---------------------------------------------------------------------------
// Channel conversion used by copies: `nc` channels from s (step ss) to d (step ds).

namespace {

// The steps are whole pixel sizes in bytes; the offsets select the channel of interest.
struct ChannelPlan {
    int srcStep = 0;
    int dstStep = 0;
    int srcOffset = 0; // channel of interest - 1, or 0
    int dstOffset = 0;
    int count = 0; // channels copied per pixel
};

// Works out how the source region's channels map onto the destination's.
ProcStatus PlanChannels(const CImage& src, const CImage& dst, ChannelPlan& p)
{
    const int sc = src.Channels(), dc = dst.Channels();
    const int scoi = src.Roi().coi, dcoi = dst.Roi().coi;
    p.srcStep = sc;
    p.dstStep = dc;
    if ((scoi != 0) != (dcoi != 0))
        return ProcStatus::LayoutMismatch;
    if (scoi != 0) {
        p.srcOffset = scoi - 1;
        p.dstOffset = dcoi - 1;
        p.count = 1;
        return ProcStatus::Ok;
    }
    if (sc == dc) {
        p.count = sc;
        return ProcStatus::Ok;
    }
    // 4 to 3 drops alpha. 3 to 4 writes blue, green and red and leaves the destination's fourth
    // byte as it was. Other differing counts, such as 1 to 3, are refused.
    if ((sc == 4 && dc == 3) || (sc == 3 && dc == 4)) {
        p.count = 3;
        return ProcStatus::Ok;
    }
    return ProcStatus::LayoutMismatch;
}

void ConvertRow(const uint8_t* s, uint8_t* d, int w, const ChannelPlan& p)
{
    s += p.srcOffset;
    d += p.dstOffset;
    // With the same packed layout on both sides, each row is a single memcpy.
    if (p.count == p.srcStep && p.count == p.dstStep) {
        std::memcpy(d, s, static_cast<size_t>(w) * p.count);
        return;
    }
    for (int x = 0; x < w; ++x) {
        for (int c = 0; c < p.count; ++c)
            d[c] = s[c];
        s += p.srcStep;
        d += p.dstStep;
    }
}

// Rows per band when a tiled image is read or written.
constexpr int kBandRows = 64;

} // namespace

static ProcStatus CopyRegionUnguarded(const CImage& src, CImage& dst, const ProcControl& ctl)
{
    if (!src.IsValid() || !dst.IsValid())
        return ProcStatus::EmptyImage;
    const ImageRoi sr = src.Roi();
    const ImageRoi dr = dst.Roi();
    if (sr.width != dr.width || sr.height != dr.height)
        return ProcStatus::SizeMismatch;
    ChannelPlan plan;
    if (ProcStatus st = PlanChannels(src, dst, plan); st != ProcStatus::Ok)
        return st;

    if (!src.IsTiled() && !dst.IsTiled()) {
        if (SameBuffer(src, dst)) // overlapping moves are handled there
            return dst.CopyFrom(src) ? ProcStatus::Ok : ProcStatus::LayoutMismatch;
        const Region s = RegionOf(src);
        const Region d = RegionOf(dst);
        // Plain to plain: the rows are independent, so they go through ParallelRows.
        return ParallelRows(s.height, static_cast<size_t>(s.width) * s.channels, ctl, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                ConvertRow(RowOf(s, y), RowOf(d, y), s.width, plan);
        });
    }

    // Through bands of rows; tiled sides are read and written with whole
    // bands so that every tile is touched once per band.
    const auto* ts = src.IsTiled() ? static_cast<const CTiledImage*>(&src) : nullptr;
    auto* td = dst.IsTiled() ? static_cast<CTiledImage*>(&dst) : nullptr;
    // The same tiled image as both source and destination is refused.
    if (ts && td && ts == td)
        return ProcStatus::BadArgument;
    const int w = sr.width;
    const ptrdiff_t sbs = static_cast<ptrdiff_t>(w) * src.Channels();
    const ptrdiff_t dbs = static_cast<ptrdiff_t>(w) * dst.Channels();
    std::unique_ptr<uint8_t[]> sband, dband;
    // Band buffers exist only for tiled sides; a plain side is addressed in place.
    if (ts)
        sband.reset(new (std::nothrow) uint8_t[sbs * kBandRows]);
    if (td)
        dband.reset(new (std::nothrow) uint8_t[dbs * kBandRows]);
    if ((ts && !sband) || (td && !dband))
        return ProcStatus::NoMemory;
    // A destination band must first be read when not every byte is replaced.
    const bool partial = plan.count != dst.Channels();
    const Region s = ts ? Region{} : RegionOf(src);
    const Region d = td ? Region{} : RegionOf(dst);
    for (int y0 = 0; y0 < sr.height; y0 += kBandRows) {
        // Tiled copies run band by band on the calling thread. Cancellation is checked and
        // progress is reported once per band, and bands already written stay written when a later
        // band fails.
        if (ctl.cancel && ctl.cancel->load())
            return ProcStatus::Cancelled;
        const int rows = std::min(kBandRows, sr.height - y0);
        if (ts && !ts->ReadRect(sr.x, sr.y + y0, w, rows, sband.get(), sbs))
            return ProcStatus::IoError;
        if (td && partial && !td->ReadRect(dr.x, dr.y + y0, w, rows, dband.get(), dbs))
            return ProcStatus::IoError;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* sp = ts ? sband.get() + r * sbs : RowOf(s, y0 + r);
            uint8_t* dp = td ? dband.get() + r * dbs : RowOf(d, y0 + r);
            ConvertRow(sp, dp, w, plan);
        }
        if (td && !td->WriteRect(dr.x, dr.y + y0, w, rows, dband.get(), dbs))
            return ProcStatus::IoError;
        if (ctl.progress)
            ctl.progress(y0 + rows, sr.height);
    }
    return ProcStatus::Ok;
}

static ProcStatus DecimateBlurUnguarded(const CImage& src, CImage& dst, int factor, const ProcControl& ctl)
{
    if (factor < 1)
        return ProcStatus::BadArgument;
    if (!src.IsValid() || !dst.IsValid())
        return ProcStatus::EmptyImage;
    if (dst.IsTiled())
        return ProcStatus::BadArgument;
    const ImageRoi sr = src.Roi();
    const ImageRoi dr = dst.Roi();
    // The destination must be exactly the source size divided by the factor, rounded down. A 1001
    // x 750 source at factor 4 needs 250 x 187, and its last column and last two rows are never
    // read.
    if (dr.width != sr.width / factor || dr.height != sr.height / factor)
        return ProcStatus::SizeMismatch;
    // Factor 1 is a plain copy; the destination is already known not to be tiled.
    if (factor == 1)
        return CopyRegion(src, dst, ctl);
    ChannelPlan plan;
    if (ProcStatus st = PlanChannels(src, dst, plan); st != ProcStatus::Ok)
        return st;
    // The same buffer is refused, even at different ROIs.
    if (SameBuffer(src, dst))
        return ProcStatus::BadArgument;

    const auto* ts = src.IsTiled() ? static_cast<const CTiledImage*>(&src) : nullptr;
    const Region s = ts ? Region{} : RegionOf(src);
    const Region d = RegionOf(dst);
    const int sc = src.Channels();
    const int sw = dr.width * factor; // source columns used
    const int area = factor * factor;
    // Adding half the block area before dividing rounds the mean to nearest.
    const int half = area / 2;
    // Division by the block area as a multiplication: exact for every sum of
    // 8-bit values while area < 4096 (factors up to 63).
    const bool useReciprocal = area < 4096;
    // The reciprocal is ceil(2^32 / area). Example, factor 2: area 4 gives reciprocal 2^30, and a
    // block summing to 101 gives (101 + 2) x 2^30 >> 32 = 25, the rounded mean of 25.25.
    const uint64_t reciprocal = ((uint64_t{1} << 32) + area - 1) / area;
    std::atomic<bool> ioError{false};

    // Each destination row sums `factor` source rows column by column, then
    // `factor` columns per pixel.
    ProcStatus st = ParallelRows(dr.height, static_cast<size_t>(sw) * sc * factor, ctl, [&](int y0, int y1) {
        // Work buffers are made per chunk, so workers share only the source, the destination and
        // the error flag. A failed allocation here reaches ParallelRows, which reports NoMemory.
        std::vector<uint32_t> sums(static_cast<size_t>(sw) * sc);
        std::vector<uint8_t> band;
        if (ts)
            band.resize(static_cast<size_t>(sw) * sc * factor);
        for (int y = y0; y < y1; ++y) {
            std::fill(sums.begin(), sums.end(), 0u);
            const uint8_t* rows = nullptr;
            ptrdiff_t rstride = 0;
            if (ts) {
                if (!ts->ReadRect(sr.x, sr.y + y * factor, sw, factor, band.data(), static_cast<ptrdiff_t>(sw) * sc)) {
                    // The chunk ends normally, so ParallelRows still counts its rows as done; only
                    // this flag carries the failure.
                    ioError = true;
                    return;
                }
                rows = band.data();
                rstride = static_cast<ptrdiff_t>(sw) * sc;
            } else {
                rows = RowOf(s, y * factor);
                rstride = s.stride;
            }
            const size_t n = sums.size();
            // The factor source rows are first summed byte by byte across the used width, in a
            // loop that vectorises.
            for (int k = 0; k < factor; ++k) {
                const uint8_t* r = rows + k * rstride;
                uint32_t* acc = sums.data();
                for (size_t i = 0; i < n; ++i)
                    acc[i] += r[i];
            }
            uint8_t* out = RowOf(d, y) + plan.dstOffset;
            const uint32_t* in = sums.data() + plan.srcOffset;
            for (int x = 0; x < dr.width; ++x) {
                for (int c = 0; c < plan.count; ++c) {
                    uint64_t t = 0;
                    for (int k = 0; k < factor; ++k)
                        t += in[(static_cast<size_t>(x) * factor + k) * sc + c];
                    // `in` steps over whole pixels of the summed row, so each output channel adds
                    // factor neighbouring columns of its own channel.
                    out[static_cast<size_t>(x) * plan.dstStep + c] =
                            static_cast<uint8_t>(useReciprocal ? ((t + half) * reciprocal) >> 32 : (t + half) / area);
                }
            }
        }
    });
    // The flag is checked before the ParallelRows status because the failing chunks returned
    // normally.
    if (ioError)
        return ProcStatus::IoError;
    return st;
}

// ---------------------------------------------------------------------------
// Colour twist and tone tables

ColorTwist ColorTwist::FromMatrix(const float m[4][4])
{
    // Only the first three rows, the blue, green and red outputs, are taken; the fourth column
    // holds the offsets. Example: 0.299 times 2^24 gives 5016387.
    ColorTwist t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // Truncated like the fixed-point library did; values that do not
            // fit (or are not numbers) are saturated rather than undefined.
            double v = static_cast<double>(m[r][c]) * 16777216.0;
            if (std::isnan(v))
                v = 0.0;
            v = std::clamp(v, -2147483648.0, 2147483647.0);
            t.m[r][c] = static_cast<int32_t>(v);
        }
    t.scaleBits = 24;
    return t;
}

ColorTwist ColorTwist::Identity()
{
    ColorTwist t;
    // A unit gain in the 24-bit scale on each colour, with zero cross terms and offsets.
    t.m[0][0] = t.m[1][1] = t.m[2][2] = 1 << 24;
    return t;
}

const Lut256& IdentityLut()
{
    // Built once, on first use; later calls return the same table.
    static const Lut256 lut = [] {
        Lut256 l{};
        for (int i = 0; i < 256; ++i)
            l[i] = static_cast<uint8_t>(i);
        return l;
    }();
    return lut;
}

namespace {

// The twist as per-channel contribution tables in 12-bit fixed point:
// out_c = sum_j T[c][j][v_j] >> 12, rounding and offset folded into T[c][0].
constexpr int kTwistBits = 12;

// 3 x 3 x 256 entries of 4 bytes, about 9 KiB, so it is allocated on the heap.
struct TwistTables {
    int32_t t[3][3][256];
};

bool BuildTwistTables(const ColorTwist& tw, TwistTables& tt)
{
    // Scales outside 0..30 bits are refused, which the caller turns into BadArgument.
    if (tw.scaleBits < 0 || tw.scaleBits > 30)
        return false;
    const double unit = std::ldexp(1.0, -tw.scaleBits);
    for (int c = 0; c < 3; ++c) {
        const double offset = tw.m[c][3] * unit;
        for (int j = 0; j < 3; ++j) {
            double k = tw.m[c][j] * unit;
            // Keep the sums inside 32 bits; such gains saturate anyway.
            k = std::clamp(k, -512.0, 512.0);
            // With gains clamped to 512, the three entries of a sum stay under 3 x 512 x 255 x
            // 4096, about 1.6e9, which is below 2^31 even with the offset added.
            for (int v = 0; v < 256; ++v) {
                double val = k * v;
                // The offset and the rounding half go into the blue table only, so the floor from
                // the final shift rounds to nearest. Example: gain 1, offset 0 and level 100 give
                // 100.5 x 4096 = 411648, which shifts back to 100.
                if (j == 0)
                    val += std::clamp(offset, -1024.0, 1024.0) + 0.5;
                tt.t[c][j][v] = static_cast<int32_t>(std::floor(val * (1 << kTwistBits)));
            }
        }
    }
    return true;
}

// Fused kernel: twist (tables), then tone tables. One row of w pixels.
// The 4-channel twist on whole pixels in single precision, written so that
// the compiler turns it into vector code: coefficients k[c * 4 + j] with the
// rounding half folded into the offsets k[c * 4 + 3]. The tone table, when
// given, is applied to the colour channels of the finished row; alpha is
// copied.
typedef uint32_t __attribute__((may_alias, aligned(1))) PixelWord;

// Reads each pixel as one unaligned 32-bit word, which the may_alias type allows; on a
// little-endian machine the low byte is channel 0. Values are clamped before the truncating casts,
// so with the half folded into the offsets they round to nearest. The alpha byte is kept from the
// source.
ORL_HOT void Twist4Kernel(const uint8_t* src, uint8_t* dst, int w, const float* k)
{
    const auto* s = reinterpret_cast<const PixelWord*>(src);
    auto* d = reinterpret_cast<PixelWord*>(dst);
    for (int x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        const float b = static_cast<float>(p & 255u);
        const float g = static_cast<float>((p >> 8) & 255u);
        const float r = static_cast<float>((p >> 16) & 255u);
        float o0 = k[0] * b + k[1] * g + k[2] * r + k[3];
        float o1 = k[4] * b + k[5] * g + k[6] * r + k[7];
        float o2 = k[8] * b + k[9] * g + k[10] * r + k[11];
        o0 = std::min(std::max(o0, 0.0f), 255.0f);
        o1 = std::min(std::max(o1, 0.0f), 255.0f);
        o2 = std::min(std::max(o2, 0.0f), 255.0f);
        d[x] = static_cast<uint32_t>(static_cast<int>(o0)) | (static_cast<uint32_t>(static_cast<int>(o1)) << 8)
               | (static_cast<uint32_t>(static_cast<int>(o2)) << 16) | (p & 0xFF000000u);
    }
}

#ifdef ORL_X86_DISPATCH
// A 256-entry byte table over the colour bytes of 4-channel pixels, 64 bytes
// at a time with byte permutes; alpha bytes are copied. Returns the pixels
// done (a multiple of 16); the caller finishes the rest.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int LutColourVbmi(const uint8_t* src, uint8_t* dst, int w,
                                                                         const uint8_t* lut)
{
    // The 256-byte table sits in four 64-byte registers: t0 and t1 cover entries 0..127, and t2
    // and t3 cover entries 128..255.
    const __m512i t0 = _mm512_loadu_si512(lut);
    const __m512i t1 = _mm512_loadu_si512(lut + 64);
    const __m512i t2 = _mm512_loadu_si512(lut + 128);
    const __m512i t3 = _mm512_loadu_si512(lut + 192);
    const __mmask64 colour = 0x7777777777777777ULL; // bytes 0..2 of every pixel
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m512i v = _mm512_loadu_si512(src + static_cast<ptrdiff_t>(x) * 4);
        // The permute uses the low seven bits of each byte to pick among 128 table bytes; the
        // byte's top bit then chooses between the low half and the high half.
        const __m512i lo = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, v, t3);
        const __m512i r = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi);
        // Colour bytes come from the table and alpha bytes from the source.
        _mm512_storeu_si512(dst + static_cast<ptrdiff_t>(x) * 4, _mm512_mask_blend_epi8(colour, v, r));
    }
    return x;
}

bool HasVbmi()
{
    // CPU support is tested once and then cached.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                            && __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

// Colour bytes of 4-channel pixels through `lut` from src to dst (may be the
// same row); alpha copied.
void LutColour4(const uint8_t* src, uint8_t* dst, int w, const uint8_t* lut)
{
    int x = 0;
#ifdef ORL_X86_DISPATCH
    if (HasVbmi())
        x = LutColourVbmi(src, dst, w, lut);
#endif
    // Pixels left after the 16-pixel blocks, or all pixels without the instruction set, go through
    // the plain loop. Working in place is fine because each pixel is read before it is written.
    for (; x < w; ++x) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(x) * 4;
        uint8_t* d = dst + static_cast<ptrdiff_t>(x) * 4;
        d[0] = lut[s[0]];
        d[1] = lut[s[1]];
        d[2] = lut[s[2]];
        d[3] = s[3];
    }
}

void LutColourChannels4(uint8_t* row, int w, const uint8_t* lut, const uint8_t* alut, bool alphaIdentity)
{
    // With an identity alpha table, the colour-only routine does the work in place.
    if (alphaIdentity) {
        LutColour4(row, row, w, lut);
        return;
    }
    for (int x = 0; x < w; ++x) {
        uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
        p[0] = lut[p[0]];
        p[1] = lut[p[1]];
        p[2] = lut[p[2]];
        if (!alphaIdentity)
            p[3] = alut[p[3]];
    }
}

struct FloatTwist {
    float k[12];
};

FloatTwist MakeFloatTwist(const ColorTwist& tw)
{
    // Uses the same clamps as BuildTwistTables, so both paths see the same gains and offsets; the
    // 0.5 makes the kernel's truncating cast round to nearest.
    FloatTwist f{};
    const double unit = std::ldexp(1.0, -tw.scaleBits);
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j)
            f.k[c * 4 + j] = static_cast<float>(std::clamp(tw.m[c][j] * unit, -512.0, 512.0));
        f.k[c * 4 + 3] = static_cast<float>(std::clamp(tw.m[c][3] * unit, -1024.0, 1024.0) + 0.5);
    }
    return f;
}

template<int SC, int DC>
void TwistRow(const uint8_t* s, uint8_t* d, int w, const TwistTables& tt, const uint8_t* lut, const uint8_t* alut)
{
    for (int x = 0; x < w; ++x) {
        // Each output channel is the sum of three table lookups, clamped to 0..255 and then passed
        // through the tone table. From 3 to 4 the destination's alpha is left untouched; from 4 to
        // 3 alpha is dropped.
        const int b = s[0], g = s[1], r = s[2];
        int o0 = (tt.t[0][0][b] + tt.t[0][1][g] + tt.t[0][2][r]) >> kTwistBits;
        int o1 = (tt.t[1][0][b] + tt.t[1][1][g] + tt.t[1][2][r]) >> kTwistBits;
        int o2 = (tt.t[2][0][b] + tt.t[2][1][g] + tt.t[2][2][r]) >> kTwistBits;
        o0 = o0 < 0 ? 0 : (o0 > 255 ? 255 : o0);
        o1 = o1 < 0 ? 0 : (o1 > 255 ? 255 : o1);
        o2 = o2 < 0 ? 0 : (o2 > 255 ? 255 : o2);
        d[0] = lut[o0];
        d[1] = lut[o1];
        d[2] = lut[o2];
        if constexpr (SC == 4 && DC == 4)
            d[3] = alut[s[3]];
        s += SC;
        d += DC;
    }
}

template<int SC, int DC>
void LutRow(const uint8_t* s, uint8_t* d, int w, const uint8_t* l0, const uint8_t* l1, const uint8_t* l2,
            const uint8_t* l3)
{
    // Channel 0 goes through l0. For 3- and 4-channel pixels, channels 1 and 2 go through l1 and
    // l2, and alpha goes through l3 only from 4 to 4.
    for (int x = 0; x < w; ++x) {
        d[0] = l0[s[0]];
        if constexpr (SC >= 3) {
            d[1] = l1[s[1]];
            d[2] = l2[s[2]];
        }
        if constexpr (SC == 4 && DC == 4)
            d[3] = l3[s[3]];
        s += SC;
        d += DC;
    }
}

ProcStatus CheckSameSize(const CImage& src, const CImage& dst)
{
    // Accepts only plain images with equal ROI sizes.
    if (src.IsTiled() || dst.IsTiled())
        return ProcStatus::BadArgument;
    if (!src.Bits() || !dst.Bits())
        return ProcStatus::EmptyImage;
    if (src.Roi().width != dst.Roi().width || src.Roi().height != dst.Roi().height)
        return ProcStatus::SizeMismatch;
    return ProcStatus::Ok;
}

// In-place operation is allowed only on exactly the same region.
bool OverlapsBadly(const CImage& src, const CImage& dst)
{
    if (!SameBuffer(src, dst))
        return false;
    const ImageRoi& a = src.Roi();
    const ImageRoi& b = dst.Roi();
    // Shared memory is accepted only at the same ROI origin, which means working in place; any
    // shifted overlap is refused by the callers.
    return a.x != b.x || a.y != b.y;
}

} // namespace

static ProcStatus TwistAndStretchUnguarded(const CImage& src, CImage& dst, const ColorTwist* twist,
                                           const Lut256* colourLut, const Lut256* alphaLut, const ProcControl& ctl)
{
    if (ProcStatus st = CheckSameSize(src, dst); st != ProcStatus::Ok)
        return st;
    const int sc = src.Channels(), dc = dst.Channels();
    // Needs whole pixels of 3 or 4 channels on each side; a channel of interest is refused.
    if (src.Roi().coi != 0 || dst.Roi().coi != 0 || sc < 3 || dc < 3)
        return ProcStatus::LayoutMismatch;
    if (OverlapsBadly(src, dst))
        return ProcStatus::BadArgument;
    // A missing table means the identity.
    const uint8_t* lut = (colourLut ? *colourLut : IdentityLut()).data();
    const uint8_t* alut = (alphaLut ? *alphaLut : IdentityLut()).data();
    const Region s = RegionOf(src);
    const Region d = RegionOf(dst);

    std::unique_ptr<TwistTables> tt;
    FloatTwist ft{};
    if (twist) {
        // The tables are built even for the 4-to-4 path, which uses the float coefficients: `tt`
        // also marks that a twist was asked for, and building the tables checks scaleBits.
        tt = std::make_unique<TwistTables>();
        if (!BuildTwistTables(*twist, *tt))
            return ProcStatus::BadArgument;
        ft = MakeFloatTwist(*twist);
    }
    // Identity tables are detected by content, so the 4-to-4 paths can skip the table pass or use
    // the colour-only routine.
    const bool lutIdentity = std::equal(lut, lut + 256, IdentityLut().data());
    const bool alphaIdentity = std::equal(alut, alut + 256, IdentityLut().data());
    return ParallelRows(s.height, static_cast<size_t>(s.width) * sc, ctl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* sp = RowOf(s, y);
            uint8_t* dp = RowOf(d, y);
            if (tt) {
                if (sc == 4 && dc == 4) {
                    // 4 to 4 with a twist: the float kernel writes the row, and the tables then
                    // run over it in place only when one of them is not the identity.
                    Twist4Kernel(sp, dp, s.width, ft.k);
                    if (!lutIdentity || !alphaIdentity)
                        LutColourChannels4(dp, s.width, lut, alut, alphaIdentity);
                } else if (sc == 4)
                    TwistRow<4, 3>(sp, dp, s.width, *tt, lut, alut);
                else if (dc == 4)
                    TwistRow<3, 4>(sp, dp, s.width, *tt, lut, alut);
                else
                    TwistRow<3, 3>(sp, dp, s.width, *tt, lut, alut);
            } else {
                if (sc == 4 && dc == 4 && alphaIdentity)
                    LutColour4(sp, dp, s.width, lut);
                else if (sc == 4 && dc == 4)
                    LutRow<4, 4>(sp, dp, s.width, lut, lut, lut, alut);
                else if (sc == 4)
                    LutRow<4, 3>(sp, dp, s.width, lut, lut, lut, alut);
                else if (dc == 4)
                    LutRow<3, 4>(sp, dp, s.width, lut, lut, lut, alut);
                else
                    LutRow<3, 3>(sp, dp, s.width, lut, lut, lut, alut);
            }
        }
    });
}

ProcStatus ApplyColorTwist(const CImage& src, CImage& dst, const ColorTwist& twist, const ProcControl& ctl)
{
    // A twist alone: both tables are the identity.
    return TwistAndStretch(src, dst, &twist, nullptr, nullptr, ctl);
}

ProcStatus ContrastStretch(const CImage& src, CImage& dst, const std::array<const Lut256*, 4>& luts,
                           const ProcControl& ctl)
{
    if (ProcStatus st = CheckSameSize(src, dst); st != ProcStatus::Ok)
        return st;
    if (OverlapsBadly(src, dst))
        return ProcStatus::BadArgument;
    const Region s = RegionOf(src);
    const Region d = RegionOf(dst);
    const uint8_t* l[4];
    // Null tables are identities. l[0] serves a channel of interest, l[0..2] serve the colours and
    // l[3] serves alpha.
    for (int c = 0; c < 4; ++c)
        l[c] = (luts[c] ? *luts[c] : IdentityLut()).data();
    if ((s.coi != 0) != (d.coi != 0))
        return ProcStatus::LayoutMismatch;
    if (s.coi != 0) {
        // With a channel of interest on both sides, only that byte of each pixel goes through
        // l[0]; the two channel numbers may differ.
        return ParallelRows(s.height, static_cast<size_t>(s.width), ctl, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* sp = RowOf(s, y) + (s.coi - 1);
                uint8_t* dp = RowOf(d, y) + (d.coi - 1);
                for (int x = 0; x < s.width; ++x)
                    dp[static_cast<ptrdiff_t>(x) * d.channels] = l[0][sp[static_cast<ptrdiff_t>(x) * s.channels]];
            }
        });
    }
    // Without a channel of interest, both sides must have the same channel count.
    if (s.channels != d.channels)
        return ProcStatus::LayoutMismatch;
    const int ch = s.channels;
    // The usual case: one table for the colours, alpha unchanged.
    const bool oneColourTable = ch == 4 && std::equal(l[0], l[0] + 256, l[1]) && std::equal(l[0], l[0] + 256, l[2])
                                && std::equal(l[3], l[3] + 256, IdentityLut().data());
    return ParallelRows(s.height, static_cast<size_t>(s.width) * ch, ctl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* sp = RowOf(s, y);
            uint8_t* dp = RowOf(d, y);
            if (oneColourTable)
                LutColour4(sp, dp, s.width, l[0]);
            else if (ch == 4)
                LutRow<4, 4>(sp, dp, s.width, l[0], l[1], l[2], l[3]);
            else if (ch == 3)
                LutRow<3, 3>(sp, dp, s.width, l[0], l[1], l[2], l[3]);
            else
                LutRow<1, 1>(sp, dp, s.width, l[0], l[1], l[2], l[3]);
        }
    });
}

ProcStatus ComputeHistogram(const CImage& image, Histogram& counts)
{
    // The counts are cleared first, so a refused image leaves all of them at zero.
    for (auto& c : counts)
        c.fill(0);
    if (image.IsTiled())
        return ProcStatus::BadArgument;
    if (!image.Bits())
        return ProcStatus::EmptyImage;
    const Region r = RegionOf(image);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* p = RowOf(r, y);
        // With a channel of interest only counts[0] is filled; otherwise each channel c fills
        // counts[c]. This runs on the calling thread, with no progress reports.
        if (r.coi != 0) {
            p += r.coi - 1;
            for (int x = 0; x < r.width; ++x)
                ++counts[0][p[static_cast<ptrdiff_t>(x) * r.channels]];
        } else {
            for (int x = 0; x < r.width; ++x, p += r.channels)
                for (int c = 0; c < r.channels; ++c)
                    ++counts[c][p[c]];
        }
    }
    return ProcStatus::Ok;
}

namespace {

// round(a * b / 255) exactly, for a, b in 0..255.
inline uint32_t MulDiv255(uint32_t a, uint32_t b)
{
    // Example: 100 x 200 + 128 = 20128, and (20128 + 78) >> 8 = 78 = round(78.43). 255 x 128 gives
    // 128.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

ORL_HOT void PremultiplyRow(uint8_t* p, int w)
{
    for (int x = 0; x < w; ++x) {
        // Each colour byte becomes colour x alpha / 255, rounded, and alpha stays: pixel (200,
        // 100, 50, 128) becomes (100, 50, 25, 128).
        const uint32_t a = p[4 * x + 3];
        for (int c = 0; c < 3; ++c)
            p[4 * x + c] = static_cast<uint8_t>(MulDiv255(p[4 * x + c], a));
    }
}

} // namespace

ProcStatus PremultiplyAlpha(CImage& image, const ProcControl& ctl)
{
    if (image.IsTiled())
        return ProcStatus::BadArgument;
    if (!image.Bits())
        return ProcStatus::EmptyImage;
    if (image.Channels() != 4)
        return ProcStatus::LayoutMismatch;
    // Covers the whole ROI and all four channels, whatever the channel of interest.
    const Region r = RegionOf(image);
    return ParallelRows(r.height, static_cast<size_t>(r.width) * 4, ctl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            PremultiplyRow(RowOf(r, y), r.width);
    });
}

namespace {

// Runs op(byte...) over the selected bytes of equally laid-out regions.
struct ByteRegions {
    // Holds up to three regions, in the order the images are passed.
    Region r[3];
    int n = 0;
};

ProcStatus PlanBytewise(std::initializer_list<const CImage*> imgs, ByteRegions& out)
{
    // Each image is checked against the first: same ROI size, a channel of interest on all or
    // none, and equal channel counts when there is none. With a channel of interest, the images'
    // channel counts may differ.
    const CImage* first = *imgs.begin();
    for (const CImage* im : imgs) {
        if (im->IsTiled())
            return ProcStatus::BadArgument;
        if (!im->Bits())
            return ProcStatus::EmptyImage;
        if (im->Roi().width != first->Roi().width || im->Roi().height != first->Roi().height)
            return ProcStatus::SizeMismatch;
        if ((im->Roi().coi != 0) != (first->Roi().coi != 0))
            return ProcStatus::LayoutMismatch;
        if (im->Roi().coi == 0 && im->Channels() != first->Channels())
            return ProcStatus::LayoutMismatch;
        out.r[out.n++] = RegionOf(*im);
    }
    return ProcStatus::Ok;
}

} // namespace

ProcStatus RightShift(const CImage& src, CImage& dst, int bits, const ProcControl& ctl)
{
    // Only shifts of 0..7 bits are accepted; 200 shifted by 2 gives 50.
    if (bits < 0 || bits > 7)
        return ProcStatus::BadArgument;
    ByteRegions br;
    if (ProcStatus st = PlanBytewise({&src, &dst}, br); st != ProcStatus::Ok)
        return st;
    if (OverlapsBadly(src, dst))
        return ProcStatus::BadArgument;
    const Region& s = br.r[0];
    const Region& d = br.r[1];
    return ParallelRows(s.height, static_cast<size_t>(s.width) * s.channels, ctl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* sp = RowOf(s, y);
            uint8_t* dp = RowOf(d, y);
            // Without a channel of interest, the row is one run of bytes, alpha included.
            if (s.coi == 0) {
                const int n = s.width * s.channels;
                for (int i = 0; i < n; ++i)
                    dp[i] = static_cast<uint8_t>(sp[i] >> bits);
            } else {
                sp += s.coi - 1;
                dp += d.coi - 1;
                for (int x = 0; x < s.width; ++x)
                    dp[static_cast<ptrdiff_t>(x) * d.channels] =
                            static_cast<uint8_t>(sp[static_cast<ptrdiff_t>(x) * s.channels] >> bits);
            }
        }
    });
}

ProcStatus MultiplyScale(const CImage& a, const CImage& b, CImage& dst, const ProcControl& ctl)
{
    ByteRegions br;
    if (ProcStatus st = PlanBytewise({&a, &b, &dst}, br); st != ProcStatus::Ok)
        return st;
    // Either input may be the destination only at the same ROI origin.
    if (OverlapsBadly(a, dst) || OverlapsBadly(b, dst))
        return ProcStatus::BadArgument;
    const Region& ra = br.r[0];
    const Region& rb = br.r[1];
    const Region& rd = br.r[2];
    return ParallelRows(ra.height, static_cast<size_t>(ra.width) * ra.channels, ctl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* pa = RowOf(ra, y);
            const uint8_t* pb = RowOf(rb, y);
            uint8_t* pd = RowOf(rd, y);
            if (ra.coi == 0) {
                const int n = ra.width * ra.channels;
                // Each byte becomes a x b / 255, rounded, so 255 leaves the other byte unchanged
                // and 0 clears it.
                for (int i = 0; i < n; ++i)
                    pd[i] = static_cast<uint8_t>(MulDiv255(pa[i], pb[i]));
            } else {
                for (int x = 0; x < ra.width; ++x)
                    pd[static_cast<ptrdiff_t>(x) * rd.channels + rd.coi - 1] =
                            static_cast<uint8_t>(MulDiv255(pa[static_cast<ptrdiff_t>(x) * ra.channels + ra.coi - 1],
                                                           pb[static_cast<ptrdiff_t>(x) * rb.channels + rb.coi - 1]));
            }
        }
    });
}

// Allocation failures come back as NoMemory, never as exceptions.
template<class F>
static ProcStatus Guarded(F&& f)
{
    // Only std::bad_alloc is turned into a status; other exceptions pass through.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ProcStatus::NoMemory;
    }
}

ProcStatus Resize(const CImage& src, CImage& dst, Interpolation interp, const ProcControl& ctl)
{
    return Guarded([&] { return ResizeUnguarded(src, dst, interp, ctl); });
}

ProcStatus CopyRegion(const CImage& src, CImage& dst, const ProcControl& ctl)
{
    return Guarded([&] { return CopyRegionUnguarded(src, dst, ctl); });
}

ProcStatus DecimateBlur(const CImage& src, CImage& dst, int factor, const ProcControl& ctl)
{
    return Guarded([&] { return DecimateBlurUnguarded(src, dst, factor, ctl); });
}

ProcStatus TwistAndStretch(const CImage& src, CImage& dst, const ColorTwist* twist, const Lut256* colourLut,
                           const Lut256* alphaLut, const ProcControl& ctl)
{
    return Guarded([&] { return TwistAndStretchUnguarded(src, dst, twist, colourLut, alphaLut, ctl); });
}

} // namespace imaging
