/*
 * Paints a check box by hand, with the indicator beside the first line of a caption that wraps,
 * and takes clicks on its whole area. Toggling and keys stay with QCheckBox.
 */
#include "platform/gui/WrappedCheckBox.h"

#include <QStyleOption>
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
    // Centres the box on the first line: a 13 pixel box in a 17 pixel line starts at 2. A box
    // taller than the line starts at 0.
    box.rect.moveTop(qMax(0, (fontMetrics().height() - box.rect.height()) / 2));
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    // QRect::right() is the last column inside the box, hence the 1.
    const int textLeft = box.rect.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    // The hot key's letter underlined where the style underlines them, its "&" never shown.
    const int mnemonic
        = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    const QRect textArea(textLeft, 0, width() - textLeft, height());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | mnemonic, option.text);
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Copies only the base part, such as state and palette, and leaves the option's own type
        // alone.
        focus.QStyleOption::operator=(option);
        // Needs the same area and flags as drawText(), or the frame would not fit the wrapped
        // lines.
        focus.rect
            = painter.boundingRect(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | mnemonic, option.text)
                  .adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappedCheckBox::hitButton(const QPoint &position) const
{
    // Makes the wrapped lines clickable too.
    return rect().contains(position);
}
