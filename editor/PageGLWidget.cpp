#include "editor/PageGLWidget.h"

#include "model/Nodes.h"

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
    // The pictures' textures belong to this context: drop them while it is current.
    if (m_album)
        m_album->ReleaseGraphics();
    m_rc.ReleaseDevice();
}

void CPageGLWidget::SetAlbum(treeNode::CVelanzaTreeNode* album)
{
    if (m_album && m_album != album && isValid()) {
        makeCurrent();
        m_album->ReleaseGraphics();
        doneCurrent();
    }
    m_album = album;
    if (m_album)
        m_album->SetRenderContext(&m_rc);
    update();
}

void CPageGLWidget::SetPageIndex(int index)
{
    m_pageIndex = index;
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
    // QOpenGLWidget draws into its own framebuffer object, which may change.
    const qreal dpr = devicePixelRatioF();
    m_rc.SetTarget(defaultFramebufferObject(), int(width() * dpr), int(height() * dpr));
    if (!m_album) {
        m_rc.Clear(m_frame.clearColor);
        return;
    }
    const int index = m_pageIndex >= 0 ? m_pageIndex : m_album->CurrentPageIndex();
    if (!render::RenderPageFrame(m_rc, *m_album, index, m_frame))
        m_rc.Clear(m_frame.clearColor);
    ++m_frames;
}
