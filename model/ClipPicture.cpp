// The crop mask, the cut picture and the new photograph laid over its source.
#include "model/ClipPicture.h"

#include "imaging/ImageFile.h"
#include "model/Nodes.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

namespace crop {

namespace {

// Endpoints are stored with the lower y first; dxdy is the change in x per unit of y.
struct SEdge {
    double x0, y0, x1, y1; // y0 < y1
    double dxdy;
};

// A shape to fill: an outline and the holes inside it.
struct SGroup {
    // Indices into the path vector given to GroupOutlines.
    size_t outer = 0;
    std::vector<size_t> holes;
};

// Shoelace formula: the sign follows the winding, so callers take the absolute value for size.
double SignedArea(const CPath& p)
{
    double a = 0.0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        a += (p[j].x * p[i].y - p[i].x * p[j].y);
    return a * 0.5;
}

SPointD Centroid(const CPath& p)
{
    const double a = SignedArea(p);
    SPointD c{};
    // Polygon centroid formula. For example, the square (0,0),(2,0),(2,2),(0,2) has area 4 and
    // centroid (1,1). A near-zero area falls back to the mean of the vertices.
    if (std::fabs(a) > 1e-9) {
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const double f = p[j].x * p[i].y - p[i].x * p[j].y;
            c.x += (p[j].x + p[i].x) * f;
            c.y += (p[j].y + p[i].y) * f;
        }
        c.x /= 6.0 * a;
        c.y /= 6.0 * a;
        return c;
    }
    for (const SPointD& q : p) {
        c.x += q.x;
        c.y += q.y;
    }
    c.x /= double(p.size());
    c.y /= double(p.size());
    return c;
}

// Outlines inside an odd number of others are holes of the smallest outline
// around them; the rest are shapes of their own.
std::vector<SGroup> GroupOutlines(const std::vector<CPath>& paths)
{
    const size_t n = paths.size();
    std::vector<int> parent(n, -1);
    std::vector<double> area(n);
    for (size_t i = 0; i < n; ++i)
        area[i] = std::fabs(SignedArea(paths[i]));
    std::vector<SGroup> groups;
    std::vector<int> groupOf(n, -1);
    std::vector<bool> hole(n, false);
    // Only strictly larger outlines can contain one, and containment is tested with the first
    // vertex alone.
    for (size_t i = 0; i < n; ++i) {
        int depth = 0;
        double best = 0.0;
        for (size_t j = 0; j < n; ++j) {
            if (j == i || area[j] <= area[i])
                continue;
            if (InsideEvenOdd({paths[j]}, paths[i][0].x, paths[i][0].y)) {
                ++depth;
                if (parent[i] < 0 || area[j] < best) {
                    parent[i] = int(j);
                    best = area[j];
                }
            }
        }
        // For example, three nested rings have depths 0, 1 and 2: the outer one is a shape, the
        // middle one is its hole, and the inner one is a shape of its own.
        hole[i] = depth % 2 == 1;
    }
    for (size_t i = 0; i < n; ++i)
        if (!hole[i]) {
            groupOf[i] = int(groups.size());
            groups.push_back({i, {}});
        }
    // A hole whose smallest container is itself a hole belongs to no group and is not drawn.
    for (size_t i = 0; i < n; ++i)
        if (hole[i] && parent[i] >= 0 && groupOf[size_t(parent[i])] >= 0)
            groups[size_t(groupOf[size_t(parent[i])])].holes.push_back(i);
    return groups;
}

// Anti-aliased even-odd coverage of the outlines over the pixel rectangle
// [x0, x1) x [y0, y1): 4 sample rows per pixel, exact horizontal spans.
std::vector<float> Coverage(const std::vector<const CPath*>& outlines, int x0, int y0, int x1, int y1)
{
    const int w = x1 - x0, h = y1 - y0;
    std::vector<float> cover(size_t(w) * size_t(h), 0.0f);
    std::vector<SEdge> edges;
    for (const CPath* path : outlines) {
        const CPath& p = *path;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            // Horizontal edges are skipped because they cross no sample line.
            SPointD a = p[j], b = p[i];
            if (a.y == b.y)
                continue;
            if (a.y > b.y)
                std::swap(a, b);
            edges.push_back({a.x, a.y, b.x, b.y, (b.x - a.x) / (b.y - a.y)});
        }
    }
    // Sorting by top y lets each edge join the active list exactly once, since the sample lines
    // only move downward.
    std::sort(edges.begin(), edges.end(), [](const SEdge& a, const SEdge& b) { return a.y0 < b.y0; });
    constexpr int kSamples = 4;
    constexpr float kWeight = 1.0f / kSamples;
    std::vector<const SEdge*> active;
    std::vector<double> xs;
    std::vector<float> spans(size_t(w) + 2);
    size_t next = 0;
    for (int row = 0; row < h; ++row) {
        float* out = cover.data() + size_t(row) * size_t(w);
        std::fill(spans.begin(), spans.end(), 0.0f);
        bool any = false;
        for (int s = 0; s < kSamples; ++s) {
            // The four sample lines sit at 1/8, 3/8, 5/8 and 7/8 of each pixel row.
            const double sy = double(y0 + row) + (s + 0.5) / kSamples;
            while (next < edges.size() && edges[next].y0 <= sy)
                active.push_back(&edges[next++]);
            // Edges are half-open in y, so a vertex shared by two edges is crossed only once.
            std::erase_if(active, [sy](const SEdge* e) { return e->y1 <= sy; });
            xs.clear();
            for (const SEdge* e : active)
                if (e->y0 <= sy)
                    xs.push_back(e->x0 + (sy - e->y0) * e->dxdy - x0);
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                const double a = std::clamp(xs[k], 0.0, double(w));
                const double b = std::clamp(xs[k + 1], 0.0, double(w));
                if (b <= a)
                    continue;
                any = true;
                const int ia = int(a), ib = int(b);
                if (ia == ib) {
                    out[ia] += float(b - a) * kWeight;
                    continue;
                }
                // The end pixels get their fractional part directly, and the whole pixels between
                // them go into a difference array. For example, the span 1.25 to 3.5 adds 0.75/4
                // to pixel 1 and 0.5/4 to pixel 3, and the running sum adds 1/4 to pixel 2 only.
                out[ia] += float(ia + 1 - a) * kWeight;
                // Whole pixels between the ends, added up once per row below.
                spans[size_t(ia + 1)] += kWeight;
                spans[size_t(ib)] -= kWeight;
                // When the span ends exactly at w, the end pixel is outside the row and is
                // skipped.
                if (ib < w)
                    out[ib] += float(b - ib) * kWeight;
            }
        }
        if (!any)
            continue;
        float run = 0.0f;
        for (int x = 0; x < w; ++x) {
            run += spans[size_t(x)];
            // Coverage from overlapping spans is capped at full.
            out[x] = std::min(1.0f, out[x] + run);
        }
    }
    return cover;
}

