/*
 * Turns a picture into textured quads for the page renderer. ReloadSource decodes the file at the
 * size ComputeTargetSize picks, and CreateTiles splits that size into power-of-two textures
 * through ComputeTileLayout. RefillTiles copies the pixels in, colour-adjusted when needed, and
 * Draw renders them in several stencil modes. An optional ".msk" window map decides where other
 * pictures show through, and WindowAt uses it for hit tests. Load runs these steps in that order.
 * Every geometry setter rebuilds the world matrix. A process-wide counter tracks the bytes held by
 * tile textures.
 */
#include "render/D3DImage.h"

#include "render/Bitmaps.h"
#include "render/D3DObj.h"
#include "render/PictureFiles.h"
#include "render/TextMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

namespace render {

namespace {

// Bytes held by tile textures only, at four bytes per texel. CreateTiles adds to it and
// ReleaseTileTextures subtracts the same amounts.
std::atomic<int64_t> g_textureMemory{0};
std::atomic<bool> g_bicubic{true};
// When set, this callback decides bicubic resizing and overrides g_bicubic. SetBicubicResizing
// clears it again.
std::atomic<BicubicResizingSource> g_bicubicSource{nullptr};
constexpr int kPlaceholderKey = kBitmapPlaceholder;

// Returns the smallest power of two at or above v, stopping at 2^30, and 1 for v of 1 or less. For
// example, 600 gives 1024.
int NextPow2(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// Whether the angle lies within pi/64 of a quarter turn (0, pi/2, pi, -pi/2).
bool NearAxis(float rotation)
{
    constexpr double kPi = std::numbers::pi;
    // fmod keeps the sign, so the two steps below bring the angle into (-pi, pi]. For example,
    // 4.722 (about 3pi/2 + 0.01) becomes -1.561, which lies within tolerance of -pi/2.
    double a = std::fmod(double(rotation), 2 * kPi);
    if (a > kPi)
        a -= 2 * kPi;
    if (a <= -kPi)
        a += 2 * kPi;
    const double tol = 0.049087;
    for (double axis : {0.0, kPi / 2, -kPi / 2, kPi, -kPi})
        if (std::fabs(a - axis) <= tol)
            return true;
    return false;
}

// Shrinks to the limit while keeping the aspect, truncating and never going below 1. For example,
// 3000 x 2000 with a limit of 2048 becomes 2048 x 1365.
void ReduceToWidth(int& w, int& h, int limit)
{
    if (w > limit && limit > 0) {
        h = std::max(1, int(double(h) * limit / w));
        w = limit;
    }
}

void ReduceToHeight(int& w, int& h, int limit)
{
    if (h > limit && limit > 0) {
        w = std::max(1, int(double(w) * limit / h));
        h = limit;
    }
}

// Copies the picture's rows into a top-down buffer of w x h pixels starting at
// (x, yTop) counted from the top, padded to `stride`.
void CopyTopDown(const imaging::CImage& src, int x, int yTop, int w, int h, uint8_t* dst, int stride)
{
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = src.Row(src.Height() - 1 - (yTop + r));
        std::memcpy(dst + size_t(r) * stride, row + size_t(x) * 4, size_t(w) * 4);
    }
}

} // namespace

int64_t TextureMemory() { return g_textureMemory; }
void SetBicubicResizingSource(BicubicResizingSource source) { g_bicubicSource.store(source); }
void SetBicubicResizing(bool on)
{
    g_bicubicSource.store(nullptr);
    g_bicubic.store(on);
}
bool BicubicResizing()
{
    const BicubicResizingSource source = g_bicubicSource.load();
    return source ? source() : g_bicubic.load();
}

void ComputeTargetSize(const STargetSizeRequest& r, int& width, int& height)
{
    const double W = r.fileWidth, H = r.fileHeight;
    int w = r.fileWidth, h = r.fileHeight;
    if (w < 1 || h < 1) {
        width = height = 1;
        return;
    }
    // With bicubic resizing a picture near a quarter turn is capped at 2048 whatever the device
    // allows, and a tilted one may use the full device maximum.
    if (r.bicubic) {
        const bool axis = NearAxis(r.rotation);
        const int limitW = axis ? 2048 : r.maxTextureWidth;
        const int limitH = axis ? 2048 : r.maxTextureHeight;
        // A mirrored picture (negative scale) needs as many pixels as an upright one.
        const double sx = std::min(std::fabs(double(r.scaleX)), 1.0);
        const double sy = std::min(std::fabs(double(r.scaleY)), 1.0);
        const double P = r.pixelsPerUnit;
        // The picture is one unit high and W/H units wide, so P pixels per unit give this width on
        // screen.
        const double F = W * P / H * sx; // displayed width in pixels
        // The size only grows, by the larger of the two screen-to-file ratios, and a file larger
        // than its display keeps its size. For example, 800 x 600 with P 1200 and scales 1 gives F
        // 1600 and factor 2, so the result is 1600 x 1200.
        if (W < F || P * sy > H) {
            const double factor = std::max(F / W, P * sy / H);
            w = std::max(1, int(W * factor));
            h = std::max(1, int(H * factor));
        }
        ReduceToWidth(w, h, limitW);
        ReduceToHeight(w, h, limitH);
    } else {
        // Without bicubic resizing only a device maximum of exactly 4096 raises the cap. Any other
        // value, larger ones included, caps at 2048.
        const int limitW = r.maxTextureWidth == 4096 ? 4096 : 2048;
        const int limitH = r.maxTextureHeight == 4096 ? 4096 : 2048;
        ReduceToWidth(w, h, limitW);
        ReduceToHeight(w, h, limitH);
    }
    width = w;
    height = h;
}

// Builds a single power-of-two tile when the picture fits the device maximum, and otherwise tiles
// of the maximum size in ceiling-divided rows and columns. Inputs below 1 count as 1.
STileLayout ComputeTileLayout(int a, int b, int maxW, int maxH)
{
    STileLayout l;
    a = std::max(1, a);
    b = std::max(1, b);
    maxW = std::max(1, maxW);
    maxH = std::max(1, maxH);
    l.tileWidth = maxW >= a ? NextPow2(a) : maxW;
    l.tileHeight = maxH >= b ? NextPow2(b) : maxH;
    l.columns = (a + l.tileWidth - 1) / l.tileWidth;
    l.rows = (b + l.tileHeight - 1) / l.tileHeight;
    // The extents give the share of the tiled area that the picture covers. For example, a = 3000
    // with tiles 2048 wide gives 2 columns and uExtent 3000 / 4096 = 0.732.
    l.uExtent = float(double(a) / (double(l.tileWidth) * l.columns));
    l.vExtent = float(double(b) / (double(l.tileHeight) * l.rows));
    // Only a single tile gets a half-texel inset, which keeps linear filtering from sampling
    // beyond the picture's edge texels.
    if (l.columns == 1 && l.rows == 1) {
        l.du = 0.5f / float(l.tileWidth);
        l.dv = 0.5f / float(l.tileHeight);
    }
    return l;
}

// Inserts ".msk" before the extension, so "photos/a.jpg" gives "photos/a.msk.jpg". With no dot
// after the last '/', ".msk" is appended to the whole path. Only '/' counts as a folder separator.
std::string WindowMapPath(const std::string& picturePath)
{
    const size_t slash = picturePath.find_last_of('/');
    const size_t dot = picturePath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return picturePath + ".msk";
    return picturePath.substr(0, dot) + ".msk" + picturePath.substr(dot);
}

// Returns, in ascending order, every alpha value from 1 to 255 that covers more than 1% of the
// pixels. Zero is never a window value, and a pixel count of 0 or less gives none.
std::vector<int> WindowValuesFromHistogram(const std::array<uint32_t, 256>& alphaCounts, int64_t pixels)
{
    std::vector<int> values;
    if (pixels <= 0)
        return values;
    for (int v = 1; v < 256; ++v)
        if (double(alphaCounts[v]) / double(pixels) > 0.01)
            values.push_back(v);
    return values;
}

// ---------------------------------------------------------------- CD3DImage

CD3DImage::CD3DImage(CD3DObj* renderContext)
    : m_rc(renderContext)
{
    UpdateWorld();
}

CD3DImage::~CD3DImage() { ReleaseTileTextures(); }

void CD3DImage::UpdateWorld()
{
    // Written for row vectors, so points are scaled first, then turned about the quad's centre,
    // then moved.
    m_world = Mat4::Scaling(m_scaleX, m_scaleY, 1.0f) * Mat4::RotationZ(m_rotation) * Mat4::Translation(m_x, m_y, 0.0f);
}

void CD3DImage::SetPosition(float x, float y)
{
    m_x = x;
    m_y = y;
    UpdateWorld();
}

void CD3DImage::SetScale(float sx, float sy)
{
    m_scaleX = sx;
    m_scaleY = sy;
    UpdateWorld();
}

void CD3DImage::SetRotation(float radians)
{
    m_rotation = radians;
    UpdateWorld();
}

void CD3DImage::SetGeometry(const treeNode::CObjectGeometry& g)
{
    m_x = g.x;
    m_y = g.y;
    m_scaleX = g.scaleX;
    m_scaleY = g.scaleY;
    m_rotation = g.rotation;
    UpdateWorld();
}

void CD3DImage::ReleaseTileTextures()
{
    // Subtracts exactly what CreateTiles added, using each texture's own size.
    for (const CGLTexture& t : m_tiles)
        g_textureMemory -= int64_t(t.Width()) * t.Height() * 4;
    m_tiles.clear();
}

// Builds four vertices in the order top-left, top-right, bottom-left, bottom-right. x spans plus
// or minus aspect/2 and y spans plus or minus height/2. u0 and v0 reach the tile extents minus the
// inset for the picture texture. u1 and v1 are the unit corners used by the effect stage.
void CD3DImage::BuildQuad(float u, float v, float du, float dv)
{
    const float h = m_aspect / 2.0f;
    const float xs[4] = {-h, h, -h, h};
    const float ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    const float us[4] = {du, u - du, du, u - du};
    const float vs[4] = {dv, dv, v - dv, v - dv};
    for (int i = 0; i < 4; ++i) {
        m_quad[i].x = xs[i];
        m_quad[i].y = ys[i] * m_height;
        m_quad[i].z = 0.0f;
        m_quad[i].diffuse = 0xFFFFFFFF;
        m_quad[i].u0 = us[i];
        m_quad[i].v0 = vs[i];
        // For example, i = 2 (bottom-left) gives u1 = 0 and v1 = 1.
        m_quad[i].u1 = float(i & 1);
        m_quad[i].v1 = float(i >> 1);
    }
}

// Any earlier tiles are dropped first. If one texture fails, all of them are released and the
// counter is restored, so the object is left with no tiles.
bool CD3DImage::CreateTiles(int a, int b)
{
    ReleaseTileTextures();
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device)
        return false;
    m_layout = ComputeTileLayout(a, b, m_rc->MaxTextureWidth(), m_rc->MaxTextureHeight());
    m_aspect = float(a) / float(b);
    for (int i = 0; i < m_layout.columns * m_layout.rows; ++i) {
        // Every texel is written by the fill (the picture, zeros around it).
        CGLTexture t = device->CreateTexture(m_layout.tileWidth, m_layout.tileHeight, true, false);
        if (!t.IsValid()) {
            ReleaseTileTextures();
            return false;
        }
        g_textureMemory += int64_t(t.Width()) * t.Height() * 4;
        m_tiles.push_back(std::move(t));
    }
    // The quad and world are rebuilt because the aspect and extents have just changed.
    BuildQuad(m_layout.uExtent, m_layout.vExtent, m_layout.du, m_layout.dv);
    UpdateWorld();
    return true;
}

