/*
 * Runs the renderer on an OpenGL 3.3 core context. It provides two shader programs (one for
 * textured or coloured quads and line strips, one for lit meshes), textures, meshes, offscreen
 * render targets, and an EGL surfaceless context to host them. Textures and meshes hold a share of
 * the device's deletion queue, so dropping them only records their GL names under a mutex;
 * FlushDeletions then deletes those names with the context current. The raster state lives in
 * m_state, and ApplyRaster pushes it to GL inside each draw call. Each device takes a serial from
 * a process-wide counter, so holders can tell whether an object was made on the current device.
 */
#include "render/GLDevice.h"

#include "imaging/Image.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace render {

// ---------------------------------------------------------------- deletion queue

void CDeletionQueue::Push(GLuint texture)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After MarkDead there is no device left to delete names, so late names are dropped instead of
    // piling up.
    if (!m_dead)
        m_textures.push_back(texture);
}

void CDeletionQueue::PushBuffer(GLuint buffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dead)
        m_buffers.push_back(buffer);
}

void CDeletionQueue::PushVertexArray(GLuint vao)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dead)
        m_vertexArrays.push_back(vao);
}

std::vector<GLuint> CDeletionQueue::Take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Hands over the whole list and leaves it empty, so each name is returned once; the caller
    // deletes the names outside the lock.
    return std::exchange(m_textures, {});
}

std::vector<GLuint> CDeletionQueue::TakeBuffers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_buffers, {});
}

std::vector<GLuint> CDeletionQueue::TakeVertexArrays()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_vertexArrays, {});
}

// Forgets pending names without deleting them; the device's destructor calls it after its last
// FlushDeletions.
void CDeletionQueue::MarkDead()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dead = true;
    m_textures.clear();
    m_buffers.clear();
    m_vertexArrays.clear();
}

// Queues this mesh's own names before taking the other's; the source is left with zeros and no
// queue, so its own Reset or destruction queues nothing twice.
CGLMesh& CGLMesh::operator=(CGLMesh&& o) noexcept
{
    if (this != &o) {
        Reset();
        m_queue = std::move(o.m_queue);
        m_vao = std::exchange(o.m_vao, 0);
        m_vbo = std::exchange(o.m_vbo, 0);
        m_ibo = std::exchange(o.m_ibo, 0);
        m_indexCount = std::exchange(o.m_indexCount, 0);
    }
    return *this;
}

// Names are queued only while a queue is held; dropping m_queue releases this mesh's share of it,
// and a mesh that was never created holds none.
void CGLMesh::Reset()
{
    if (m_queue) {
        if (m_vao)
            m_queue->PushVertexArray(m_vao);
        if (m_vbo)
            m_queue->PushBuffer(m_vbo);
        if (m_ibo)
            m_queue->PushBuffer(m_ibo);
    }
    m_vao = m_vbo = m_ibo = 0;
    m_indexCount = 0;
    m_queue.reset();
}

// Same hand-over as the mesh: own name queued first, the source emptied so it cannot queue the
// same name again.
CGLTexture& CGLTexture::operator=(CGLTexture&& o) noexcept
{
    if (this != &o) {
        Reset();
        m_queue = std::move(o.m_queue);
        m_id = std::exchange(o.m_id, 0);
        m_width = std::exchange(o.m_width, 0);
        m_height = std::exchange(o.m_height, 0);
        m_srgb = std::exchange(o.m_srgb, false);
    }
    return *this;
}

void CGLTexture::Reset()
{
    if (m_id && m_queue)
        m_queue->Push(m_id);
    m_id = 0;
    m_width = m_height = 0;
    m_queue.reset();
}

// ---------------------------------------------------------------- shaders

namespace {

// World positions also feed the six clip distances, and a plane sent as all zeros gives distance
// 0. The packed colour arrives as bytes B, G, R, A and .bgra reorders it to RGBA. Each texture
// coordinate is multiplied as (u, v, 1) by a 3 x 3 matrix, so it can carry scale and offset.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;   // bytes B, G, R, A
layout(location = 2) in vec2 aTex0;
layout(location = 3) in vec2 aTex1;
uniform mat4 uWorld;
uniform mat4 uViewProj;
uniform mat3 uTexMat0;
uniform mat3 uTexMat1;
uniform vec4 uClipPlane[6];
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
out float gl_ClipDistance[6];
void main()
{
    vec4 world = uWorld * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = dot(world, uClipPlane[i]);
    vColor = aColor.bgra;
    vTex0 = (uTexMat0 * vec3(aTex0, 1.0)).xy;
    vTex1 = (uTexMat1 * vec3(aTex1, 1.0)).xy;
}
)";

