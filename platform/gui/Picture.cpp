/*
 * Draws a pixmap at its own size from the top left corner, or tiled over the whole widget, and
 * renders such pixmaps from SVG resources.
 */
#include "platform/gui/Picture.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

Picture::Picture(const QPixmap &pixmap, bool tiled, QWidget *parent)
    : QWidget(parent)
    , m_pixmap(pixmap)
    , m_tiled(tiled)
{ }

QPixmap Picture::fromResource(const QString &name, QSize size)
{
    QSvgRenderer renderer(u":/UI/"_s + name + u".svg"_s);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size);
    // A new pixmap has undefined content, which would show through the transparent parts of the
    // drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

void Picture::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    if (m_tiled)
        painter.drawTiledPixmap(rect(), m_pixmap);
    else
        painter.drawPixmap(0, 0, m_pixmap);
}