bool CD3DImage::ReloadSource(std::string* error)
{
    imaging::CImage decoded;
    // Low-resolution loading skips target sizing. The reduced decode, limited by 1024, becomes the
    // source, and its size becomes the target.
    if (m_lowResolution) {
        if (!DecodeReducedPicture(m_path, decoded, 1024, m_keepReducedCopy, nullptr, error))
            return false;
        m_targetWidth = decoded.Width();
        m_targetHeight = decoded.Height();
        m_source = std::move(decoded);
        return true;
    }
    int W = 0, H = 0;
    std::string why;
    if (!ReadPictureSize(m_path, W, H, &why)) {
        if (error)
            *error = why.empty() ? "cannot read the size of " + m_path : why;
        return false;
    }
    // The target is computed only while unset, so a later reload after the source was released
    // gets the same size and still matches the existing tiles.
    if (m_targetWidth <= 0 || m_targetHeight <= 0) {
        STargetSizeRequest req;
        req.fileWidth = W;
        req.fileHeight = H;
        req.scaleX = m_scaleX;
        req.scaleY = m_scaleY;
        req.rotation = m_rotation;
        req.pixelsPerUnit = m_rc ? m_rc->PixelsPerUnit() : 1.0f;
        req.maxTextureWidth = m_rc ? m_rc->MaxTextureWidth() : 2048;
        req.maxTextureHeight = m_rc ? m_rc->MaxTextureHeight() : 2048;
        req.bicubic = BicubicResizing();
        int tw = 0, th = 0;
        ComputeTargetSize(req, tw, th);
        m_targetWidth = tw;
        m_targetHeight = th;
    }
    // A picture larger than the textures need is decoded at the largest
    // reduction that still gives at least the texture size, averaged as it is
    // read (printing reads the reference photographs, often 20 megapixels and
    // more, for each tile; a picture of 30000 pixels a side would otherwise
    // take gigabytes).
    int factor = 1;
    // Keeps doubling while half the next reduction still covers the target, up to 8. For example,
    // 8000 x 6000 with a 1600 x 1200 target stops at factor 4 (2000 x 1500), and the cubic resize
    // then brings it to 1600 x 1200.
    while (factor < 8 && W / (factor * 2) >= m_targetWidth && H / (factor * 2) >= m_targetHeight)
        factor *= 2;
    if (!DecodePicture(m_path, decoded, true, nullptr, error, factor))
        return false;
    // A decode that already has the target size is used as it is, without a second resize.
    if (decoded.Width() == m_targetWidth && decoded.Height() == m_targetHeight) {
        m_source = std::move(decoded);
        return true;
    }
    if (!m_source.Create(m_targetWidth, m_targetHeight, true)) {
        if (error)
            *error = "no memory for a " + std::to_string(m_targetWidth) + "x" + std::to_string(m_targetHeight)
                     + " picture";
        return false;
    }
    if (imaging::Resize(decoded, m_source, imaging::Interpolation::Cubic) != imaging::ProcStatus::Ok) {
        m_source.Release();
        if (error)
            *error = "cannot resize " + m_path;
        return false;
    }
    return true;
}

