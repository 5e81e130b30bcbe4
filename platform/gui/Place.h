#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Puts the controls of a window or a work area at their designed places. Each control is named
// (its objectName, and for a screen reader an accessible name: the caption of a button unless
// another is given; a label without one is read by the text it shows) and put at its designed geometry, or at its
// natural size when the geometry has none. Given edges (Anchors), it keeps its distances to those edges of the area
// when the area is resized.
class Placer
{
public:
    Placer(QWidget *area, QSize designedSize)
        : m_area(area)
        , m_designedSize(designedSize)
    { }

    QWidget *area() const { return m_area; }
    QSize designedSize() const { return m_designedSize; }

    template<typename Widget>
    Widget *put(Widget *widget, const QString &name, const QRect &geometry, int edges = 0,
        const QString &accessibleName = {}) const
    {
        arrange(widget, name, geometry, edges, accessibleName);
        return widget;
    }

private:
    void arrange(
        QWidget *widget, const QString &name, const QRect &geometry, int edges, const QString &accessibleName) const;

    QWidget *m_area;
    QSize m_designedSize;
};
