/*
 * Shows a picture in a scrolling pane and lets the user build a crop region on it with one of
 * three tools: rectangle, freehand or polygon. Mouse events go to the current tool, which maps
 * pane positions into picture coordinates through the pane's ToPicture/ToPane mapping. When a
 * shape is closed, the tool passes the outline to Combine, which merges it into m_region by the
 * mode read from Shift and Alt at press time. The pane keeps a downscaled, flipped display copy of
 * the picture and a cached half-opaque preview of the region mask. The preview is marked stale
 * when the picture, region, tension or feather change, and is rebuilt on the next paint. Centering
 * offsets and scroll ranges depend on the viewport size and the zoom, so UpdateLayout must run
 * after either changes.
 */
#include "editor/ImageEditPane.h"

#include "imaging/ImageQt.h"
#include "model/ClipPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

const QColor kBackground(203, 219, 249);
const QColor kOutline(0, 0, 255);
// Distance in pane pixels, on each axis, within which a press grabs a rectangle handle.
constexpr int kHandleReach = 4;
// Longest side of the copy the pane draws and of the region's preview.
constexpr int kDisplaySide = 2048;
// The preview mask is rendered at most this many pixels on its longest side, then stretched over
// the region's place on the picture.
constexpr double kPreviewSide = 600.0;

// The first corner is repeated at the end, so the outline is closed the same way the freehand and
// polygon tools close theirs.
crop::CPoly RectOutline(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}; }

// Unlike ToPicture, this keeps fractions, so the rectangle's corners stay exact while dragging.
// Example: pane x 150, picture left 50 and scale 0.5 give picture x 200.
QPointF PictureF(const CImageEditPane& pane, QPoint at)
{
    const QRectF r = pane.PictureRect();
    const double s = pane.DisplayScale();
    return {(at.x() - r.left()) / s, (at.y() - r.top()) / s};
}

