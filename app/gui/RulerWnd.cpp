/*
 * A ruler widget that paints a scale, marker boxes and inverted lines, and lets the left mouse
 * button drag markers. The setters store into m_scale (an app::RulerScale) or into fields and call
 * update(). paintEvent draws the ticks listed by app::RulerTicks, then the markers at
 * m_scale.PixelOf of their value, then the tracking and drag lines. A press picks a marker under
 * the pointer, a move records the value under it and emits Moving, and a release writes that value
 * into the marker and emits Moved; every left release resets the drag fields to -1.
 */
#include "app/gui/RulerWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CRulerWnd::CRulerWnd(unsigned style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_background(palette().color(QPalette::Button))
{
    setObjectName(IsVertical() ? QStringLiteral("verticalRuler") : QStringLiteral("horizontalRuler"));
    // paintEvent fills the whole rect first, so Qt does not need to clear the widget before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the thickness is fixed; the length follows the layout.
    if (IsVertical())
        setFixedWidth(kThickness);
    else
        setFixedHeight(kThickness);
}

QSize CRulerWnd::sizeHint() const { return IsVertical() ? QSize(kThickness, 100) : QSize(100, kThickness); }

void CRulerWnd::SetBackground(const QColor& c)
{
    m_background = c;
    update();
}

void CRulerWnd::SetPixelsPerUnit(float pixels)
{
    // Equal values skip the repaint; the float is compared exactly.
    if (m_scale.scale == pixels)
        return;
    m_scale.SetPixelsPerUnit(pixels);
    update();
}

void CRulerWnd::SetScroll(int scroll)
{
    if (m_scale.scroll == scroll)
        return;
    m_scale.scroll = scroll;
    update();
}

void CRulerWnd::SetMaximum(int maximum)
{
    if (m_scale.maximum == maximum)
        return;
    m_scale.maximum = maximum;
    update();
}

void CRulerWnd::SetOrigin(int origin)
{
    m_scale.origin = origin;
    update();
}

int CRulerWnd::AddMarker()
{
    Marker m;
    // Each id is the marker's vector index, which the mouse handlers rely on when they index
    // m_markers by m_dragId; this holds as long as markers are only appended.
    m.id = int(m_markers.size());
    m_markers.push_back(m);
    update();
    return m.id;
}

void CRulerWnd::TrackPointer(int pixel)
{
    if (pixel == m_tracking)
        return;
    m_tracking = pixel;
    update();
}

QRect CRulerWnd::MarkerRect(const Marker& m) const
{
    const int p = m_scale.PixelOf(m.value);
    const int side = 2 * m_markerHalf;
    // Thickness comes from the widget's current size, not from kThickness.
    const int thickness = IsVertical() ? width() : height();
    // Two pixels from the marked edge.
    const int across = (m_style & MarksFar) ? thickness - 2 - side : 2;
    // Along the ruler the box is centred on the value's pixel, from p - half to p + half.
    return IsVertical() ? QRect(across, p - m_markerHalf, side, side) : QRect(p - m_markerHalf, across, side, side);
}

void CRulerWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, m_background);
    // Light on the top and left edges with dark on the bottom and right gives Raised; Sunken swaps
    // the two.
    if (m_style & (Raised | Sunken)) {
        const QColor light(230, 230, 230), dark(100, 100, 100);
        const bool raised = (m_style & Raised) != 0;
        painter.setPen(raised ? light : dark);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(raised ? dark : light);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }

    const bool far = (m_style & MarksFar) != 0;
    const int thickness = IsVertical() ? width() : height();
    // Distance d from the marked edge, as a coordinate across the ruler.
    auto across = [&](int d) { return far ? thickness - d : d; };
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetrics fm(font);
    painter.setPen(Qt::black);
    for (const app::RulerTick& t : app::RulerTicks(m_scale, Length())) {
        // Long ticks are 7 pixels, medium 4 and short 2, all starting 2 pixels in from the marked
        // edge; only long ticks get a number.
        const int len = t.kind == app::RulerTick::Long ? 7 : t.kind == app::RulerTick::Medium ? 4 : 2;
        if (IsVertical())
            painter.drawLine(across(2), t.pixel, across(2 + len), t.pixel);
        else
            painter.drawLine(t.pixel, across(2), t.pixel, across(2 + len));
        if (t.kind != app::RulerTick::Long)
            continue;
        // The number, on the far side of the ticks: before the tick with
        // marks at the near edge, after it otherwise.
        const QString text = QString::number(t.number);
        // Horizontal labels start 3 pixels after the tick when the marks are far, or end 2 pixels
        // before it when near.
        const int at = far ? t.pixel + 3 : t.pixel - 2 - fm.horizontalAdvance(text);
        // Labels sit against the edge opposite the ticks; example: thickness 20 and a font height
        // of 11 put a near-marks label at 9.
        const int side = far ? 0 : thickness - fm.height();
        if (IsVertical()) {
            painter.save();
            // Reads upwards, starting just past the tick.
            painter.translate(side, far ? t.pixel - 2 : t.pixel + 3 + fm.horizontalAdvance(text));
            // After the translate, a -90 degree turn makes the text run upwards from that point.
            painter.rotate(-90);
            painter.drawText(0, fm.ascent(), text);
            painter.restore();
        } else {
            painter.drawText(at, side + fm.ascent(), text);
        }
    }

    for (const Marker& m : m_markers) {
        const int p = m_scale.PixelOf(m.value);
        // Only markers more than half a box beyond either end are skipped; partly visible ones are
        // drawn and clipped.
        if (p < -m_markerHalf || p > Length() + m_markerHalf)
            continue;
        const QRect box = MarkerRect(m);
        painter.setPen(m.pen);
        painter.setBrush(m.fill);
        // Shrunk by one so the outline's right and bottom edges stay inside the box.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        // A triangle inside, pointing at the scale.
        QPainterPath tri;
        const QPointF c = QRectF(box).center();
        // h is the triangle's half base, 1.5 pixels less than the box's half size; the tip sits
        // 1.5 pixels from the box side facing away from the marked edge.
        const qreal h = m_markerHalf - 1.5;
        if (IsVertical()) {
            const qreal tip = far ? box.left() + 1.5 : box.right() - 1.5;
            const qreal base = far ? box.right() - 1.5 : box.left() + 1.5;
            tri.moveTo(tip, c.y());
            tri.lineTo(base, c.y() - h);
            tri.lineTo(base, c.y() + h);
        } else {
            const qreal tip = far ? box.top() + 1.5 : box.bottom() - 1.5;
            const qreal base = far ? box.bottom() - 1.5 : box.top() + 1.5;
            tri.moveTo(c.x(), tip);
            tri.lineTo(c.x() - h, base);
            tri.lineTo(c.x() + h, base);
        }
        tri.closeSubpath();
        painter.fillPath(tri, Qt::white);
    }

    // The pointer's line and the line of a marker being dragged.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    // Both lines use -1 for none, so any negative value draws nothing.
    for (int p : {m_tracking, m_dragLine}) {
        if (p < 0)
            continue;
        if (IsVertical())
            painter.drawLine(0, p, width() - 1, p);
        else
            painter.drawLine(p, 0, p, height() - 1);
    }
}

void CRulerWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // A press on no marker leaves m_dragId at -1, and move and release then change nothing.
    m_dragId = -1;
    for (const Marker& m : m_markers) {
        // Fixed markers, and markers whose value lies outside 0..maximum, cannot be picked.
        if (m.fixed || m.value < 0 || m.value > m_scale.maximum)
            continue;
        // When boxes overlap, the first marker in vector order wins.
        if (MarkerRect(m).contains(event->position().toPoint())) {
            m_dragId = m.id;
            m_dragStart = m.value;
            break;
        }
    }
}

void CRulerWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || m_dragId < 0)
        return;
    const Marker& m = m_markers[size_t(m_dragId)];
    // The first move after a press starts the drag; setting m_dragValue to -1 makes the first
    // valid value always count as new.
    if (!m_dragging) {
        m_dragging = true;
        m_dragValue = -1;
    }
    // Only within the marker's range.
    int v = m_scale.ValueAt(Along(event->position().toPoint()));
    if (v >= 0 && (v < m.low || v > m.high))
        v = -1;
    // Repeated values return early, so Moving fires once per change of value, not once per pointer
    // move.
    if (v == m_dragValue)
        return;
    m_dragValue = v;
    m_dragLine = v < 0 ? -1 : m_scale.PixelOf(v);
    if (v >= 0)
        emit markerNotify(Moving, m.id, v, m_dragStart);
    update();
}

void CRulerWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press and release without movement leaves m_dragging false, so even a hit marker keeps its
    // value.
    if (m_dragging && m_dragId >= 0) {
        Marker& m = m_markers[size_t(m_dragId)];
        int v = m_scale.ValueAt(Along(event->position().toPoint()));
        if (v >= 0 && (v < m.low || v > m.high))
            v = -1;
        // Dropping on the starting value or out of range emits nothing; oldValue is the value the
        // marker had before this drop.
        if (v >= 0 && v != m.value) {
            const int old = m.value;
            m.value = v;
            emit markerNotify(Moved, m.id, v, old);
        }
    }
    m_pressed = m_dragging = false;
    m_dragId = m_dragStart = m_dragValue = -1;
    m_dragLine = -1;
    update();
}
