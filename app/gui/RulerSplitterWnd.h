#pragma once
// CRulerSplitterWnd: the centre of the main window, two by two: a corner,
// the horizontal ruler, the vertical ruler and the view with the page. The
// rulers start hidden; the ruler command shows them.
#include <QWidget>

class QGridLayout;
class CRulerWnd;

class CRulerSplitterWnd : public QWidget {
    Q_OBJECT
public:
    // The view becomes the bottom-right pane.
    explicit CRulerSplitterWnd(QWidget* view, QWidget* parent = nullptr);

    CRulerWnd* HorizontalRuler() const { return m_horizontal; }
    CRulerWnd* VerticalRuler() const { return m_vertical; }
    QWidget* View() const { return m_view; }

    bool RulersVisible() const { return m_rulersVisible; }
    void SetRulersVisible(bool show);
    // Both rulers' scale, when it changed.
    void SetRulerScale(float pixelsPerUnit);
    // The horizontal ruler's scroll x and the vertical one's y.
    void SetRulerScroll(int x, int y);
    // The tracking lines at x on the horizontal and y on the vertical ruler
    // (coordinates of the view pane), only while the rulers are shown; a
    // negative value takes a line away.
    void TrackPointer(int x, int y);

private:
    QGridLayout* m_grid;
    QWidget* m_corner;
    CRulerWnd* m_horizontal;
    CRulerWnd* m_vertical;
    QWidget* m_view;
    bool m_rulersVisible = false;
};
