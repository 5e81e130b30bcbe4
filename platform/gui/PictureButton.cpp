/*
 * Paints the pixmap and the focus frame; QAbstractButton does the click handling.
 */
#include "platform/gui/PictureButton.h"

#include <QPainter>

PictureButton::PictureButton(const QPixmap &pixmap, QWidget *parent)
    : QAbstractButton(parent)
    , m_pixmap(pixmap)
{ }

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_pixmap.isNull())
        painter.drawPixmap(0, 0, m_pixmap);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        // Inset by one pixel so that the two pixel wide pen is not cut off at the edge.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}