// Stage 0: the picture (or the vertex colour); stage 1: the effect mask;
// then the alpha test. uSource: 0 diffuse, 1 texture with factor, 2 raw texture.
const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
uniform int uSource;
uniform bool uHasTex0;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec4 uMaterial;
uniform float uFactorAlpha;
uniform bool uTileClip;
uniform bool uEffect;
uniform int uAlphaFunc;   // 0 always, 1 >=, 2 >, 3 ==, 4 <=
uniform float uAlphaRef;
uniform bool uEncodeSrgb;
out vec4 fragColor;

vec3 toSrgb(vec3 c)
{
    vec3 lo = c * 12.92;
    vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(lo, hi, step(vec3(0.0031308), c));
}

void main()
{
    vec4 c;
    if (uSource == 0) {
        c = vColor * uMaterial;
    } else {
        if (uTileClip && (vTex0.x < 0.0 || vTex0.y < 0.0 || vTex0.x >= 1.0 || vTex0.y >= 1.0))
            discard;
        vec4 t = uHasTex0 ? texture(uTex0, vTex0) : vec4(1.0);
        c = vec4(t.rgb, uSource == 1 ? t.a * uFactorAlpha : t.a);
    }
    if (uEffect)
        c = clamp(c * texture(uTex1, vTex1) * 2.0, 0.0, 1.0);
    if (uAlphaFunc != 0) {
        float a = floor(c.a * 255.0 + 0.5);
        bool pass = uAlphaFunc == 1 ? a >= uAlphaRef
                  : uAlphaFunc == 2 ? a > uAlphaRef
                  : uAlphaFunc == 3 ? a == uAlphaRef
                  : a <= uAlphaRef;
        if (!pass)
            discard;
    }
    if (uEncodeSrgb)
        c.rgb = toSrgb(c.rgb);
    fragColor = c;
}
)";

// Lit meshes: one directional light, diffuse and specular, per fragment (the
// faces are flat or gently curved, so this matches per-vertex lighting).
const char* kMeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uWorld;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uClipPlane[6];
out vec3 vNormal;
out float gl_ClipDistance[6];
void main()
{
    vec4 world = uWorld * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = dot(world, uClipPlane[i]);
    vNormal = uNormalMat * aNormal;
}
)";

// Unlit draws (the text's shadow) output the diffuse colour as it is. Lit draws add ambient to the
// Lambert term and cut highlights on faces turned away from the light. A power of 0 gives the full
// specular colour. The alpha always comes from uDiffuse. Two-sided flips a normal with positive z
// so it points at the viewer along -z.
const char* kMeshFragmentShader = R"(#version 330 core
in vec3 vNormal;
uniform bool uLighting;
uniform vec4 uDiffuse;
uniform vec3 uAmbient;
uniform bool uSpecular;
uniform vec3 uSpecularColor;
uniform float uPower;
uniform vec3 uToLight;   // unit vector towards the light
uniform bool uTwoSided;  // light the side that faces the viewer
out vec4 fragColor;
void main()
{
    if (!uLighting) {
        fragColor = uDiffuse;
        return;
    }
    float len = length(vNormal);
    vec3 n = len > 1e-12 ? vNormal / len : vec3(0.0);
    if (uTwoSided && n.z > 0.0)
        n = -n;
    float d = max(dot(n, uToLight), 0.0);
    vec3 c = uDiffuse.rgb * d + uAmbient;
    if (uSpecular && d > 0.0) {
        // Viewer along -z at infinity: the half vector of light and viewer.
        vec3 h = normalize(uToLight + vec3(0.0, 0.0, -1.0));
        float s = max(dot(n, h), 0.0);
        c += uSpecularColor * (uPower > 0.0 ? pow(s, uPower) : 1.0);
    }
    fragColor = vec4(clamp(c, 0.0, 1.0), uDiffuse.a);
}
)";

