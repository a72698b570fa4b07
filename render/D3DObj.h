#pragma once
// CD3DObj: the render context a page is drawn with. It owns (or borrows) an
// OpenGL device, the projection and view transforms that map page units onto
// the target, pan and zoom, the output pixels per page unit, and the stencil
// level stack of nested frame windows.
//
// Two ways to get a device:
//  - offscreen: CreateOffscreen makes its own EGL surfaceless context and a
//    framebuffer object of the asked size (printing, thumbnails, the command
//    line, the tests);
//  - screen: CreateOnCurrentContext uses the context current on this thread
//    (a QOpenGLWidget's) and draws into the framebuffer named by SetTarget,
//    which for a QOpenGLWidget is its own FBO, never 0.
//
// OpenGL has no lost devices: there is no reset machinery. The owner's busy
// flag (a printing job running) is still honoured by whoever draws.
#include "model/ObjectGeometry.h"
#include "render/GLDevice.h"
#include "render/Matrix.h"

#include <memory>
#include <string>
#include <vector>

namespace render {

class CD3DObj : public treeNode::IRenderContext {
public:
    CD3DObj();
    ~CD3DObj() override;
    CD3DObj(const CD3DObj&) = delete;
    CD3DObj& operator=(const CD3DObj&) = delete;

    // An offscreen device with a width x height target (sRGB, depth 24,
    // stencil 8). Pan (0, 0), zoom (0.9, 0.9), default states applied.
    bool CreateOffscreen(int width, int height, std::string* error = nullptr);
    // A device on the context current on this thread, drawing into fbo.
    bool CreateOnCurrentContext(unsigned fbo, int width, int height, std::string* error = nullptr);
    bool HasDevice() const { return m_device != nullptr; }

    // Makes the device's context current (offscreen devices); true when it is.
    bool MakeCurrent();
    // Leaves the offscreen context no longer current on this thread, so that
    // a context of another kind (the toolkit's windows) can be made current.
    void DoneCurrent();
    // Changes the target (screen devices, after a resize or a new FBO) and
    // recomputes the projection from its size.
    void SetTarget(unsigned fbo, int width, int height);
    // One frame of a screen device: the page is drawn into an sRGB target of
    // the widget's size (blending in linear light, as offscreen) and then
    // copied into the widget's framebuffer fbo as it is. Without a device
    // false; when the sRGB target cannot be made the frame goes straight
    // into fbo.
    bool BeginScreenFrame(unsigned fbo, int width, int height);
    void EndScreenFrame();
    // Replaces the offscreen target by one of a new size.
    bool ResizeOffscreen(int width, int height, std::string* error = nullptr);
    int TargetWidth() const { return m_targetWidth; }
    int TargetHeight() const { return m_targetHeight; }
    unsigned TargetFramebuffer() const;

    // Fixed states, projection from the target, identity view, stencil levels reset.
    void ApplyDefaultStates();
    // Projection from the target size: width / height wide, 1 high, depth -1..1.
    void UpdateProjection();
    // Projection of a w x h view (the thumbnail's 2 x 1).
    void SetProjection(float w, float h);
    // view = scaling (zoomX, zoomY, 1) then translation (panX, panY, 0).
    void UpdateView();

    virtual void PanBy(float dx, float dy) { SetPan(m_panX + dx, m_panY + dy); }
    virtual void SetPan(float x, float y);
    virtual void ZoomBy(float fx, float fy) { SetZoom(m_zoomX * fx, m_zoomY * fy); }
    virtual void SetZoom(float x, float y);
    float PanX() const { return m_panX; }
    float PanY() const { return m_panY; }
    float ZoomX() const override { return m_zoomX; }
    float ZoomY() const override { return m_zoomY; }
    treeNode::SViewTransform ViewTransform() const override;

    const Mat4& Projection() const { return m_projection; }
    const Mat4& View() const { return m_view; }
    // The page drawing code shifts the view for neighbour pages and puts it back.
    void SetViewMatrix(const Mat4& view) { m_view = view; }

    float PixelsPerUnit() const { return m_pixelsPerUnit; }
    void SetPixelsPerUnit(float p) { m_pixelsPerUnit = p; }

    // Largest texture side of the device in use (the tests can lower it).
    int MaxTextureWidth() const;
    int MaxTextureHeight() const { return MaxTextureWidth(); }

    // Stencil level stack of nested frame windows.
    void ResetStencilLevels();
    int StencilTop() const { return m_stencilLevels.empty() ? 0 : m_stencilLevels.back(); }
    void PushStencilLevel(int level) { m_stencilLevels.push_back(level); }
    // Pops and returns the top; 0 when the stack is empty.
    int PopStencilLevel();
    size_t StencilDepth() const { return m_stencilLevels.size(); }

    // Clears colour (0xAARRGGBB), depth 1 and stencil 0 of the target.
    void Clear(uint32_t argb);
    // The target's pixels (4 channels, rows bottom-up).
    bool ReadBack(imaging::CImage& out);

    CGLDevice* Device() const { return m_device.get(); }

    // Pictures that could not be read while drawing, each reason once in the
    // order met (a "missing picture" mark stands in their place); the caller
    // names them and clears the list.
    void NoteMissingPicture(const std::string& reason);
    const std::vector<std::string>& MissingPictures() const { return m_missingPictures; }
    void ClearMissingPictures() { m_missingPictures.clear(); }

    // Number of live render contexts in the process.
    static int InstanceCount();

    // Destroys the device and its GL objects. A screen device's context must
    // be current (the widget's, before it goes).
    void ReleaseDevice();

private:
    std::unique_ptr<COffscreenContext> m_context; // offscreen only
    std::unique_ptr<CGLDevice> m_device;
    std::unique_ptr<CRenderTarget> m_offscreenTarget;
    unsigned m_screenFbo = 0;
    std::unique_ptr<CRenderTarget> m_screenStage; // sRGB target of screen frames
    bool m_staging = false;                       // a screen frame draws into it
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    bool m_targetSrgb = false;
    Mat4 m_projection;
    Mat4 m_view;
    float m_panX = 0.0f;
    float m_panY = 0.0f;
    float m_zoomX = 0.9f;
    float m_zoomY = 0.9f;
    float m_pixelsPerUnit = 1.0f;
    std::vector<int> m_stencilLevels{0};
    std::vector<std::string> m_missingPictures;
};

} // namespace render
