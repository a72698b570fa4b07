/*
 * A framed swatch that paints its colour inside the frame. A left-button release inside it opens
 * the system colour dialog. A chosen colour is stored, repainted and sent through colorChosen; a
 * cancelled dialog changes nothing.
 */
#include "app/gui/ColorStatic.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

CColorStatic::CColorStatic(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumSize(40, 20);
    setCursor(Qt::PointingHandCursor);
}

void CColorStatic::SetBackgroundColor(const QColor& colour, bool repaint)
{
    m_background = colour;
    if (repaint)
        update();
}

void CColorStatic::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The colour fills only the contents rectangle, and the frame is drawn over it afterwards.
    painter.fillRect(contentsRect(), m_background);
    painter.end();
    QFrame::paintEvent(event);
}

void CColorStatic::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the swatch is ignored, so dragging off it cancels the click, as with a
    // button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const QColor chosen = QColorDialog::getColor(m_background, this);
    if (!chosen.isValid())
        return;
    SetBackgroundColor(chosen);
    emit colorChosen(chosen);
}
