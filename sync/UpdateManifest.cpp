#include "sync/UpdateManifest.h"

#include "platform/GrumbexError.h"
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

constexpr QByteArrayView header = "grumbex-update-manifest 1\n";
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

GrumbexError unreadableFolder(const QString &folder)
{
    return GrumbexError(u"Не удаётся прочитать папку обновления «%1»."_s.arg(QDir::toNativeSeparators(folder)));
}

GrumbexError unreadableFile(const QString &file)
{
    return GrumbexError(u"Не удаётся прочитать файл обновления «%1»."_s.arg(QDir::toNativeSeparators(file)));
}

// A name from a listing that may become part of a local path: no path separator, no drive letter,
// not "." or "..".
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == "."_L1 || name == ".."_L1)
        return false;
    if (name.contains(u'/') || name.contains(u'\\'))
        return false;
    const bool driveLetter = name.size() >= 2 && name[1] == u':' && name[0].isLetter();
    return !driveLetter;
}

// The update takes every plain-named file whose extension (from the last "." on, in lower case) is
// not ".txt".
bool isUpdateFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool text = dot >= 0 && name.sliced(dot).toLower() == ".txt"_L1;
    return isPlainName(name) && !text;
}

struct Digest
{
    qint64 size = 0;
    QByteArray sha256;
};

// The size and SHA-256 of a file, read in blocks; none when the file cannot be read.
std::optional<Digest> digestOf(QFile &file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(blockSize, Qt::Uninitialized);
    Digest digest;
    for (;;) {
        const qint64 read = file.read(block.data(), blockSize);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), read));
        digest.size += read;
    }
    digest.sha256 = hash.result();
    return digest;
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

// One line "<size> <sha256> <path>" (without its LF), or none when it is not of that form.
std::optional<UpdateManifest::Entry> parseLine(QByteArrayView line)
{
    const qsizetype firstBlank = line.indexOf(' ');
    const qsizetype secondBlank = firstBlank < 0 ? -1 : line.indexOf(' ', firstBlank + 1);
    if (secondBlank < 0)
        return std::nullopt;
    const QByteArrayView size = line.first(firstBlank);
    const QByteArrayView hex = line.sliced(firstBlank + 1, secondBlank - firstBlank - 1);
    const QByteArrayView path = line.sliced(secondBlank + 1);
    if (!isDecimal(size) || size.size() > maxSizeDigits || hex.size() != 2 * digestSize || !isLowerHex(hex))
        return std::nullopt;
    if (path.contains('\r'))
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    UpdateManifest::Entry entry;
    entry.path = utf8(path);
    if (utf8.hasError())
        return std::nullopt;
    const QStringList parts = entry.path.split(u'/');
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), isPlainName))
        return std::nullopt;
    entry.size = size.toLongLong();
    entry.sha256 = QByteArray::fromHex(hex.toByteArray());
    return entry;
}

// The entries of a folder, hidden ones included, in the order of their names.
QFileInfoList entriesOf(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        throw unreadableFolder(folder);
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(entries.begin(), entries.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    return entries;
}

// Appends the line of one update file; prefix is "" or the sub-folder and "/".
void appendLine(QByteArray &text, const QFileInfo &info, const QString &prefix)
{
    const QString path = prefix + info.fileName();
    if (path.contains(u'\n') || path.contains(u'\r')) {
        throw GrumbexError(u"Имя файла обновления «%1» содержит перевод строки и не может войти в манифест."_s.arg(
            QDir::toNativeSeparators(info.filePath())));
    }
    if (!info.isFile()) {
        throw GrumbexError(
            u"«%1» в папке обновления не обычный файл."_s.arg(QDir::toNativeSeparators(info.filePath())));
    }
    QFile file(info.filePath());
    std::optional<Digest> digest;
    if (file.open(QIODevice::ReadOnly))
        digest = digestOf(file);
    if (!digest)
        throw unreadableFile(info.filePath());
    text += QByteArray::number(digest->size) + ' ' + digest->sha256.toHex() + ' ' + path.toUtf8() + '\n';
}

} // namespace

QString UpdateManifest::fileName()
{
    return u"Manifest.txt"_s;
}

UpdateManifest UpdateManifest::verified(QByteArrayView manifest, const QString &publicKeyBase64)
{
    const QByteArray publicKey = UpdateKeys::publicKeyFromBase64(publicKeyBase64);
    UpdateKeys::initialise();
    if (!manifest.startsWith(header))
        throw malformed(1);

    // Entry lines begin with a digit, so the first line beginning with "signature " is the signature.
    const qsizetype mark = manifest.indexOf(signatureMark);
    if (mark < 0)
        throw GrumbexError(u"Манифест обновления (%1) не подписан. Обновление не принимается."_s.arg(fileName()));
    const QByteArrayView signedPart = manifest.first(mark + 1);
    QByteArrayView signatureLine = manifest.sliced(mark + signatureMark.size());
    const qsizetype lineEnd = signatureLine.indexOf('\n');
    if (lineEnd >= 0) {
        if (lineEnd + 1 != signatureLine.size())
            throw malformed(signedPart.count('\n') + 2);
        signatureLine.truncate(lineEnd);
    }
    const QByteArray signature = UpdateKeys::decodeBase64(signatureLine);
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
        std::optional<Entry> entry = parseLine(signedPart.sliced(start, end - start));
        if (!entry || paths.contains(entry->path))
            throw malformed(lineNumber);
        paths.insert(entry->path);
        result.m_entries.append(std::move(*entry));
        start = end + 1;
    }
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
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadableFile(localFile);
    const auto sizeDiffers = [&](qint64 size) {
        return GrumbexError(
            u"Размер файла обновления «%1» не совпадает с подписанным манифестом: %2 байт вместо %3."_s.arg(path)
                .arg(size)
                .arg(listed->size));
    };
    if (file.size() != listed->size)
        throw sizeDiffers(file.size());
    const std::optional<Digest> digest = digestOf(file);
    if (!digest)
        throw unreadableFile(localFile);
    if (digest->size != listed->size)
        throw sizeDiffers(digest->size);
    if (digest->sha256 != listed->sha256) {
        throw GrumbexError(
            u"Содержимое файла обновления «%1» не совпадает с подписанным манифестом (SHA-256)."_s.arg(path));
    }
}

QByteArray UpdateManifest::build(const QString &folder, QByteArrayView secretKey)
{
    UpdateKeys::initialise();
    if (secretKey.size() != UpdateKeys::secretKeySize)
        throw GrumbexError(u"Ключ подписи должен быть секретным ключом Ed25519 из 64 байт."_s);

    const QDir root(QDir::cleanPath(folder));
    QByteArray text = header.toByteArray();
    QStringList subFolders;
    for (const QFileInfo &info : entriesOf(root.path())) {
        if (info.isDir()) {
            if (isPlainName(info.fileName()))
                subFolders.append(info.fileName());
        } else if (isUpdateFileName(info.fileName())) {
            appendLine(text, info, QString());
        }
    }
    // One level of sub-folders: folders inside them are passed over, as the update does.
    for (const QString &subFolder : subFolders) {
        for (const QFileInfo &info : entriesOf(root.filePath(subFolder))) {
            if (!info.isDir() && isUpdateFileName(info.fileName()))
                appendLine(text, info, subFolder + u'/');
        }
    }

    QByteArray signature(UpdateKeys::signatureSize, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytes(text),
        quint64(text.size()), bytes(secretKey));
    text += "signature " + signature.toBase64() + '\n';
    return text;
}