bool CD3DImage::Load(const std::string& path, bool lowResolution, bool geometryOnly, std::string* error)
{
    m_path = path;
    m_lowResolution = lowResolution;
    m_placeholder = false;
    bool ok = false;
    // Whatever the outcome, LoadWindowMap runs at the end. With an empty path it only clears the
    // map.
    if (path.empty()) {
        if (error)
            *error = "no picture file";
    } else if (geometryOnly) {
        // In geometry-only mode only the file's size is read. The quad gets the aspect and full
        // texture coordinates, and no texture is made.
        int w = 0, h = 0;
        ok = ReadPictureSize(path, w, h) && w > 0 && h > 0;
        if (ok) {
            m_aspect = float(w) / float(h);
            m_height = 1.0f;
            m_layout = STileLayout();
            BuildQuad(1.0f, 1.0f, 0.0f, 0.0f);
            UpdateWorld();
        } else if (error) {
            *error = "cannot read the size of " + path;
        }
    } else {
        // Both the old tiles and the source are released, so ReloadSource decodes afresh.
        ReleaseTileTextures();
        m_source.Release();
        ok = ReloadSource(error);
        if (ok) {
            ok = CreateTiles(m_source.Width(), m_source.Height());
            if (!ok && error)
                *error = "cannot create the textures of " + path;
        }
        if (ok)
            ok = RefillTiles();
        if (!ok) {
            ReleaseTileTextures();
            // The picture could not be read: the "missing picture" mark
            // stands for it (a clear 2 x 2 source when even that fails).
            if (!ShowMissingMark())
                m_source.Create(2, 2, true, true, 0);
        }
    }
    // The return value still reports false when the missing-picture mark was shown in place of the
    // picture.
    LoadWindowMap();
    return ok;
}

