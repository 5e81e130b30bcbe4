#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class QTimer;

// The animation control of the letter area: 64 x 64 pixels showing an AVI clip. While active it
// plays the clip's frames 1 to 4 over and over at the clip's frame rate; inactive, it shows the
// first frame. Without a clip, or with a file that did not load, it shows nothing.
class ClipPlayer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 64;
    // How many frames from the start of the clip are played.
    static constexpr int playedFrames = 4;

    explicit ClipPlayer(QWidget *parent = nullptr);

    // Assigns the clip file. False, with nothing to show, when it does not load.
    bool open(const QString &aviPath);
    QString errorString() const { return m_errorString; }

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Index of the frame shown, -1 with no clip.
    int currentFrame() const { return m_current; }
    int frameCount() const { return int(m_frames.size()); }

signals:
    void frameChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(int index);
    void restartTimer();

    QList<QImage> m_frames;
    int m_intervalMs = 0;
    int m_current = -1;
    bool m_active = false;
    QString m_errorString;
    QTimer *m_timer;
};