// Draws an unfinished shape as an open path, plus an optional rubber-band segment to extra. The
// drawing is clipped to the picture so no outline spills onto the background.
void DrawPolyline(QPainter& painter, const CImageEditPane& pane, const crop::CPoly& points, const crop::SPointI* extra)
{
    if (points.empty())
        return;
    QPainterPath path(pane.ToPane(QPointF(points.front().x, points.front().y)));
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(pane.ToPane(QPointF(points[i].x, points[i].y)));
    if (extra)
        path.lineTo(pane.ToPane(QPointF(extra->x, extra->y)));
    painter.save();
    painter.setClipRect(pane.PictureRect());
    painter.setPen(QPen(kOutline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------- tools

void CCropTool::StartShape(Qt::KeyboardModifiers keys)
{
    // In replace mode the region is cleared at press time, before any shape exists. A plain click
    // with the rectangle tool therefore empties the region and adds nothing.
    m_mode = crop::CombineModeForKeys(keys & Qt::ShiftModifier, keys & Qt::AltModifier);
    if (m_mode == crop::kReplace)
        m_pane.Combine({}, crop::kClearRegion);
}

void CCropTool::Finish(const crop::CPoly& outline) { m_pane.Combine(outline, m_mode); }

// Handle bits are 1 left, 2 right, 4 top and 8 bottom. Corners combine two bits and edge midpoints
// have one, so the top-left corner gives 5. The center (0) is never a handle, so a press there
// starts a new rectangle. Handles exist only once a rectangle has been finished.
int CRectCropTool::HandleAt(QPoint at) const
{
    if (!m_hasTracker)
        return 0;
    const QRectF r = QRectF(m_pane.ToPane(m_a), m_pane.ToPane(m_b)).normalized();
    const double xs[3] = {r.left(), r.center().x(), r.right()};
    const double ys[3] = {r.top(), r.center().y(), r.bottom()};
    const int xBits[3] = {1, 0, 2};
    const int yBits[3] = {4, 0, 8};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int bits = xBits[i] | yBits[j];
            if (bits && std::abs(at.x() - xs[i]) <= kHandleReach && std::abs(at.y() - ys[j]) <= kHandleReach)
                return bits;
        }
    return 0;
}

QRect CRectCropTool::BandOnPane() const { return QRectF(m_pane.ToPane(m_a), m_pane.ToPane(m_b)).normalized().toRect(); }

void CRectCropTool::Press(Qt::KeyboardModifiers keys, QPoint at)
{
    StartShape(keys);
    // A press on a handle keeps both corners and resizes the rectangle. A press elsewhere starts
    // both corners at the press point and hides the old tracker. In both cases the result is
    // combined again on release.
    m_handle = HandleAt(at);
    if (!m_handle) {
        m_a = m_b = PictureF(m_pane, at);
        m_hasTracker = false;
    }
    m_tracking = true;
}

void CRectCropTool::Move(Qt::KeyboardModifiers, QPoint at)
{
    if (!m_tracking)
        return;
    const QPointF p = PictureF(m_pane, at);
    if (!m_handle) {
        m_b = p;
    } else {
        // The rectangle is normalized first, so the handle bits always name the current left,
        // right, top and bottom edges.
        QRectF r = QRectF(m_a, m_b).normalized();
        if (m_handle & 1)
            r.setLeft(p.x());
        if (m_handle & 2)
            r.setRight(p.x());
        if (m_handle & 4)
            r.setTop(p.y());
        if (m_handle & 8)
            r.setBottom(p.y());
        m_a = r.topLeft();
        m_b = r.bottomRight();
    }
    m_pane.viewport()->update();
}

void CRectCropTool::Release(Qt::KeyboardModifiers keys, QPoint at)
{
    if (!m_tracking)
        return;
    Move(keys, at);
    m_tracking = false;
    const QRectF r = QRectF(m_a, m_b).normalized();
    m_a = r.topLeft();
    m_b = r.bottomRight();
    // Corners are truncated to whole picture pixels. A rectangle with no width or height after
    // truncation is not combined and leaves no tracker; for example, x 10.2 to 10.7 gives l = rr =
    // 10.
    const int l = int(r.left()), t = int(r.top()), rr = int(r.right()), b = int(r.bottom());
    m_hasTracker = rr > l && b > t;
    if (m_hasTracker)
        Finish(RectOutline(l, t, rr, b));
    m_pane.viewport()->update();
}

void CRectCropTool::Paint(QPainter& painter)
{
    if (!m_tracking && !m_hasTracker)
        return;
    const QRect band = BandOnPane();
    painter.save();
    painter.setClipRect(m_pane.PictureRect());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(band);
    // Handle squares are drawn only for a finished tracker, not while dragging.
    if (!m_tracking) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        for (double x : {double(band.left()), double(band.center().x()), double(band.right())})
            for (double y : {double(band.top()), double(band.center().y()), double(band.bottom())})
                painter.drawRect(QRectF(x - 3, y - 3, 6, 6));
    }
    painter.restore();
}

void CFHCropTool::Press(Qt::KeyboardModifiers keys, QPoint at)
{
    m_points.clear();
    m_drawing = true;
    StartShape(keys);
    m_points.push_back(m_pane.ToPicture(at));
}

void CFHCropTool::Move(Qt::KeyboardModifiers, QPoint at)
{
    if (!m_drawing)
        return;
    const crop::SPointI point = m_pane.ToPicture(at);
    // Consecutive points that fall on the same picture pixel are stored once.
    if (m_points.empty() || !(m_points.back() == point))
        m_points.insert(m_points.end(), 1, point);
    m_pane.viewport()->update();
}

void CFHCropTool::Release(Qt::KeyboardModifiers keys, QPoint at)
{
    if (!m_drawing)
        return;
    // The release point is added, then the outline is closed by repeating its first point before
    // it is combined.
    Move(keys, at);
    m_drawing = false;
    if (!m_points.empty()) {
        m_points.push_back(m_points.front());
        Finish(m_points);
    }
    m_points.clear();
    m_pane.viewport()->update();
}

void CFHCropTool::Paint(QPainter& painter)
{
    if (m_drawing)
        DrawPolyline(painter, m_pane, m_points, nullptr);
}

void CPolyCropTool::Press(Qt::KeyboardModifiers keys, QPoint at)
{
    // A press while drawing is ignored, so later clicks only add vertices through Release and do
    // not restart the polygon.
    if (m_drawing)
        return;
    m_vertices.clear();
    StartShape(keys);
    m_drawing = true;
    m_current = m_pane.ToPicture(at);
}

void CPolyCropTool::Move(Qt::KeyboardModifiers, QPoint at)
{
    if (!m_drawing)
        return;
    m_current = m_pane.ToPicture(at);
    m_pane.viewport()->update();
}

void CPolyCropTool::Release(Qt::KeyboardModifiers, QPoint at)
{
    if (!m_drawing)
        return;
    m_current = m_pane.ToPicture(at);
    // A release on the last vertex's pixel adds nothing.
    if (m_vertices.empty() || !(m_vertices.back() == m_current))
        m_vertices.push_back(m_current);
    m_pane.viewport()->update();
}

// The polygon closes by repeating its first vertex. The double-click point itself is not added
// here.
void CPolyCropTool::DoubleClick(Qt::KeyboardModifiers, QPoint)
{
    if (!m_drawing)
        return;
    m_drawing = false;
    if (!m_vertices.empty()) {
        m_vertices.push_back(m_vertices.front());
        Finish(m_vertices);
    }
    m_vertices.clear();
    m_pane.viewport()->update();
}

void CPolyCropTool::Paint(QPainter& painter)
{
    if (m_drawing)
        DrawPolyline(painter, m_pane, m_vertices, &m_current);
}

// ---------------------------------------------------------------- pane

CImageEditPane::CImageEditPane(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("control1041"));
    // Tracking sends moves with no button held, which lets the polygon's rubber band follow the
    // pointer between clicks.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetTool(kCropRect);
}