bool CD3DImage::ShowMissingMark()
{
    // Light grey with a dark red border and cross, in the picture's place.
    constexpr int kSide = 64, kLine = 3;
    // The image is created filled with 0xE0 in every byte, which gives the light grey. The pattern
    // is symmetric top to bottom, so the stored row order does not matter here.
    if (!m_source.Create(kSide, kSide, true, true, 0xE0))
        return false;
    for (int y = 0; y < kSide; ++y) {
        uint8_t* row = m_source.Row(y);
        for (int x = 0; x < kSide; ++x) {
            const bool border = x < kLine || y < kLine || x >= kSide - kLine || y >= kSide - kLine;
            // These are the two diagonals, each about five pixels wide. For example, |x + y - 63|
            // < 3 holds from x + y = 61 to 65.
            const bool cross = std::abs(x - y) < kLine || std::abs(x + y - (kSide - 1)) < kLine;
            if (border || cross) {
                row[x * 4 + 0] = 0x20;
                row[x * 4 + 1] = 0x20;
                row[x * 4 + 2] = 0xB0;
            }
            row[x * 4 + 3] = 0xFF;
        }
    }
    // If the tiles cannot be made either, the mark is undone and both tiles and source are left
    // empty.
    if (CreateTiles(kSide, kSide) && RefillTiles())
        return true;
    ReleaseTileTextures();
    m_source.Release();
    return false;
}

bool CD3DImage::LoadFromImage(const imaging::CImage& picture)
{
    // The path is cleared, so RefillTiles cannot reload a released source and needs this copy to
    // stay alive.
    m_path.clear();
    m_placeholder = false;
    if (!picture.IsValid() || picture.Channels() != 4 || !m_source.CloneFrom(picture))
        return false;
    m_targetWidth = picture.Width();
    m_targetHeight = picture.Height();
    if (!CreateTiles(m_source.Width(), m_source.Height()))
        return false;
    return RefillTiles();
}

bool CD3DImage::RefillTiles()
{
    if (m_tiles.empty())
        return false;
    if (!m_source.IsValid()) {
        // A source released earlier is decoded again at the kept target size. Without a path or a
        // target the refill fails.
        if (m_targetWidth <= 0 || m_path.empty() || !ReloadSource(nullptr))
            return false;
    }
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device)
        return false;
    const int a = m_source.Width(), b = m_source.Height();
    const int tw = m_layout.tileWidth, th = m_layout.tileHeight;
    imaging::CImage adjusted;
    const imaging::CImage* from = &m_source;
    // Colour adjustment works on a full-size copy, so m_source keeps the original pixels for later
    // colour changes.
    if (!(ColourMatrixNeededForFill() || imaging::ContrastTableNeeded(m_color))) {
        // Nothing to change: the tiles take the picture's pixels as they are.
    } else {
        if (!adjusted.Create(a, b, true))
            return false;
        m_source.ResetRoi();
        if (imaging::ApplyColourAdjustment(m_source, adjusted, m_color) != imaging::ProcStatus::Ok)
            return false;
        from = &adjusted;
    }
    // One tile's texels, written in full below (no zero-filling pass first).
    const size_t pitch = size_t(tw) * 4;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pitch * th]);
    if (!buffer)
        return false;
    for (int j = 0; j < m_layout.rows; ++j) {
        for (int k = 0; k < m_layout.columns; ++k) {
            // Tiles go in row-major order, and y0 counts from the picture's top. The last column
            // and row get partial widths and heights.
            const int x0 = k * tw, y0 = j * th;
            const int w = std::min(tw, a - x0), h = std::min(th, b - y0);
            if (w <= 0 || h <= 0)
                continue;
            CopyTopDown(*from, x0, y0, w, h, buffer.get(), int(pitch));
            // The part of the tile outside the picture stays transparent.
            for (int r = 0; r < h && w < tw; ++r)
                std::memset(buffer.get() + r * pitch + size_t(w) * 4, 0, pitch - size_t(w) * 4);
            // Right-edge padding was zeroed row by row just above, and the rows below the picture
            // are zeroed here, so every texel of the upload is written.
            if (h < th)
                std::memset(buffer.get() + size_t(h) * pitch, 0, size_t(th - h) * pitch);
            if (!device->Upload(m_tiles[size_t(j) * m_layout.columns + k], 0, 0, tw, th, buffer.get(), tw * 4))
                return false; // the remaining tiles keep their old content
        }
    }
    return true;
}

