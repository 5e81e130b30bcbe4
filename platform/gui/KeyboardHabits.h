#pragma once

#include <QObject>

class QWidget;

// The keyboard as desktop users expect it in a window of the program: Enter (Return or the keypad's
// Enter) presses the push button, tool button or side bar item that has the focus, as Space does.
// Where the focus stands in an edit field, Enter stays the field's; a dialog's buttons are not
// pressed by it from there.
class KeyboardHabits : public QObject
{
    Q_OBJECT

public:
    // For the window and everything in it, for as long as the window lives.
    static void install(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardHabits(QWidget *window);

    QWidget *m_window;
};
