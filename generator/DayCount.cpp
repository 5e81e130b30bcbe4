/*
 * Turns a date and time into one signed number of days.
 */
#include "generator/DayCount.h"

namespace DayCount {

double fromDateTime(const QDateTime &dateTime)
{
    static const QDate epoch(1899, 12, 30);
    const double days = static_cast<double>(epoch.daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // Adding 0.25 to -1 would give -0.75 and lose the whole day.
    return days >= 0 ? days + fraction : days - fraction;
}

} // namespace DayCount
