#pragma once
// CChildView: the pane in the middle of the main window that hosts the page
// view. It fills itself with the interface background colour and keeps the
// page view at the current page's aspect ratio, centred.
#include <QPointer>
#include <QWidget>

class CChildView : public QWidget {
    Q_OBJECT
public:
    explicit CChildView(QWidget* parent = nullptr);

    // The page view; the pane becomes its parent.
    void SetPageControl(QWidget* control);
    QWidget* PageControl() const { return m_control; }
    // Width over height of the current page; 0 (or less) when there is none.
    void SetPageAspect(double aspect);
    // Moves the page view to its place for the pane's size and the aspect.
    void PlaceControl();

signals:
    // The pane changed size (the rulers follow).
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_control;
    double m_aspect = 0.0;
};
