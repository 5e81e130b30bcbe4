/*
 * Turns an animated cursor file into decoded frames and a list of steps, each naming a frame and
 * its time in milliseconds. A plain icon or cursor file becomes one frame with one step. read()
 * collects the chunks, checks the header, decodes the frames and only then builds the steps, so
 * that each step can be checked against the frame count. A failure returns a cursor with just the
 * error text, never the frames decoded so far.
 */
#include "platform/media/AniReader.h"

#include "platform/media/RiffChunks.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// The last header field read starts at byte 32 and is four bytes long.
constexpr qsizetype aniHeaderSize = 36;
constexpr quint32 iconFramesFlag = 1;
constexpr quint32 sequenceFlag = 2;

AniCursor failure(const QString &reason)
{
    AniCursor cursor;
    cursor.errorString = reason;
    return cursor;
}

// Jiffies (1/60 s) to milliseconds; a step is shown for at least one jiffy.
int jiffiesToMs(quint32 jiffies)
{
    // Adding 30 rounds to the nearest millisecond: 1 jiffy gives 1030 / 60 = 17, 10 give 167. The
    // product needs 64 bits for large rates.
    const qint64 ms = (qint64(qMax<quint32>(jiffies, 1)) * 1000 + 30) / 60;
    return int(qMin<qint64>(ms, AniReader::maxDisplayMs));
}

AniCursor readSingleCursor(QByteArrayView data, int preferredSize)
{
    QString error;
    CursorFrame frame = IconReader::read(data, preferredSize, &error);
    if (frame.image.isNull())
        return failure(error);
    AniCursor cursor;
    cursor.frames.append(frame);
    // Frame 0 with time 0, as there is no other step to move on to.
    cursor.steps.append({ 0, 0 });
    return cursor;
}

} // namespace

AniCursor AniReader::read(QByteArrayView data, int preferredSize)
{
    if (IconReader::looksLikeIconFile(data))
        return readSingleCursor(data, preferredSize);

    QByteArrayView body;
    if (!riffBody(data, fourCC("ACON"), &body))
        return failure(u"not an animated cursor file"_s);

    QByteArrayView header;
    QByteArrayView rates;
    QByteArrayView sequence;
    QByteArrayView frameList;
    bool haveFrameList = false;
    RiffChunks chunks(body);
    RiffChunk chunk;
    // The chunks may come in any order and unknown ones are skipped. Of several frame lists the
    // first counts, of the other chunks the last.
    while (chunks.next(chunk)) {
        if (chunk.id == fourCC("anih"))
            header = chunk.payload;
        else if (chunk.id == fourCC("rate"))
            rates = chunk.payload;
        else if (chunk.id == fourCC("seq "))
            sequence = chunk.payload;
        else if (chunk.id == fourCC("LIST") && chunk.listType == fourCC("fram") && !haveFrameList) {
            frameList = chunk.payload;
            haveFrameList = true;
        }
    }
    if (chunks.isDamaged())
        return failure(u"damaged chunk in the animated cursor file"_s);
    // A missing header chunk leaves the view empty and fails here as well.
    if (header.size() < aniHeaderSize)
        return failure(u"animated cursor without a header"_s);

    const quint32 frameCount = readLE32(header, 4);
    quint32 stepCount = readLE32(header, 8);
    const quint32 defaultRate = readLE32(header, 28);
    const quint32 flags = readLE32(header, 32);
    // The counts come from the file, so they are limited before they steer the loops and the
    // reserve() below.
    if (frameCount == 0 || frameCount > maxFrames)
        return failure(u"animated cursor with %1 frames"_s.arg(frameCount));
    if (stepCount == 0)
        stepCount = frameCount;
    if (stepCount > maxSteps)
        return failure(u"animated cursor with %1 steps"_s.arg(stepCount));
    if (!(flags & iconFramesFlag))
        return failure(u"animated cursor with raw bitmap frames"_s);
    if (!haveFrameList)
        return failure(u"animated cursor without frames"_s);

    AniCursor cursor;
    qint64 pixels = 0;
    RiffChunks icons(frameList);
    // Stops at the announced number of frames; further icons are ignored.
    while (cursor.frames.size() < qsizetype(frameCount) && icons.next(chunk)) {
        if (chunk.id != fourCC("icon"))
            continue;
        QString error;
        CursorFrame frame = IconReader::read(chunk.payload, preferredSize, &error);
        if (frame.image.isNull())
            return failure(u"frame %1: %2"_s.arg(cursor.frames.size()).arg(error));
        // Small compressed pictures can stand for large ones.
        pixels += qint64(frame.image.width()) * frame.image.height();
        // The limit is for all frames together and is checked after each one, so decoding stops at
        // the frame that exceeds it.
        if (pixels > maxTotalPixels)
            return failure(u"animated cursor frames too large"_s);
        cursor.frames.append(frame);
    }
    // Asked before the count, so that damage is not reported as missing frames.
    if (icons.isDamaged())
        return failure(u"damaged frame list in the animated cursor file"_s);
    if (cursor.frames.size() < qsizetype(frameCount))
        return failure(u"animated cursor with %1 of %2 frames"_s.arg(cursor.frames.size()).arg(frameCount));

    const bool haveSequence = flags & sequenceFlag;
    // Counts whole entries of four bytes: 10 bytes hold 2, too few for 3 steps.
    if (haveSequence && sequence.size() / 4 < qsizetype(stepCount))
        return failure(u"animated cursor sequence cut short"_s);
    // Without a sequence step i shows frame i, so 8 steps over 5 frames become 5.
    if (!haveSequence && stepCount > frameCount)
        stepCount = frameCount;
    // Compared with the final step count. Rates that are missing or too short are no error: every
    // step then takes the header's default rate.
    const bool haveRates = rates.size() / 4 >= qsizetype(stepCount);

    cursor.steps.reserve(stepCount);
    for (quint32 i = 0; i < stepCount; ++i) {
        const quint32 frame = haveSequence ? readLE32(sequence, i * 4) : i;
        // Also keeps the conversion to int below in range, as frameCount is at most maxFrames.
        if (frame >= frameCount)
            return failure(u"animated cursor step %1 shows frame %2 of %3"_s.arg(i).arg(frame).arg(frameCount));
        const quint32 rate = haveRates ? readLE32(rates, i * 4) : defaultRate;
        cursor.steps.append({ int(frame), jiffiesToMs(rate) });
    }
    return cursor;
}

AniCursor AniReader::readFile(const QString &path, int preferredSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(u"cannot open %1: %2"_s.arg(path, file.errorString()));
    // A sequential device has no size to hold against the limit, so it is refused before anything
    // is read.
    if (file.isSequential() || file.size() > maxFileSize)
        return failure(u"%1 is no regular file or too large for an animated cursor"_s.arg(path));
    const QByteArray bytes = file.readAll();
    AniCursor cursor = read(bytes, preferredSize);
    if (!cursor.errorString.isEmpty())
        cursor.errorString = u"%1: %2"_s.arg(path, cursor.errorString);
    return cursor;
}