// The feather's opacity over [x0, x1) x [y0, y1): a fan of triangles from
// the centre to every edge; inside each, the fraction t of the way out to
// the edge is linear in the position. A pixel takes the lowest opacity of
// the triangles holding its centre (the nearest edge beyond it).
std::vector<uint8_t> Feather(const std::vector<const CPath*>& outlines, SPointD c, float feather, int x0, int y0,
                             int x1, int y1)
{
    const int w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> op(size_t(w) * size_t(h), 0);
    std::vector<uint8_t> seen(op.size(), 0);
    // The opacity is (1 − t) / feather. For example, with feather 0.25, t = 0.9 gives 0.4 (102 of
    // 255), and any t up to 0.75 gives full opacity.
    const double inv = 1.0 / double(feather);
    for (const CPath* path : outlines) {
        const CPath& p = *path;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const SPointD a = p[j], b = p[i];
            const double ax = a.x - c.x, ay = a.y - c.y, bx = b.x - c.x, by = b.y - c.y;
            const double det = ax * by - ay * bx;
            // An edge in line with the centre makes a flat triangle and is skipped.
            if (std::fabs(det) < 1e-12)
                continue;
            // The gradient of t, chosen so t is 0 at the centre and 1 at both a and b. At a:
            // (ax·by − ay·bx) / det = 1.
            const double gx = (by - ay) / det, gy = (ax - bx) / det;
            const SPointD tri[3] = {c, a, b};
            const double ymin = std::min({c.y, a.y, b.y}), ymax = std::max({c.y, a.y, b.y});
            // Only rows whose pixel centres lie within the triangle's height are visited.
            const int r0 = std::max(y0, int(std::ceil(ymin - 0.5))), r1 = std::min(y1 - 1, int(std::floor(ymax - 0.5)));
            for (int r = r0; r <= r1; ++r) {
                const double py = r + 0.5;
                double xl = 1e300, xr = -1e300;
                for (int k = 0; k < 3; ++k) {
                    const SPointD u = tri[k], v = tri[(k + 1) % 3];
                    if ((u.y <= py && v.y >= py) || (v.y <= py && u.y >= py)) {
                        const double x = u.y == v.y ? std::min(u.x, v.x) : u.x + (py - u.y) * (v.x - u.x) / (v.y - u.y);
                        // A horizontal triangle edge on the sample row contributes both of its
                        // ends.
                        const double x2 = u.y == v.y ? std::max(u.x, v.x) : x;
                        xl = std::min(xl, x);
                        xr = std::max(xr, x2);
                    }
                }
                if (xl > xr)
                    continue;
                const int c0 = std::max(x0, int(std::ceil(xl - 0.5))), c1 = std::min(x1 - 1, int(std::floor(xr - 0.5)));
                if (c0 > c1)
                    continue;
                double t = gx * (c0 + 0.5 - c.x) + gy * (py - c.y);
                const size_t base = size_t(r - y0) * size_t(w) - size_t(x0);
                for (int col = c0; col <= c1; ++col, t += gx) {
                    const double v = std::clamp((1.0 - t) * inv, 0.0, 1.0);
                    const auto o = uint8_t(std::lround(v * 255.0));
                    uint8_t& dst = op[base + size_t(col)];
                    uint8_t& s = seen[base + size_t(col)];
                    // seen tells an untouched pixel from one already given opacity 0. Pixels no
                    // triangle covers stay at 0.
                    if (!s || o < dst) {
                        dst = o;
                        s = 1;
                    }
                }
            }
        }
    }
    return op;
}

} // namespace

