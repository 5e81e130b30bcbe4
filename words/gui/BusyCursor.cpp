/*
 * Sets an override cursor for the life of the object and, by remembering where it came from,
 * restores it through the same place.
 */
#include "words/gui/BusyCursor.h"

#include "platform/gui/CursorTable.h"

#include <QGuiApplication>
#include <QWidget>

namespace {

constexpr int busyCursorNumber = 1;

} // namespace

BusyCursor::BusyCursor(QWidget *widget)
    : m_fromTable(CursorTable::instance().isRegistered(busyCursorNumber))
{
    if (m_fromTable)
        CursorTable::instance().setOverrideCursor(busyCursorNumber);
    else
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // repaint() paints at once, whereas update() would wait for the event loop, which the command
    // keeps from running.
    if (widget && widget->isVisible())
        widget->window()->repaint();
}

BusyCursor::~BusyCursor()
{
    if (m_fromTable)
        CursorTable::instance().restoreOverrideCursor();
    else
        QGuiApplication::restoreOverrideCursor();
}
