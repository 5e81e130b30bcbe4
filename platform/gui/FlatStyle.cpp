/*
 * Draws line edits, frames and progress bars itself and hands other elements to QProxyStyle.
 * drawPrimitive() and drawControl() share drawBorder(), and pixelMetric() reports a frame width of
 * 1 to match that border. No state is kept between calls: colours and state flags come from the
 * option each time.
 */
#include "platform/gui/FlatStyle.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <algorithm>

namespace {

// The border in the frame colour, grey while the control is disabled.
void drawBorder(const QStyleOption *option, QPainter *painter)
{
    const bool enabled = option->state.testFlag(QStyle::State_Enabled);
    painter->save();
    painter->setPen(option->palette.color(enabled ? QPalette::Highlight : QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines just past the rectangle, so it is shrunk to
    // stay inside the control.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

FlatStyle::FlatStyle()
    : QProxyStyle(nullptr)
{ }

FlatStyle *FlatStyle::instance()
{
    static QPointer<FlatStyle> style;
    // The application object deletes the style as its child, which clears the QPointer, so a later
    // call makes a fresh one.
    if (!style) {
        style = new FlatStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void FlatStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0)
            drawBorder(option, painter);
        return;
    case PE_FrameLineEdit:
    case PE_Frame:
        drawBorder(option, painter);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void FlatStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
    if (element != CE_ProgressBar || !bar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->fillRect(bar->rect, bar->palette.brush(QPalette::Base));
    drawBorder(bar, painter);
    const QRect inside = bar->rect.adjusted(1, 1, -1, -1);
    // Taken in 64 bits, since the distance between two int limits can overflow an int. Equal
    // limits leave the bar empty.
    const qint64 span = qint64(bar->maximum) - bar->minimum;
    if (span <= 0 || inside.isEmpty())
        return;
    // Progress outside the limits counts as the nearer limit. With limits 0 and 200, progress 50
    // and a bar 102 pixels wide, inside is 100 wide and 100 * 50 / 200 = 25 pixels are filled.
    const qint64 done = std::clamp<qint64>(qint64(bar->progress) - bar->minimum, 0, span);
    const int width = int(inside.width() * done / span);
    painter->fillRect(QRect(inside.topLeft(), QSize(width, inside.height())), bar->palette.brush(QPalette::Highlight));
}

int FlatStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_DefaultFrameWidth)
        return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
