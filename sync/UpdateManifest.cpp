/*
 * Writes, signs and reads the list of update files and compares files on disk with it. verified()
 * checks the signature over the raw bytes before it parses the release and the entries, so those
 * come from signed text. sign() writes the line forms that parseRelease and parseLine read back,
 * and build() feeds it from an update folder. Files are measured and hashed in entryOf(), on which
 * both check(), which throws on a difference, and matches(), which returns a bool, rely.
 */
#include "sync/UpdateManifest.h"

#include "platform/GrumbexError.h"
#include "sync/UpdateFolder.h"
#include "sync/UpdateKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <sodium.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The LF is part of the header, so a first line ending in "20" does not pass for format 2.
constexpr QByteArrayView header = "grumbex-update-manifest 2\n";
constexpr QByteArrayView releaseMark = "release ";
// The leading LF ties the mark to the start of a line, so a path containing "signature " is not
// taken for it.
constexpr QByteArrayView signatureMark = "\nsignature ";
constexpr qsizetype digestSize = 32;
// Sizes up to 10^18 - 1 bytes: enough for any file and never beyond a 64-bit number.
constexpr qsizetype maxSizeDigits = 18;
constexpr qint64 blockSize = 64 * 1024;

const unsigned char *bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char *>(data.data());
}

GrumbexError malformed(qsizetype line)
{
    return GrumbexError(u"Манифест обновления (%1) повреждён: строка %2."_s.arg(UpdateManifest::fileName()).arg(line));
}

GrumbexError unreadableFile(const QString &file)
{
    return GrumbexError(u"Не удаётся прочитать файл обновления «%1»."_s.arg(QDir::toNativeSeparators(file)));
}

// A name that may become part of a local path: no path separator, no drive letter, not "." or "..".
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == "."_L1 || name == ".."_L1)
        return false;
    if (name.contains(u'/') || name.contains(u'\\'))
        return false;
    // On Windows "C:x" is relative to drive C, so joined to a folder it could lead out of it.
    const bool driveLetter = name.size() >= 2 && name[1] == u':' && name[0].isLetter();
    return !driveLetter;
}

// A path of a manifest line: a plain name, or a sub-folder's plain name, "/" and a plain name.
bool isManifestPath(const QString &path)
{
    // "a/b" gives two parts and "a/b/c" three, one too many. "/a", "a/" and an empty path each
    // give an empty part, which isPlainName refuses.
    const QStringList parts = path.split(u'/');
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), isPlainName);
}

