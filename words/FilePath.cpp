#include "words/FilePath.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscape(QChar c)
{
    return c.unicode() >= escapeBase + 0x80 && c.unicode() <= escapeBase + 0xFF;
}

// Retries a call that a signal interrupted.
template<typename Call>
int retrying(Call call)
{
    int result = 0;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

namespace FilePath {

QString fromNative(QByteArrayView name)
{
    // Only a name that comes back as the same bytes is taken as it decodes.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(name);
    if (!decoder.hasError() && decoded.toUtf8() == name)
        return decoded;
    QString text;
    text.reserve(name.size());
    for (const char byte : name) {
        const auto value = static_cast<unsigned char>(byte);
        text += QChar(char16_t(value < 0x80 ? value : escapeBase + value));
    }
    return text;
}

bool isEscaped(QStringView path)
{
    return std::any_of(path.begin(), path.end(), isEscape);
}

QByteArray toNative(const QString &path)
{
    if (!isEscaped(path))
        return QFile::encodeName(path);
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype plain = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscape(path[i]))
            continue;
        bytes += QStringView(path).sliced(plain, i - plain).toUtf8();
        bytes += static_cast<char>(path[i].unicode() - escapeBase);
        plain = i + 1;
    }
    bytes += QStringView(path).sliced(plain).toUtf8();
    return bytes;
}

FileStamp stamp(const QString &path)
{
    struct stat status
    {
    };
    if (retrying([&] { return ::stat(toNative(path).constData(), &status); }) != 0)
        return {};
    return FileStamp::fromStatus(status);
}

bool isTaken(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(toNative(path).constData(), &status) == 0;
}

int openRegularFile(const QString &path, FileStamp *stamp)
{
    // Without O_NONBLOCK, opening a FIFO waits until some program opens it for writing.
    const int handle = retrying([&] { return ::open(toNative(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (handle < 0)
        return -1;
    struct stat status
    {
    };
    // The file is read as any other: O_NONBLOCK is the only status flag it was opened with.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(handle, F_SETFL, 0) != 0) {
        ::close(handle);
        return -1;
    }
    if (stamp)
        *stamp = FileStamp::fromStatus(status);
    return handle;
}

bool remove(const QString &path)
{
    return ::unlink(toNative(path).constData()) == 0;
}

} // namespace FilePath