bool CD3DImage::ColourMatrixNeededForFill() const
{
    // Alpha is applied at draw time, so it alone never asks for a refill pass.
    CImgColor c = m_color;
    // Alpha is set to 1 before the check, so a changed alpha alone never counts as a colour
    // change.
    c.alpha = 1.0f;
    return imaging::ColourMatrixNeeded(c, true);
}

void CD3DImage::SetColor(const CImgColor& color)
{
    // Two colours that differ only in alpha compare equal here. The new colour is stored before
    // RefillTiles runs, because RefillTiles reads m_color.
    CImgColor a = m_color, b = color;
    a.alpha = b.alpha = 1.0f;
    m_color = color;
    if (!(a == b) && !m_tiles.empty() && !m_placeholder)
        RefillTiles();
}

bool CD3DImage::EnsurePlaceholderTexture()
{
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device)
        return false;
    // One texture per device serves every placeholder and is made only on first use or after a
    // release.
    CGLTexture& shared = device->SharedTexture(kPlaceholderKey);
    if (shared.IsValid())
        return true;
    imaging::CImage bmp;
    if (!MakeProgramBitmap(kBitmapPlaceholder, bmp))
        return false;
    CGLTexture t = device->CreateTexture(bmp.Width(), bmp.Height(), false);
    if (!t.IsValid())
        return false;
    std::vector<uint8_t> rows(size_t(bmp.Width()) * 4 * bmp.Height());
    CopyTopDown(bmp, 0, 0, bmp.Width(), bmp.Height(), rows.data(), bmp.Width() * 4);
    if (!device->Upload(t, 0, 0, bmp.Width(), bmp.Height(), rows.data(), bmp.Width() * 4))
        return false;
    shared = std::move(t);
    return true;
}

bool CD3DImage::LoadPlaceholder(int number)
{
    if (!EnsurePlaceholderTexture())
        return false;
    // This also clears the path, the tiles and the window map, so a placeholder has no window
    // values.
    ReleaseTextures();
    // The slot's number in flat digits of the common sans face, em units
    // (drawn a tenth of a page high from the slot's centre).
    STextMeshData digits;
    // The device exists here because EnsurePlaceholderTexture just found it. If the digits cannot
    // be built, the slot shows without a number.
    if (BuildLineMesh(std::to_string(number), {"Arial", 400, false}, 0.0f, 0.0f, digits) && !digits.Empty())
        m_numberMesh = m_rc->Device()->CreateMesh(digits.vertices, digits.indices);
    m_placeholder = true;
    m_aspect = 1.0f;
    m_height = 1.0f;
    // Texture coordinates of 2 with wrap addressing repeat the 256 x 256 pattern twice across the
    // unit square.
    BuildQuad(2.0f, 2.0f, 0.0f, 0.0f);
    UpdateWorld();
    return true;
}

void CD3DImage::SetEffectTransform(int degrees, int mirror)
{
    m_effectDegrees = degrees;
    m_effectMirror = mirror;
}

bool CD3DImage::LoadEffect(const std::string& path, int degrees, int mirror, std::string* error)
{
    // Any previous effect is dropped first, so a failure leaves the picture with no effect.
    m_effect.Reset();
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device)
        return false;
    imaging::CImage mask;
    bool hasAlpha = false;
    if (!DecodeReducedPicture(path, mask, 1024, false, &hasAlpha, error))
        return false;
    const int maxT = m_rc->MaxTextureWidth();
    const int tw = std::min(NextPow2(mask.Width()), maxT), th = std::min(NextPow2(mask.Height()), maxT);
    imaging::CImage tex;
    // The texture is filled with 128 in every channel, so the colour stays mid-grey wherever only
    // alpha is resized in.
    if (!tex.Create(tw, th, true, true, 128))
        return false;
    imaging::ProcStatus st;
    if (!hasAlpha) {
        // A mask without alpha: its green channel becomes the alpha (channels
        // count from 1 in blue, green, red order), the colour stays 128.
        mask.SelectChannel(2);
        // With only channel 2 (green) of the mask and channel 4 (alpha) of the texture selected,
        // the resize writes green into alpha alone.
        tex.SelectChannel(4);
        st = imaging::Resize(mask, tex, imaging::Interpolation::Cubic);
        mask.ResetRoi();
        tex.ResetRoi();
    } else {
        st = imaging::Resize(mask, tex, imaging::Interpolation::Cubic);
    }
    if (st != imaging::ProcStatus::Ok) {
        if (error)
            *error = std::string("cannot resize the effect: ") + imaging::ProcStatusText(st);
        return false;
    }
    CGLTexture t = device->CreateTexture(tw, th, false);
    if (!t.IsValid())
        return false;
    std::vector<uint8_t> rows(size_t(tw) * 4 * th);
    CopyTopDown(tex, 0, 0, tw, th, rows.data(), tw * 4);
    if (!device->Upload(t, 0, 0, tw, th, rows.data(), tw * 4))
        return false;
    m_effect = std::move(t);
    SetEffectTransform(degrees, mirror);
    return true;
}

