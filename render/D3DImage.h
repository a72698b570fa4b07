#pragma once
// CD3DImage: the drawable form of a placed bitmap (photograph, library
// graphic, frame, background picture, selection handle). It owns the
// picture's textures on one render context, split into power-of-two tiles no
// larger than the device allows, the colour adjustment applied while the
// tiles were filled, an optional effect mask, and for frames the window map
// that says where the frame's photographs show through.
//
// Frames cut their windows through the stencil buffer with the draw modes
// below; the page drawing code (SceneDraw.h) runs the sequence.
#include "imaging/Image.h"
#include "imaging/ImgColor.h"
#include "imaging/Processing.h"
#include "model/ObjectGeometry.h"
#include "render/GLDevice.h"
#include "render/Matrix.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

class CD3DObj;

// Draw modes: the low 31 bits choose the mode; kDrawNoStencil turns the
// stencil test off in InsideWindow and FrameOverWindows.
enum DrawMode : uint32_t {
    kDrawNormal = 0,
    kDrawMarkWindow = 1,       // a frame marks one window in the stencil (no colour)
    kDrawInsideWindow = 2,     // a photograph only where its window is marked
    kDrawFrameOverWindows = 3, // the frame over its photographs, marks cleared
    kDrawUnmarkWindow = 4,     // a frame removes the mark of one window (no colour)
    kDrawNoStencil = 0x80000000u,
};

// Window value of a frame without window map: one window over the whole frame.
inline constexpr int kDefaultWindowValue = 30;

// Bytes of all picture tiles alive in the process (width x height x 4 each).
int64_t TextureMemory();

// --- the sizing rules, exposed for the tests

struct STargetSizeRequest {
    int fileWidth = 0;
    int fileHeight = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    float pixelsPerUnit = 1.0f;
    int maxTextureWidth = 2048;
    int maxTextureHeight = 2048;
    bool bicubic = true;
};
// Pixel size of the textures of a picture loaded at full resolution.
void ComputeTargetSize(const STargetSizeRequest& r, int& width, int& height);

struct STileLayout {
    int tileWidth = 0;
    int tileHeight = 0;
    int columns = 0;
    int rows = 0;
    float uExtent = 1.0f; // part of the tile grid the picture covers
    float vExtent = 1.0f;
    float du = 0.0f; // half a texel inside the edges with exactly one tile
    float dv = 0.0f;
};
STileLayout ComputeTileLayout(int width, int height, int maxTextureWidth, int maxTextureHeight);

// "dir/name.ext" -> "dir/name.msk.ext".
std::string WindowMapPath(const std::string& picturePath);
// Window values from the alpha histogram of a shifted window map: every
// value 1..255 covering more than 1 % of the pixels, ascending.
std::vector<int> WindowValuesFromHistogram(const std::array<uint32_t, 256>& alphaCounts, int64_t pixels);

// Whether textures use bicubic sizing ("Bicubic Resizing", default on). A
// source, when installed, is asked each time a texture size is worked out
// (the settings, so that a changed value applies to the next picture
// loaded); SetBicubicResizing fixes the value and removes the source.
using BicubicResizingSource = bool (*)();
void SetBicubicResizingSource(BicubicResizingSource source);
void SetBicubicResizing(bool on);
bool BicubicResizing();

class CD3DImage {
public:
    explicit CD3DImage(CD3DObj* renderContext);
    ~CD3DImage();
    CD3DImage(const CD3DImage&) = delete;
    CD3DImage& operator=(const CD3DImage&) = delete;

    // --- geometry
    void SetPosition(float x, float y);
    void MoveBy(float dx, float dy) { SetPosition(m_x + dx, m_y + dy); }
    void SetScale(float sx, float sy);
    void SetRotation(float radians);
    void RotateBy(float radians) { SetRotation(m_rotation + radians); }
    // Position, scales and rotation of a node.
    void SetGeometry(const treeNode::CObjectGeometry& g);
    float Aspect() const { return m_aspect; }
    float Height() const { return m_height; }
    const Mat4& World() const { return m_world; }
    void SetHitScale(float s) { m_hitScale = s; }

