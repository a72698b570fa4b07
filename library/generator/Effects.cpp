// Effect masks: grey pictures without alpha laid over a photograph. The
// renderer doubles the mask (grey 128 and above is fully opaque, 0 fully
// transparent), so every mask is drawn as an opacity from 0 to 1 and then
// written as half that grey, with fully opaque parts written white.
#include "library/generator/Catalogue.h"
#include "library/generator/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace libgen {

namespace {

constexpr int kSize = 1024;
constexpr int kLowLongSide = 512;

// An opacity picture (white = opaque) turned into the mask file's grey.
QImage ToMask(const QImage& opacity)
{
    QImage grey = opacity.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            row[x] = row[x] >= 252 ? 255 : uchar((row[x] + 1) / 2);
    }
    return grey;
}

QImage Black()
{
    QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    return img;
}

double Smooth(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Per-pixel opacity from a function of (x, y) in [-1, 1].
QImage Field(const std::function<double(double, double)>& f)
{
    QImage img(kSize, kSize, QImage::Format_Grayscale8);
    for (int y = 0; y < kSize; ++y) {
        uchar* row = img.scanLine(y);
        const double v = (y + 0.5) / kSize * 2 - 1;
        for (int x = 0; x < kSize; ++x) {
            const double u = (x + 0.5) / kSize * 2 - 1;
            row[x] = uchar(std::lround(255 * std::clamp(f(u, v), 0.0, 1.0)));
        }
    }
    return img;
}

QImage Vignette()
{
    return Field([](double u, double v) { return 1 - Smooth(0.62, 1.04, std::hypot(u, v)); });
}

QImage Circle()
{
    return Field([](double u, double v) { return 1 - Smooth(0.9, 0.93, std::hypot(u, v)); });
}

QImage Heart()
{
    QImage img = Black();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(HeartPath(QRectF(kSize * 0.07, kSize * 0.1, kSize * 0.86, kSize * 0.82)), Qt::white);
    p.end();
    return Blurred(img, 4);
}

QImage RoundedSoft()
{
    QImage img = Black();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath r;
    r.addRoundedRect(QRectF(kSize * 0.06, kSize * 0.06, kSize * 0.88, kSize * 0.88), kSize * 0.1, kSize * 0.1);
    p.fillPath(r, Qt::white);
    p.end();
    return Blurred(img, 10);
}

// Paper torn on all four sides: ragged edges with a fibrous fringe.
QImage Torn()
{
    const int n = 512;
    std::vector<std::vector<double>> edge;
    for (uint32_t s = 0; s < 4; ++s)
        edge.push_back(FractalNoise1D(n, 6, 31 + s));
    std::vector<std::vector<double>> fibre;
    for (uint32_t s = 0; s < 4; ++s)
        fibre.push_back(FractalNoise1D(n, 3, 77 + s));
    return Field([&](double u, double v) {
        // Distance inside each edge, with the edge line wandering.
        auto inside = [&](int side, double along, double across) {
            const size_t i = size_t(std::clamp(int((along + 1) / 2 * n), 0, n - 1));
            const double line = 0.9 + 0.045 * edge[size_t(side)][i];
            const double fringe = 0.012 + 0.01 * (fibre[size_t(side)][i] + 1);
            return 1 - Smooth(line - fringe, line, across);
        };
        return std::min({inside(0, u, -v), inside(1, u, v), inside(2, v, -u), inside(3, v, u)});
    });
}

// A deckled edge: small even scallops all round, like an old print.
QImage Deckled()
{
    return Field([](double u, double v) {
        auto side = [](double along, double across) {
            const double wave = 0.012 * std::cos(along * M_PI * 18);
            return 1 - Smooth(0.905 + wave, 0.915 + wave, across);
        };
        return std::min({side(u, -v), side(u, v), side(v, -u), side(v, u)});
    });
}

// One broad stroke of a dry brush: wavy top and bottom edges, a full start,
// and a tail where the bristles run dry one by one.
QImage Brush()
{
    const int n = 1024;
    const auto top = FractalNoise1D(n, 5, 11), bottom = FractalNoise1D(n, 5, 12);
    const auto startJitter = FractalNoise1D(n, 6, 14), endJitter = FractalNoise1D(n, 5, 15);
    // Each bristle (a row or two of pixels) carries its own amount of paint.
    std::vector<double> bristle(static_cast<size_t>(n), 0.0), reach(static_cast<size_t>(n), 0.0);
    Random rnd(16);
    for (int i = 0; i < n; i += 2) {
        const double a = rnd.Next(), r = rnd.Next();
        for (int k = i; k < std::min(n, i + 2); ++k) {
            bristle[size_t(k)] = a;
            reach[size_t(k)] = r;
        }
    }
    return Field([&](double u, double v) {
        const size_t ix = size_t(std::clamp(int((u + 1) / 2 * n), 0, n - 1));
        const size_t iy = size_t(std::clamp(int((v + 1) / 2 * n), 0, n - 1));
        const double t = -0.6 + 0.05 * top[ix] + 0.04 * u * u;
        const double b = 0.6 + 0.05 * bottom[ix] - 0.04 * u * u;
        const double body = Smooth(t - 0.015, t + 0.015, v) * (1 - Smooth(b - 0.015, b + 0.015, v));
        const double start = -0.9 + 0.04 * startJitter[iy] + 0.08 * v * v;
        const double end = 0.8 + 0.06 * endJitter[iy] + 0.1 * (reach[iy] - 0.5) - 0.05 * v * v;
        const double along = Smooth(start - 0.015, start + 0.015, u) * (1 - Smooth(end - 0.06, end, u));
        // Bristle marks show where the paint thins, towards the tail.
        const double thin = Smooth(0.35, 0.9, u) * Smooth(0.45, 0.9, bristle[iy]);
        return body * along * (1 - thin);
    });
}

struct EffectDef {
    const char* file;
    QImage (*draw)();
};

const EffectDef kEffects[] = {
        {"sfumato.png", Vignette},         {"cerchio.png", Circle},   {"cuore.png", Heart},
        {"bordo_strappato.png", Torn},     {"pennellata.png", Brush}, {"angoli_morbidi.png", RoundedSoft},
        {"bordo_dentellato.png", Deckled},
};

} // namespace

const std::vector<std::string>& EffectNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const EffectDef& e : kEffects)
            v.emplace_back(e.file);
        return v;
    }();
    return names;
}

void AddEffectJobs(const fs::path& root, std::vector<Job>& jobs)
{
    for (const EffectDef& e : kEffects)
        jobs.push_back([root, e] { SavePair(root / "effect", e.file, ToMask(e.draw()), kLowLongSide); });
}

} // namespace libgen
