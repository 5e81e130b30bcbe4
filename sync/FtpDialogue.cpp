/*
 * Judges reply codes, builds command lines and reads byte counts from replies, keeping no state
 * between calls. A login takes the greeting's code first, then that of "USER", and that of "PASS"
 * only after SendPassword. Text from the caller enters a command through commandLine(), which
 * throws before building anything.
 */
#include "sync/FtpDialogue.h"

#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
#include "sync/FtpReplyParser.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// More digits than this do not fit a byte count.
constexpr qsizetype maxCountDigits = 18;

} // namespace

bool FtpDialogue::isRefusal(Kind kind, int code)
{
    if (kind == Kind::Plain)
        return code >= 400 && code <= 599;
    // A 3xx code is no refusal for Plain, so 350 after "RNFR" passes there, but it refuses a
    // transfer.
    return code >= 301 && code <= 599;
}

bool FtpDialogue::isUnsupported(Kind kind, int code)
{
    return kind != Kind::Retrieve && code >= 500 && code <= 502;
}

FtpDialogue::Login FtpDialogue::afterGreeting(int code)
{
    // LoggedIn here only means welcome: "USER" still follows.
    return code >= 200 && code <= 299 ? Login::LoggedIn : Login::Refused;
}

FtpDialogue::Login FtpDialogue::afterUser(int code)
{
    if (code == 331)
        return Login::SendPassword;
    return code >= 200 && code <= 299 ? Login::LoggedIn : Login::Refused;
}

FtpDialogue::Login FtpDialogue::afterPassword(int code)
{
    return code >= 200 && code <= 299 ? Login::LoggedIn : Login::Refused;
}

QString FtpDialogue::loginName(const QString &userId, const QString &host, bool throughProxy)
{
    return throughProxy ? userId + u'@' + host : userId;
}

QByteArray FtpDialogue::commandLine(QByteArrayView verb, const QString &argument)
{
    if (argument.contains(u'\r') || argument.contains(u'\n') || argument.contains(QChar(0)))
        // The argument is not quoted: it may be the password.
        throw GrumbexError(u"An FTP command cannot hold a line break"_s);
    QByteArray line = verb.toByteArray();
    if (!argument.isEmpty())
        line += ' ' + Cp1251::encode(argument);
    return line + "\r\n";
}

QByteArray FtpDialogue::portCommand(quint32 ipv4Address, quint16 port)
{
    // The highest byte goes first, for the port too: 50000 is sent as 195,80 (195 * 256 + 80).
    return "PORT " + QByteArray::number((ipv4Address >> 24) & 0xff) + ','
        + QByteArray::number((ipv4Address >> 16) & 0xff) + ',' + QByteArray::number((ipv4Address >> 8) & 0xff) + ','
        + QByteArray::number(ipv4Address & 0xff) + ',' + QByteArray::number(port >> 8) + ','
        + QByteArray::number(port & 0xff) + "\r\n";
}

qint64 FtpDialogue::announcedBytes(const FtpReply &reply)
{
    const QByteArray text = reply.lines.join('\n');
    const qsizetype word = text.toLower().lastIndexOf("bytes");
    // The reply code is no count.
    constexpr qsizetype textStart = 3;
    // Walks back from the word to the nearest digit, so "150 Opening a1 (2048 bytes)" gives 2048.
    // Without the word, -1 skips both loops.
    qsizetype end = word;
    while (end > textStart && !isDigit(text[end - 1]))
        --end;
    qsizetype start = end;
    while (start > textStart && isDigit(text[start - 1]))
        --start;
    // Eighteen digits always fit a qint64; a longer number counts as unannounced.
    if (word < textStart || start == end || end - start > maxCountDigits)
        return 0;
    return text.sliced(start, end - start).toLongLong();
}
