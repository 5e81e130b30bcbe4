#include "mail/SmtpReplyParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Status = SmtpReplyParser::Status;

void check(bool promise)
{
    if (!promise)
        std::abort();
}

bool sameResult(const SmtpReplyParser::Result &a, const SmtpReplyParser::Result &b)
{
    return a.status == b.status && a.size == b.size && a.reply.code == b.reply.code && a.reply.raw == b.reply.raw
        && a.reply.lines == b.reply.lines;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Whatever bytes the server sends, the parser gives one whole reply that holds together, a reason, or asks for more,
// and more bytes never change what it has already decided.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SmtpReplyParser::Result result = SmtpReplyParser::parse(bytes);
    const QByteArray more = bytes.toByteArray() + "\r\n250 OK\r\n";

    switch (result.status) {
    case Status::Complete: {
        check(result.size > 0 && result.size <= bytes.size());
        check(result.reply.raw == bytes.first(result.size));
        check(result.reply.code >= 0 && result.reply.code <= 999);
        check(!result.reply.lines.isEmpty());
        for (qsizetype i = 0; i < result.reply.lines.size(); ++i) {
            const QByteArray &line = result.reply.lines[i];
            check(line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]));
            check((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') == result.reply.code);
            check(!line.contains('\n'));
            const bool last = i + 1 == result.reply.lines.size();
            check(last ? (line.size() == 3 || line[3] == ' ') : (line.size() > 3 && line[3] == '-'));
        }
        // The reply alone, or followed by anything, reads the same.
        check(sameResult(SmtpReplyParser::parse(bytes.first(result.size)), result));
        check(sameResult(SmtpReplyParser::parse(more), result));
        break;
    }
    case Status::Incomplete:
        check(result.error.isEmpty());
        // A part of what is not yet a reply is not one either.
        check(SmtpReplyParser::parse(bytes.first(bytes.size() / 2)).status == Status::Incomplete);
        break;
    case Status::Error:
        check(!result.error.isEmpty());
        // Garbage stays garbage, whatever follows it.
        check(SmtpReplyParser::parse(more).status == Status::Error);
        break;
    }
    return 0;
}
