#include "platform/gui/HaloLabel.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {
const QColor textColor(0x33, 0x66, 0x99);
const QColor haloNormal(0xEF, 0xE9, 0xE0);
const QColor haloHot(0xFF, 0xF8, 0xB3);
} // namespace

HaloLabel::HaloLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    QFont labelFont(u"Arial"_s);
    labelFont.setPixelSize(19);
    setFont(labelFont);
    setAttribute(Qt::WA_Hover);
}

QColor HaloLabel::haloColor() const
{
    return m_hot ? haloHot : haloNormal;
}

void HaloLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.setPen(haloColor());
    for (const QPoint shift : { QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1) })
        painter.drawText(area.translated(shift), flags, m_text);
    painter.setPen(textColor);
    painter.drawText(area, flags, m_text);
}

void HaloLabel::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QWidget::enterEvent(event);
}

void HaloLabel::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QWidget::leaveEvent(event);
}

void HaloLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
