/*
 * Sets up and drives the render context's OpenGL device, either on its own offscreen context with
 * an sRGB render target or on whatever context is current with a framebuffer given by the caller.
 * The context tracks which framebuffer is the target and its size, and rebuilds the orthographic
 * projection from that size and the view from pan and zoom. A screen frame draws into a staging
 * sRGB target between BeginScreenFrame and EndScreenFrame, and EndScreenFrame copies it byte for
 * byte into the widget's framebuffer. A process-wide counter follows live instances, and
 * ReleaseDevice tears GL objects down while a context is current.
 */
#include "render/D3DObj.h"

#include "imaging/Image.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>

namespace render {

namespace {
// Atomic, so contexts made and destroyed on different threads still keep an exact count.
std::atomic<int> g_instances{0};
}

int CD3DObj::InstanceCount() { return g_instances; }

CD3DObj::CD3DObj() { ++g_instances; }

CD3DObj::~CD3DObj()
{
    // ReleaseDevice returns at once when no device was ever made, so such a context only lowers
    // the count here.
    ReleaseDevice();
    --g_instances;
}

void CD3DObj::ReleaseDevice()
{
    if (!m_device)
        return;
    // GL objects go with a current context; an offscreen context is ours to
    // make current, a screen context is the widget's (current while it
    // tears the view down).
    if (m_context)
        m_context->MakeCurrent();
    // Targets go before the device they were made by, all while the context is current.
    m_offscreenTarget.reset();
    m_screenStage.reset();
    m_staging = false;
    m_device.reset();
    if (m_context)
        m_context->DoneCurrent();
    // The offscreen context itself goes last, once it is no longer current.
    m_context.reset();
}

bool CD3DObj::CreateOffscreen(int width, int height, std::string* error)
{
    // A second call replaces the first device and its context instead of keeping both.
    ReleaseDevice();
    m_context = COffscreenContext::Create(error);
    if (!m_context)
        return false;
    if (!m_context->MakeCurrent()) {
        if (error)
            *error = "cannot make the offscreen context current";
        m_context.reset();
        return false;
    }
    m_device = CGLDevice::CreateOnCurrentContext(error);
    if (!m_device) {
        m_context.reset();
        return false;
    }
    m_offscreenTarget = m_device->CreateRenderTarget(width, height, true, error);
    if (!m_offscreenTarget) {
        // The device exists by now, so the full release drops both device and context.
        ReleaseDevice();
        return false;
    }
    m_targetWidth = width;
    m_targetHeight = height;
    m_targetSrgb = true;
    m_device->BindTarget(m_offscreenTarget->Framebuffer(), width, height, true);
    m_panX = m_panY = 0.0f;
    m_zoomX = m_zoomY = 0.9f;
    ApplyDefaultStates();
    UpdateView();
    return true;
}

bool CD3DObj::CreateOnCurrentContext(unsigned fbo, int width, int height, std::string* error)
{
    ReleaseDevice();
    m_device = CGLDevice::CreateOnCurrentContext(error);
    if (!m_device)
        return false;
    m_panX = m_panY = 0.0f;
    m_zoomX = m_zoomY = 0.9f;
    SetTarget(fbo, width, height);
    ApplyDefaultStates();
    UpdateView();
    return true;
}

bool CD3DObj::MakeCurrent()
{
    if (!m_device)
        return false;
    if (m_context && !m_context->MakeCurrent())
        return false;
    // The target is bound again on every call, and TargetFramebuffer yields the staging target
    // during a screen frame.
    m_device->BindTarget(TargetFramebuffer(), m_targetWidth, m_targetHeight, m_targetSrgb);
    return true;
}

void CD3DObj::DoneCurrent()
{
    if (m_context)
        m_context->DoneCurrent();
}

unsigned CD3DObj::TargetFramebuffer() const
{
    // Preference order: the offscreen target, then the stage while a screen frame runs, else the
    // widget's framebuffer.
    if (m_offscreenTarget)
        return m_offscreenTarget->Framebuffer();
    return m_staging && m_screenStage ? m_screenStage->Framebuffer() : m_screenFbo;
}

bool CD3DObj::BeginScreenFrame(unsigned fbo, int width, int height)
{
    if (!m_device)
        return false;
    m_staging = false;
    // A size below 1 cannot get a render target, so the frame draws straight into fbo.
    if (width < 1 || height < 1) {
        SetTarget(fbo, width, height);
        return true;
    }
    // The stage is kept while the size stays; going from 800 x 600 to 801 x 600 makes a new one.
    if (!m_screenStage || m_screenStage->Width() != width || m_screenStage->Height() != height) {
        m_screenStage.reset();
        m_screenStage = m_device->CreateRenderTarget(width, height, true);
    }
    // When the stage cannot be made, the frame falls back to drawing directly into fbo.
    if (!m_screenStage) {
        SetTarget(fbo, width, height);
        return true;
    }
    m_screenFbo = fbo;
    m_targetWidth = width;
    m_targetHeight = height;
    m_targetSrgb = true;
    m_staging = true;
    m_device->BindTarget(m_screenStage->Framebuffer(), width, height, true);
    UpdateProjection();
    return true;
}

void CD3DObj::EndScreenFrame()
{
    // With no frame being staged there is nothing to copy, and the flag is cleared anyway.
    if (!m_device || !m_staging || !m_screenStage) {
        m_staging = false;
        return;
    }
    m_staging = false;
    // The bytes as they are: no decoding or encoding on the way.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_screenStage->Framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_screenFbo);
    // The same rectangle on both sides with GL_NEAREST gives a one-to-one pixel copy.
    glBlitFramebuffer(0, 0, m_targetWidth, m_targetHeight, 0, 0, m_targetWidth, m_targetHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // The widget's framebuffer stays bound afterwards, marked not sRGB.
    m_targetSrgb = false;
    m_device->BindTarget(m_screenFbo, m_targetWidth, m_targetHeight, false);
}

void CD3DObj::SetTarget(unsigned fbo, int width, int height)
{
    m_screenFbo = fbo;
    m_targetWidth = width;
    m_targetHeight = height;
    m_targetSrgb = false;
    if (m_device) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // GL_LINEAR remains when the query fails; glGetError then clears that error so later
        // checks don't see it.
        GLint encoding = GL_LINEAR;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, fbo ? GL_COLOR_ATTACHMENT0 : GL_BACK_LEFT,
                                              GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
        glGetError();
        m_targetSrgb = encoding == GL_SRGB;
        m_device->BindTarget(fbo, width, height, m_targetSrgb);
    }
    UpdateProjection();
}

bool CD3DObj::ResizeOffscreen(int width, int height, std::string* error)
{
    // Only offscreen devices can be resized; the context is made current first so the new target
    // is created on it.
    if (!m_device || !m_context || !MakeCurrent())
        return false;
    auto target = m_device->CreateRenderTarget(width, height, true, error);
    if (!target)
        return false;
    // Moving in the new target releases the old one.
    m_offscreenTarget = std::move(target);
    m_targetWidth = width;
    m_targetHeight = height;
    m_device->BindTarget(m_offscreenTarget->Framebuffer(), width, height, true);
    UpdateProjection();
    return true;
}

void CD3DObj::ApplyDefaultStates()
{
    if (m_device)
        m_device->ResetState();
    UpdateProjection();
    m_view = Mat4::Identity();
    ResetStencilLevels();
}

void CD3DObj::UpdateProjection()
{
    // Guards against a zero height; an 800 x 600 target gives a projection 1.333 wide and 1 high.
    if (m_targetWidth > 0 && m_targetHeight > 0)
        SetProjection(float(m_targetWidth) / float(m_targetHeight), 1.0f);
}

void CD3DObj::SetProjection(float w, float h) { m_projection = Mat4::OrthoLH(w, h, -1.0f, 1.0f); }

// Pan is not scaled by zoom: with zoom 0.9 and pan 0.1, page x = 1 lands at 0.9 + 0.1 = 1.0.
void CD3DObj::UpdateView() { m_view = Mat4::Scaling(m_zoomX, m_zoomY, 1.0f) * Mat4::Translation(m_panX, m_panY, 0.0f); }

void CD3DObj::SetPan(float x, float y)
{
    m_panX = x;
    m_panY = y;
    UpdateView();
}

void CD3DObj::SetZoom(float x, float y)
{
    m_zoomX = x;
    m_zoomY = y;
    UpdateView();
}

treeNode::SViewTransform CD3DObj::ViewTransform() const
{
    treeNode::SViewTransform t;
    t.a = m_view.m[0][0];
    t.b = m_view.m[0][1];
    t.c = m_view.m[1][0];
    t.d = m_view.m[1][1];
    // In this matrix layout the translation sits in row 3.
    t.tx = m_view.m[3][0];
    t.ty = m_view.m[3][1];
    return t;
}

// Without a device the same 2048 as the sizing defaults is reported.
int CD3DObj::MaxTextureWidth() const { return m_device ? m_device->MaxTextureSize() : 2048; }

void CD3DObj::ResetStencilLevels()
{
    m_stencilLevels.clear();
    // After a reset, level 0 always sits at the bottom of the stack.
    m_stencilLevels.push_back(0);
}

int CD3DObj::PopStencilLevel()
{
    if (m_stencilLevels.empty())
        return 0;
    const int top = m_stencilLevels.back();
    m_stencilLevels.pop_back();
    return top;
}

void CD3DObj::Clear(uint32_t argb)
{
    if (m_device) {
        m_device->FlushDeletions();
        m_device->Clear(argb, 1.0f, 0);
    }
}

bool CD3DObj::ReadBack(imaging::CImage& out) { return m_device && m_device->ReadBack(out); }

void CD3DObj::NoteMissingPicture(const std::string& reason)
{
    // A linear search keeps each reason only once, in the order first noted.
    if (std::find(m_missingPictures.begin(), m_missingPictures.end(), reason) == m_missingPictures.end())
        m_missingPictures.push_back(reason);
}

} // namespace render
