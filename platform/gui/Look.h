#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QProgressBar;
class QWidget;

// The look that every window of the program shares.
namespace Look {

// The halo of the side bar's captions, drawn over the frame's pictures: at rest, and under the mouse.
inline const QColor haloColour { 0xEF, 0xE9, 0xE0 };
inline const QColor hotHaloColour { 0xFF, 0xF8, 0xB3 };

// The colours of the program's windows, every role of every group set, so that nothing of a desktop
// colour scheme mixes with them: white backgrounds, dark blue text (#1A334D), and the frame colour
// #336699 as Highlight (selections, frames, borders, gauges) and Link (the side bar's captions).
QPalette palette();
// A window of the program in those colours; everything in it inherits them.
void usePalette(QWidget *window);
// A work area painted in the window's background colour (white).
void paintWhite(QWidget *widget);
// Puts a window in the middle of the primary screen.
void centreOnScreen(QWidget *window);
// A flat progress bar: a thin border in the frame colour and a plain bar, without text.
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
