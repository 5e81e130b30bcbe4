#pragma once

class QWidget;

// While an editor command works through a large file: the program's busy cursor (cursor 1, the
// standard busy cursor when that is not registered) over every window, and the window painted
// first, so that a dialog just closed leaves no hole in it while the window cannot paint.
class BusyCursor
{
public:
    explicit BusyCursor(QWidget *widget);
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_fromTable = false;
};
