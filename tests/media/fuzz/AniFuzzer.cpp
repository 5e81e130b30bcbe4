/*
 * Hands arbitrary bytes to AniReader::read and aborts, which the fuzzer records as a crash, unless
 * the result is either a failure with a reason and no frames, or a cursor whose hotspots lie
 * inside their images.
 */
#include "platform/media/AniReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any bytes give a cursor that holds together or a reason for failing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const AniCursor cursor = AniReader::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!cursor.isValid()) {
        if (cursor.errorString.isEmpty() || !cursor.frames.isEmpty())
            std::abort();
        return 0;
    }
    for (const CursorFrame &frame : cursor.frames) {
        if (frame.image.isNull() || !frame.image.rect().contains(frame.hotspot))
            std::abort();
    }
    for (const AniCursor::Step &step : cursor.steps) {
        // With 3 frames, a step may name 0, 1 or 2.
        if (step.frame < 0 || step.frame >= cursor.frames.size() || step.displayMs < 0
            || step.displayMs > AniReader::maxDisplayMs)
            std::abort();
    }
    return 0;
}
