#pragma once

#include <QColor>
#include <QString>

class QProgressBar;
class QWidget;

// The look that every window of the program shares.
namespace Look {

// The colour of the frame, the borders and the progress bars.
inline const QColor frameColour { 0x33, 0x66, 0x99 };

// The main window's default text colour.
inline const QColor textColour { 0x1A, 0x33, 0x4D };

// A white window or panel background.
void paintWhite(QWidget *widget);
// The default text colour for the window and everything in it that draws text of its own.
void colourText(QWidget *window);
// Puts a window in the middle of the primary screen.
void centreOnScreen(QWidget *window);
// A flat progress bar: a thin border and a plain bar, without text.
void styleGauge(QProgressBar *gauge);
// Shows a value of a range on a progress bar. A large range (the bytes of a transfer) is shown in
// proportion, since the styles draw the bar with int arithmetic that millions of steps times the
// bar's width overflow.
void showProgress(QProgressBar *gauge, qint64 minimum, qint64 maximum, qint64 value);
// A thin border in the frame colour around an edit field or a memo; a disabled field greys out.
void drawFieldBorder(QWidget *field);
// A menu caption that shows every "&" as it is instead of taking it for a hot key.
QString menuCaption(QString text);

} // namespace Look
