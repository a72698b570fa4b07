#include "editor/PageGLWidget.h"

#include "model/Nodes.h"
#include "render/D3DSelection.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

CPageGLWidget::CPageGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    setFormat(format);
    m_frame.neighbours = true;
    m_frame.selection = true;
}

CPageGLWidget::~CPageGLWidget()
{
    if (isValid()) {
        makeCurrent();
        ReleaseGL();
        doneCurrent();
    }
}

void CPageGLWidget::ReleaseGL()
{
    // The album is not touched: it may be gone already. Its pictures' GL
    // names die with this context; the nodes see that their resources
    // belong to a device that no longer exists and make new ones when they
    // are drawn again.
    m_bandOverlay.reset();
    m_rc.ReleaseDevice();
}

void CPageGLWidget::SetAlbum(treeNode::CVelanzaTreeNode* album)
{
    // Textures of an album that is no longer shown go to the device's
    // deletion queue when its nodes go; they are freed at the next frame.
    m_album = album;
    if (m_album)
        m_album->SetRenderContext(&m_rc);
    update();
}

void CPageGLWidget::SetAlbumSource(std::function<treeNode::CVelanzaTreeNode*()> source)
{
    m_albumSource = std::move(source);
    FollowSource();
    update();
}

void CPageGLWidget::FollowSource()
{
    if (!m_albumSource)
        return;
    treeNode::CVelanzaTreeNode* album = m_albumSource();
    if (album != m_album) {
        m_album = album;
        if (m_album)
            m_album->SetRenderContext(&m_rc);
    }
}

void CPageGLWidget::SetPageIndex(int index)
{
    m_pageIndex = index;
    update();
}

void CPageGLWidget::SetBand(bool visible, const QRectF& viewRect)
{
    if (!visible && !m_bandVisible)
        return;
    m_bandVisible = visible;
    m_band = viewRect;
    update();
}

void CPageGLWidget::SetGuides(bool shown, float x, float y)
{
    if (shown == m_guidesShown && x == m_guideX && y == m_guideY)
        return;
    m_guidesShown = shown;
    m_guideX = x;
    m_guideY = y;
    update();
}

void CPageGLWidget::initializeGL()
{
    const qreal dpr = devicePixelRatioF();
    if (!m_rc.CreateOnCurrentContext(defaultFramebufferObject(), int(width() * dpr), int(height() * dpr), &m_error))
        return;
    m_error.clear();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        ReleaseGL();
        doneCurrent();
    });
}

void CPageGLWidget::resizeGL(int w, int h)
{
    const qreal dpr = devicePixelRatioF();
    if (m_rc.HasDevice())
        m_rc.SetTarget(defaultFramebufferObject(), int(w * dpr), int(h * dpr));
}

void CPageGLWidget::paintGL()
{
    if (!m_rc.HasDevice() || m_busy)
        return;
    FollowSource();
    // QOpenGLWidget draws into its own framebuffer object, which may change.
    const qreal dpr = devicePixelRatioF();
    m_rc.BeginScreenFrame(defaultFramebufferObject(), int(width() * dpr), int(height() * dpr));
    const int index = m_album ? (m_pageIndex >= 0 ? m_pageIndex : m_album->CurrentPageIndex()) : -1;
    if (!m_album || !render::RenderPageFrame(m_rc, *m_album, index, m_frame))
        m_rc.Clear(m_frame.clearColor);
    else
        DrawOverlays();
    m_rc.EndScreenFrame();
    ++m_frames;
}

void CPageGLWidget::DrawOverlays()
{
    treeNode::CPaginaTreeNode* page = m_album->Page(m_pageIndex >= 0 ? m_pageIndex : m_album->CurrentPageIndex());
    if (!page || !m_rc.Device())
        return;
    const float W = page->GetNaturalWidth();
    if (m_bandVisible && W > 0.0f) {
        // The band is given in view units: drawn without the view transform.
        if (!m_bandOverlay)
            m_bandOverlay = std::make_unique<render::CD3DSelection>(&m_rc);
        const QRectF r = m_band.normalized();
        m_bandOverlay->SetWidth(W);
        m_bandOverlay->SetScale(float(r.width()) / W, float(r.height()));
        m_bandOverlay->SetRotation(0.0f);
        m_bandOverlay->SetPosition(float(r.center().x()), float(r.center().y()));
        m_bandOverlay->Draw(false);
    }
    if (m_guidesShown) {
        const render::Mat4 viewProj = m_rc.View() * m_rc.Projection();
        const float vertical[] = {m_guideX, -0.5f, m_guideX, 0.5f};
        const float horizontal[] = {-10.0f, m_guideY, 10.0f, m_guideY};
        m_rc.Device()->DrawLineStrip(vertical, 2, viewProj, 0xFF0000FF);
        m_rc.Device()->DrawLineStrip(horizontal, 2, viewProj, 0xFF0000FF);
    }
}
