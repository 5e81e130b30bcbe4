#include "mail/SmtpReplyParser.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the start of a line can begin a reply line. `ended` tells whether the line end has been
// seen; without it the line may still grow.
bool hasValidStart(QByteArrayView line, bool ended)
{
    for (qsizetype i = 0; i < qMin<qsizetype>(3, line.size()); ++i) {
        if (!isDigit(line[i]))
            return false;
    }
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return false;
    return !ended || line.size() >= 3;
}

// The start of a bad line, for the error text.
QString shown(QByteArrayView line)
{
    return QString::fromLatin1(line.first(qMin<qsizetype>(line.size(), 80)));
}

SmtpReplyParser::Result failure(const QString &error)
{
    SmtpReplyParser::Result result;
    result.status = SmtpReplyParser::Status::Error;
    result.error = error;
    return result;
}

} // namespace

SmtpReplyParser::Result SmtpReplyParser::parse(QByteArrayView bytes)
{
    SmtpReply reply;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            QByteArrayView partial = bytes.sliced(pos);
            // A CR at the very end may be the first half of CR LF.
            if (partial.endsWith('\r'))
                partial.chop(1);
            if (!hasValidStart(partial, false))
                return failure(u"Not a reply line: %1"_s.arg(shown(partial)));
            if (partial.size() > maxLineLength)
                return failure(u"Reply line longer than %1 bytes"_s.arg(maxLineLength));
            return {};
        }

        QByteArrayView line = bytes.sliced(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!hasValidStart(line, true))
            return failure(u"Not a reply line: %1"_s.arg(shown(line)));
        if (line.size() > maxLineLength)
            return failure(u"Reply line longer than %1 bytes"_s.arg(maxLineLength));

        const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        if (reply.lines.isEmpty())
            reply.code = code;
        else if (code != reply.code)
            return failure(u"Reply code %1 changes to %2 within one reply"_s.arg(reply.code).arg(code));
        reply.lines.append(line.toByteArray());

        pos = lf + 1;
        if (pos > maxReplyLength)
            return failure(u"Reply longer than %1 bytes"_s.arg(maxReplyLength));
        if (line.size() == 3 || line[3] == ' ') {
            reply.text = bytes.first(pos).toByteArray();
            Result result;
            result.status = Status::Complete;
            result.reply = std::move(reply);
            result.size = pos;
            return result;
        }
    }
}
