#pragma once

#include <QDateTime>

// Date and time as a number of days since 30 December 1899 with the time of day as fraction, the
// form in which the date picker's value seeds the birth-date mode. Before that day the whole part
// is negative and the fraction still counts forward from midnight (-1.25 is 29 December 1899, 6:00).
namespace DayCount {
double fromDateTime(const QDateTime &dateTime);
} // namespace DayCount
