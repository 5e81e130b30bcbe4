/*
 * Moves or stretches child controls by the difference between their parent's current size and its
 * designed size. The first set() for a parent creates an object owned by that parent, and later
 * calls find it again, so the designed size given first holds for them all. Resizes reach layOut()
 * through the event filter.
 */
#include "platform/gui/Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget *parent, QSize designedSize)
    : QObject(parent)
    , m_parent(parent)
    , m_designedSize(designedSize)
{
    parent->installEventFilter(this);
}

void Anchors::set(QWidget *widget, int edges, QSize designedParentSize)
{
    QWidget *parent = widget->parentWidget();
    auto *anchors = parent->findChild<Anchors *>(QString(), Qt::FindDirectChildrenOnly);
    if (!anchors)
        anchors = new Anchors(parent, designedParentSize);
    // Geometries are kept relative to the parent's designed size, whatever its size is now.
    QRect designed = widget->geometry();
    // Takes off what layOut() adds back. With a designed width of 400 and the parent now 500 wide,
    // a right-anchored control at x 450 is kept as x 350.
    const QSize delta = parent->size() - anchors->m_designedSize;
    if (edges & Right)
        (edges & Left) ? designed.setWidth(designed.width() - delta.width())
                       : designed.moveLeft(designed.x() - delta.width());
    if (edges & Bottom)
        (edges & Top) ? designed.setHeight(designed.height() - delta.height())
                      : designed.moveTop(designed.y() - delta.height());
    anchors->m_anchors.append({ widget, designed, edges });
    anchors->layOut();
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize)
        layOut();
    return QObject::eventFilter(watched, event);
}

void Anchors::layOut()
{
    const QSize delta = m_parent->size() - m_designedSize;
    for (const Anchor &anchor : std::as_const(m_anchors)) {
        // The pointer is null once the control is deleted; its entry stays in the list.
        if (!anchor.widget)
            continue;
        // Starting from the designed rectangle each time keeps repeated resizes from adding up.
        QRect geometry = anchor.designed;
        if (anchor.edges & Right) {
            if (anchor.edges & Left)
                geometry.setWidth(geometry.width() + delta.width());
            else
                geometry.moveLeft(geometry.x() + delta.width());
        }
        if (anchor.edges & Bottom) {
            if (anchor.edges & Top)
                geometry.setHeight(geometry.height() + delta.height());
            else
                geometry.moveTop(geometry.y() + delta.height());
        }
        anchor.widget->setGeometry(geometry);
    }
}
