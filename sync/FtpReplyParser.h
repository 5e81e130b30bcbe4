#pragma once

#include "platform/net/ReplyParser.h"

// An FTP server's reply: "200 Command okay." or several lines, the first "211-..." and the last
// "211 ...", with any text between.
using FtpReply = ServerReply;

// Reads one FTP reply from the start of the bytes received so far (see ReplyParser): codes 1xx to
// 5xx, free text between the first and the last line of a multi-line reply.
class FtpReplyParser
{
public:
    using Status = ReplyParser::Status;
    using Result = ReplyParser::Result;

    static constexpr qsizetype maxLineLength = ReplyParser::ftp.maxLineLength;
    static constexpr qsizetype maxReplyLength = ReplyParser::ftp.maxReplyLength;

    static Result parse(QByteArrayView bytes) { return ReplyParser::parse(bytes, ReplyParser::ftp); }
};
