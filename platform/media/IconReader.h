#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QPoint>
#include <QString>

// One picture of a cursor: the image with its alpha channel and the hotspot, the pixel that points.
struct CursorFrame
{
    QImage image;
    QPoint hotspot;
};

// Reads icon (.ico) and cursor (.cur) files. Such a file holds several pictures of a pointer in
// different sizes and colour depths; the reader picks the one that suits a cursor of the wanted
// size best. Each picture is a DIB (1, 4, 8, 24 or 32 bits per pixel, followed by the 1-bit
// transparency mask) or a PNG. Cursors carry their hotspot; an icon points with its centre.
class IconReader
{
public:
    // The largest picture accepted, in either direction.
    static constexpr int maxSide = 256;

    // The picture of the file nearest to preferredSize x preferredSize, the deepest of equal
    // size. On failure a null image and the reason in *errorString.
    static CursorFrame read(QByteArrayView data, int preferredSize, QString *errorString);

    // Whether the bytes start like an icon or cursor file.
    static bool looksLikeIconFile(QByteArrayView data);
};