bool isLowerHex(QByteArrayView text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isDecimal(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The release of the line "release <number>" (without its LF): a whole number from 1 to the largest
// release, written without leading zeros; none for anything else.
std::optional<qint32> parseRelease(QByteArrayView line)
{
    if (!line.startsWith(releaseMark))
        return std::nullopt;
    const QByteArrayView number = line.sliced(releaseMark.size());
    // Ten digits are enough for the largest release, 2147483647, and always fit the qint64 below.
    // So 2147483648 is converted correctly and then refused by the range test instead of wrapping
    // round.
    if (!isDecimal(number) || number.startsWith('0') || number.size() > 10)
        return std::nullopt;
    const qint64 value = number.toLongLong();
    if (value < 1 || value > UpdateManifest::maxRelease)
        return std::nullopt;
    return qint32(value);
}

// One line "<size> <sha256> <path>" (without its LF), or none when it is not of that form.
std::optional<UpdateManifest::Entry> parseLine(QByteArrayView line)
{
    // Only the first two blanks separate fields, so a path may hold blanks itself: "12 <hex> a
    // b.dat" gives the path "a b.dat". Two blanks in a row after the size give an empty digest,
    // which fails the length test.
    const qsizetype firstBlank = line.indexOf(' ');
    const qsizetype secondBlank = firstBlank < 0 ? -1 : line.indexOf(' ', firstBlank + 1);
    if (secondBlank < 0)
        return std::nullopt;
    const QByteArrayView size = line.first(firstBlank);
    const QByteArrayView hex = line.sliced(firstBlank + 1, secondBlank - firstBlank - 1);
    const QByteArrayView path = line.sliced(secondBlank + 1);
    // The digits are tested before the conversion because fromHex() skips characters that are not
    // hexadecimal instead of failing.
    if (!isDecimal(size) || size.size() > maxSizeDigits || hex.size() != 2 * digestSize || !isLowerHex(hex))
        return std::nullopt;
    // With CRLF line ends the CR would otherwise become the last character of the file name.
    if (path.contains('\r'))
        return std::nullopt;

    // Stateless makes a UTF-8 sequence cut off at the end of the path an error at once, instead of
    // keeping its bytes for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    UpdateManifest::Entry entry;
    entry.path = utf8(path);
    // hasError() has to come after the assignment above: utf8(path) is converted only when it is
    // stored in a string.
    if (utf8.hasError() || !isManifestPath(entry.path))
        return std::nullopt;
    entry.size = size.toLongLong();
    entry.sha256 = QByteArray::fromHex(hex.toByteArray());
    return entry;
}

// crypto_sign_detached takes a bare pointer and reads 64 bytes from it, so a shorter array has to
// be stopped before the call.
void requireSecretKey(QByteArrayView secretKey)
{
    if (secretKey.size() != UpdateKeys::secretKeySize)
        throw GrumbexError(u"Ключ подписи должен быть секретным ключом Ed25519 из 64 байт."_s);
}

} // namespace

QString UpdateManifest::fileName()
{
    return u"Manifest.txt"_s;
}

UpdateManifest UpdateManifest::verified(QByteArrayView manifest, const QString &publicKeyBase64)
{
    // The key is decoded first, so an installation without one gets that message whatever the
    // manifest holds.
    const QByteArray publicKey = UpdateKeys::publicKeyFromBase64(publicKeyBase64);
    UpdateKeys::initialise();
    if (!manifest.startsWith(header))
        throw malformed(1);

    // Entry lines begin with a digit, so the first line beginning with "signature " is the signature.
    const qsizetype mark = manifest.indexOf(signatureMark);
    if (mark < 0)
        throw GrumbexError(u"Манифест обновления (%1) не подписан. Обновление не принимается."_s.arg(fileName()));
    // mark is the position of the LF before "signature ", and the + 1 keeps that LF in the signed
    // part. The part therefore ends with an LF, on which the loop below relies.
    const QByteArrayView signedPart = manifest.first(mark + 1);
    QByteArrayView signatureLine = manifest.sliced(mark + signatureMark.size());
    const qsizetype lineEnd = signatureLine.indexOf('\n');
    if (lineEnd >= 0) {
        if (lineEnd + 1 != signatureLine.size())
            throw malformed(signedPart.count('\n') + 2);
        signatureLine.truncate(lineEnd);
    }
    const QByteArray signature = UpdateKeys::decodeBase64(signatureLine);
    // The size test must stay in front: verification reads 64 bytes, and decodeBase64 gives an
    // empty array for bad text.
    if (signature.size() != UpdateKeys::signatureSize
        || crypto_sign_verify_detached(
               bytes(signature), bytes(signedPart), quint64(signedPart.size()), bytes(publicKey))
            != 0) {
        throw GrumbexError(u"Подпись манифеста обновления (%1) неверна: обновление не от автора программы "
                           "или повреждено. Обновление не принимается."_s.arg(fileName()));
    }

    UpdateManifest result;
    QSet<QString> paths;
    qsizetype lineNumber = 1;
    qsizetype start = header.size();
    while (start < signedPart.size()) {
        ++lineNumber;
        const qsizetype end = signedPart.indexOf('\n', start);
        const QByteArrayView line = signedPart.sliced(start, end - start);
        start = end + 1;
        if (lineNumber == 2) {
            const std::optional<qint32> release = parseRelease(line);
            if (!release)
                throw malformed(lineNumber);
            result.m_release = *release;
            continue;
        }
        std::optional<Entry> entry = parseLine(line);
        // entry() returns the first match, so a second line for the same path would go unnoticed.
        // Paths are compared exactly, letter case included.
        if (!entry || paths.contains(entry->path))
            throw malformed(lineNumber);
        paths.insert(entry->path);
        result.m_entries.append(std::move(*entry));
    }
    // Still 0 when the signature line follows the header directly: the signed part is then the
    // header alone and the loop does not run. parseRelease never gives 0.
    if (result.m_release == 0)
        throw malformed(2);
    return result;
}

std::optional<UpdateManifest::Entry> UpdateManifest::entry(const QString &path) const
{
    const auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const Entry &candidate) { return candidate.path == path; });
    if (found == m_entries.end())
        return std::nullopt;
    return *found;
}

