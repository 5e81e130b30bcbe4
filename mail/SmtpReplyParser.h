#pragma once

#include "platform/net/ReplyParser.h"

// An SMTP server's reply: "250 OK" or several lines "250-..." ... "250 ...".
using SmtpReply = ServerReply;

// Reads one SMTP reply from the start of the bytes received so far (see ReplyParser): every line
// carries the reply's code.
class SmtpReplyParser
{
public:
    using Status = ReplyParser::Status;
    using Result = ReplyParser::Result;

    static constexpr qsizetype maxLineLength = ReplyParser::smtp.maxLineLength;
    static constexpr qsizetype maxReplyLength = ReplyParser::smtp.maxReplyLength;

    static Result parse(QByteArrayView bytes) { return ReplyParser::parse(bytes, ReplyParser::smtp); }
};