SBounds ClipBounds(const CRegion& region, float tension, int w, int h)
{
    SBounds b;
    // An empty region, a zero-sized picture or a spline with no points gives the default bounds.
    if (region.empty() || w < 1 || h < 1)
        return b;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const CPath& path : SplineRegion(region, tension))
        for (const SPointD& p : path) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    if (minX > maxX)
        return b;
    // Coordinates are rounded outward, then clamped to the last pixel index on each axis.
    auto clampTo = [](double v, int hi) { return int(std::clamp(v, 0.0, double(hi))); };
    b.left = clampTo(std::floor(minX), w - 1);
    b.right = clampTo(std::ceil(maxX), w - 1);
    b.top = clampTo(std::floor(minY), h - 1);
    b.bottom = clampTo(std::ceil(maxY), h - 1);
    return b;
}

std::vector<uint8_t> RenderClipMask(const CRegion& region, float tension, float feather, const SBounds& bounds)
{
    const int w = std::max(0, bounds.Width()), h = std::max(0, bounds.Height());
    // The mask is in bounds-local coordinates, one byte per pixel, rows top first.
    std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
    if (mask.empty())
        return mask;
    std::vector<CPath> paths;
    for (CPath& path : SplineRegion(region, tension)) {
        // Outlines with fewer than three points enclose nothing and are dropped.
        if (path.size() < 3)
            continue;
        for (SPointD& p : path) {
            p.x -= bounds.left;
            p.y -= bounds.top;
        }
        paths.push_back(std::move(path));
    }
    // A feather of 0 gives a hard, anti-aliased edge with no fade.
    feather = std::clamp(feather, 0.0f, 1.0f);
    for (const SGroup& g : GroupOutlines(paths)) {
        std::vector<const CPath*> outlines{&paths[g.outer]};
        for (size_t hIndex : g.holes)
            outlines.push_back(&paths[hIndex]);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (const SPointD& p : paths[g.outer]) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        // The +1 keeps the pixel that holds the largest coordinate.
        const int x0 = std::clamp(int(std::floor(minX)), 0, w), x1 = std::clamp(int(std::ceil(maxX)) + 1, 0, w);
        const int y0 = std::clamp(int(std::floor(minY)), 0, h), y1 = std::clamp(int(std::ceil(maxY)) + 1, 0, h);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const std::vector<float> cover = Coverage(outlines, x0, y0, x1, y1);
        std::vector<uint8_t> fade;
        if (feather > 0.0f)
            fade = Feather(outlines, Centroid(paths[g.outer]), feather, x0, y0, x1, y1);
        const int gw = x1 - x0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t k = size_t(y - y0) * size_t(gw) + size_t(x - x0);
                float v = cover[k] * 255.0f;
                if (!fade.empty())
                    v = v * float(fade[k]) / 255.0f;
                uint8_t& m = mask[size_t(y) * size_t(w) + size_t(x)];
                // Shapes combine by maximum, so overlapping shapes never add up past full.
                m = std::max(m, uint8_t(std::lround(std::min(v, 255.0f))));
            }
    }
    return mask;
}