void UpdateManifest::check(const QString &path, const QString &localFile) const
{
    const std::optional<Entry> listed = entry(path);
    if (!listed)
        throw GrumbexError(u"Файла обновления «%1» нет в подписанном манифесте."_s.arg(path));
    const std::optional<Entry> local = entryOf(path, localFile);
    if (!local)
        throw unreadableFile(localFile);
    // The size goes first so that a download cut short is reported with both byte counts rather
    // than as a digest mismatch.
    if (local->size != listed->size) {
        throw GrumbexError(
            u"Размер файла обновления «%1» не совпадает с подписанным манифестом: %2 байт вместо %3."_s.arg(path)
                .arg(local->size)
                .arg(listed->size));
    }
    if (local->sha256 != listed->sha256) {
        throw GrumbexError(
            u"Содержимое файла обновления «%1» не совпадает с подписанным манифестом (SHA-256)."_s.arg(path));
    }
}

std::optional<UpdateManifest::Entry> UpdateManifest::entryOf(const QString &path, const QString &localFile)
{
    // Only a regular file is opened: opening a pipe would wait for a writer.
    if (!QFileInfo(localFile).isFile())
        return std::nullopt;
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(blockSize, Qt::Uninitialized);
    // The size is summed from the bytes hashed, not taken from the file system, so size and digest
    // describe the same reading. An empty file gives size 0 and the digest of no bytes.
    Entry entry { path, 0, {} };
    for (;;) {
        const qint64 read = file.read(block.data(), blockSize);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), read));
        entry.size += read;
    }
    entry.sha256 = hash.result();
    return entry;
}

bool UpdateManifest::matches(const Entry &entry, const QString &localFile)
{
    // A file of another size differs without being read.
    const QFileInfo info(localFile);
    if (!info.isFile() || info.size() != entry.size)
        return false;
    const std::optional<Entry> local = entryOf(entry.path, localFile);
    // The size is compared again because the file may have changed between the look at it and the
    // reading.
    return local && local->size == entry.size && local->sha256 == entry.sha256;
}

QByteArray UpdateManifest::sign(const QList<Entry> &entries, qint32 release, QByteArrayView secretKey)
{
    UpdateKeys::initialise();
    requireSecretKey(secretKey);
    // The upper limit needs no test: maxRelease is the largest value a qint32 can hold.
    if (release < 1)
        throw GrumbexError(u"Номер выпуска должен быть целым числом от 1 до %1."_s.arg(maxRelease));

    QByteArray text = header.toByteArray() + releaseMark.toByteArray() + QByteArray::number(release) + '\n';
    QSet<QString> paths;
    for (const Entry &entry : entries) {
        // An LF in a path would start a new line inside the signed text. A CR, a repeated path or
        // a digest of another length would make verified() refuse the finished manifest.
        if (entry.path.contains(u'\n') || entry.path.contains(u'\r') || !isManifestPath(entry.path)
            || paths.contains(entry.path) || entry.sha256.size() != digestSize || entry.size < 0) {
            throw GrumbexError(u"Путь «%1» не может войти в манифест обновления."_s.arg(entry.path));
        }
        paths.insert(entry.path);
        text += QByteArray::number(entry.size) + ' ' + entry.sha256.toHex() + ' ' + entry.path.toUtf8() + '\n';
    }

    QByteArray signature(UpdateKeys::signatureSize, '\0');
    // Signs the text up to and including its last LF, the same range that verified() cuts out. The
    // signature line must therefore be added afterwards.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytes(text),
        quint64(text.size()), bytes(secretKey));
    text += "signature " + signature.toBase64() + '\n';
    return text;
}

QByteArray UpdateManifest::build(const QString &folder, QByteArrayView secretKey, qint32 release)
{
    // Tested here as well as in sign(), so that a wrong key fails before the folder is read.
    requireSecretKey(secretKey);
    // The temporary UpdateFolder lives until the end of this statement, so the list it lends stays
    // valid while sign() runs.
    return sign(UpdateFolder(folder).entries(), release, secretKey);
}
