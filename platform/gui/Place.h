#pragma once

#include <QString>
#include <QWidget>

// Names a control and puts it at its designed place, with the given size or at its natural size.
template<typename Widget>
Widget *place(Widget *widget, const QString &name, int left, int top, int width = -1, int height = -1)
{
    widget->setObjectName(name);
    if (width < 0 || height < 0) {
        widget->adjustSize();
        widget->move(left, top);
    } else {
        widget->setGeometry(left, top, width, height);
    }
    return widget;
}