void CD3DImage::RemoveEffect() { m_effect.Reset(); }

void CD3DImage::LoadWindowMap()
{
    m_windowMap.Reset();
    m_windowAlpha.clear();
    m_windowMapWidth = m_windowMapHeight = 0;
    m_windowValues.clear();
    if (m_path.empty())
        return;
    const std::string mapPath = WindowMapPath(m_path);
    if (!PictureFileExists(mapPath)) {
        // Without a map file the picture gets one default window value but no map texture, so
        // WindowAt answers 0.
        m_windowValues.push_back(kDefaultWindowValue);
        return;
    }
    // From here on a failure leaves the frame without windows.
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    imaging::CImage decoded;
    if (!device || !DecodePicture(mapPath, decoded, false))
        return;
    const int maxT = m_rc->MaxTextureWidth();
    const int tw = std::min(NextPow2(decoded.Width()), maxT), th = std::min(NextPow2(decoded.Height()), maxT);
    imaging::CImage map;
    if (!map.Create(tw, th, true))
        return;
    if (imaging::Resize(decoded, map, imaging::Interpolation::Cubic) != imaging::ProcStatus::Ok)
        return;
    decoded.Release();
    // Dividing every channel by four brings the window values into 0 to 63.
    if (imaging::RightShift(map, map, 2) != imaging::ProcStatus::Ok)
        return;
    // The histogram is taken after the shift, so the window values match the uploaded alpha.
    imaging::Histogram hist{};
    if (imaging::ComputeHistogram(map, hist) != imaging::ProcStatus::Ok)
        return;
    CGLTexture t = device->CreateTexture(tw, th, false);
    if (!t.IsValid())
        return;
    std::vector<uint8_t> rows(size_t(tw) * 4 * th);
    CopyTopDown(map, 0, 0, tw, th, rows.data(), tw * 4);
    if (!device->Upload(t, 0, 0, tw, th, rows.data(), tw * 4))
        return;
    // Alpha is copied from the top-down upload buffer, so WindowAt's row 0 is the picture's top.
    m_windowAlpha.resize(size_t(tw) * th);
    for (size_t i = 0; i < m_windowAlpha.size(); ++i)
        m_windowAlpha[i] = rows[i * 4 + 3];
    m_windowMapWidth = tw;
    m_windowMapHeight = th;
    m_windowMap = std::move(t);
    // hist[3] is the fourth channel, alpha in blue, green, red, alpha order.
    m_windowValues = WindowValuesFromHistogram(hist[3], int64_t(tw) * th);
}

// ---------------------------------------------------------------- drawing

DrawParams CD3DImage::ImageStage() const
{
    DrawParams p;
    p.source = ColorSource::Texture;
    const float alpha = std::clamp(m_color.alpha, 0.0f, 1.0f);
    // Alpha is clamped and then rounded down to 1/255 steps. For example, 0.5 gives 127 / 255 =
    // 0.498.
    p.factorAlpha = float(int(alpha * 255.0f)) / 255.0f;
    if (m_effect.IsValid()) {
        p.stage1.texture = &m_effect;
        float sx = 1, sy = 1;
        switch (m_effectMirror) {
        case -1: sx = sy = -1; break;
        case 0: sx = -1; break;
        case 1: sy = -1; break;
        default: break;
        }
        // The effect is turned and mirrored about the texture's centre. Mirror -1 flips both axes,
        // 0 flips u only, 1 flips v only, and any other value flips neither.
        p.stage1.transform = TexMat::Translation(-0.5f, -0.5f)
                             * TexMat::Rotation(float(m_effectDegrees) * std::numbers::pi_v<float> / 180.0f)
                             * TexMat::Scaling(sx, sy) * TexMat::Translation(0.5f, 0.5f);
        p.stage1.address = TexAddress::Border;
        p.stage1.filter = TexFilter::Linear;
    }
    return p;
}

void CD3DImage::TilePass(DrawParams p)
{
    CGLDevice* device = m_rc->Device();
    const Mat4 viewProj = m_rc->View() * m_rc->Projection();
    if (m_placeholder) {
        // Another picture may have released the shared texture: make it again.
        if (!EnsurePlaceholderTexture())
            return;
        // The placeholder is drawn as one quad from the shared pattern, with wrapping so the
        // repeat shows.
        p.stage0.texture = &device->SharedTexture(kPlaceholderKey);
        p.stage0.address = TexAddress::Wrap;
        p.stage0.filter = TexFilter::Linear;
        p.stage0.transform = TexMat();
        device->DrawQuad(m_quad, m_world, viewProj, p);
        return;
    }
    if (m_tiles.empty())
        return;
    // With several tiles, point filtering and tileClip are used, so neighbouring tiles meet
    // without blending across the seam. Border addressing blanks each tile outside its own area.
    const bool several = m_tiles.size() > 1;
    device->State().srgbWrite = true;
    p.stage0.address = TexAddress::Border;
    p.stage0.filter = several ? TexFilter::Point : TexFilter::Linear;
    p.tileClip = several;
    for (int j = 0; j < m_layout.rows; ++j)
        for (int k = 0; k < m_layout.columns; ++k) {
            p.stage0.texture = &m_tiles[size_t(j) * m_layout.columns + k];
            // Maps the quad's coordinates into tile (k, j). For example, with 2 columns the right
            // tile takes u * 2 - 1, so u 0.5 to 0.732 becomes 0 to 0.464.
            p.stage0.transform = TexMat::Scaling(float(m_layout.columns), float(m_layout.rows))
                                 * TexMat::Translation(float(-k), float(-j));
            device->DrawQuad(m_quad, m_world, viewProj, p);
        }
    device->State().srgbWrite = false;
}

