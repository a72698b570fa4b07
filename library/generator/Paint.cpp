/*
 * Painting helpers for the generated pictures. They make transparent premultiplied canvases, save
 * them as PNG (optionally as a high/low resolution pair), blur with repeated box passes, and draw
 * soft shadows at reduced size. Gold and silver gradients, colour mixing, a seeded pseudo-random
 * source with smooth periodic 1D noise, and heart and leaf outlines supply the shapes and textures
 * drawn onto those canvases.
 */
#include "library/generator/Paint.h"

#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace libgen {

QImage NewCanvas(int width, int height)
{
    // A QImage built this way starts with uninitialised pixels, so it is filled with transparent.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void SavePng(const QImage& image, const fs::path& path)
{
    fs::create_directories(path.parent_path());
    QImageWriter writer(QString::fromStdString(path.string()), "png");
    // Fast deflate: the build writes these pictures every time the generator changes.
    writer.setQuality(85);
    // Premultiplied pixels are converted to straight ARGB32 before writing; other formats are
    // written unchanged.
    const QImage out = image.format() == QImage::Format_ARGB32_Premultiplied
                               ? image.convertToFormat(QImage::Format_ARGB32)
                               : image;
    if (!writer.write(out))
        throw std::runtime_error("cannot write " + path.string() + ": " + writer.errorString().toStdString());
}

// Example: a 3000×2000 image with lowLongSide 600 scales by 0.2 to 600×400. Images no larger than
// lowLongSide are written unchanged to both folders. nearest selects FastTransformation instead of
// smooth scaling.
void SavePair(const fs::path& folder, const std::string& name, const QImage& high, int lowLongSide, bool nearest)
{
    SavePng(high, folder / "highres" / name);
    const int longSide = std::max(high.width(), high.height());
    QImage low = high;
    if (longSide > lowLongSide) {
        const double f = double(lowLongSide) / longSide;
        const int w = std::max(1, int(std::lround(high.width() * f)));
        const int h = std::max(1, int(std::lround(high.height() * f)));
        low = high.scaled(w, h, Qt::IgnoreAspectRatio, nearest ? Qt::FastTransformation : Qt::SmoothTransformation);
    }
    SavePng(low, folder / "lowres" / name);
}

namespace {

// One horizontal box pass over premultiplied ARGB (all four bytes alike).
void BoxPass(const QImage& src, QImage& dst, int radius, bool vertical)
{
    // vertical swaps the roles: each line is then a column of length h. Otherwise it is a row of
    // length w.
    const int w = src.width(), h = src.height();
    const int lines = vertical ? w : h, length = vertical ? h : w;
    // Example: radius 2 averages 5 pixels.
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](const QImage& img, int i) -> const uint8_t* {
            // Indices are clamped, so pixels beyond the edge repeat the border pixel.
            i = std::clamp(i, 0, length - 1);
            return vertical ? img.constScanLine(i) + line * 4 : img.constScanLine(line) + i * 4;
        };
        // The running sum is primed with the window around position 0.
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i)
            for (int c = 0; c < 4; ++c)
                sum[c] += at(src, i)[c];
        for (int i = 0; i < length; ++i) {
            uint8_t* out = vertical ? dst.scanLine(i) + line * 4 : dst.scanLine(line) + i * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(sum[c] / window);
            // The window slides by one: the pixel entering at i + radius + 1 is added and the one
            // leaving at i - radius is removed. Each output therefore costs a constant amount of
            // work regardless of radius.
            const uint8_t* add = at(src, i + radius + 1);
            const uint8_t* sub = at(src, i - radius);
            for (int c = 0; c < 4; ++c)
                sum[c] += add[c] - sub[c];
        }
    }
}

} // namespace

QImage Blurred(const QImage& image, int radius)
{
    // A radius below 1 returns the converted copy without blurring.
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1)
        return a;
    QImage b(a.size(), a.format());
    // Three box blurs in a row approximate a Gaussian. Each round goes a to b horizontally, then
    // back to a vertically, so the result ends in a.
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(a, b, radius, false);
        BoxPass(b, a, radius, true);
    }
    return a;
}

void DrawShadow(QPainter& p, const QPainterPath& path, QPointF offset, qreal blur, const QColor& colour)
{
    // Drawn at a quarter of the size: a soft shadow has no detail to lose.
    const qreal k = 0.25;
    // The box is padded by 3 × blur on every side so the spread-out edge of the shadow is not cut
    // off.
    const QRectF box = path.boundingRect().adjusted(-3 * blur, -3 * blur, 3 * blur, 3 * blur);
    QImage small = NewCanvas(std::max(1, int(box.width() * k)), std::max(1, int(box.height() * k)));
    {
        QPainter sp(&small);
        sp.setRenderHint(QPainter::Antialiasing);
        // Scale is applied before translate, so the box's top-left maps to the canvas origin at
        // quarter size. Example: a 400×200 box becomes a 100×50 canvas.
        sp.scale(k, k);
        sp.translate(-box.topLeft());
        sp.fillPath(path, colour);
    }
    // The blur radius is scaled by the same quarter and kept at least 1.
    small = Blurred(small, std::max(1, int(blur * k / 1.7)));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawing into the full-size box scales the small image back up, shifted by offset. Smooth
    // pixmap transform filters that enlargement.
    p.drawImage(box.translated(offset), small);
    p.restore();
}

