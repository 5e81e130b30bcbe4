#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRgb>

// Builders of small cursor, icon, animated cursor and AVI files, for feeding the readers files
// whose every byte the test knows.
namespace MediaFiles {

QByteArray le16(quint16 value);
QByteArray le32(quint32 value);
// A chunk: code, size, payload and the pad byte after an odd payload.
QByteArray chunk(const char (&id)[5], const QByteArray &payload);
// A "RIFF" or "LIST" chunk of the given type holding the chunks.
QByteArray list(const char (&id)[5], const char (&type)[5], const QList<QByteArray> &chunks);

// One picture of a cursor or icon file: a DIB of 1, 4, 8, 24 or 32 bits per pixel with its AND
// mask, or a PNG (depth 0). Pictures of 8 bits or fewer take their palette from the image's opaque
// colours; transparent pixels go into the mask.
QByteArray iconPicture(const QImage &image, int depth);
struct IconEntry
{
    QByteArray picture;
    int width = 32;
    int height = 32;
    QPoint hotspot;
};
// A cursor file (type 2, with hotspots) or an icon file (type 1).
QByteArray iconFile(const QList<IconEntry> &entries, bool cursor = true);
QByteArray cursorFile(const QImage &image, QPoint hotspot, int depth = 32);

// An animated cursor: header, rates (if any), sequence (if any) and the frames.
struct AniLayout
{
    QList<QByteArray> frames;
    QList<quint32> rates;
    QList<quint32> sequence;
    quint32 defaultRate = 10;
    quint32 steps = 0; // 0: as many as the rates, the sequence or the frames
};
QByteArray aniFile(const AniLayout &layout);

// An AVI file with a video stream; the frame chunks are given with their codes and payloads.
struct AviFrame
{
    QByteArray id = "00dc";
    QByteArray payload;
};
struct AviLayout
{
    int width = 4;
    int height = 3;
    int depth = 8;
    quint32 compression = 0;
    QList<QRgb> palette;
    quint32 scale = 1;
    quint32 rate = 10;
    quint32 microSecondsPerFrame = 100000;
    // An audio stream before the video stream, which then has the number 01.
    bool audioFirst = false;
    // The frames inside a "rec " list of the "movi" list.
    bool inRecordList = false;
    QList<AviFrame> frames;
};
QByteArray aviFile(const AviLayout &layout);

} // namespace MediaFiles