void CD3DImage::WindowMapPass()
{
    CGLDevice* device = m_rc->Device();
    DrawParams p;
    p.source = ColorSource::TextureRaw;
    if (m_windowMap.IsValid()) {
        p.stage0.texture = &m_windowMap;
        p.stage0.address = TexAddress::Border;
        // Scaling by 1/extent stretches the map over the picture's part of the quad rather than
        // the padded tile area. A zero extent, as in geometry-only mode, counts as 1.
        const float u = m_layout.uExtent > 0 ? m_layout.uExtent : 1.0f;
        const float v = m_layout.vExtent > 0 ? m_layout.vExtent : 1.0f;
        p.stage0.transform = TexMat::Scaling(1.0f / u, 1.0f / v);
    }
    p.stage0.filter = TexFilter::Point; // window values are never blended
    device->DrawQuad(m_quad, m_world, m_rc->View() * m_rc->Projection(), p);
}

void CD3DImage::Draw(uint32_t mode, int windowIndex)
{
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device)
        return;
    RasterState& s = device->State();
    const RasterState saved = s;
    // kDrawNoStencil is a flag that can be combined with the inside and frame modes to draw
    // without the stencil test.
    const bool noStencil = (mode & kDrawNoStencil) != 0;
    const uint32_t m = mode & ~kDrawNoStencil;
    const bool validWindow = windowIndex >= 0 && size_t(windowIndex) < m_windowValues.size();
    const int v = validWindow ? m_windowValues[size_t(windowIndex)] : 0;
    switch (m) {
    case kDrawNormal:
        s.blend = true;
        s.colorWrite = true;
        s.stencil = false;
        TilePass(ImageStage());
        break;
    case kDrawMarkWindow: {
        // Marking writes stencil only and raises the stencil level for this window. Each Mark is
        // expected to be followed by an Unmark that pops the same level.
        s.colorWrite = false;
        const int top = m_rc->StencilTop();
        s.stencilRef = top;
        // The first pass increments pixels whose map alpha is at least v - 1. The second pass
        // decrements those above v + 1, so only the band from v - 1 to v + 1 ends up raised.
        if (validWindow) {
            s.alphaTest = true;
            s.alphaFunc = CompareFunc::GreaterEqual;
            s.alphaRef = v - 1;
            s.stencilFunc = CompareFunc::LessEqual;
            s.stencilPass = StencilOp::IncrSat;
            s.stencil = true;
            // The second pass tests LessEqual against the same top, so it still passes over pixels
            // that the first pass raised to top + 1.
            WindowMapPass();
            if (m_windowMap.IsValid()) {
                s.alphaRef = v + 1;
                s.alphaFunc = CompareFunc::Greater;
                s.stencilPass = StencilOp::DecrSat;
                WindowMapPass();
            }
        }
        // The level is pushed even for an invalid window index, so the matching Unmark pop stays
        // balanced.
        m_rc->PushStencilLevel(top + 1);
        break;
    }
    case kDrawInsideWindow:
        s.blend = true;
        s.colorWrite = true;
        s.alphaTest = false;
        s.stencilRef = m_rc->StencilTop();
        // The picture appears only where the stencil equals the current top, that is, inside the
        // window marked last.
        s.stencilFunc = CompareFunc::Equal;
        s.stencilPass = StencilOp::Keep;
        s.stencil = !noStencil;
        TilePass(ImageStage());
        break;
    case kDrawFrameOverWindows:
        s.blend = true;
        s.colorWrite = true;
        s.alphaTest = false;
        s.stencilRef = m_rc->StencilTop();
        // A frame drawn over windows also resets the stencil under it to the top, which closes
        // deeper windows there.
        s.stencilFunc = CompareFunc::LessEqual;
        s.stencilPass = StencilOp::Replace;
        s.stencil = !noStencil;
        TilePass(ImageStage());
        break;
    case kDrawUnmarkWindow: {
        s.colorWrite = false;
        // Pops the level pushed by the matching Mark and decrements the band pixels still at that
        // level back down.
        const int e = m_rc->PopStencilLevel();
        s.stencilRef = e;
        if (validWindow) {
            s.alphaTest = true;
            s.alphaFunc = CompareFunc::GreaterEqual;
            s.alphaRef = v - 1;
            if (m_windowMap.IsValid()) {
                s.stencilFunc = CompareFunc::Equal;
                s.stencilPass = StencilOp::DecrSat;
                s.stencil = true;
                WindowMapPass();
            }
        }
        break;
    }
    default: break;
    }
    // The slot number over the placeholder, inside the window like it.
    if (m_placeholder && m_numberMesh.IsValid() && (m == kDrawNormal || m == kDrawInsideWindow)) {
        MeshParams digits;
        digits.lighting = false;
        const float black[4] = {0, 0, 0, 1};
        std::copy(black, black + 4, digits.diffuse);
        s.srgbWrite = false;
        // The digits are drawn at a tenth scale, flattened in z, about the quad's position only,
        // so rotation and scale do not affect them.
        device->DrawMesh(m_numberMesh, Mat4::Scaling(0.1f, 0.1f, 0.0f) * Mat4::Translation(m_x, m_y, 0.0f),
                         m_rc->View() * m_rc->Projection(), digits);
    }
    // Back to the defaults; clip planes stay as the page set them.
    const unsigned clipMask = saved.clipPlaneMask;
    // The whole saved state is restored and then the stated defaults are forced, so each Draw
    // begins from the same blend, stencil and sRGB settings.
    s = saved;
    s.clipPlaneMask = clipMask;
    s.blend = true;
    s.colorWrite = true;
    s.alphaTest = false;
    s.alphaFunc = CompareFunc::Always;
    s.stencil = false;
    s.srgbWrite = false;
}

