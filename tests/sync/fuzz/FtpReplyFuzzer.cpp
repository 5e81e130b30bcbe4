#include "sync/FtpDialogue.h"
#include "sync/FtpReplyParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any bytes, read reply after reply as the client takes them, give complete replies that hold
// together, a wait for more, or a reason for failing; never a step without progress.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype pos = 0;
    for (;;) {
        const QByteArrayView rest = bytes.sliced(pos);
        const FtpReplyParser::Result result = FtpReplyParser::parse(rest);
        if (result.status == FtpReplyParser::Status::Error) {
            if (result.error.isEmpty())
                std::abort();
            return 0;
        }
        if (result.status == FtpReplyParser::Status::Incomplete) {
            if (rest.size() > FtpReplyParser::maxReplyLength)
                std::abort();
            return 0;
        }
        const FtpReply &reply = result.reply;
        if (result.size <= 0 || result.size > rest.size() || reply.lines.isEmpty() || reply.code < 100
            || reply.code > 599 || !reply.lines.first().startsWith(QByteArray::number(reply.code)))
            std::abort();
        // The reply alone reads the same.
        const FtpReplyParser::Result again = FtpReplyParser::parse(rest.first(result.size));
        if (again.status != FtpReplyParser::Status::Complete || again.size != result.size
            || again.reply.lines != reply.lines)
            std::abort();
        if (FtpDialogue::announcedBytes(reply) < 0)
            std::abort();
        reply.text();
        pos += result.size;
    }
}
