/*
 * Gives a test a temporary program folder and points the program at it, through the ProgramFolder
 * override and XDG_CONFIG_HOME, until the destructor takes both back. The file helpers resolve
 * names against that folder and throw when a file cannot be opened. Names that are raw bytes go
 * through POSIX calls instead of QFile.
 */
#include "TestFolder.h"

#include "platform/Cp1251.h"
#include "platform/ProgramFolder.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The configuration folders that the living test folders replaced, the latest last.
QList<std::optional<QByteArray>> &replacedConfigHomes()
{
    // Used as a stack: a constructor appends and a destructor takes the last, so folders that
    // overlap must be destroyed in the reverse order of their making. An empty optional means the
    // variable was not set, which differs from set but empty.
    static QList<std::optional<QByteArray>> homes;
    return homes;
}

// Beside the program folder rather than in it, so that the program folder holds the program's files only.
QString configHome(const QTemporaryDir &dir)
{
    // For "/tmp/abc" this gives "/tmp/abc-config". QTemporaryDir does not know of it, so the
    // destructor removes it separately.
    return dir.path() + QStringLiteral("-config");
}

} // namespace

TestFolder::TestFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    ProgramFolder::setOverride(m_dir.path());
    // The settings store lives in the user's configuration folder: one of its own per test folder, so
    // that tests running side by side never share a store.
    replacedConfigHomes().append(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
            ? std::optional<QByteArray>(qgetenv("XDG_CONFIG_HOME"))
            : std::nullopt);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome(m_dir)));
}

TestFolder::~TestFolder()
{
    // Done in the body because m_dir, which removes the folder, is destroyed only after it.
    for (const QByteArray &file : m_nativeFiles)
        ::unlink(file.constData());
    ProgramFolder::setOverride({});
    const std::optional<QByteArray> previous = replacedConfigHomes().takeLast();
    if (previous)
        qputenv("XDG_CONFIG_HOME", *previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QDir(configHome(m_dir)).removeRecursively();
}

QString TestFolder::path(const QString &relativeName) const
{
    return m_dir.path() + QLatin1Char('/') + relativeName;
}

void TestFolder::writeBytes(const QString &relativeName, const QByteArray &bytes) const
{
    const QString full = path(relativeName);
    // Creates missing parent folders, so "BD/a.txt" can be written into an empty test folder.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + full.toStdString());
}

void TestFolder::writeLines(const QString &relativeName, const QStringList &lines) const
{
    writeBytes(relativeName, LineFile::join(lines));
}

QByteArray TestFolder::readBytes(const QString &relativeName) const
{
    QFile file(path(relativeName));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + relativeName.toStdString());
    return file.readAll();
}

QStringList TestFolder::readLines(const QString &relativeName) const
{
    return LineFile::split(readBytes(relativeName));
}

bool TestFolder::exists(const QString &relativeName) const
{
    return QFileInfo::exists(path(relativeName));
}

void TestFolder::writeNativeBytes(const QByteArray &relativeName, const QByteArray &bytes)
{
    const QByteArray full = QFile::encodeName(m_dir.path()) + '/' + relativeName;
    const int handle = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A write of fewer bytes than given counts as a failure.
    const bool written = handle >= 0 && ::write(handle, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (handle >= 0)
        ::close(handle);
    if (!written)
        throw std::runtime_error("cannot write " + full.toStdString());
    // Kept as a full path, ready for the unlink in the destructor.
    m_nativeFiles.append(full);
}

QByteArray TestFolder::readNativeBytes(const QByteArray &relativeName) const
{
    const QByteArray full = QFile::encodeName(m_dir.path()) + '/' + relativeName;
    const int handle = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        throw std::runtime_error("cannot read " + full.toStdString());
    QByteArray bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(handle, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    ::close(handle);
    return bytes;
}
