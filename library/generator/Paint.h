#pragma once
// Drawing helpers shared by the library's frames, effects and clip-art: the
// canvas, metal and satin gradients, soft shadows and the files written into
// the "highres/" and "lowres/" folders of a library.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <filesystem>
#include <string>
#include <vector>

class QPainter;
class QGradient;
class QLinearGradient;

namespace libgen {

namespace fs = std::filesystem;

// A transparent canvas (premultiplied ARGB).
QImage NewCanvas(int width, int height);

// Writes the high-resolution picture into folder/highres/name and a copy
// reduced to at most lowLongSide pixels on its long side into
// folder/lowres/name. Window maps are reduced without blending (nearest
// pixel), so their window values stay exact. Throws on a write failure.
void SavePair(const fs::path& folder, const std::string& name, const QImage& high, int lowLongSide,
              bool nearest = false);
void SavePng(const QImage& image, const fs::path& path);

// A copy of the image blurred by three box passes of the given radius.
QImage Blurred(const QImage& image, int radius);

// Draws a soft shadow of the path (blurred at a quarter of the size).
void DrawShadow(QPainter& p, const QPainterPath& path, QPointF offset, qreal blur, const QColor& colour);

// Polished gold along the line from a to b (bands of light and shade).
QLinearGradient Gold(QPointF a, QPointF b);
// Brushed silver along the line from a to b.
QLinearGradient Silver(QPointF a, QPointF b);

// A colour between a and b (t from 0 to 1).
QColor Mix(const QColor& a, const QColor& b, qreal t);

// Deterministic pseudo-random numbers (the library is the same on every build).
class Random {
public:
    explicit Random(uint32_t seed)
        : m_state(seed * 2654435761u + 1u)
    {}
    // 0 <= value < 1
    double Next();
    double Range(double a, double b) { return a + (b - a) * Next(); }

private:
    uint32_t m_state;
};

// Smooth fractal noise in [-1, 1] along one dimension, periodic over `period` samples.
std::vector<double> FractalNoise1D(int samples, int octaves, uint32_t seed);

// A heart filling the rectangle (point at the bottom).
QPainterPath HeartPath(const QRectF& r);
// A leaf from base to tip, `width` wide at its middle.
QPainterPath LeafPath(QPointF base, QPointF tip, qreal width);

} // namespace libgen
