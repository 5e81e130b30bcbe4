#pragma once

#include "platform/media/IconReader.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// An animated cursor as read from a file: its pictures and the sequence in which they are shown.
struct AniCursor
{
    // One step of the animation: which frame, and for how long.
    struct Step
    {
        int frame = 0;
        int displayMs = 0;
    };

    QList<CursorFrame> frames;
    QList<Step> steps;
    // Why the file did not load; empty for a loaded cursor.
    QString errorString;

    bool isValid() const { return !frames.isEmpty() && !steps.isEmpty() && errorString.isEmpty(); }
};

// Reads animated cursor files (RIFF "ACON"): the "anih" header with the numbers of frames and
// steps and the default rate, the optional "rate" list of step times in jiffies (1/60 s), the
// optional "seq " list of frame numbers, and the "fram" list of "icon" chunks, each a complete
// cursor or icon file. A plain cursor or icon file is read as a cursor of one frame.
class AniReader
{
public:
    static constexpr int maxFrames = 1024;
    static constexpr int maxSteps = 4096;
    // All frames together may hold no more pixels than this (a thousand frames of 64 x 64).
    static constexpr qint64 maxTotalPixels = 4 * 1024 * 1024;
    // Files larger than this are not animated cursors.
    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;
    // The longest time one step is shown.
    static constexpr int maxDisplayMs = 60 * 60 * 1000;

    static AniCursor read(QByteArrayView data, int preferredSize = 32);
    static AniCursor readFile(const QString &path, int preferredSize = 32);
};
