/*
 * Cuts one server reply off the front of a byte buffer and checks its form while it is still
 * arriving. parse() goes line by line: it tests the code, then the length limits, then whether the
 * line closes the reply. Without a further LF it judges the unfinished rest by the same tests and
 * answers Incomplete if that could still become valid. The helpers index into the line without
 * bounds checks of their own, so hasCodedStart() has to pass a line before codeOf() or
 * isLastLine() reads it.
 */
#include "platform/net/ReplyParser.h"

#include "platform/Cp1251.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a line (or the part of it received so far, when `ended` is false) starts with a reply code.
bool hasCodedStart(QByteArrayView line, bool ended, char lowestFirstDigit)
{
    for (qsizetype i = 0; i < qMin<qsizetype>(3, line.size()); ++i) {
        if (!isDigit(line[i]) || (i == 0 && (line[0] < lowestFirstDigit || line[0] > '5')))
            return false;
    }
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return false;
    // An unfinished "25" passes, since it may yet become "250"; an ended "25" does not. An empty
    // unfinished line passes too, so an empty buffer is Incomplete.
    return !ended || line.size() >= 3;
}

bool isLastLine(QByteArrayView line)
{
    // The line must hold at least three characters; the size test comes first so that line[3] is
    // read only when there is one.
    return line.size() == 3 || line[3] == ' ';
}

int codeOf(QByteArrayView line)
{
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The start of a bad line, for the error text.
QString shown(QByteArrayView line)
{
    return Cp1251::decode(line.first(qMin<qsizetype>(line.size(), 80)));
}

ReplyParser::Result failure(const QString &error)
{
    ReplyParser::Result result;
    result.status = ReplyParser::Status::Error;
    result.error = error;
    return result;
}

} // namespace

QString ServerReply::text() const
{
    QString text;
    for (const QByteArray &line : lines) {
        if (!text.isEmpty())
            text += u'\n';
        text += Cp1251::decode(line);
    }
    return text;
}

ReplyParser::Result ReplyParser::parse(QByteArrayView bytes, const Rules &rules)
{
    const auto garbage
        = [&rules](QByteArrayView line) { return failure(QString::fromUtf16(rules.garbage) + u": "_s + shown(line)); };
    const auto tooLong = [](const char *what, qsizetype limit) {
        return failure(u"%1 longer than %2 bytes"_s.arg(QLatin1StringView(what)).arg(limit));
    };
    ServerReply reply;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            QByteArrayView partial = bytes.sliced(pos);
            // A CR at the very end may be the first half of CR LF.
            if (partial.endsWith('\r'))
                partial.chop(1);
            const bool mustBeCoded = reply.lines.isEmpty() || rules.everyLineCoded;
            if (mustBeCoded && !hasCodedStart(partial, false, rules.lowestFirstDigit))
                return garbage(partial);
            // Tested after the code, so a long run of bytes that is no reply is named as garbage,
            // not as an overlong line.
            if (partial.size() > rules.maxLineLength)
                return tooLong("Reply line", rules.maxLineLength);
            // No LF was found after the lines already read, so everything in the buffer belongs to
            // this reply and its whole size counts.
            if (bytes.size() > rules.maxReplyLength)
                return tooLong("Reply", rules.maxReplyLength);
            return {};
        }

        QByteArrayView line = bytes.sliced(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        const bool first = reply.lines.isEmpty();
        if ((first || rules.everyLineCoded) && !hasCodedStart(line, true, rules.lowestFirstDigit))
            return garbage(line);
        if (line.size() > rules.maxLineLength)
            return tooLong("Reply line", rules.maxLineLength);
        pos = lf + 1;
        // Here only the bytes up to this line's end count, as the buffer may already hold the next
        // reply.
        if (pos > rules.maxReplyLength)
            return tooLong("Reply", rules.maxReplyLength);

        bool last = false;
        if (first) {
            reply.code = codeOf(line);
            last = isLastLine(line);
        } else if (rules.everyLineCoded) {
            // "250-a" followed by "251 b" is an error, not the start of another reply.
            if (codeOf(line) != reply.code)
                return failure(u"Reply code %1 changes to %2 within one reply"_s.arg(reply.code).arg(codeOf(line)));
            last = isLastLine(line);
        } else {
            // After "211-Status", the line "211 End" closes the reply, while "211-more", "212 End"
            // and " 211 End" are taken as free text.
            last = line.startsWith(QByteArrayView(reply.lines.first()).first(3)) && isLastLine(line);
        }
        reply.lines.append(line.toByteArray());

        if (last) {
            // pos lies just past the LF, so raw keeps the line ends and size tells the caller
            // where the next reply begins.
            reply.raw = bytes.first(pos).toByteArray();
            Result result;
            result.status = Status::Complete;
            result.reply = std::move(reply);
            result.size = pos;
            return result;
        }
    }
}
