/*
 * Holds the one palette that the windows share and the helpers that set up single controls. A
 * window takes the palette through usePalette() and its children inherit it, whereas gauges and
 * edit fields get FlatStyle one by one, as a widget's style is not passed on to its children.
 * Nothing is remembered here between calls.
 */
#include "platform/gui/Look.h"

#include "platform/gui/FlatStyle.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace Look {

QPalette palette()
{
    const struct
    {
        QPalette::ColorRole role;
        QColor colour;
        QColor disabled;
    } roles[] = {
        { QPalette::Window, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF) },
        { QPalette::WindowText, QColor(0x1A, 0x33, 0x4D), QColor(0x6E, 0x7B, 0x88) },
        { QPalette::Base, QColor(0xFF, 0xFF, 0xFF), QColor(0xF4, 0xF6, 0xF8) },
        { QPalette::AlternateBase, QColor(0xEE, 0xF3, 0xF8), QColor(0xEE, 0xF3, 0xF8) },
        { QPalette::ToolTipBase, QColor(0xFF, 0xF8, 0xB3), QColor(0xFF, 0xF8, 0xB3) },
        { QPalette::ToolTipText, QColor(0x1A, 0x33, 0x4D), QColor(0x1A, 0x33, 0x4D) },
        { QPalette::PlaceholderText, QColor(0x6E, 0x7B, 0x88), QColor(0x6E, 0x7B, 0x88) },
        { QPalette::Text, QColor(0x1A, 0x33, 0x4D), QColor(0x6E, 0x7B, 0x88) },
        { QPalette::Button, QColor(0xE8, 0xEE, 0xF4), QColor(0xEE, 0xF1, 0xF4) },
        { QPalette::ButtonText, QColor(0x1A, 0x33, 0x4D), QColor(0x6E, 0x7B, 0x88) },
        { QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF) },
        { QPalette::Light, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF) },
        { QPalette::Midlight, QColor(0xF2, 0xF5, 0xF8), QColor(0xF2, 0xF5, 0xF8) },
        { QPalette::Mid, QColor(0xA0, 0xAA, 0xB4), QColor(0xC0, 0xC6, 0xCC) },
        { QPalette::Dark, QColor(0x6E, 0x7B, 0x88), QColor(0xA0, 0xAA, 0xB4) },
        { QPalette::Shadow, QColor(0x40, 0x4A, 0x54), QColor(0x40, 0x4A, 0x54) },
        { QPalette::Highlight, QColor(0x33, 0x66, 0x99), QColor(0xA0, 0xAA, 0xB4) },
        { QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF) },
        { QPalette::Link, QColor(0x33, 0x66, 0x99), QColor(0x6E, 0x7B, 0x88) },
        { QPalette::LinkVisited, QColor(0x5A, 0x3D, 0x8A), QColor(0x6E, 0x7B, 0x88) },
    };
    // Stops the build when the Qt in use has a role that the table lacks. Only the number is
    // compared, so a role listed twice in place of another goes unnoticed.
    static_assert(std::size(roles) == QPalette::NColorRoles - 1, "every role but NoRole");
    QPalette colours;
    for (const auto &entry : roles) {
        // Active and Inactive share a colour, so a selection does not change when its window loses
        // the focus.
        colours.setColor(QPalette::Active, entry.role, entry.colour);
        colours.setColor(QPalette::Inactive, entry.role, entry.colour);
        colours.setColor(QPalette::Disabled, entry.role, entry.disabled);
    }
    return colours;
}

void usePalette(QWidget *window)
{
    window->setPalette(palette());
    window->setAutoFillBackground(true);
}

void paintWhite(QWidget *widget)
{
    // A child widget lets its parent show through unless it fills its own background.
    widget->setAutoFillBackground(true);
    widget->setBackgroundRole(QPalette::Window);
}

void centreOnScreen(QWidget *window)
{
    // Uses the size the window has now, so the size must be set first. A 289 x 357 window on a
    // free area of 1920 x 1080 goes to 959 - 144 = 815 and 539 - 178 = 361.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void styleGauge(QProgressBar *gauge)
{
    gauge->setTextVisible(false);
    gauge->setStyle(FlatStyle::instance());
}

void showProgress(QProgressBar *gauge, qint64 minimum, qint64 maximum, qint64 value)
{
    constexpr qint64 mostSteps = 1'000'000;
    const qint64 span = std::max<qint64>(maximum - minimum, 0);
    // A span of 5,000,000 gives scale 6 and 833,333 steps; up to 1,000,000 the scale is 1 and the
    // values stay exact.
    const qint64 scale = span > mostSteps ? span / mostSteps + 1 : 1;
    const auto step = [&](qint64 at) {
        // The inner max keeps the bounds in order for std::clamp when the range is reversed; such
        // a range shrinks to the minimum alone. The minimum is not scaled, so it must fit an int.
        return int(minimum + (std::clamp(at, minimum, std::max(minimum, maximum)) - minimum) / scale);
    };
    gauge->setRange(int(minimum), step(maximum));
    // The range comes first, because QProgressBar ignores a value outside its current range.
    gauge->setValue(step(value));
}

void drawFieldBorder(QWidget *field)
{
    field->setStyle(FlatStyle::instance());
}

QString menuCaption(QString text)
{
    return text.replace(u'&', u"&&"_s);
}

} // namespace Look
