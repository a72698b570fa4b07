// The view pane of the main window.
#include "app/gui/ChildView.h"

#include "app/core/AppViewLayout.h"
#include "app/gui/VelanzaApp.h"

CChildView::CChildView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("childView"));
    // The background colour is set only when the application object exists; otherwise the default
    // palette stays.
    if (CVelanzaApp* theApp = CVelanzaApp::Get()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theApp->BackgroundColor());
        setPalette(pal);
    }
    setAutoFillBackground(true);
}

void CChildView::SetPageControl(QWidget* control)
{
    // m_control is a QPointer, so once the control is deleted it reads null and PlaceControl
    // returns early.
    m_control = control;
    if (control) {
        control->setParent(this);
        control->show();
    }
    PlaceControl();
}

void CChildView::SetPageAspect(double aspect)
{
    m_aspect = aspect;
    PlaceControl();
}

void CChildView::PlaceControl()
{
    if (!m_control)
        return;
    // An aspect of zero or less falls back to kNoPageAspect.
    const double aspect = m_aspect > 0.0 ? m_aspect : app::kNoPageAspect;
    m_control->setGeometry(app::PlacePageControl(width(), height(), aspect));
    m_control->update();
}

void CChildView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The control is placed before resized is emitted, so listeners see its new geometry.
    PlaceControl();
    emit resized();
}
