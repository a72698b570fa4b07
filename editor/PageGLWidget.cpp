#include "editor/PageGLWidget.h"

#include "model/Nodes.h"
#include "render/D3DImage.h"
#include "render/D3DSelection.h"

#include <QImage>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

namespace {

// The badge picture: a disc (red for an error, amber for a warning) with a
// white rim, a thin dark edge that keeps it apart from a white page, and an
// exclamation mark; drawn at twice its size on screen.
imaging::CImage BadgePicture(bool error)
{
    constexpr int kSide = 2 * CPageGLWidget::kBadgeSize;
    QImage q(kSide, kSide, QImage::Format_ARGB32);
    q.fill(Qt::transparent);
    {
        QPainter p(&q);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(1.0, 1.0, kSide - 2.0, kSide - 2.0);
        p.setPen(QPen(QColor(40, 40, 40, 200), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(error ? QColor(215, 30, 30) : QColor(245, 160, 20));
        p.drawEllipse(disc.adjusted(3.5, 3.5, -3.5, -3.5));
        const QColor mark = error ? Qt::white : QColor(50, 35, 0);
        p.setBrush(mark);
        const double cx = kSide / 2.0, w = kSide * 0.12;
        QPainterPath bar;
        bar.moveTo(cx - w / 2, kSide * 0.24);
        bar.lineTo(cx + w / 2, kSide * 0.24);
        bar.lineTo(cx + w * 0.3, kSide * 0.60);
        bar.lineTo(cx - w * 0.3, kSide * 0.60);
        bar.closeSubpath();
        p.drawPath(bar);
        p.drawEllipse(QPointF(cx, kSide * 0.73), w * 0.55, w * 0.55);
    }
    // Rows bottom-up, BGRA (what QImage's ARGB32 holds on this byte order).
    imaging::CImage out;
    if (!out.Create(kSide, kSide, true))
        return out;
    for (int y = 0; y < kSide; ++y)
        std::copy_n(q.constScanLine(y), 4 * kSide, out.Row(kSide - 1 - y));
    return out;
}

} // namespace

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
    for (auto& badge : m_badgePictures)
        badge.reset();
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

void CPageGLWidget::SetBadgeSource(BadgeSource source)
{
    m_badgeSource = std::move(source);
    update();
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

void CPageGLWidget::SetRenderSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    if (!suspended)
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
    if (!m_rc.HasDevice() || m_busy || m_suspended)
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
    const int index = m_pageIndex >= 0 ? m_pageIndex : m_album->CurrentPageIndex();
    treeNode::CPaginaTreeNode* page = m_album->Page(index);
    if (!page || !m_rc.Device())
        return;
    DrawBadges(index);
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

void CPageGLWidget::DrawBadges(int pageIndex)
{
    if (!m_badgeSource || height() <= 0)
        return;
    const std::vector<SBadge> badges = m_badgeSource(pageIndex);
    if (badges.empty())
        return;
    // Badges keep their size on screen: they are placed in view units (the
    // widget 1.0 high) and drawn without the view transform.
    const float size = float(kBadgeSize) / float(height());
    const treeNode::SViewTransform view = m_rc.ViewTransform();
    const render::Mat4 savedView = m_rc.View();
    m_rc.SetViewMatrix(render::Mat4::Identity());
    for (const SBadge& badge : badges) {
        const treeNode::CTreeNode* shown = badge.node;
        if (shown && shown->GetParent() && shown->GetParent()->Kind() == treeNode::kKindFrame)
            shown = shown->GetParent();
        const auto* placed = dynamic_cast<const treeNode::CPlacedTreeNode*>(shown);
        if (!placed)
            continue;
        std::unique_ptr<render::CD3DImage>& picture = m_badgePictures[badge.error ? 1 : 0];
        if (!picture) {
            picture = std::make_unique<render::CD3DImage>(&m_rc);
            if (!picture->LoadFromImage(BadgePicture(badge.error))) {
                picture.reset();
                continue;
            }
        }
        // Inside the object's top-left corner, along its top and left edges
        // (no further than half an edge on a small object).
        const auto corners = placed->Geometry().Corners();
        const treeNode::SPoint topLeft = view.Apply(corners[0]);
        auto inward = [&](treeNode::SPoint to) {
            const float dx = to.x - topLeft.x, dy = to.y - topLeft.y;
            const float length = std::hypot(dx, dy);
            const float t = length > 0.0f ? std::min(0.8f * size, length / 2.0f) / length : 0.0f;
            return treeNode::SPoint{dx * t, dy * t};
        };
        const treeNode::SPoint alongTop = inward(view.Apply(corners[1]));
        const treeNode::SPoint alongLeft = inward(view.Apply(corners[3]));
        picture->SetRotation(0.0f);
        picture->SetScale(size, size);
        picture->SetPosition(topLeft.x + alongTop.x + alongLeft.x, topLeft.y + alongTop.y + alongLeft.y);
        picture->Draw(render::kDrawNormal, 0);
    }
    m_rc.SetViewMatrix(savedView);
}
