/*
 * Decodes the parts of a mail message that the tests compare: header lines, Q encoded-words and a
 * quoted-printable body. headerLines() cuts and unfolds the header block and headerValue()
 * searches its result, while textPart() finds the body and hands it to quotedPrintable(). Nothing
 * is kept between calls but one compiled pattern. A malformed "=" escape stays in the output as it
 * came, so an encoder's mistake shows up as a mismatch.
 */
#include "MimeDecoder.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace MimeDecoder {

namespace {

// Gives -1 for a character that is no hex digit; the callers test for that before they combine two
// digits, as 'C' and '2' into 12 * 16 + 2 = 194.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Differs from quotedPrintable() in reading '_' as a blank and in knowing no soft line breaks.
QByteArray qDecode(QByteArrayView encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '_') {
            out += ' ';
        } else if (encoded[i] == '=' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0
            && hexValue(encoded[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

} // namespace

QByteArray quotedPrintable(QByteArrayView encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '=') {
            out += encoded[i];
        } else if (encoded.sliced(i).startsWith("=\r\n")) {
            i += 2;
        } else if (i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 && hexValue(encoded[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

QString headerText(QByteArrayView value)
{
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?]+)\?[Qq]\?([^?]*)\?=)"));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype pos = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString between = text.sliced(pos, match.capturedStart() - pos);
        // White space between two adjacent encoded-words is no part of the text (RFC 2047, 6.2).
        if (pos == 0 || !between.trimmed().isEmpty())
            out += between;
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        out += decoder.decode(qDecode(match.captured(2).toLatin1()));
        pos = match.capturedEnd();
    }
    out += text.sliced(pos);
    return out;
}

QList<QByteArray> headerLines(QByteArrayView message)
{
    const qsizetype end = message.indexOf("\r\n\r\n");
    // The + 2 keeps the CR LF of the last header line, so that it too ends in a CR for the chop
    // below.
    QByteArray block = message.first(end < 0 ? message.size() : end + 2).toByteArray();
    block.replace("\r\n\t", " ");
    QList<QByteArray> lines = block.split('\n');
    lines.removeAll(QByteArray());
    for (QByteArray &line : lines)
        line.chop(1); // the CR
    return lines;
}

QByteArray headerValue(QByteArrayView message, QByteArrayView name)
{
    const QByteArray prefix = name.toByteArray() + ": ";
    for (const QByteArray &line : headerLines(message)) {
        if (line.startsWith(prefix))
            return line.sliced(prefix.size());
    }
    return {};
}

QByteArray textPart(QByteArrayView message)
{
    const QByteArrayView marker = "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    const qsizetype start = message.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype bodyStart = start + marker.size();
    // The CR LF before the boundary belongs to the boundary, so the text ends ahead of it.
    const qsizetype end = message.indexOf("\r\n--", bodyStart);
    return quotedPrintable(message.sliced(bodyStart, (end < 0 ? message.size() : end) - bodyStart));
}

} // namespace MimeDecoder
