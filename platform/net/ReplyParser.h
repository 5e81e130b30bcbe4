#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One complete reply of a line protocol server (FTP, SMTP): a single line "250 OK" or several lines,
// the first "211-..." and the last "211 ...".
struct ServerReply
{
    int code = 0;
    // Each line as received, without its line end.
    QList<QByteArray> lines;
    // The reply as received, line ends included.
    QByteArray raw;

    // 1xx: the server has started, and another reply follows.
    bool isPreliminary() const { return code < 200; }
    // The lines decoded from the program's code page, joined by LF.
    QString text() const;
};

// Reads one reply from the start of the bytes received so far. Pure: no state between calls; the
// caller keeps the bytes and asks again when more have come. FTP and SMTP frame their replies alike
// and differ only in the rules below.
//
// A line ends at CR LF or at a bare LF. The first line starts with a three-digit code followed by
// " ", "-" or the line end; "-" opens a multi-line reply, which ends with a line that starts with the
// same code followed by " " or the line end. A first line that cannot start a reply is garbage,
// reported as soon as it is seen.
class ReplyParser
{
public:
    enum class Status { Complete, Incomplete, Error };

    struct Result
    {
        Status status = Status::Incomplete;
        ServerReply reply; // when Complete
        qsizetype size = 0; // bytes taken by the reply, when Complete
        QString error; // when Error
    };

    struct Rules
    {
        // The lowest first digit of a reply code.
        char lowestFirstDigit;
        // Whether every line of a multi-line reply carries its code ("250-..."); when not, the lines
        // between the first and the last may hold anything.
        bool everyLineCoded;
        // A line longer than this, or a reply longer than maxReplyLength, is an error rather than
        // something to keep waiting for.
        qsizetype maxLineLength;
        qsizetype maxReplyLength;
        // How garbage is named in the error text.
        const char16_t *garbage;
    };

    // RFC 959: codes 1xx to 5xx; the lines between the first and the last are free text.
    static constexpr Rules ftp { '1', false, 16 * 1024, 256 * 1024, u"Not an FTP reply" };
    // RFC 5321: every line "ddd-" or "ddd ", with one code throughout.
    static constexpr Rules smtp { '0', true, 64 * 1024, 1024 * 1024, u"Not a reply line" };

    static Result parse(QByteArrayView bytes, const Rules &rules);
};
