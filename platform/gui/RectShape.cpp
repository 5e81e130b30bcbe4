/*
 * Fills its whole area or outlines it, looking the colour up at each paint so that a changed
 * palette is followed.
 */
#include "platform/gui/RectShape.h"

#include <QPainter>

RectShape::RectShape(Kind kind, QPalette::ColorRole colour, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_colour(colour)
{ }

void RectShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor colour = palette().color(m_colour);
    if (m_kind == Kind::Filled) {
        painter.fillRect(rect(), colour);
        return;
    }
    painter.setPen(colour);
    // drawRect() reaches one pixel past the rectangle's width and height, which would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
