/*
 * Converts certificate digests between the text people write and raw bytes.
 */
#include "platform/net/TlsPolicy.h"

// Without an "=", lastIndexOf() gives -1 and the slice starts at 0, so a bare digest is read
// whole.
std::optional<QByteArray> TlsPolicy::parsePin(const QString &text)
{
    // "sha256 Fingerprint=AB:CD:..." as openssl prints it.
    const QStringView digest = QStringView(text).sliced(text.lastIndexOf(u'=') + 1);
    QByteArray digits;
    for (const QChar c : digest) {
        if (c == u':' || c.isSpace())
            continue;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
        digits += char(c.unicode());
    }
    // 64 digits make 32 bytes; a 40-digit SHA-1 fingerprint is refused here.
    if (digits.size() != 64)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

QString TlsPolicy::pinText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}
