#pragma once
// CRulerWnd: a ruler beside the page view. It draws a graduated scale that
// follows the view's zoom and pan, a one-pixel line tracking the pointer, and
// markers the user drags; the page view aligns objects to the markers (the
// ruler guides).
#include "app/core/RulerScale.h"

#include <QColor>
#include <QWidget>

#include <vector>

class CRulerWnd : public QWidget {
    Q_OBJECT
public:
    // Style bits.
    enum Style : unsigned {
        Vertical = 1,   // the scale runs along y
        Horizontal = 2, // ... along x
        MarksNear = 4,  // ticks and markers at the left or top edge
        MarksFar = 8,   // ... at the right or bottom edge
        Raised = 16,
        Sunken = 32,
    };
    enum Notification { Moved = 1, Moving = 2 };
    static constexpr int kThickness = 20;

    struct Marker {
        int value = 100;
        bool fixed = false; // never hit
        int id = 0;
        QColor pen = Qt::black;
        QColor fill = Qt::blue;
        int low = 0;
        int high = 0x0FFFFFFF;
    };

    explicit CRulerWnd(unsigned style, QWidget* parent = nullptr);

    unsigned RulerStyle() const { return m_style; }
    const app::RulerScale& Scale() const { return m_scale; }
    void SetBackground(const QColor& c);
    void SetPixelsPerUnit(float pixels);
    void SetScroll(int scroll);
    void SetMaximum(int maximum);
    void SetOrigin(int origin);
    void SetMarkerHalfSize(int half) { m_markerHalf = half; }
    int MarkerHalfSize() const { return m_markerHalf; }
    // Adds a marker at value 100 and returns its id.
    int AddMarker();
    const std::vector<Marker>& Markers() const { return m_markers; }
    // Draws the tracking line at this pixel along the ruler (-1: none).
    void TrackPointer(int pixel);
    int TrackingPosition() const { return m_tracking; }
    // The pixel of the line drawn while a marker is dragged (-1: none).
    int DragLine() const { return m_dragLine; }
    QSize sizeHint() const override;

signals:
    // A marker was dropped at a new value (Moved) or is being dragged over
    // one (Moving).
    void markerNotify(int kind, int markerId, int newValue, int oldValue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsVertical() const { return (m_style & Vertical) != 0; }
    int Along(const QPoint& p) const { return IsVertical() ? p.y() : p.x(); }
    int Length() const { return IsVertical() ? height() : width(); }
    QRect MarkerRect(const Marker& m) const;

    unsigned m_style;
    QColor m_background;
    app::RulerScale m_scale;
    int m_markerHalf = 5;
    int m_tracking = -1;
    std::vector<Marker> m_markers;
    // Dragging a marker.
    bool m_pressed = false;
    bool m_dragging = false;
    int m_dragId = -1;
    int m_dragStart = -1;
    int m_dragValue = -1;
    int m_dragLine = -1;
};
