#include "platform/gui/Look.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Look {

void paintWhite(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    QPalette white = widget->palette();
    white.setColor(QPalette::Window, Qt::white);
    widget->setPalette(white);
}

void colourText(QWidget *window)
{
    QPalette colours = window->palette();
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        colours.setColor(role, textColour);
    window->setPalette(colours);
}

void centreOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void styleGauge(QProgressBar *gauge)
{
    gauge->setTextVisible(false);
    gauge->setStyleSheet(u"QProgressBar { border: 1px solid #336699; background: white; }"
                         u"QProgressBar::chunk { background: #336699; }"_s);
}

void showProgress(QProgressBar *gauge, qint64 minimum, qint64 maximum, qint64 value)
{
    constexpr qint64 mostSteps = 1'000'000;
    const qint64 span = std::max<qint64>(maximum - minimum, 0);
    const qint64 scale = span > mostSteps ? span / mostSteps + 1 : 1;
    const auto step = [&](qint64 at) {
        return int(minimum + (std::clamp(at, minimum, std::max(minimum, maximum)) - minimum) / scale);
    };
    gauge->setRange(int(minimum), step(maximum));
    gauge->setValue(step(value));
}

void drawFieldBorder(QWidget *field)
{
    if (qobject_cast<QLineEdit *>(field)) {
        field->setStyleSheet(u"QLineEdit { border: 1px solid #336699; background: white; }"
                             u"QLineEdit:disabled { border-color: #A0A0A0; color: #A0A0A0; }"_s);
    } else if (qobject_cast<QPlainTextEdit *>(field)) {
        field->setStyleSheet(u"QPlainTextEdit { border: 1px solid #336699; }"_s);
    }
}

QString menuCaption(QString text)
{
    return text.replace(u'&', u"&&"_s);
}

} // namespace Look