// Returns 0 on failure, with the driver's log (cut to 2047 characters) in error and the shader
// object already deleted.
GLuint CompileShader(GLenum type, const char* source, std::string* error)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error)
            *error = std::string("shader compilation failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The shaders can be deleted right after linking because the program keeps them until it is
// deleted itself. On any failure the returned 0 comes with the message of the stage that failed.
GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error)
{
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, error);
    if (!vs)
        return 0;
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        if (error)
            *error = std::string("shader link failed: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Any value not listed maps to GL_ALWAYS.
GLenum CompareOf(CompareFunc f)
{
    switch (f) {
    case CompareFunc::Equal: return GL_EQUAL;
    case CompareFunc::LessEqual: return GL_LEQUAL;
    case CompareFunc::GreaterEqual: return GL_GEQUAL;
    case CompareFunc::Greater: return GL_GREATER;
    case CompareFunc::Less: return GL_LESS;
    default: return GL_ALWAYS;
    }
}

GLenum StencilOpOf(StencilOp op)
{
    switch (op) {
    // GL_INCR and GL_DECR clamp at the ends of the stencil range, matching the saturating
    // operations.
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Replace: return GL_REPLACE;
    default: return GL_KEEP;
    }
}

// Process-wide cap on texture size shared by all devices; 0 means the hardware maximum alone
// applies.
std::atomic<int> g_textureSizeLimit{0};

// Forgets errors left by earlier calls (ours or the widget toolkit's), so
// that the check after an operation reports that operation.
void ClearGlErrors()
{
    // Bounded to 32 reads so the loop ends even when the context keeps reporting errors.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
}
// Pre-incremented in Init, so the first device gets 1 and a serial of 0 never matches a live
// device.
std::atomic<uint64_t> g_deviceSerial{0};

} // namespace

// ---------------------------------------------------------------- device

void CGLDevice::SetTextureSizeLimit(int limit) { g_textureSizeLimit = std::max(0, limit); }
int CGLDevice::TextureSizeLimit() { return g_textureSizeLimit; }

// For example, a limit of 4096 on hardware allowing 16384 gives 4096, and a limit of 0 gives
// 16384.
int CGLDevice::MaxTextureSize() const
{
    const int limit = g_textureSizeLimit;
    return limit > 0 ? std::min(limit, m_hwMaxTexture) : m_hwMaxTexture;
}

// On failure the partly built device is destroyed here; its destructor tests each handle, so it
// frees only what Init managed to make.
std::unique_ptr<CGLDevice> CGLDevice::CreateOnCurrentContext(std::string* error)
{
    std::unique_ptr<CGLDevice> device(new CGLDevice());
    if (!device->Init(error))
        return nullptr;
    return device;
}

bool CGLDevice::Init(std::string* error)
{
    // epoxy reports the version as ten times the major number plus the minor, so 33 is 3.3.
    if (epoxy_gl_version() < 33) {
        if (error)
            *error = "OpenGL 3.3 is not available";
        return false;
    }
    ClearGlErrors();
    m_queue = std::make_shared<CDeletionQueue>();
    // The serial is taken before the programs are linked, so a device that fails later still uses
    // up a number.
    m_serial = ++g_deviceSerial;
    m_program = LinkProgram(kVertexShader, kFragmentShader, error);
    if (!m_program)
        return false;
    m_meshProgram = LinkProgram(kMeshVertexShader, kMeshFragmentShader, error);
    if (!m_meshProgram)
        return false;
    // A uniform the compiler removed gets location -1, and GL silently ignores glUniform calls on
    // it.
    m_world = glGetUniformLocation(m_meshProgram, "uWorld");
    m_viewProj = glGetUniformLocation(m_meshProgram, "uViewProj");
    m_normalMat = glGetUniformLocation(m_meshProgram, "uNormalMat");
    m_clip = glGetUniformLocation(m_meshProgram, "uClipPlane");
    m_lighting = glGetUniformLocation(m_meshProgram, "uLighting");
    m_diffuse = glGetUniformLocation(m_meshProgram, "uDiffuse");
    m_ambient = glGetUniformLocation(m_meshProgram, "uAmbient");
    m_specOn = glGetUniformLocation(m_meshProgram, "uSpecular");
    m_specColor = glGetUniformLocation(m_meshProgram, "uSpecularColor");
    m_power = glGetUniformLocation(m_meshProgram, "uPower");
    m_toLight = glGetUniformLocation(m_meshProgram, "uToLight");
    m_twoSided = glGetUniformLocation(m_meshProgram, "uTwoSided");
    u_world = glGetUniformLocation(m_program, "uWorld");
    u_viewProj = glGetUniformLocation(m_program, "uViewProj");
    u_texMat0 = glGetUniformLocation(m_program, "uTexMat0");
    u_texMat1 = glGetUniformLocation(m_program, "uTexMat1");
    u_clip = glGetUniformLocation(m_program, "uClipPlane");
    u_source = glGetUniformLocation(m_program, "uSource");
    u_hasTex0 = glGetUniformLocation(m_program, "uHasTex0");
    u_material = glGetUniformLocation(m_program, "uMaterial");
    u_factorAlpha = glGetUniformLocation(m_program, "uFactorAlpha");
    u_tileClip = glGetUniformLocation(m_program, "uTileClip");
    u_effect = glGetUniformLocation(m_program, "uEffect");
    u_alphaFunc = glGetUniformLocation(m_program, "uAlphaFunc");
    u_alphaRef = glGetUniformLocation(m_program, "uAlphaRef");
    u_encodeSrgb = glGetUniformLocation(m_program, "uEncodeSrgb");
    u_tex0 = glGetUniformLocation(m_program, "uTex0");
    u_tex1 = glGetUniformLocation(m_program, "uTex1");

    // One dynamic buffer of 64 vertices is shared by DrawQuad (4 vertices) and DrawLineStrip,
    // which is why line strips are limited to 64 points.
    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_vbo);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(Vertex) * 64, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    // The packed 32-bit colour is read as four normalised unsigned bytes, giving 0..1 per channel
    // in the shader.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u0)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u1)));
    glBindVertexArray(0);
    // Samplers for texture units 0 and 1, reconfigured on every draw; their transparent black
    // border shows wherever Border addressing falls outside the picture.
    glGenSamplers(2, m_samplers);
    const float border[4] = {0, 0, 0, 0};
    for (GLuint s : m_samplers)
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);

    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    // Falls back to 2048 if the query returns nothing usable.
    m_hwMaxTexture = maxTex > 0 ? maxTex : 2048;
    // A single check covers every call since ClearGlErrors, from program setup to the size query.
    if (glGetError() != GL_NO_ERROR) {
        if (error)
            *error = "OpenGL error while setting up the device";
        return false;
    }
    return true;
}

