#pragma once
// CPageGLWidget: the page drawn on screen. A QOpenGLWidget (OpenGL 3.3 core,
// depth 24, stencil 8) that draws the current page of an album with the same
// render code as the offscreen device. The page is drawn into an sRGB target
// and copied into the widget's own framebuffer object, so that translucent
// objects blend in linear light as they do in print. Over the page it draws
// the rubber band and the ruler guides. It draws only when Qt asks it to
// paint (a change, an expose, a resize), never on a timer; the page view
// builds its editing on top of it.
#include "render/D3DObj.h"
#include "render/SceneDraw.h"

#include <QOpenGLWidget>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

namespace treeNode {
class CTreeNode;
class CPaginaTreeNode;
class CVelanzaTreeNode;
}
namespace render {
class CD3DImage;
class CD3DSelection;
}

class CPageGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit CPageGLWidget(QWidget* parent = nullptr);
    ~CPageGLWidget() override;

    // The album shown (not owned); it is bound to this widget's render
    // context. The album shown before is left alone (it may be gone).
    void SetAlbum(treeNode::CVelanzaTreeNode* album);
    treeNode::CVelanzaTreeNode* Album() const { return m_album; }
    // Where the album comes from, asked before every frame (the page view
    // asks its engine, so a closed project is never drawn); replaces SetAlbum.
    void SetAlbumSource(std::function<treeNode::CVelanzaTreeNode*()> source);
    // Page shown; -1 shows the album's current page.
    void SetPageIndex(int index);
    render::CD3DObj& RenderContext() { return m_rc; }
    // While busy (a printing job, a reset) nothing is drawn; the last frame stays.
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsBusy() const { return m_busy; }
    // While suspended (an item of a browser list is being dragged) the page
    // is not drawn again either; ending the suspension draws it once, so
    // whatever the drag did shows. Independent of busy.
    void SetRenderSuspended(bool suspended);
    bool IsRenderSuspended() const { return m_suspended; }
    // Frame colour around the page (0xAARRGGBB).
    void SetBackgroundColor(uint32_t argb) { m_frame.clearColor = argb; }
    // The rubber band: a rectangle in view units (y upwards), or none.
    void SetBand(bool visible, const QRectF& viewRect);
    bool BandVisible() const { return m_bandVisible; }
    // The ruler guides: x and y in page units, drawn while shown.
    void SetGuides(bool shown, float x, float y);
    // Marks over photographs, drawn on screen only (the page render that
    // prints and the lab's pictures come from never has them): a small disc
    // at the top-left corner of each object the source names for the page
    // shown (a photograph in a frame's window marks the frame), red for
    // errors, amber for warnings. The source is asked at every frame.
    struct SBadge {
        const treeNode::CTreeNode* node = nullptr;
        bool error = false;
    };
    using BadgeSource = std::function<std::vector<SBadge>(int pageIndex)>;
    void SetBadgeSource(BadgeSource source);
    // Side of a badge in widget pixels.
    static constexpr int kBadgeSize = 18;

    // The reason the device could not be made, empty when it works.
    const std::string& DeviceError() const { return m_error; }
    int FramesDrawn() const { return m_frames; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void ReleaseGL();
    void FollowSource();
    void DrawOverlays();
    void DrawBadges(int pageIndex);

    render::CD3DObj m_rc;
    treeNode::CVelanzaTreeNode* m_album = nullptr;
    std::function<treeNode::CVelanzaTreeNode*()> m_albumSource;
    int m_pageIndex = -1;
    bool m_busy = false;
    bool m_suspended = false;
    render::SPageFrame m_frame;
    std::string m_error;
    int m_frames = 0;
    bool m_bandVisible = false;
    QRectF m_band;
    bool m_guidesShown = false;
    float m_guideX = 0.0f;
    float m_guideY = 0.0f;
    std::unique_ptr<render::CD3DSelection> m_bandOverlay;
    BadgeSource m_badgeSource;
    std::unique_ptr<render::CD3DImage> m_badgePictures[2]; // warning, error
};
