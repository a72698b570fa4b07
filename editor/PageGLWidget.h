#pragma once
// CPageGLWidget: the page drawn on screen. A QOpenGLWidget (OpenGL 3.3 core,
// depth 24, stencil 8) that draws the current page of an album with the same
// render code as the offscreen device, into the widget's own framebuffer
// object. The page view builds its editing on top of it.
#include "render/D3DObj.h"
#include "render/SceneDraw.h"

#include <QOpenGLWidget>

namespace treeNode {
class CVelanzaTreeNode;
}

class CPageGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit CPageGLWidget(QWidget* parent = nullptr);
    ~CPageGLWidget() override;

    // The album shown (not owned); it is bound to this widget's render context.
    void SetAlbum(treeNode::CVelanzaTreeNode* album);
    treeNode::CVelanzaTreeNode* Album() const { return m_album; }
    // Page shown; -1 shows the album's current page.
    void SetPageIndex(int index);
    render::CD3DObj& RenderContext() { return m_rc; }
    // While busy (a printing job, a reset) nothing is drawn; the last frame stays.
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsBusy() const { return m_busy; }
    // Frame colour around the page (0xAARRGGBB).
    void SetBackgroundColor(uint32_t argb) { m_frame.clearColor = argb; }
    // The reason the device could not be made, empty when it works.
    const std::string& DeviceError() const { return m_error; }
    int FramesDrawn() const { return m_frames; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void ReleaseGL();

    render::CD3DObj m_rc;
    treeNode::CVelanzaTreeNode* m_album = nullptr;
    int m_pageIndex = -1;
    bool m_busy = false;
    render::SPageFrame m_frame;
    std::string m_error;
    int m_frames = 0;
};