SCropGeometry CropGeometry(const SBounds& b, int w, int h)
{
    SCropGeometry g;
    if (h <= 0)
        return g;
    const float fw = float(w), fh = float(h);
    // All values are in units of the source height. cropX is the bounds centre relative to the
    // picture centre; cropY is measured upward from the centre. For example, for 400×200 with left
    // 100, right 300, top 50 and bottom 150, the result is (0, 0) with a ratio of 0.5.
    g.cropX = float(b.left + b.right) / 2.0f / fh - (fw / fh) / 2.0f;
    g.cropY = 0.5f - float(b.top + b.bottom) / 2.0f / fh;
    g.ratio = float(b.bottom - b.top) / fh;
    return g;
}

SClipResult MakeClipPicture(const imaging::CImage& source, const CRegion& region, float tension, float feather,
                            const std::string& path)
{
    SClipResult result;
    // Tiled sources are refused, as well as invalid ones.
    if (!source.IsValid() || source.IsTiled()) {
        result.error = "no picture to cut";
        return result;
    }
    if (region.empty()) {
        result.error = "no crop region";
        return result;
    }
    const int sw = source.Width(), sh = source.Height(), ch = source.Channels();
    const SBounds b = ClipBounds(region, tension, sw, sh);
    if (b.Empty()) {
        result.error = "the crop region holds no part of the picture";
        return result;
    }
    const std::vector<uint8_t> mask = RenderClipMask(region, tension, feather, b);
    imaging::CImage cut;
    if (!cut.Create(b.Width(), b.Height(), true)) {
        result.error = "not enough memory for the cut picture";
        return result;
    }
    const int w = b.Width(), h = b.Height();
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom first, so both the source row and the cut row are flipped against
        // the top-down mask.
        const uint8_t* s = source.Row(sh - 1 - (b.top + y)) + size_t(b.left) * size_t(ch);
        uint8_t* d = cut.Row(h - 1 - y);
        const uint8_t* m = mask.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, s += ch, d += 4) {
            if (ch >= 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                // One- and two-channel sources repeat their first channel into all three colour
                // bytes.
                d[0] = d[1] = d[2] = s[0];
            }
            unsigned a = m[x];
            if (ch == 4)
                a = (a * s[3] + 127) / 255;
            d[3] = uint8_t(a);
        }
    }
    // The cut is written as TIFF, and a write failure's message becomes the result's error.
    const imaging::ImageFileResult saved = imaging::SaveImage(cut, path, imaging::kImageTiff);
    if (!saved) {
        result.error = saved.error;
        return result;
    }
    result.ok = true;
    result.bounds = b;
    return result;
}

