#include "platform/gui/WrappedCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

WrappedCheckBox::WrappedCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{ }

void WrappedCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box beside the first line, the caption wrapped to the control's width.
    QStyleOptionButton box = option;
    box.text.clear();
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    box.rect.moveTop(qMax(0, (fontMetrics().height() - box.rect.height()) / 2));
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    const int textLeft = box.rect.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    painter.drawText(
        QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, option.text);
}

bool WrappedCheckBox::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}
