#include "platform/gui/Place.h"

#include "platform/gui/Anchors.h"

#include <QAbstractButton>
#include <QWidget>

namespace {

// What a screen reader calls a button that was given no name: its caption, without the "&" that
// marks a hot key. A label is named by Qt after the text it shows at the time, so that a label
// whose text changes is read as it stands.
QString captionOf(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button)
        return {};
    QString caption = button->text();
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