CImageEditPane::~CImageEditPane() = default;

void CImageEditPane::SetPicture(imaging::CImage picture)
{
    // A new picture drops the region and the cached preview.
    m_picture = std::move(picture);
    m_region.clear();
    m_previewValid = false;
    m_display = QImage();
    if (m_picture.IsValid()) {
        QImage full = imaging::ToQImageShared(m_picture);
        // Example: a 4096×3000 picture is shown from a 2048×1500 copy. drawImage stretches it to
        // PictureRect, so only sharpness changes, not geometry.
        const int side = std::max(m_picture.Width(), m_picture.Height());
        if (side > kDisplaySide)
            full = full.scaled(full.size() * (double(kDisplaySide) / side), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        // Rows come bottom-up; a flipped copy owns its pixels.
        m_display = full.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    UpdateLayout();
    viewport()->update();
}

void CImageEditPane::SetZoom(double zoom)
{
    m_zoom = zoom;
    UpdateLayout();
    viewport()->update();
}

void CImageEditPane::SetTool(int id)
{
    // Switching tools replaces the tool object and drops any shape in progress. An unknown id
    // keeps the current tool.
    if (id == m_toolId)
        return;
    switch (id) {
    case kCropRect: m_tool = std::make_unique<CRectCropTool>(*this); break;
    case kCropFreeHand: m_tool = std::make_unique<CFHCropTool>(*this); break;
    case kCropPolygon: m_tool = std::make_unique<CPolyCropTool>(*this); break;
    default: return;
    }
    m_toolId = id;
    viewport()->update();
}

void CImageEditPane::SetCurveTension(float t)
{
    m_tension = std::clamp(t, 0.0f, 1.0f);
    m_previewValid = false;
    viewport()->update();
}

void CImageEditPane::SetFeather(float f)
{
    m_feather = std::clamp(f, 0.0f, 1.0f);
    m_previewValid = false;
    viewport()->update();
}

void CImageEditPane::Combine(const crop::CPoly& shape, int mode)
{
    // Every combine emits regionChanged, including the clear issued at the start of a replace-mode
    // shape.
    crop::Combine(m_region, shape, mode);
    m_previewValid = false;
    emit regionChanged();
    viewport()->update();
}

// The scale fits the whole picture in the viewport and is then multiplied by the zoom. Example: a
// 1000×500 picture in a 500×500 viewport gives 0.5, and zoom 2 gives 1.0. The 1e-6 floor keeps the
// divisions in ToPicture and PictureF finite.
double CImageEditPane::DisplayScale() const
{
    if (!m_picture.IsValid())
        return 1.0;
    const QSize pane = viewport()->size();
    const double f = std::min(double(pane.width()) / m_picture.Width(), double(pane.height()) / m_picture.Height());
    return std::max(1e-6, f * m_zoom);
}

QRectF CImageEditPane::PictureRect() const
{
    if (!m_picture.IsValid())
        return {};
    const double s = DisplayScale();
    return {m_ox - horizontalScrollBar()->value(), m_oy - verticalScrollBar()->value(), m_picture.Width() * s,
            m_picture.Height() * s};
}

crop::SPointI CImageEditPane::ToPicture(QPointF pane) const
{
    const double s = DisplayScale();
    // int() truncates toward zero, so a point less than one picture pixel left of or above the
    // picture maps to 0, and points further out go negative. Nothing is clamped to the picture.
    return {int((horizontalScrollBar()->value() + pane.x() - m_ox) / s),
            int((verticalScrollBar()->value() + pane.y() - m_oy) / s)};
}

QPointF CImageEditPane::ToPane(QPointF picture) const
{
    const double s = DisplayScale();
    return {picture.x() * s - horizontalScrollBar()->value() + m_ox,
            picture.y() * s - verticalScrollBar()->value() + m_oy};
}

void CImageEditPane::UpdateLayout()
{
    const QSize pane = viewport()->size();
    if (!m_picture.IsValid()) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    const double s = DisplayScale();
    const double w = m_picture.Width() * s, h = m_picture.Height() * s;
    auto axis = [](QScrollBar* bar, double size, int room, double& offset) {
        if (size <= room) {
            offset = (room - size) / 2.0;
            bar->setRange(0, 0);
        } else {
            offset = 0.0;
            bar->setRange(0, int(std::ceil(size - room)));
            bar->setPageStep(room);
            bar->setSingleStep(std::max(1, room / 20));
        }
    };
    axis(horizontalScrollBar(), w, pane.width(), m_ox);
    axis(verticalScrollBar(), h, pane.height(), m_oy);
}

const QImage& CImageEditPane::RegionPreview(QRectF& where)
{
    // The preview is rebuilt only when stale. The region is scaled by k so the picture's longest
    // side is at most kPreviewSide, then rendered as a mask within its bounds. Example: a
    // 3000-pixel-wide picture gives k = 0.2, so a vertex at 1500 becomes 300.
    if (!m_previewValid) {
        m_previewValid = true;
        m_preview = QImage();
        const double k = std::min(1.0, kPreviewSide / std::max(m_picture.Width(), m_picture.Height()));
        crop::CRegion scaled;
        scaled.resize(m_region.size());
        for (size_t i = 0; i < m_region.size(); ++i) {
            scaled[i].resize(m_region[i].size());
            for (size_t j = 0; j < m_region[i].size(); ++j)
                scaled[i][j] = {int(std::lround(m_region[i][j].x * k)), int(std::lround(m_region[i][j].y * k))};
        }
        // The +1 makes room for vertices that round onto the far edge. Example: with k = 0.2, a
        // vertex at 3000 becomes 600, which needs width 601.
        const int w = int(std::ceil(m_picture.Width() * k)) + 1, h = int(std::ceil(m_picture.Height() * k)) + 1;
        const crop::SBounds b = crop::ClipBounds(scaled, m_tension, w, h);
        // Empty bounds leave the preview null, and paint then skips it.
        if (!b.Empty()) {
            const std::vector<uint8_t> mask = crop::RenderClipMask(scaled, m_tension, m_feather, b);
            m_preview = QImage(b.Width(), b.Height(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < b.Height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(m_preview.scanLine(y));
                for (int x = 0; x < b.Width(); ++x) {
                    // Half-opaque white: the picture stays visible under the region.
                    const int a = mask[size_t(y) * size_t(b.Width()) + size_t(x)] / 2;
                    // In premultiplied format, white at alpha a has every channel equal to a.
                    row[x] = qRgba(a, a, a, a);
                }
            }
            m_previewRect = QRectF(b.left / k, b.top / k, b.Width() / k, b.Height() / k);
        }
    }
    where = QRectF(ToPane(m_previewRect.topLeft()), ToPane(m_previewRect.bottomRight()));
    return m_preview;
}

void CImageEditPane::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kBackground);
    if (!m_picture.IsValid())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF picture = PictureRect();
    painter.drawImage(picture, m_display);
    if (!m_region.empty()) {
        QRectF where;
        const QImage& preview = RegionPreview(where);
        if (!preview.isNull())
            painter.drawImage(where, preview);
        QPainterPath outline;
        // The outline is splined again at the current tension on every paint; it is not cached.
        for (const crop::CPath& path : crop::SplineRegion(m_region, m_tension)) {
            if (path.empty())
                continue;
            outline.moveTo(ToPane(QPointF(path.front().x, path.front().y)));
            for (size_t i = 1; i < path.size(); ++i)
                outline.lineTo(ToPane(QPointF(path[i].x, path[i].y)));
            outline.closeSubpath();
        }
        painter.setPen(QPen(kOutline, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    // The tool's overlay is painted last, above the picture and the region.
    if (m_tool)
        m_tool->Paint(painter);
}

void CImageEditPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateLayout();
}

void CImageEditPane::mousePressEvent(QMouseEvent* event)
{
    // Tools get presses only from the left button, and only while a picture is shown. Moves are
    // passed with any button or none.
    if (event->button() == Qt::LeftButton && m_tool && HasPicture())
        m_tool->Press(event->modifiers(), event->position().toPoint());
}

void CImageEditPane::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tool && HasPicture())
        m_tool->Move(event->modifiers(), event->position().toPoint());
}

void CImageEditPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_tool && HasPicture())
        m_tool->Release(event->modifiers(), event->position().toPoint());
}

void CImageEditPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_tool && HasPicture())
        m_tool->DoubleClick(event->modifiers(), event->position().toPoint());
}

// The mapping functions read the scroll bars directly, so scrolling needs only a repaint.
void CImageEditPane::scrollContentsBy(int, int) { viewport()->update(); }

} // namespace editor
