// The view pane of the main window.
#include "app/gui/ChildView.h"

#include "app/gui/VelanzaApp.h"

CChildView::CChildView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("childView"));
    if (CVelanzaApp* theApp = CVelanzaApp::Get()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theApp->BackgroundColor());
        setPalette(pal);
    }
    setAutoFillBackground(true);
}
