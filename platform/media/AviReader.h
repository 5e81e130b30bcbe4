#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// A video clip as read from a file: its frames in order and how long each is shown.
struct AviClip
{
    QList<QImage> frames;
    QSize size;
    int frameIntervalMs = 0;
    // Why the file did not load; empty for a loaded clip.
    QString errorString;

    bool isValid() const { return !frames.isEmpty() && errorString.isEmpty(); }
};

// Reads the video stream of an AVI file (RIFF "AVI "): the main header "avih", the stream
// headers "strh" and formats "strf" (a BITMAPINFOHEADER with its palette), and the frame chunks
// ("00db", "00dc", palette changes "00pc") of the "movi" list, also inside "rec " lists. Frames
// are 8-bit palettised, uncompressed or RLE8 (run-length coded, possibly only the pixels that
// changed since the previous frame), or 24-bit uncompressed. Other streams are ignored.
class AviReader
{
public:
    static constexpr int maxSide = 1024;
    // All frames together may hold no more pixels than this.
    static constexpr qint64 maxTotalPixels = 8 * 1024 * 1024;
    static constexpr qint64 maxFileSize = 64 * 1024 * 1024;

    static AviClip read(QByteArrayView data);
    static AviClip readFile(const QString &path);
};