CGLDevice::~CGLDevice()
{
    // The context is current (the owner makes sure); free what is left.
    m_shared.clear();
    FlushDeletions();
    if (m_queue)
        m_queue->MarkDead();
    if (m_program)
        glDeleteProgram(m_program);
    if (m_meshProgram)
        glDeleteProgram(m_meshProgram);
    if (m_vbo)
        glDeleteBuffers(1, &m_vbo);
    if (m_vao)
        glDeleteVertexArrays(1, &m_vao);
    if (m_samplers[0])
        glDeleteSamplers(2, m_samplers);
}

// Needs this device's context current. Each list is taken under the queue's lock and deleted
// outside it.
void CGLDevice::FlushDeletions()
{
    if (!m_queue)
        return;
    std::vector<GLuint> names = m_queue->Take();
    if (!names.empty())
        glDeleteTextures(GLsizei(names.size()), names.data());
    std::vector<GLuint> vaos = m_queue->TakeVertexArrays();
    if (!vaos.empty())
        glDeleteVertexArrays(GLsizei(vaos.size()), vaos.data());
    std::vector<GLuint> buffers = m_queue->TakeBuffers();
    if (!buffers.empty())
        glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
}

CGLTexture CGLDevice::CreateTexture(int width, int height, bool srgb, bool zeroFill)
{
    CGLTexture t;
    // Sizes outside 1..hardware maximum give an invalid texture without touching GL.
    if (width < 1 || height < 1 || width > m_hwMaxTexture || height > m_hwMaxTexture)
        return t;
    ClearGlErrors();
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // A single mip level keeps the texture complete under the non-mipmapped filters the samplers
    // use.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Resets the unpack layout so the zero bands below read tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Zeros are uploaded in bands of at most 256 rows, so the scratch buffer stays small: a
    // 4000-pixel-wide texture needs 4000 * 4 * 256 = 4,096,000 bytes whatever its height.
    std::vector<uint8_t> zero(zeroFill ? size_t(width) * 4 * std::min(height, 256) : 0, 0);
    for (int y = 0; zeroFill && y < height; y += 256) {
        const int h = std::min(256, height - y);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, h, GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // On a GL error the name is deleted at once and an empty texture returned, so the caller never
    // holds a half-made texture.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        return t;
    }
    // Sharing the queue lets the texture's Reset hand its name back for FlushDeletions.
    t.m_queue = m_queue;
    t.m_id = id;
    t.m_width = width;
    t.m_height = height;
    t.m_srgb = srgb;
    ++m_stats.texturesCreated;
    return t;
}

