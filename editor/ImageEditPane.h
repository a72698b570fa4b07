#pragma once
// CImageEditPane: the picture pane of the crop dialog. It shows a picture
// fitted to the pane at a zoom, scrolls when the zoomed picture is larger
// than the pane, holds the crop region (outlines in picture pixels) and
// hands the pointer to the current crop tool: rectangle, free hand or
// polygon. A press with SHIFT adds the new shape to the region, with ALT
// cuts it away, with both keeps only the overlap; a plain press starts a new
// region.
#include "imaging/Image.h"
#include "model/CropRegion.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

class QPainter;

namespace editor {

class CImageEditPane;

// Tool numbers.
enum CropToolId : int { kCropRect = 1, kCropFreeHand = 2, kCropPolygon = 3 };

// A crop tool: pointer events in pane (viewport) pixels.
class CCropTool {
public:
    explicit CCropTool(CImageEditPane& pane)
        : m_pane(pane)
    {}
    virtual ~CCropTool() = default;
    virtual void Press(Qt::KeyboardModifiers keys, QPoint at) = 0;
    virtual void Move(Qt::KeyboardModifiers keys, QPoint at) = 0;
    virtual void Release(Qt::KeyboardModifiers keys, QPoint at) = 0;
    virtual void DoubleClick(Qt::KeyboardModifiers keys, QPoint at) = 0;
    virtual void Paint(QPainter& painter) = 0;
    int Mode() const { return m_mode; }

protected:
    // Reads the combination from the keys; a plain press clears the region.
    void StartShape(Qt::KeyboardModifiers keys);
    // Combines a closed outline in picture pixels with the region.
    void Finish(const crop::CPoly& outline);

    CImageEditPane& m_pane;
    int m_mode = crop::kReplace;
};

class CRectCropTool : public CCropTool {
public:
    using CCropTool::CCropTool;
    void Press(Qt::KeyboardModifiers keys, QPoint at) override;
    void Move(Qt::KeyboardModifiers keys, QPoint at) override;
    void Release(Qt::KeyboardModifiers keys, QPoint at) override;
    void DoubleClick(Qt::KeyboardModifiers, QPoint) override {}
    void Paint(QPainter& painter) override;

private:
    // The handle under a pane point: bit 1 left, 2 right, 4 top, 8 bottom; 0 none.
    int HandleAt(QPoint at) const;
    QRect BandOnPane() const;

    bool m_tracking = false;
    int m_handle = 0;
    QPointF m_a, m_b; // corners of the tracker in picture pixels
    bool m_hasTracker = false;
};

class CFHCropTool : public CCropTool {
public:
    using CCropTool::CCropTool;
    void Press(Qt::KeyboardModifiers keys, QPoint at) override;
    void Move(Qt::KeyboardModifiers keys, QPoint at) override;
    void Release(Qt::KeyboardModifiers keys, QPoint at) override;
    void DoubleClick(Qt::KeyboardModifiers, QPoint) override {}
    void Paint(QPainter& painter) override;

private:
    bool m_drawing = false;
    crop::CPoly m_points;
};

class CPolyCropTool : public CCropTool {
public:
    using CCropTool::CCropTool;
    void Press(Qt::KeyboardModifiers keys, QPoint at) override;
    void Move(Qt::KeyboardModifiers keys, QPoint at) override;
    void Release(Qt::KeyboardModifiers keys, QPoint at) override;
    void DoubleClick(Qt::KeyboardModifiers keys, QPoint at) override;
    void Paint(QPainter& painter) override;
    bool Drawing() const { return m_drawing; }

private:
    bool m_drawing = false;
    crop::CPoly m_vertices;
    crop::SPointI m_current;
};

class CImageEditPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CImageEditPane(QWidget* parent = nullptr);
    ~CImageEditPane() override;

    // The picture (taken over); the region is cleared and the view refitted.
    void SetPicture(imaging::CImage picture);
    const imaging::CImage& Picture() const { return m_picture; }
    bool HasPicture() const { return m_picture.IsValid(); }
    void SetZoom(double zoom);
    double Zoom() const { return m_zoom; }
    // A new tool object, only when the number changes.
    void SetTool(int id);
    int ToolId() const { return m_toolId; }
    CCropTool* Tool() const { return m_tool.get(); }
    void SetCurveTension(float t);
    float CurveTension() const { return m_tension; }
    void SetFeather(float f);
    float Feather() const { return m_feather; }

    const crop::CRegion& Region() const { return m_region; }
    void Combine(const crop::CPoly& shape, int mode);

    // Pane pixels to picture pixels (truncated) and back.
    crop::SPointI ToPicture(QPointF pane) const;
    QPointF ToPane(QPointF picture) const;
    // Where the picture lies on the pane.
    QRectF PictureRect() const;
    double DisplayScale() const;

signals:
    // The region changed (a shape was completed or the region cleared).
    void regionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateLayout();
    // The feathered preview of the region, drawn at a reduced size.
    const QImage& RegionPreview(QRectF& where);

    imaging::CImage m_picture;
    QImage m_display; // a copy of at most 2048 pixels a side, for drawing
    double m_zoom = 1.0;
    int m_toolId = 0;
    std::unique_ptr<CCropTool> m_tool;
    crop::CRegion m_region;
    float m_tension = 0.0f;
    float m_feather = 0.0f;
    double m_ox = 0.0, m_oy = 0.0; // offset of the picture when it is smaller than the pane
    QImage m_preview;
    QRectF m_previewRect;
    bool m_previewValid = false;
};

} // namespace editor
