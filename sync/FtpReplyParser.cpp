/*
 * Finds one complete FTP reply at the start of a buffer and says how many bytes it took. Nothing
 * is kept between calls: each parse reads the buffer from its beginning, and returns a default
 * Result while the closing line has not arrived. The first line fixes the code, and a multi-line
 * reply then runs until a line closes it with that same code. Bad openings and excessive lengths
 * are reported as errors even before a line is finished.
 */
#include "sync/FtpReplyParser.h"

#include "platform/Cp1251.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a line (or the part of it received so far, when `ended` is false) can open a reply.
bool canOpenReply(QByteArrayView line, bool ended)
{
    // Only the bytes present are checked, so a partial "2" or even an empty line may still become
    // a reply, while "6" is refused at once.
    for (qsizetype i = 0; i < qMin<qsizetype>(3, line.size()); ++i) {
        if (!isDigit(line[i]) || (i == 0 && (line[0] < '1' || line[0] > '5')))
            return false;
    }
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return false;
    return !ended || line.size() >= 3;
}

// Whether a line closes the multi-line reply opened with `code` (three digits).
bool closesReply(QByteArrayView line, QByteArrayView code)
{
    // startsWith() ensures three bytes, so line[3] exists whenever the size is not 3. With code
    // "211", the line "211-more" does not close the reply.
    return line.startsWith(code) && (line.size() == 3 || line[3] == ' ');
}

// The start of a bad line, for the error text.
QString shown(QByteArrayView line)
{
    return Cp1251::decode(line.first(qMin<qsizetype>(line.size(), 80)));
}

FtpReplyParser::Result failure(const QString &error)
{
    FtpReplyParser::Result result;
    result.status = FtpReplyParser::Status::Error;
    result.error = error;
    return result;
}

} // namespace

QString FtpReply::text() const
{
    QString text;
    for (const QByteArray &line : lines) {
        if (!text.isEmpty())
            text += u'\n';
        text += Cp1251::decode(line);
    }
    return text;
}

FtpReplyParser::Result FtpReplyParser::parse(QByteArrayView bytes)
{
    FtpReply reply;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            // What follows the last LF: a line still on its way.
            QByteArrayView partial = bytes.sliced(pos);
            // A CR at the very end may be the first half of CR LF.
            if (partial.endsWith('\r'))
                partial.chop(1);
            if (reply.lines.isEmpty() && !canOpenReply(partial, false))
                return failure(u"Not an FTP reply: %1"_s.arg(shown(partial)));
            // The limits hold for unfinished input too, or a server that never sends LF would make
            // the buffer grow without end.
            if (partial.size() > maxLineLength)
                return failure(u"Reply line longer than %1 bytes"_s.arg(maxLineLength));
            if (bytes.size() > maxReplyLength)
                return failure(u"Reply longer than %1 bytes"_s.arg(maxReplyLength));
            return {};
        }

        QByteArrayView line = bytes.sliced(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > maxLineLength)
            return failure(u"Reply line longer than %1 bytes"_s.arg(maxLineLength));
        pos = lf + 1;
        if (pos > maxReplyLength)
            return failure(u"Reply longer than %1 bytes"_s.arg(maxReplyLength));

        bool last = false;
        if (reply.lines.isEmpty()) {
            if (!canOpenReply(line, true))
                return failure(u"Not an FTP reply: %1"_s.arg(shown(line)));
            // canOpenReply() has made sure of three digits: "211" gives 200 + 10 + 1.
            reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
            last = line.size() == 3 || line[3] == ' ';
        } else {
            last = closesReply(line, QByteArrayView(reply.lines.first()).first(3));
        }
        // A copy of the bytes, so the reply does not depend on the caller's buffer.
        reply.lines.append(line.toByteArray());

        if (last) {
            Result result;
            result.status = Status::Complete;
            result.reply = std::move(reply);
            // Bytes from here on belong to the next reply.
            result.size = pos;
            return result;
        }
    }
}
