#pragma once
// The small OpenGL 3.3 core device layer every page is drawn through, on the
// screen (a QOpenGLWidget's context) and offscreen (an EGL surfaceless
// context with framebuffer objects). It offers what the page code needs:
// textures (sRGB or plain, zero-filled, uploaded from our top-down BGRA
// rows), two texture stages in one shader (the picture modulated by a
// texture factor, an effect mask on the second coordinate pair), alpha
// blending, an alpha test, stencil with increment/decrement-saturate,
// replace and equal, two user clip planes, lines through a transform, render
// targets with read-back, and save/restore of the raster state as a value.
//
// Every call needs the device's context to be current on the calling thread.
// Textures may be destroyed anywhere: their names go to a queue that the
// device empties the next time it draws (or when it is destroyed).
#include "render/Matrix.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef unsigned int GLuint;

namespace imaging {
class CImage;
}

namespace render {

// One vertex of a quad or line: position, diffuse colour 0xAARRGGBB, two
// texture coordinate pairs (pair 0 the picture, pair 1 the effect mask).
// 32 bytes.
struct Vertex {
    float x = 0, y = 0, z = 0;
    uint32_t diffuse = 0xFFFFFFFF;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
static_assert(sizeof(Vertex) == 32);

// One vertex of a lit mesh (the extruded texts): position and normal.
struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = -1;
};
static_assert(sizeof(MeshVertex) == 24);

// Names of GL objects whose owners went away, deleted by the device with its
// context current. Shared by the device and every texture it made; outlives
// the device when textures do (the names then died with the context).
class CDeletionQueue {
public:
    void Push(GLuint texture);
    // Buffers and vertex arrays of meshes.
    void PushBuffer(GLuint buffer);
    void PushVertexArray(GLuint vao);
    std::vector<GLuint> Take();
    std::vector<GLuint> TakeBuffers();
    std::vector<GLuint> TakeVertexArrays();
    void MarkDead();

private:
    std::mutex m_mutex;
    std::vector<GLuint> m_textures;
    std::vector<GLuint> m_buffers;
    std::vector<GLuint> m_vertexArrays;
    bool m_dead = false;
};

// Owner of one mesh of a device (vertex and index buffers). Move-only.
class CGLMesh {
public:
    CGLMesh() = default;
    ~CGLMesh() { Reset(); }
    CGLMesh(CGLMesh&& o) noexcept { *this = std::move(o); }
    CGLMesh& operator=(CGLMesh&& o) noexcept;
    CGLMesh(const CGLMesh&) = delete;
    CGLMesh& operator=(const CGLMesh&) = delete;

    void Reset();
    bool IsValid() const { return m_vao != 0; }
    size_t IndexCount() const { return m_indexCount; }

private:
    friend class CGLDevice;
    std::shared_ptr<CDeletionQueue> m_queue;
    GLuint m_vao = 0;
    GLuint m_vbo = 0;
    GLuint m_ibo = 0;
    size_t m_indexCount = 0;
};

// Owner of one texture of a device. Move-only.
class CGLTexture {
public:
    CGLTexture() = default;
    ~CGLTexture() { Reset(); }
    CGLTexture(CGLTexture&& o) noexcept { *this = std::move(o); }
    CGLTexture& operator=(CGLTexture&& o) noexcept;
    CGLTexture(const CGLTexture&) = delete;
    CGLTexture& operator=(const CGLTexture&) = delete;