bool CGLDevice::Upload(const CGLTexture& texture, int x, int y, int w, int h, const uint8_t* rows, int stride)
{
    // The stride is in bytes and must hold whole pixels, since GL takes the row length in pixels
    // (stride / 4). For example, w = 100 with stride 512 uploads 100 pixels from each 128-pixel
    // row.
    if (!texture.IsValid() || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > texture.Width() || y + h > texture.Height()
        || stride < w * 4 || stride % 4 != 0)
        return false;
    ClearGlErrors();
    glBindTexture(GL_TEXTURE_2D, texture.Id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++m_stats.textureUploads;
    // Counts only the w * h pixels sent, not the padding the stride skips.
    m_stats.uploadedBytes += uint64_t(w) * h * 4;
    return glGetError() == GL_NO_ERROR;
}

// Render targets are deleted directly, not through the queue.
CRenderTarget::~CRenderTarget()
{
    // Deleted by the device's owner with the context current (see CD3DObj).
    if (m_fbo)
        glDeleteFramebuffers(1, &m_fbo);
    if (m_color)
        glDeleteRenderbuffers(1, &m_color);
    if (m_depthStencil)
        glDeleteRenderbuffers(1, &m_depthStencil);
}

// Color and depth/stencil are renderbuffers, not textures. After the completeness check the
// previously bound target is rebound. On failure the half-built target is destroyed through its
// unique_ptr, whose destructor deletes whatever names it got.
std::unique_ptr<CRenderTarget> CGLDevice::CreateRenderTarget(int width, int height, bool srgb, std::string* error)
{
    GLint maxRb = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
    if (width < 1 || height < 1 || width > maxRb || height > maxRb) {
        if (error)
            *error = "render target size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.."
                     + std::to_string(maxRb);
        return nullptr;
    }
    ClearGlErrors();
    auto rt = std::unique_ptr<CRenderTarget>(new CRenderTarget());
    rt->m_width = width;
    rt->m_height = height;
    rt->m_srgb = srgb;
    glGenFramebuffers(1, &rt->m_fbo);
    glGenRenderbuffers(1, &rt->m_color);
    glGenRenderbuffers(1, &rt->m_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, rt->m_color);
    glRenderbufferStorage(GL_RENDERBUFFER, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, rt->m_depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, rt->m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rt->m_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rt->m_depthStencil);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, m_targetFbo);
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        if (error)
            *error = "cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " render target";
        return nullptr;
    }
    return rt;
}

// Remembers the target so ReadBack and CreateRenderTarget can return to it. srgbCapable decides
// whether sRGB output uses GL_FRAMEBUFFER_SRGB or the shader's own encoding.
void CGLDevice::BindTarget(GLuint fbo, int width, int height, bool srgbCapable)
{
    m_targetFbo = fbo;
    m_targetWidth = width;
    m_targetHeight = height;
    m_targetSrgb = srgbCapable;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
}

// Reads the whole bound target as BGRA. The row length follows out's row size, so padded rows are
// filled in place. glReadPixels starts at the lower left, so the first row in Bits() is the
// target's bottom row.
bool CGLDevice::ReadBack(imaging::CImage& out)
{
    if (m_targetWidth < 1 || m_targetHeight < 1 || !out.Create(m_targetWidth, m_targetHeight, true))
        return false;
    ClearGlErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_targetFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, out.RowBytes() / 4);
    glReadPixels(0, 0, m_targetWidth, m_targetHeight, GL_BGRA, GL_UNSIGNED_BYTE, out.Bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR;
}