QLinearGradient Gold(QPointF a, QPointF b)
{
    // Stops alternate between lighter and darker tones along the line from a to b.
    QLinearGradient g(a, b);
    g.setColorAt(0.00, QColor(122, 88, 38));
    g.setColorAt(0.18, QColor(214, 180, 104));
    g.setColorAt(0.32, QColor(250, 236, 184));
    g.setColorAt(0.48, QColor(196, 154, 72));
    g.setColorAt(0.66, QColor(236, 210, 140));
    g.setColorAt(0.84, QColor(160, 118, 52));
    g.setColorAt(1.00, QColor(108, 76, 32));
    return g;
}

QLinearGradient Silver(QPointF a, QPointF b)
{
    QLinearGradient g(a, b);
    g.setColorAt(0.00, QColor(120, 124, 130));
    g.setColorAt(0.25, QColor(226, 229, 233));
    g.setColorAt(0.45, QColor(168, 172, 178));
    g.setColorAt(0.70, QColor(242, 244, 246));
    g.setColorAt(1.00, QColor(134, 138, 144));
    return g;
}

QColor Mix(const QColor& a, const QColor& b, qreal t)
{
    // Linear interpolation of each channel, alpha included: t = 0 gives a, t = 1 gives b, and t =
    // 0.5 gives the midpoint.
    return QColor::fromRgbF(
            float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

double Random::Next()
{
    // Three shift-and-xor steps scramble the state; the same seed gives the same sequence.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return double(m_state) / 4294967296.0;
}

std::vector<double> FractalNoise1D(int samples, int octaves, uint32_t seed)
{
    std::vector<double> out(size_t(samples), 0.0);
    Random rnd(seed);
    double amplitude = 1.0, total = 0.0;
    int knots = 6;
    for (int o = 0; o < octaves; ++o) {
        std::vector<double> values(static_cast<size_t>(knots), 0.0);
        for (double& v : values)
            v = rnd.Range(-1.0, 1.0);
        for (int i = 0; i < samples; ++i) {
            const double x = double(i) / samples * knots;
            const int k = int(x);
            const double t = x - k;
            const double s = t * t * (3 - 2 * t);
            const double a = values[size_t(k % knots)], b = values[size_t((k + 1) % knots)];
            out[size_t(i)] += amplitude * (a + (b - a) * s);
        }
        total += amplitude;
        // Each octave doubles the knot count and weighs 0.55 of the one before.
        amplitude *= 0.55;
        knots *= 2;
    }
    for (double& v : out)
        v /= total;
    return out;
}

QPainterPath HeartPath(const QRectF& r)
{
    const qreal x = r.left(), y = r.top(), w = r.width(), h = r.height();
    QPainterPath p;
    // Starts at the notch on the centre line, a quarter of the height down, and traces the left
    // lobe to the point at the bottom centre. The right lobe mirrors it back. The lobes bulge
    // slightly beyond the rect's sides and top.
    p.moveTo(x + 0.5 * w, y + 0.25 * h);
    p.cubicTo(x + 0.5 * w, y + 0.02 * h, x + 0.05 * w, y - 0.04 * h, x + 0.02 * w, y + 0.3 * h);
    p.cubicTo(x - 0.01 * w, y + 0.58 * h, x + 0.36 * w, y + 0.74 * h, x + 0.5 * w, y + h);
    p.cubicTo(x + 0.64 * w, y + 0.74 * h, x + 1.01 * w, y + 0.58 * h, x + 0.98 * w, y + 0.3 * h);
    p.cubicTo(x + 0.95 * w, y - 0.04 * h, x + 0.5 * w, y + 0.02 * h, x + 0.5 * w, y + 0.25 * h);
    p.closeSubpath();
    return p;
}

QPainterPath LeafPath(QPointF base, QPointF tip, qreal width)
{
    const QPointF d = tip - base;
    // n is d turned a quarter turn. Scaled to length width it gives u, the sideways bulge of the
    // leaf.
    const QPointF n(-d.y(), d.x());
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = n / len * width;
    QPainterPath p;
    p.moveTo(base);
    // Both sides are symmetric about the base–tip line. The widest point, 0.9 × width, is a
    // quarter of the way to the tip.
    p.cubicTo(base + d * 0.25 + u * 0.9, base + d * 0.7 + u * 0.6, tip);
    p.cubicTo(base + d * 0.7 - u * 0.6, base + d * 0.25 - u * 0.9, base);
    p.closeSubpath();
    return p;
}

} // namespace libgen