    void Reset();
    bool IsValid() const { return m_id != 0; }
    GLuint Id() const { return m_id; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsSrgb() const { return m_srgb; }

private:
    friend class CGLDevice;
    std::shared_ptr<CDeletionQueue> m_queue;
    GLuint m_id = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_srgb = false;
};

enum class CompareFunc { Always, Equal, LessEqual, GreaterEqual, Greater, Less };
enum class StencilOp { Keep, IncrSat, DecrSat, Replace };
enum class TexAddress { Clamp, Border, Wrap };
enum class TexFilter { Linear, Point };

// User clip planes the device offers: the flaps of an extended page take at
// most two, the page's own edges four.
inline constexpr int kClipPlanes = 6;

// The raster state, kept by the device and applied at each draw. Copy it to
// save, assign it back to restore (the page code's state blocks).
struct RasterState {
    bool blend = true;      // source alpha / inverse source alpha
    bool colorWrite = true; // false: blend zero / one, only stencil changes
    bool alphaTest = false;
    CompareFunc alphaFunc = CompareFunc::Always;
    int alphaRef = 0; // 0..255, compared with the fragment's alpha byte
    bool stencil = false;
    CompareFunc stencilFunc = CompareFunc::Always; // reference <func> stored value
    int stencilRef = 0;
    StencilOp stencilPass = StencilOp::Keep;
    unsigned clipPlaneMask = 0;            // bit i: plane i on
    float clipPlanes[kClipPlanes][4] = {}; // a x + b y + c z + d >= 0 is kept (world space)
    bool srgbWrite = false;                // blend in linear light (sRGB targets)
    // Depth test and depth writes; only meshes use them, the flat page
    // content never does.
    bool depthTest = false;
    bool depthWrite = true;
    CompareFunc depthFunc = CompareFunc::LessEqual; // incoming <func> stored (Always, Equal, LessEqual, Less)
    // Pushes the depth a mesh writes one resolvable step away from the
    // viewer (a depth-only pass that the colour pass then meets with Less).
    bool depthBias = false;
};

// How the fragment colour is made.
enum class ColorSource {
    Diffuse,    // vertex colour x material colour
    Texture,    // texture colour; alpha = texture alpha x texture factor alpha
    TextureRaw, // texture colour and alpha (window marks); no texture: opaque white
};

struct TextureStage {
    const CGLTexture* texture = nullptr;
    TexMat transform;
    TexAddress address = TexAddress::Clamp;
    TexFilter filter = TexFilter::Linear;
};

// Per-draw inputs of the shader.
struct DrawParams {
    ColorSource source = ColorSource::Diffuse;
    float material[4] = {1, 1, 1, 1}; // multiplies the vertex colour (Diffuse)
    float factorAlpha = 1.0f;         // texture factor alpha (Texture)
    TextureStage stage0;
    // Discard fragments whose stage-0 coordinates fall outside [0, 1): one
    // tile of a picture split into several owns exactly its part of the quad.
    bool tileClip = false;
    // Effect mask: colour and alpha modulated by twice the mask (clamped).
    TextureStage stage1;
};

// Per-draw inputs of a mesh: one directional light with diffuse and specular
// terms (colours 0..1, RGBA). Lighting off draws the diffuse colour flat.
struct MeshParams {
    bool lighting = true;
    float diffuse[4] = {1, 1, 1, 1}; // material diffuse; its alpha is the fragment's
    float ambient[3] = {0, 0, 0};    // added to the lit colour
    bool specular = false;
    float specularColor[3] = {0, 0, 0};
    float power = 0.0f;                  // specular exponent; 0 lights every face turned to the light
    float lightDirection[3] = {0, 0, 1}; // where the light shines to, world space
    // Faces are lit on the side the viewer sees (a sheet without a back).
    bool twoSided = false;
    // Indices drawn: [firstIndex, firstIndex + indexCount); count 0 = all.
    size_t firstIndex = 0;
    size_t indexCount = 0;
};

// An offscreen colour + depth/stencil target.
class CRenderTarget {
public:
    ~CRenderTarget();
    GLuint Framebuffer() const { return m_fbo; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsSrgb() const { return m_srgb; }

private:
    friend class CGLDevice;
    GLuint m_fbo = 0;
    GLuint m_color = 0;
    GLuint m_depthStencil = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_srgb = false;
};

// Counters for tests and benchmarks.
struct DeviceStats {
    uint64_t texturesCreated = 0;
    uint64_t textureUploads = 0; // glTexSubImage2D calls
    uint64_t uploadedBytes = 0;
    uint64_t draws = 0;
};

class CGLDevice {
public:
    // Builds the device on the context current on this thread (compiles the
    // shaders, makes the buffers). Nothing, with a reason, on failure.
    static std::unique_ptr<CGLDevice> CreateOnCurrentContext(std::string* error = nullptr);
    ~CGLDevice();
    CGLDevice(const CGLDevice&) = delete;
    CGLDevice& operator=(const CGLDevice&) = delete;

    // Largest texture side: the GL limit, lowered by SetTextureSizeLimit.
    int MaxTextureSize() const;
    int HardwareMaxTextureSize() const { return m_hwMaxTexture; }
    // Process-wide cap on the texture side (0 = none); tests lower it to force tiling.
    static void SetTextureSizeLimit(int limit);
    static int TextureSizeLimit();

    // An RGBA texture (sRGB-encoded when asked), zero-filled unless the
    // caller is about to upload every texel. Invalid when the size is out of
    // range or GL fails.
    CGLTexture CreateTexture(int width, int height, bool srgb, bool zeroFill = true);
    // Writes rows into a texture: `rows` holds h rows of w BGRA pixels, the
    // first row being texture row y (the top of the picture), `stride` bytes apart.
    bool Upload(const CGLTexture& texture, int x, int y, int w, int h, const uint8_t* rows, int stride);

