/*
 * Sets up a small drawing world for render tests: a temporary folder holding a project and library
 * folders, a headless host that is installed as the global tree-node helper, an offscreen render
 * context and an album with one page. A test adds photos, frames or a background to that page,
 * calls Render to draw page 0 and read the pixels back, then turns page points into pixels with
 * PixelOfPagePoint and PixelAt and compares colours with EXPECT_COLOR. The constructor installs
 * the helper and the destructor releases the album before clearing it. The ok flag records whether
 * the offscreen device was created, and tests check it before anything else.
 */
#pragma once
// A small world for drawing tests: a temporary project folder and graphics
// libraries, a headless host, an offscreen render context and an album of one
// 200 x 100 mm page. Pictures are written as PNG files made in the test.
#include "imaging/Image.h"
#include "model/HeadlessHost.h"
#include "model/Nodes.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"
#include "tests/common/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace rendertest {

namespace fs = std::filesystem;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Packs four 8-bit channels as 0xAARRGGBB, the layout QImage::setPixel expects for Format_ARGB32;
// for example Argb(255, 64, 64, 64) is 0xFF404040. Channels are not clamped, so a value above 255
// spills into the next channel.
inline uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Writes a PNG of w x h pixels; argb(x, yFromTop) gives each pixel.
inline void WritePicture(const fs::path& path, int w, int h, const std::function<uint32_t(int, int)>& argb)
{
    // Creating the parent folders first lets callers write straight into library subfolders such
    // as lib/frame/lowres that do not exist yet.
    fs::create_directories(path.parent_path());
    QImage q(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            q.setPixel(x, y, argb(x, y));
    // A failed ASSERT here returns only from this helper, so the caller keeps running with the
    // picture missing.
    ASSERT_TRUE(q.save(QString::fromStdString(path.string()), "PNG")) << path;
}

inline void WriteSolid(const fs::path& path, int w, int h, uint32_t argb)
{
    WritePicture(path, w, h, [argb](int, int) { return argb; });
}

// Linear-light value of an sRGB byte and back.
inline double ToLinear(double v)
{
    v /= 255.0;
    // Standard sRGB decoding to linear light in 0..1; for example byte 128 gives about 0.216.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
inline double ToSrgbByte(double l)
{
    // Returns an unrounded value on the 0..255 scale, which callers pass to lround; for example
    // 127/255 (about 0.498 linear) gives about 187.2, which rounds to 187.
    const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return s * 255.0;
}

// Members are initialised in declaration order, so tmp exists before dir copies its path.
class RenderWorld {
public:
    // Target of w x h pixels; the page (2 units wide) fills it at zoom 1 when w = 2h.
    explicit RenderWorld(int w = 400, int h = 200)
    {
        // Only the project's img folder is created here; library folders are created when
        // WriteLibrary writes into them.
        fs::create_directories(dir / "proj" / "img");
        treeNode::SLibraryFolders folders;
        folders.frames = dir / "lib" / "frame";
        folders.effects = dir / "lib" / "effect";
        folders.images = dir / "lib" / "image";
        host = std::make_unique<treeNode::CHeadlessHost>(folders);
        host->SetProjectFolder(dir / "proj");
        treeNode::SetTreeNodeHelper(host.get());
        std::string error;
        // When this fails, album stays null, so Page, Render and PixelOfPagePoint must not be
        // used; the tests stop on ASSERT_TRUE(w.ok).
        ok = rc.CreateOffscreen(w, h, &error);
        if (!ok) {
            ADD_FAILURE() << "no offscreen device: " << error;
            return;
        }
        // Zoom 1 on both axes with no pan makes the page fill the default 400 x 200 target.
        rc.SetZoom(1.0f, 1.0f);
        album = std::make_unique<treeNode::CVelanzaTreeNode>(&rc);
        album->SetPageSizeMm(200, 100);
        auto page = std::make_unique<treeNode::CPaginaTreeNode>(album.get());
        // Outline and fold lines stay off so that they never darken the pixels the tests sample.
        page->SetShowOutline(false);
        page->SetShowFoldLines(false);
        album->AddChild(std::move(page));
        album->SetCurrentPageIndex(0);
        host->SetRoot(album.get());
    }
    ~RenderWorld()
    {
        // The album and its nodes are destroyed while the global helper still points at the host;
        // only then is the helper cleared.
        album.reset();
        treeNode::SetTreeNodeHelper(nullptr);
    }

    treeNode::CPaginaTreeNode& Page(int i = 0) { return *album->Page(i); }
    fs::path PhotoPath(const std::string& name) const { return dir / "proj" / "img" / name; }
    // A library file in both resolution folders.
    void WriteLibrary(const std::string& kind, const std::string& name, int w, int h,
                      const std::function<uint32_t(int, int)>& argb)
    {
        // The same picture goes into both lowres and highres, so the frame or effect is found
        // whichever resolution the album is set to.
        for (const char* res : {"lowres", "highres"})
            WritePicture(dir / "lib" / kind / res / name, w, h, argb);
    }

    treeNode::CImgTreeNode* AddPhoto(treeNode::CTreeNode& parent, const std::string& name, float x, float y, float sx,
                                     float sy, float rotation = 0.0f)
    {
        // The parent takes ownership through AddChild; the returned raw pointer stays valid only
        // as long as the parent does.
        auto node = std::make_unique<treeNode::CImgTreeNode>("immagine", &parent, treeNode::kKindPhoto, name);
        node->SetPosition(x, y);
        node->SetScale(sx, sy);
        node->SetRotation(rotation);
        auto* raw = node.get();
        parent.AddChild(std::move(node));
        return raw;
    }

    void SetBackground(float r, float g, float b)
    {
        auto bg = std::make_unique<treeNode::CSfondoTreeNode>(&Page());
        bg->red = r;
        bg->green = g;
        bg->blue = b;
        Page().SetBackground(std::move(bg));
    }

    // The default clear colour is opaque green. EXPECT is used instead of ASSERT so that an image
    // is still returned, empty if the read-back failed.
    imaging::CImage Render(uint32_t clear = 0xFF00FF00)
    {
        imaging::CImage img;
        render::SPageFrame frame;
        frame.clearColor = clear;
        frame.neighbours = false;
        frame.selection = true;
        EXPECT_TRUE(render::RenderPageFrame(rc, *album, 0, frame));
        EXPECT_TRUE(rc.ReadBack(img));
        return img;
    }

    // Pixel of the target at a page point (x, y in page units, zoom and pan applied).
    void PixelOfPagePoint(float x, float y, int& col, int& rowFromTop) const
    {
        // Worked example with the default 400 x 200 target at zoom 1 and no pan: the aspect is 2,
        // the point (0, 0) gives column floor(0.5 x 400) = 200 and row 100, and (-0.95, 0.45)
        // gives column 10 and row 10.
        const float vx = x * rc.ZoomX() + rc.PanX(), vy = y * rc.ZoomY() + rc.PanY();
        const float aspect = float(rc.TargetWidth()) / float(rc.TargetHeight());
        col = int(std::floor((vx / aspect + 0.5f) * float(rc.TargetWidth())));
        rowFromTop = int(std::floor((0.5f - vy) * float(rc.TargetHeight())));
    }

    testutil::TempFolder tmp;
    fs::path dir = tmp.path();
    std::unique_ptr<treeNode::CHeadlessHost> host;
    render::CD3DObj rc;
    std::unique_ptr<treeNode::CVelanzaTreeNode> album;
    bool ok = false;
};

inline Rgb PixelAt(const imaging::CImage& img, int col, int rowFromTop)
{
    // CImage rows are stored bottom-up, so the row is flipped. Pixels are read as 4 bytes each in
    // blue, green, red order.
    const uint8_t* p = img.Row(img.Height() - 1 - rowFromTop) + col * 4;
    return {p[2], p[1], p[0]};
}

inline Rgb PagePixel(const RenderWorld& w, const imaging::CImage& img, float x, float y)
{
    int c = 0, r = 0;
    w.PixelOfPagePoint(x, y, c, r);
    return PixelAt(img, c, r);
}

// Each channel must be within tol, inclusive; a large error in one channel fails the check even
// when the others match.
inline bool Near(const Rgb& a, const Rgb& b, int tol)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::string Show(const Rgb& c)
{
    std::ostringstream text;
    text << '(' << c.r << ',' << c.g << ',' << c.b << ')';
    return text.str();
}

// On failure both colours are printed. The actual argument is evaluated twice, so it must not have
// side effects.
#define EXPECT_COLOR(actual, expected, tol)                                                                            \
    EXPECT_TRUE(::rendertest::Near((actual), (expected), (tol)))                                                       \
            << "got " << ::rendertest::Show(actual) << " want " << ::rendertest::Show(expected)

} // namespace rendertest