    // --- loading
    // Loads the picture (low resolution: through its reduced 1024-pixel
    // copy); geometry only: reads the pixel size alone and makes no tiles.
    // Then looks for the window map beside the picture. False when the
    // picture cannot be read (the object then shows the "missing picture" mark).
    bool Load(const std::string& path, bool lowResolution, bool geometryOnly, std::string* error = nullptr);
    // Whether low-resolution loads keep the reduced copy inside the file
    // (photographs; graphics with transparency must not get a JPEG copy).
    void SetKeepReducedCopy(bool keep) { m_keepReducedCopy = keep; }
    // Tiles from a picture in memory (the handle pictures).
    bool LoadFromImage(const imaging::CImage& picture);
    // The placeholder picture of an empty template slot (repeated twice each
    // way) with the slot's number in black digits.
    bool LoadPlaceholder(int number);
    // Shows the "missing picture" mark in place of a picture that could not
    // be read (what Load does when reading fails).
    bool ShowMissingMark();
    // Effect mask: degrees (0, 90, 180, -90) and mirror code (-1 both, 0
    // horizontal, 1 vertical, other none).
    bool LoadEffect(const std::string& path, int degrees, int mirror, std::string* error = nullptr);
    void RemoveEffect();
    void SetEffectTransform(int degrees, int mirror);

    // --- colour: alpha is applied when drawing, the rest while filling tiles.
    // Refills the tiles only when the six fill values change.
    void SetColor(const CImgColor& color);
    const CImgColor& Color() const { return m_color; }
    bool RefillTiles();

    // --- drawing
    void Draw(uint32_t mode, int windowIndex);

    // --- hit tests, view coordinates
    bool HitPoint(float x, float y) const;
    bool HitRect(float left, float top, float right, float bottom) const;
    // The frame window under a point; 0 when none matches.
    int WindowAt(float x, float y) const;

    // --- release
    void ReleaseTextures();
    void ReleaseAll();
    void FreeSource() { m_source.Release(); }

    // --- state, for tests and the page code
    bool HasTextures() const { return !m_tiles.empty(); }
    bool IsPlaceholder() const { return m_placeholder; }
    bool HasEffect() const { return m_effect.IsValid(); }
    bool HasWindowMap() const { return m_windowMap.IsValid(); }
    bool HasSource() const { return m_source.IsValid(); }
    const STileLayout& Layout() const { return m_layout; }
    int TargetWidth() const { return m_targetWidth; }
    int TargetHeight() const { return m_targetHeight; }
    const std::vector<int>& WindowValues() const { return m_windowValues; }
    const std::string& Path() const { return m_path; }
    bool IsLowResolution() const { return m_lowResolution; }
    CD3DObj* RenderContext() const { return m_rc; }

private:
    void UpdateWorld();
    bool ColourMatrixNeededForFill() const;
    bool EnsurePlaceholderTexture();
    bool CreateTiles(int width, int height);
    void BuildQuad(float uExtent, float vExtent, float du, float dv);
    bool ReloadSource(std::string* error);
    void LoadWindowMap();
    void ReleaseTileTextures();
    DrawParams ImageStage() const;
    void TilePass(DrawParams params);
    void WindowMapPass();

    CD3DObj* m_rc = nullptr;
    float m_x = 0, m_y = 0;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotation = 0;
    Mat4 m_world;
    int m_effectDegrees = 0;
    int m_effectMirror = 2;
    Vertex m_quad[4];
    std::vector<CGLTexture> m_tiles;
    CGLTexture m_effect;
    CGLTexture m_windowMap;
    std::vector<uint8_t> m_windowAlpha; // the shifted map's alpha, top row first
    int m_windowMapWidth = 0;
    int m_windowMapHeight = 0;
    imaging::CImage m_source;
    std::string m_path;
    bool m_lowResolution = false;
    bool m_keepReducedCopy = false;
    CImgColor m_color; // what the tiles were filled with (alpha aside)
    float m_aspect = 0.5f;
    float m_height = 1.0f;
    bool m_placeholder = false;
    CGLMesh m_numberMesh; // the slot number of a placeholder
    STileLayout m_layout;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    std::vector<int> m_windowValues;
    float m_hitScale = 1.0f;
};

} // namespace render
