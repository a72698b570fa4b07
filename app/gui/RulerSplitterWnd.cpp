/*
 * Builds the two-by-two grid that puts a horizontal and a vertical CRulerWnd along the top and
 * left of a view, and forwards scale, scroll and pointer positions to both rulers. The constructor
 * reparents the view into the bottom-right cell and ends by hiding the rulers. SetRulersVisible is
 * the one switch for the corner and both rulers together, and TrackPointer checks the stored flag
 * before passing coordinates on.
 */
#include "app/gui/RulerSplitterWnd.h"

#include "app/gui/RulerWnd.h"

#include <QGridLayout>

namespace {

// Ruler set-up of the main window: a light blue ground, a scale to 300 at
// 10 pixels per unit from origin 0, and one guide marker each.
void SetUp(CRulerWnd* ruler)
{
    // Both rulers get the same settings so their scales match, including one marker each with
    // CRulerWnd::Marker's defaults.
    ruler->SetBackground(QColor(0xC8, 0xC8, 0xFF));
    ruler->SetMaximum(300);
    ruler->SetMarkerHalfSize(4);
    ruler->SetPixelsPerUnit(10.0f);
    ruler->SetOrigin(0);
    ruler->AddMarker();
}

} // namespace

CRulerSplitterWnd::CRulerSplitterWnd(QWidget* view, QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
    , m_corner(new QWidget(this))
    , m_horizontal(new CRulerWnd(CRulerWnd::Horizontal | CRulerWnd::MarksFar, this))
    , m_vertical(new CRulerWnd(CRulerWnd::Vertical | CRulerWnd::MarksFar | CRulerWnd::Raised, this))
    , m_view(view)
{
    setObjectName(QStringLiteral("rulerSplitter"));
    m_corner->setObjectName(QStringLiteral("rulerCorner"));
    m_corner->setFixedSize(CRulerWnd::kThickness, CRulerWnd::kThickness);
    SetUp(m_horizontal);
    SetUp(m_vertical);
    // Only the horizontal ruler starts scrolled by 8 pixels; the vertical one keeps its scale's
    // starting scroll until SetRulerScroll is called.
    m_horizontal->SetScroll(8);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->addWidget(m_corner, 0, 0);
    m_grid->addWidget(m_horizontal, 0, 1);
    m_grid->addWidget(m_vertical, 1, 0);
    // The view is reparented before it goes into the grid, so from here on this widget owns it
    // through Qt's parent chain.
    m_view->setParent(this);
    m_grid->addWidget(m_view, 1, 1);
    // Row 1 and column 1 take all extra space, so the rulers keep their fixed thickness while the
    // view grows.
    m_grid->setRowStretch(1, 1);
    m_grid->setColumnStretch(1, 1);
    // Called last so the rulers start hidden and the grid spacing starts at 0.
    SetRulersVisible(false);
}

void CRulerSplitterWnd::SetRulersVisible(bool show)
{
    m_rulersVisible = show;
    m_corner->setVisible(show);
    m_horizontal->setVisible(show);
    m_vertical->setVisible(show);
    // One pixel separates rulers and view only while the rulers show; with 0 the view fills the
    // whole area.
    m_grid->setSpacing(show ? 1 : 0);
    if (!show) {
        // Hidden rulers drop their tracking lines, so no stale line shows when they reappear.
        m_horizontal->TrackPointer(-1);
        m_vertical->TrackPointer(-1);
    }
}

void CRulerSplitterWnd::SetRulerScale(float pixelsPerUnit)
{
    m_horizontal->SetPixelsPerUnit(pixelsPerUnit);
    m_vertical->SetPixelsPerUnit(pixelsPerUnit);
}

void CRulerSplitterWnd::SetRulerScroll(int x, int y)
{
    m_horizontal->SetScroll(x);
    m_vertical->SetScroll(y);
}

void CRulerSplitterWnd::TrackPointer(int x, int y)
{
    // Without this check, hidden rulers would store and repaint on every pointer move.
    if (!m_rulersVisible)
        return;
    m_horizontal->TrackPointer(x);
    m_vertical->TrackPointer(y);
}
