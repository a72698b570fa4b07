// Region algebra on Clipper and the cardinal spline of the crop outlines.
#include "model/CropRegion.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

namespace crop {

namespace {

// Outlines go to the polygon engine in 1/1024 pixel so that the corners it
// computes are exact to well below a pixel before they are truncated back.
constexpr ClipperLib::cInt kScale = 1024;

ClipperLib::Path ToEngine(const CPoly& poly)
{
    ClipperLib::Path path;
    path.reserve(poly.size());
    for (const SPointI& p : poly)
        path.emplace_back(ClipperLib::cInt(p.x) * kScale, ClipperLib::cInt(p.y) * kScale);
    if (path.size() > 1 && path.front() == path.back())
        path.pop_back();
    return path;
}

CPoly FromEngine(const ClipperLib::Path& path)
{
    CPoly poly;
    poly.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path) {
        // Truncation, as the outlines' points always were.
        const SPointI q{int(p.X / kScale), int(p.Y / kScale)};
        if (poly.empty() || !(poly.back() == q))
            poly.push_back(q);
    }
    while (poly.size() > 1 && poly.front() == poly.back())
        poly.pop_back();
    return poly;
}

// The outline's distinct vertices in order, without the closing repeat.
std::vector<SPointD> Vertices(const CPoly& outline)
{
    std::vector<SPointD> v;
    v.reserve(outline.size());
    for (const SPointI& p : outline)
        if (v.empty() || v.back().x != p.x || v.back().y != p.y)
            v.push_back({double(p.x), double(p.y)});
    while (v.size() > 1 && v.front().x == v.back().x && v.front().y == v.back().y)
        v.pop_back();
    return v;
}

double Distance(SPointD a, SPointD b) { return std::hypot(a.x - b.x, a.y - b.y); }

} // namespace

int CombineModeForKeys(bool shift, bool alt)
{
    if (shift && alt)
        return kIntersect;
    if (shift)
        return kUnion;
    if (alt)
        return kSubtract;
    return kReplace;
}

void Combine(CRegion& region, const CPoly& shape, int mode)
{
    if (mode == kClearRegion) {
        region.clear();
        return;
    }
    if (mode == kReplace) {
        region.clear();
        if (!shape.empty())
            region.push_back(shape);
        return;
    }
    ClipperLib::ClipType type;
    switch (mode) {
    case kUnion: type = ClipperLib::ctUnion; break;
    case kSubtract: type = ClipperLib::ctDifference; break;
    case kIntersect: type = ClipperLib::ctIntersection; break;
    default: return;
    }
    ClipperLib::Clipper engine;
    for (const CPoly& poly : region) {
        const ClipperLib::Path path = ToEngine(poly);
        if (path.size() >= 3)
            engine.AddPath(path, ClipperLib::ptSubject, true);
    }
    const ClipperLib::Path clip = ToEngine(shape);
    if (clip.size() >= 3)
        engine.AddPath(clip, ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    // Even-odd on both sides: an outline that crosses itself is filled as
    // it is painted, and a hole of an earlier result stays a hole.
    engine.Execute(type, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    region.clear();
    for (const ClipperLib::Path& path : result) {
        CPoly poly = FromEngine(path);
        if (poly.size() >= 3)
            region.push_back(std::move(poly));
    }
}

double RegionArea(const CRegion& region)
{
    ClipperLib::Clipper engine;
    for (const CPoly& poly : region) {
        const ClipperLib::Path path = ToEngine(poly);
        if (path.size() >= 3)
            engine.AddPath(path, ClipperLib::ptSubject, true);
    }
    ClipperLib::Paths result;
    engine.Execute(ClipperLib::ctUnion, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0.0;
    for (const ClipperLib::Path& path : result)
        area += ClipperLib::Area(path);
    return std::fabs(area) / double(kScale) / double(kScale);
}

CPath SplineOutline(const CPoly& outline, float tension)
{
    const std::vector<SPointD> v = Vertices(outline);
    const size_t n = v.size();
    if (n < 3 || tension <= 0.0f)
        return v;
    // Each edge is the Bezier piece of the cardinal spline: its inner control
    // points follow the tangents through the neighbouring vertices.
    const double k = double(tension) / 3.0;
    CPath out;
    out.reserve(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const SPointD p0 = v[(i + n - 1) % n], p1 = v[i], p2 = v[(i + 1) % n], p3 = v[(i + 2) % n];
        const SPointD c1{p1.x + k * (p2.x - p0.x), p1.y + k * (p2.y - p0.y)};
        const SPointD c2{p2.x - k * (p3.x - p1.x), p2.y - k * (p3.y - p1.y)};
        const double length = Distance(p1, c1) + Distance(c1, c2) + Distance(c2, p2);
        const int steps = std::clamp(int(std::ceil(length / 1.5)), 1, 512);
        out.push_back(p1);
        for (int s = 1; s < steps; ++s) {
            const double t = double(s) / steps, u = 1.0 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            out.push_back({a * p1.x + b * c1.x + c * c2.x + d * p2.x, a * p1.y + b * c1.y + c * c2.y + d * p2.y});
        }
    }
    return out;
}

std::vector<CPath> SplineRegion(const CRegion& region, float tension)
{
    std::vector<CPath> paths;
    paths.reserve(region.size());
    for (const CPoly& poly : region)
        paths.push_back(SplineOutline(poly, tension));
    return paths;
}

bool InsideEvenOdd(const std::vector<CPath>& outlines, double x, double y)
{
    bool inside = false;
    for (const CPath& path : outlines) {
        const size_t n = path.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const SPointD& a = path[i];
            const SPointD& b = path[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace crop