// ---------------------------------------------------------------- hit tests

namespace {

treeNode::SViewTransform ViewOf(const CD3DObj* rc) { return rc ? rc->ViewTransform() : treeNode::SViewTransform{}; }

} // namespace

bool CD3DImage::HitPoint(float x, float y) const
{
    // The quad's natural size is the aspect by m_height in page units, which matches BuildQuad.
    treeNode::CObjectGeometry g;
    g.x = m_x;
    g.y = m_y;
    g.scaleX = m_scaleX;
    g.scaleY = m_scaleY;
    g.rotation = m_rotation;
    g.naturalWidth = m_aspect;
    g.naturalHeight = m_height;
    return g.HitPoint(x, y, ViewOf(m_rc), m_hitScale);
}

bool CD3DImage::HitRect(float left, float top, float right, float bottom) const
{
    treeNode::CObjectGeometry g;
    g.x = m_x;
    g.y = m_y;
    g.scaleX = m_scaleX;
    g.scaleY = m_scaleY;
    g.rotation = m_rotation;
    g.naturalWidth = m_aspect;
    g.naturalHeight = m_height;
    return g.HitRect(left, top, right, bottom, ViewOf(m_rc));
}

int CD3DImage::WindowAt(float x, float y) const
{
    if (m_windowValues.empty() || !m_windowMap.IsValid() || m_windowAlpha.empty())
        return 0;
    // Into the quad's own axes: inverse of world x view.
    const Mat4 wv = m_world * (m_rc ? m_rc->View() : Mat4());
    // The 2 x 2 linear part and the row-3 translation of world x view take the point back into the
    // quad's unscaled frame.
    const float a = wv.m[0][0], b = wv.m[0][1], c = wv.m[1][0], d = wv.m[1][1];
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det))
        return 0;
    const float px = x - wv.m[3][0], py = y - wv.m[3][1];
    // p = (lx, ly) x [[a b] [c d]]  =>  (lx, ly) = p x inverse
    const float lx = (px * d - py * c) / det;
    const float ly = (-px * b + py * a) / det;
    // Maps lx from -aspect/2 to +aspect/2 onto the map's columns, and ly from +height/2 (row 0,
    // the top) downward. For example, aspect 1.5 with lx 0 gives the middle column.
    int col = int(float(m_windowMapWidth) * (m_aspect / 2 + lx) / m_aspect);
    int row = int(float(m_windowMapHeight) * (0.5f - ly / m_height));
    col = std::clamp(col, 0, m_windowMapWidth - 1);
    row = std::clamp(row, 0, m_windowMapHeight - 1);
    const int value = m_windowAlpha[size_t(row) * m_windowMapWidth + col];
    // The search runs from the last index, and a value not listed falls back to window 0.
    for (size_t i = m_windowValues.size(); i-- > 0;)
        if (m_windowValues[i] == value)
            return int(i);
    return 0;
}

// ---------------------------------------------------------------- release

void CD3DImage::ReleaseTextures()
{
    // The path and placeholder flag are cleared as well, so a later refill cannot reload a source
    // and Draw shows nothing until the next load.
    ReleaseTileTextures();
    m_effect.Reset();
    m_windowMap.Reset();
    m_windowAlpha.clear();
    m_windowMapWidth = m_windowMapHeight = 0;
    m_layout = STileLayout();
    m_path.clear();
    m_placeholder = false;
    m_numberMesh.Reset();
    m_windowValues.clear();
}

void CD3DImage::ReleaseAll()
{
    ReleaseTextures();
    m_source.Release();
    // This drops the shared placeholder pattern for every image on this device. TilePass and
    // LoadPlaceholder make it again when a placeholder next needs it.
    if (m_rc && m_rc->Device())
        m_rc->Device()->SharedTexture(kPlaceholderKey).Reset();
}

} // namespace render
