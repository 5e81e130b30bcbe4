#pragma once

#include <QProxyStyle>

// The flat look of the program's edit fields, memos and progress bars, drawn in the colours of the
// control's palette: a one-pixel border in the frame colour (Highlight; Mid while disabled) around
// the field's background (Base), and a progress bar as a plain bar of the frame colour. Given to
// single controls with QWidget::setStyle(), so that it needs no style sheet, which would cut the
// control off from its window's palette.
class FlatStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The one instance, kept by the application object.
    static FlatStyle *instance();

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void drawControl(
        ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;

private:
    FlatStyle();
};
