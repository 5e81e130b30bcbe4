#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps controls at their designed distances from the edges of their parent when it is resized:
// a control anchored to the left and right edges stretches, one anchored to the right edge only
// moves along with it, and so on.
class Anchors : public QObject
{
    Q_OBJECT

public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, All = Left | Top | Right | Bottom };

    // The control's current geometry inside a parent of the designed size is the reference.
    static void set(QWidget *widget, int edges, QSize designedParentSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Anchors(QWidget *parent, QSize designedSize);
    void layOut();

    struct Anchor
    {
        QPointer<QWidget> widget;
        QRect designed;
        int edges;
    };

    QWidget *m_parent;
    QSize m_designedSize;
    QList<Anchor> m_anchors;
};
