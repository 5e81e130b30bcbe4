#include "mail/MimeCoding.h"

#include <QList>

namespace MimeCoding {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr qsizetype maxEncodedLine = 76;
constexpr qsizetype foldColumn = 70;

void appendHex(QByteArray &out, uchar byte)
{
    out += '=';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

bool isControl(uchar byte)
{
    return byte < 0x20 || byte == 0x7F;
}

QByteArray wordStart()
{
    return QByteArray("=?") + charset + "?Q?";
}

constexpr char wordEnd[] = "?=";

// One byte of an encoded-word's text: letters, digits and "!*+-/" as they are, a blank as "_",
// anything else as "=XX".
void appendQEncoded(QByteArray &out, uchar byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '!'
        || byte == '*' || byte == '+' || byte == '-' || byte == '/')
        out += static_cast<char>(byte);
    else if (byte == ' ')
        out += '_';
    else
        appendHex(out, byte);
}

QList<QByteArrayView> splitLines(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

void appendQuotedPrintableLine(QByteArray &out, QByteArrayView line)
{
    qsizetype column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<uchar>(line[i]);
        const bool lineEnd = i + 1 == line.size();
        const bool blank = byte == ' ' || byte == '\t';
        const bool literal = (byte >= 33 && byte <= 126 && byte != '=') || (blank && !lineEnd);
        const qsizetype width = literal ? 1 : 3;
        // Leave room for the "=" of a soft line break.
        if (column + width > maxEncodedLine - 1) {
            out += "=\r\n";
            column = 0;
        }
        if (literal)
            out += static_cast<char>(byte);
        else
            appendHex(out, byte);
        column += width;
    }
}

bool hasTextAfter(QByteArrayView line, qsizetype pos)
{
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        if (line[i] != ' ' && line[i] != '\t')
            return true;
    }
    return false;
}

// Goes through a header's text as folding reads it: quoted strings (with their backslash escapes)
// are kept whole, and only a blank outside them with more text after it is a place to fold at.
template<typename OnChar>
void forEachHeaderChar(QByteArrayView text, OnChar onChar)
{
    bool inQuotes = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        bool blankToFoldAt = false;
        if (inQuotes) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inQuotes = false;
        } else if (c == '"') {
            inQuotes = true;
        } else {
            blankToFoldAt = c == ' ' && hasTextAfter(text, i);
        }
        onChar(c, blankToFoldAt);
    }
}

} // namespace

QByteArray quotedPrintable(QByteArrayView text)
{
    QByteArray out;
    const QList<QByteArrayView> lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        appendQuotedPrintableLine(out, lines[i]);
    }
    return out;
}

bool needsEncodedWord(QByteArrayView text)
{
    for (const char c : text) {
        const auto byte = static_cast<uchar>(c);
        if (byte >= 0x80 || isControl(byte))
            return true;
    }
    return false;
}

QByteArray encodedWord(QByteArrayView text)
{
    QByteArray out = wordStart();
    for (const char c : text)
        appendQEncoded(out, static_cast<uchar>(c));
    out += wordEnd;
    return out;
}

QByteArray encodedWords(QByteArrayView text)
{
    const QByteArray single = encodedWord(text);
    if (single.size() <= maxEncodedWord)
        return single;
    // The code page has one byte per character, so a word may end after any byte.
    const qsizetype room = maxEncodedWord - wordStart().size() - qsizetype(sizeof wordEnd - 1);
    QByteArray out;
    QByteArray payload;
    const auto closeWord = [&] {
        if (!out.isEmpty())
            out += "\r\n\t";
        out += wordStart() + payload + wordEnd;
        payload.clear();
    };
    for (const char c : text) {
        QByteArray encoded;
        appendQEncoded(encoded, static_cast<uchar>(c));
        if (payload.size() + encoded.size() > room)
            closeWord();
        payload += encoded;
    }
    closeWord();
    return out;
}

qsizetype longestUnfoldable(QByteArrayView text)
{
    qsizetype longest = 0;
    qsizetype current = 0;
    forEachHeaderChar(text, [&](char, bool blankToFoldAt) {
        if (blankToFoldAt) {
            longest = qMax(longest, current);
            current = 0;
        } else {
            ++current;
        }
    });
    return qMax(longest, current);
}

QByteArray headerText(QByteArrayView text)
{
    if (needsEncodedWord(text) || longestUnfoldable(text) > maxPlainStretch)
        return encodedWords(text);
    return text.toByteArray();
}

QByteArray quotedDisplayName(QByteArrayView name)
{
    QByteArray plain = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\')
            plain += '\\';
        plain += c;
    }
    plain += '"';
    if (!needsEncodedWord(name) && plain.size() <= maxPlainStretch)
        return plain;
    return '"' + encodedWords(name) + '"';
}

QByteArray withoutControls(QByteArrayView address)
{
    QByteArray out;
    out.reserve(address.size());
    for (const char c : address) {
        if (!isControl(static_cast<uchar>(c)))
            out += c;
    }
    return out;
}

QByteArray foldHeaderLine(QByteArrayView line)
{
    QByteArray out;
    out.reserve(line.size() + 8);
    qsizetype column = 0;
    forEachHeaderChar(line, [&](char c, bool blankToFoldAt) {
        if (blankToFoldAt && column >= foldColumn) {
            out += "\r\n\t";
            column = 1;
            return;
        }
        out += c;
        column = c == '\n' ? 0 : column + 1;
    });
    return out;
}

} // namespace MimeCoding
