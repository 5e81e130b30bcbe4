#pragma once

#include <QDateEdit>

// A date picker whose value is a date and a time of day: the user picks the date (with the
// calendar or field by field), and the time of day stays what it was created with.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(const QDateTime &value, QWidget *parent = nullptr);

    QDateTime value() const { return QDateTime(date(), m_timeOfDay); }

private:
    QTime m_timeOfDay;
};