    // Offscreen targets.
    std::unique_ptr<CRenderTarget> CreateRenderTarget(int width, int height, bool srgb, std::string* error = nullptr);
    // Makes fbo (0 is the window system's) the target of the following draws.
    void BindTarget(GLuint fbo, int width, int height, bool srgbCapable);
    GLuint BoundFramebuffer() const { return m_targetFbo; }
    int TargetWidth() const { return m_targetWidth; }
    int TargetHeight() const { return m_targetHeight; }
    // Reads the bound target into a new 4-channel image (rows bottom-up, as
    // the image layout wants).
    bool ReadBack(imaging::CImage& out);

    void Clear(uint32_t argb, float depth, int stencil);

    RasterState& State() { return m_state; }
    const RasterState& State() const { return m_state; }
    // Returns to the defaults (blend on, no test, no clip planes).
    void ResetState() { m_state = RasterState(); }

    // Draws a quad (top-left, top-right, bottom-left, bottom-right) as a
    // triangle strip: position through world, then viewProjection.
    void DrawQuad(const Vertex quad[4], const Mat4& world, const Mat4& viewProjection, const DrawParams& params);
    // A mesh of triangles (three indices each) on this device; invalid when
    // empty or when GL fails.
    CGLMesh CreateMesh(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices);
    // Draws a mesh: position through world then viewProjection, normals
    // through world (inverse transpose, so scalings keep them square to the
    // surface), lit in world space with the viewer looking along +z. The
    // raster state applies (stencil, clip planes, blending, depth).
    void DrawMesh(const CGLMesh& mesh, const Mat4& world, const Mat4& viewProjection, const MeshParams& params);
    // Draws a 1-pixel line strip through the transform (page units in).
    void DrawLineStrip(const float* xy, int points, const Mat4& transform, uint32_t argb);

    // Deletes the names of textures released since the last call.
    void FlushDeletions();
    const std::shared_ptr<CDeletionQueue>& DeletionQueue() const { return m_queue; }

    // Textures shared by every picture of the device (the placeholder), by key.
    CGLTexture& SharedTexture(int key) { return m_shared[key]; }

    // Unique number of this device in the process (never reused), so that
    // resources can tell their device from a later one at the same address.
    uint64_t Serial() const { return m_serial; }

    const DeviceStats& Stats() const { return m_stats; }
    void ResetStats() { m_stats = DeviceStats(); }

private:
    CGLDevice() = default;
    bool Init(std::string* error);
    void ApplyRaster();
    void SetupSampler(int unit, const TextureStage& stage);

    std::shared_ptr<CDeletionQueue> m_queue;
    std::map<int, CGLTexture> m_shared;
    uint64_t m_serial = 0;
    RasterState m_state;
    DeviceStats m_stats;
    GLuint m_program = 0;
    GLuint m_meshProgram = 0;
    GLuint m_vao = 0;
    GLuint m_vbo = 0;
    GLuint m_samplers[2] = {0, 0};
    int m_hwMaxTexture = 0;
    GLuint m_targetFbo = 0;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    bool m_targetSrgb = false;
    // Uniform locations.
    int u_world = -1, u_viewProj = -1, u_texMat0 = -1, u_texMat1 = -1, u_clip = -1;
    int u_source = -1, u_hasTex0 = -1, u_material = -1, u_factorAlpha = -1, u_tileClip = -1;
    int u_effect = -1, u_alphaFunc = -1, u_alphaRef = -1, u_encodeSrgb = -1;
    int u_tex0 = -1, u_tex1 = -1;
    // Mesh program uniform locations.
    int m_world = -1, m_viewProj = -1, m_normalMat = -1, m_clip = -1, m_lighting = -1, m_diffuse = -1;
    int m_ambient = -1, m_specOn = -1, m_specColor = -1, m_power = -1, m_toLight = -1, m_twoSided = -1;
};

// An EGL surfaceless context (OpenGL 3.3 core) for offscreen drawing; no
// display server needed. Each context belongs to the thread that makes it
// current.
class COffscreenContext {
public:
    static std::unique_ptr<COffscreenContext> Create(std::string* error = nullptr);
    ~COffscreenContext();
    bool MakeCurrent();
    void DoneCurrent();

private:
    COffscreenContext() = default;
    void* m_display = nullptr;
    void* m_context = nullptr;
};

} // namespace render