CClipPictureSource::CClipPictureSource(const imaging::CImage& source, CRegion region, float tension, float feather)
    : m_source(source)
    , m_region(std::move(region))
    , m_tension(tension)
    , m_feather(feather)
{}

bool CClipPictureSource::WriteCroppedPicture(const std::string& path, float& cropX, float& cropY, float& ratio)
{
    // The result is kept in m_result; on failure, the output arguments are left untouched.
    m_result = MakeClipPicture(m_source, m_region, m_tension, m_feather, path);
    if (!m_result.ok)
        return false;
    const SCropGeometry g = CropGeometry(m_result.bounds, m_source.Width(), m_source.Height());
    cropX = g.cropX;
    cropY = g.cropY;
    ratio = g.ratio;
    return true;
}

} // namespace crop

namespace treeNode {

namespace {

std::string PageText(CPaginaTreeNode& page)
{
    TiXmlDocument doc;
    // Serialising calls SaveXml, which also clears the page's modified flag; PlaceClip sets it
    // again afterwards.
    page.SaveXml(&doc);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.CStr();
}

CPaginaTreeNode* PageOf(CTreeNode* node)
{
    // Starts with the node itself and returns the nearest page at or above it.
    for (; node; node = node->GetParent())
        if (auto* page = dynamic_cast<CPaginaTreeNode*>(node))
            return page;
    return nullptr;
}

} // namespace

CImgTreeNode* PlaceClip(CImgTreeNode& photo, const std::string& thumb, const PictureLoader& load)
{
    CTreeNode* parent = photo.GetParent();
    CPaginaTreeNode* page = PageOf(parent);
    auto* album = page ? dynamic_cast<CVelanzaTreeNode*>(page->GetParent()) : nullptr;
    // The photo must have a parent on a page inside an album, and the thumbnail must be in the
    // album's image list; otherwise nothing is placed and the result is null.
    if (!parent || !album || !album->FindImage(thumb))
        return nullptr;
    const auto& undo = page->UndoRecord().undo;
    // RecordUndo snapshots only the current page, so other pages get no snapshot. A snapshot whose
    // text already equals the page is not pushed again.
    if (album->CurrentPage() == page && (undo.empty() || PageText(*undo.back()) != PageText(*page)))
        album->RecordUndo();
    auto node = std::make_unique<CImgTreeNode>("immagine", parent, kKindPhoto, thumb);
    // Scale, position and rotation are set before the loader runs; FitToObject then places the
    // node over the photo.
    node->SetScale(0.2f, 0.2f);
    node->SetPosition(0.0f, 0.0f);
    node->SetRotation(0.0f);
    if (load)
        load(*node);
    CImgTreeNode* clip = node.get();
    parent->AddChild(std::move(node), true);
    clip->FitToObject(photo);
    // The new clip becomes the only selected node.
    page->ClearSelection();
    clip->SetSelected(true);
    album->ImageList().AddReference(thumb);
    // Set after PageText, whose SaveXml cleared the modified flag.
    page->SetModified(true);
    page->SetViewChanged(true);
    return clip;
}

} // namespace treeNode