void CGLDevice::Clear(uint32_t argb, float depth, int stencil)
{
    // glClear obeys the scissor and the write masks, so these are opened first to clear the whole
    // buffer.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The argument is 0xAARRGGBB; 0x80FF0000 clears to red 1, green 0, blue 0, alpha 128/255.
    glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
                 float(argb >> 24) / 255.0f);
    glClearDepth(depth);
    glClearStencil(stencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Sets uniforms of m_program, so that program must be in use when this is called; DrawMesh
// switches to it before calling and back afterwards.
void CGLDevice::ApplyRaster()
{
    const RasterState& s = m_state;
    if (s.depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareOf(s.depthFunc));
        // The depth write mask is only touched while depth testing is on; with the test off GL
        // writes no depth anyway.
        glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (s.depthTest && s.depthBias) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the surface one depth unit back; the translucent text's first pass uses this to
        // lay down depth behind its later colour pass.
        glPolygonOffset(0.0f, 1.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glDisable(GL_CULL_FACE);
    // With colour writes off, blending with GL_ZERO, GL_ONE keeps the destination colour while
    // depth is still written.
    if (s.blend || !s.colorWrite) {
        glEnable(GL_BLEND);
        if (s.colorWrite)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else
            glBlendFunc(GL_ZERO, GL_ONE);
    } else {
        glDisable(GL_BLEND);
    }
    if (s.stencil) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(CompareOf(s.stencilFunc), s.stencilRef, 0xFF);
        // The stencil operation applies only when both the stencil and depth tests pass; failing
        // fragments keep the stored value.
        glStencilOp(GL_KEEP, GL_KEEP, StencilOpOf(s.stencilPass));
        glStencilMask(0xFF);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    for (int i = 0; i < kClipPlanes; ++i) {
        if (s.clipPlaneMask & (1u << i))
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
    // Disabled planes are sent as zeros, which keeps the shader's distances at 0 for them.
    float planes[kClipPlanes][4] = {};
    for (int i = 0; i < kClipPlanes; ++i)
        if (s.clipPlaneMask & (1u << i))
            std::memcpy(planes[i], s.clipPlanes[i], sizeof planes[i]);
    glUniform4fv(u_clip, kClipPlanes, &planes[0][0]);
    if (s.srgbWrite && m_targetSrgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
    // Codes follow the fragment shader's uAlphaFunc. Any other function gives 0, which the shader
    // treats as always passing. The reference is a byte value compared with alpha rounded to
    // 0..255.
    int func = 0;
    if (s.alphaTest) {
        switch (s.alphaFunc) {
        case CompareFunc::GreaterEqual: func = 1; break;
        case CompareFunc::Greater: func = 2; break;
        case CompareFunc::Equal: func = 3; break;
        case CompareFunc::LessEqual: func = 4; break;
        default: func = 0; break;
        }
    }
    glUniform1i(u_alphaFunc, func);
    glUniform1f(u_alphaRef, float(s.alphaRef));
}

// Addressing defaults to clamp to edge; an empty stage binds texture 0 but still sets up the
// sampler.
void CGLDevice::SetupSampler(int unit, const TextureStage& stage)
{
    const GLuint sampler = m_samplers[unit];
    GLenum wrap = GL_CLAMP_TO_EDGE;
    if (stage.address == TexAddress::Border)
        wrap = GL_CLAMP_TO_BORDER;
    else if (stage.address == TexAddress::Wrap)
        wrap = GL_REPEAT;
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    const GLenum filter = stage.filter == TexFilter::Point ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, stage.texture ? stage.texture->Id() : 0);
    glBindSampler(unit, sampler);
}

// The four vertices form a triangle strip. Without a valid stage-0 texture the shader samples
// plain white, so a texture source then shows white with the texture's factor alpha.
void CGLDevice::DrawQuad(const Vertex quad[4], const Mat4& world, const Mat4& viewProjection, const DrawParams& p)
{
    glUseProgram(m_program);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Vertex) * 4, quad);
    ApplyRaster();
    glUniformMatrix4fv(u_world, 1, GL_FALSE, world.Data());
    glUniformMatrix4fv(u_viewProj, 1, GL_FALSE, viewProjection.Data());
    glUniformMatrix3fv(u_texMat0, 1, GL_FALSE, p.stage0.transform.Data());
    glUniformMatrix3fv(u_texMat1, 1, GL_FALSE, p.stage1.transform.Data());
    // Diffuse maps to 0, Texture (alpha times factorAlpha) to 1, and any other source (the
    // texture's own alpha) to 2.
    glUniform1i(u_source, p.source == ColorSource::Diffuse ? 0 : p.source == ColorSource::Texture ? 1 : 2);
    const bool hasTex0 = p.source != ColorSource::Diffuse && p.stage0.texture && p.stage0.texture->IsValid();
    glUniform1i(u_hasTex0, hasTex0 ? 1 : 0);
    glUniform4fv(u_material, 1, p.material);
    glUniform1f(u_factorAlpha, p.factorAlpha);
    glUniform1i(u_tileClip, p.tileClip ? 1 : 0);
    const bool effect = p.stage1.texture && p.stage1.texture->IsValid();
    glUniform1i(u_effect, effect ? 1 : 0);
    // Linear light wanted but the target stores plain values: encode in the shader.
    glUniform1i(u_encodeSrgb, m_state.srgbWrite && !m_targetSrgb && hasTex0 && p.stage0.texture->IsSrgb() ? 1 : 0);
    glUniform1i(u_tex0, 0);
    glUniform1i(u_tex1, 1);
    // An unused stage is bound as an empty stage, so no texture from an earlier draw stays on the
    // unit.
    SetupSampler(0, hasTex0 ? p.stage0 : TextureStage{});
    SetupSampler(1, effect ? p.stage1 : TextureStage{});
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glActiveTexture(GL_TEXTURE0);
    ++m_stats.draws;
}

// Empty vertex or index lists give an invalid mesh without touching GL. Vertices interleave
// position and normal, matching attributes 0 and 1 of the mesh shader.
CGLMesh CGLDevice::CreateMesh(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices)
{
    CGLMesh mesh;
    if (vertices.empty() || indices.empty())
        return mesh;
    ClearGlErrors();
    glGenVertexArrays(1, &mesh.m_vao);
    glGenBuffers(1, &mesh.m_vbo);
    glGenBuffers(1, &mesh.m_ibo);
    mesh.m_queue = m_queue;
    mesh.m_indexCount = indices.size();
    glBindVertexArray(mesh.m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.m_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(MeshVertex)), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
    // The index buffer is bound while the vertex array is bound, so the array records it; the
    // array is unbound before the array buffer for the same reason.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.m_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // On a GL error Reset queues whatever names were made and the returned mesh is invalid.
    if (glGetError() != GL_NO_ERROR)
        mesh.Reset();
    return mesh;
}

void CGLDevice::DrawMesh(const CGLMesh& mesh, const Mat4& world, const Mat4& viewProjection, const MeshParams& p)
{
    if (!mesh.IsValid())
        return;
    // Both ends are clamped to the mesh. For example, with 300 indices, first 250 and count 100 it
    // draws 50; a count of 0 means up to the end.
    const size_t first = std::min(p.firstIndex, mesh.IndexCount());
    const size_t count = p.indexCount ? std::min(p.indexCount, mesh.IndexCount() - first) : mesh.IndexCount() - first;
    if (count == 0)
        return;
    // The raster state (its uniforms belong to the quad program).
    glUseProgram(m_program);
    // ApplyRaster writes clip and alpha uniforms of the quad program, so it runs while that
    // program is in use; the clip planes are then sent again to the mesh program.
    ApplyRaster();
    glUseProgram(m_meshProgram);
    float planes[kClipPlanes][4] = {};
    for (int i = 0; i < kClipPlanes; ++i)
        if (m_state.clipPlaneMask & (1u << i))
            std::memcpy(planes[i], m_state.clipPlanes[i], sizeof planes[i]);
    glUniform4fv(m_clip, kClipPlanes, &planes[0][0]);
    glUniformMatrix4fv(m_world, 1, GL_FALSE, world.Data());
    glUniformMatrix4fv(m_viewProj, 1, GL_FALSE, viewProjection.Data());
    // Normals: the cofactor matrix of the world's 3 x 3 part (the inverse
    // transpose times the determinant), defined for flattening scalings too.
    const auto& a = world.m;
    float cof[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    // For the shadow's scaling (1, 1, 0) the matrix has no inverse, yet the cofactor matrix is
    // diag(0, 0, 1), so every normal becomes ±z. With a negative determinant (a mirroring world)
    // the matrix is negated so normals stay on the outer side.
    const float det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    if (det < 0.0f)
        for (auto& row : cof)
            for (float& v : row)
                v = -v;
    glUniformMatrix3fv(m_normalMat, 1, GL_FALSE, &cof[0][0]);
    glUniform1i(m_lighting, p.lighting ? 1 : 0);
    glUniform4fv(m_diffuse, 1, p.diffuse);
    glUniform3fv(m_ambient, 1, p.ambient);
    glUniform1i(m_specOn, p.specular ? 1 : 0);
    glUniform3fv(m_specColor, 1, p.specularColor);
    glUniform1f(m_power, p.power);
    // The light direction is reversed to point towards the light and normalised; a zero direction
    // gives a zero vector, leaving only ambient light.
    float toLight[3] = {-p.lightDirection[0], -p.lightDirection[1], -p.lightDirection[2]};
    const float len = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    for (float& v : toLight)
        v = len > 0.0f ? v / len : 0.0f;
    glUniform3fv(m_toLight, 1, toLight);
    glUniform1i(m_twoSided, p.twoSided ? 1 : 0);
    glBindVertexArray(mesh.m_vao);
    glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<void*>(first * sizeof(uint32_t)));
    glBindVertexArray(0);
    // Depth test, polygon offset and depth mask go back to defaults, so later GL calls do not
    // inherit the mesh's depth setup.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    ++m_stats.draws;
}

void CGLDevice::DrawLineStrip(const float* xy, int points, const Mat4& transform, uint32_t argb)
{
    // Only 2 to 64 points are drawn, the capacity of the shared vertex buffer; anything else draws
    // nothing.
    if (points < 2 || points > 64)
        return;
    Vertex v[64];
    for (int i = 0; i < points; ++i) {
        v[i].x = xy[2 * i];
        v[i].y = xy[2 * i + 1];
        v[i].diffuse = argb;
    }
    glUseProgram(m_program);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Vertex) * points, v);
    // Lines ignore the clip planes, the stencil and the alpha test.
    RasterState saved = m_state;
    m_state.clipPlaneMask = 0;
    m_state.stencil = false;
    m_state.alphaTest = false;
    m_state.blend = true;
    m_state.colorWrite = true;
    m_state.srgbWrite = false;
    ApplyRaster();
    m_state = saved;
    const Mat4 identity;
    glUniformMatrix4fv(u_world, 1, GL_FALSE, identity.Data());
    // The points are already in the space transform expects: the world is identity and transform
    // stands in the view-projection slot.
    glUniformMatrix4fv(u_viewProj, 1, GL_FALSE, transform.Data());
    const TexMat texIdentity;
    glUniformMatrix3fv(u_texMat0, 1, GL_FALSE, texIdentity.Data());
    glUniformMatrix3fv(u_texMat1, 1, GL_FALSE, texIdentity.Data());
    glUniform1i(u_source, 0);
    glUniform1i(u_hasTex0, 0);
    const float white[4] = {1, 1, 1, 1};
    glUniform4fv(u_material, 1, white);
    glUniform1i(u_tileClip, 0);
    glUniform1i(u_effect, 0);
    glUniform1i(u_encodeSrgb, 0);
    glLineWidth(1.0f);
    glDrawArrays(GL_LINE_STRIP, 0, points);
    ++m_stats.draws;
}

