#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One complete FTP server reply: a single line "200 Command okay." or several lines, the first
// "211-..." and the last "211 ...", with any text between.
struct FtpReply
{
    int code = 0;
    // Each line as received, without its line end.
    QList<QByteArray> lines;

    // 1xx: the server has started and another reply follows.
    bool isPreliminary() const { return code < 200; }
    // The lines decoded from the program's code page, joined by LF.
    QString text() const;
};

// Reads one FTP reply from the start of the bytes received so far. Pure: no state between calls;
// the caller keeps the bytes and asks again when more have come.
class FtpReplyParser
{
public:
    enum class Status { Complete, Incomplete, Error };

    struct Result
    {
        Status status = Status::Incomplete;
        FtpReply reply; // when Complete
        qsizetype size = 0; // bytes taken by the reply, when Complete
        QString error; // when Error
    };

    // A line longer than this, or a reply longer than maxReplyLength, is an error rather than
    // something to keep waiting for.
    static constexpr qsizetype maxLineLength = 16 * 1024;
    static constexpr qsizetype maxReplyLength = 256 * 1024;

    // A line ends at CR LF or at a bare LF. The first line starts with a three-digit code whose first
    // digit is 1 to 5, followed by " ", "-" or the line end; "-" opens a multi-line reply, which ends
    // with the first later line that starts with the same code followed by " " or the line end.
    // The lines between may hold anything. A first line that cannot start a reply is garbage,
    // reported as soon as it is seen.
    static Result parse(QByteArrayView bytes);
};
