#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One complete server reply: a single line "250 OK" or several lines "250-..." ... "250 ...".
struct SmtpReply
{
    int code = 0;
    // The reply as received, line ends included.
    QByteArray text;
    // Each line as received, without its line end.
    QList<QByteArray> lines;
};

// Reads one SMTP reply from the start of the bytes received so far. Pure: no state between calls;
// the caller keeps the bytes and asks again when more have come.
class SmtpReplyParser
{
public:
    enum class Status { Complete, Incomplete, Error };

    struct Result
    {
        Status status = Status::Incomplete;
        SmtpReply reply; // when Complete
        qsizetype size = 0; // bytes taken by the reply, when Complete
        QString error; // when Error
    };

    // A line longer than this, or a reply longer than maxReplyLength, is an error rather than
    // something to keep waiting for.
    static constexpr qsizetype maxLineLength = 64 * 1024;
    static constexpr qsizetype maxReplyLength = 1024 * 1024;

    // A line ends at CR LF or at a bare LF. Every line starts with a three-digit code followed by
    // " " (the last line), "-" (more lines follow) or the line end (the last line); all lines of
    // one reply carry the same code. Anything else is garbage, reported as soon as it is seen.
    static Result parse(QByteArrayView bytes);
};