// ---------------------------------------------------------------- EGL

namespace {

std::mutex g_eglMutex;
EGLDisplay g_display = EGL_NO_DISPLAY;
bool g_displayTried = false;
std::string g_displayError;

// The display is looked up once per process. A failure is remembered and the same message is given
// to every later caller. The surfaceless Mesa platform is tried first, then the default display.
EGLDisplay SharedDisplay(std::string* error)
{
    std::lock_guard<std::mutex> lock(g_eglMutex);
    if (g_displayTried) {
        if (g_display == EGL_NO_DISPLAY && error)
            *error = g_displayError;
        return g_display;
    }
    g_displayTried = true;
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay dpy = EGL_NO_DISPLAY;
    if (ext && std::strstr(ext, "EGL_MESA_platform_surfaceless"))
        dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY)
        dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
        g_displayError = "no EGL display (surfaceless platform unavailable)";
        if (error)
            *error = g_displayError;
        return EGL_NO_DISPLAY;
    }
    g_display = dpy;
    return dpy;
}

} // namespace

std::unique_ptr<COffscreenContext> COffscreenContext::Create(std::string* error)
{
    EGLDisplay dpy = SharedDisplay(error);
    if (dpy == EGL_NO_DISPLAY)
        return nullptr;
    // The lock keeps the API binding, config choice and context creation together for concurrent
    // creators.
    std::lock_guard<std::mutex> lock(g_eglMutex);
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error)
            *error = "EGL cannot bind the OpenGL API";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The attributes ask for pbuffer support, but no surface is ever created. Without a matching
    // config the context is created with EGL_NO_CONFIG_KHR instead.
    const bool haveConfig = eglChooseConfig(dpy, configAttribs, &config, 1, &count) && count > 0;
    const EGLint contextAttribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, haveConfig ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        if (error)
            *error = "cannot create an OpenGL 3.3 core context (EGL error " + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    // The context is returned without being made current; MakeCurrent must be called before a
    // device is created on it.
    std::unique_ptr<COffscreenContext> c(new COffscreenContext());
    c->m_display = dpy;
    c->m_context = ctx;
    return c;
}

// The context is released first if it is current on this thread, then destroyed.
COffscreenContext::~COffscreenContext()
{
    if (m_context) {
        if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
            eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(static_cast<EGLDisplay>(m_display), static_cast<EGLContext>(m_context));
    }
}

// Binds no surface, so drawing has to go to a framebuffer object bound through BindTarget. The
// OpenGL API is bound again because EGL keeps that binding per thread.
bool COffscreenContext::MakeCurrent()
{
    if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
        return true;
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context));
}

// Releases the context only when it is current on the calling thread; otherwise nothing changes.
void COffscreenContext::DoneCurrent()
{
    if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
        eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace render
