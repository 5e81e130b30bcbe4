/*
 * Hands arbitrary bytes to AviReader::read and aborts unless a failure carries a reason and no
 * frames, or a clip keeps its limits.
 */
#include "platform/media/AviReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any bytes give a clip that holds together or a reason for failing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const AviClip clip = AviReader::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!clip.isValid()) {
        if (clip.errorString.isEmpty() || !clip.frames.isEmpty())
            std::abort();
        return 0;
    }
    // Widening the frame count first makes the whole product 64-bit, so it cannot wrap around int.
    if (clip.frameIntervalMs <= 0 || clip.size.isEmpty()
        || qint64(clip.frames.size()) * clip.size.width() * clip.size.height() > AviReader::maxTotalPixels)
        std::abort();
    for (const QImage &frame : clip.frames) {
        if (frame.size() != clip.size)
            std::abort();
    }
    return 0;
}
