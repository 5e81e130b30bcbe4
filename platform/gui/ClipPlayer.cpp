/*
 * Plays the start of an AVI clip by stepping a frame index from a timer. open() and setActive()
 * each set the index before restarting the timer, and showFrame() repaints and signals only when
 * the index changes.
 */
#include "platform/gui/ClipPlayer.h"

#include "platform/media/AviReader.h"

#include <QPainter>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

ClipPlayer::ClipPlayer(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(side, side);
    m_timer->setObjectName(u"frameTimer"_s);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A clip of two frames alternates between 0 and 1. The divisor can't be zero, since the
        // timer runs only with at least two frames to play.
        const int loop = qMin(playedFrames, frameCount());
        showFrame((m_current + 1) % loop);
    });
}

bool ClipPlayer::open(const QString &aviPath)
{
    const AviClip clip = AviReader::readFile(aviPath);
    m_errorString = clip.errorString;
    m_frames = clip.frames;
    m_intervalMs = clip.frameIntervalMs;
    // The new clip starts at its first frame, even when the old one showed its first frame too.
    m_current = m_frames.isEmpty() ? -1 : 0;
    update();
    emit frameChanged(m_current);
    restartTimer();
    return clip.isValid();
}

void ClipPlayer::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Both starting and stopping go back to the first frame.
    if (!m_frames.isEmpty())
        showFrame(0);
    restartTimer();
}

void ClipPlayer::paintEvent(QPaintEvent *)
{
    if (m_current < 0)
        return;
    // The frame in the middle of the control, at its own size.
    const QImage &frame = m_frames.at(m_current);
    QPainter painter(this);
    painter.drawImage(QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame);
}

void ClipPlayer::showFrame(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    update();
    emit frameChanged(index);
}

void ClipPlayer::restartTimer()
{
    // Stopping first also ends playback when the new state or clip needs no timer.
    m_timer->stop();
    if (m_active && qMin(playedFrames, frameCount()) > 1)
        m_timer->start(m_intervalMs);
}
