#include "platform/gui/Place.h"

#include "platform/gui/Anchors.h"
#include "platform/gui/HaloLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace {

// What a screen reader calls a control that was given no name: its caption, without the "&" that
// marks a hot key.
QString captionOf(const QWidget *widget)
{
    QString caption;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        caption = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(widget))
        caption = label->text();
    else if (const auto *halo = qobject_cast<const HaloLabel *>(widget))
        caption = halo->text();
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    return caption.simplified();
}

} // namespace

void Placer::arrange(
    QWidget *widget, const QString &name, const QRect &geometry, int edges, const QString &accessibleName) const
{
    widget->setObjectName(name);
    const QString spoken = accessibleName.isEmpty() ? captionOf(widget) : accessibleName;
    if (!spoken.isEmpty())
        widget->setAccessibleName(spoken);
    if (geometry.isEmpty()) {
        widget->adjustSize();
        widget->move(geometry.topLeft());
    } else {
        widget->setGeometry(geometry);
    }
    if (edges)
        Anchors::set(widget, edges, m_designedSize);
}
