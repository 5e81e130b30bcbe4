/*
 * Builds the date field, setting aside the time that value() later joins on.
 */
#include "platform/gui/DatePicker.h"

#include <QLocale>

DatePicker::DatePicker(const QDateTime &value, QWidget *parent)
    : QDateEdit(value.date(), parent)
    , m_timeOfDay(value.time())
{
    setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    setCalendarPopup(true);
}
