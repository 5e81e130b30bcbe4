#include "TestFolder.h"

#include "platform/Cp1251.h"
#include "platform/ProgramFolder.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace {

// The configuration folders that the living test folders replaced, the latest last.
QList<std::optional<QByteArray>> &replacedConfigHomes()
{
    static QList<std::optional<QByteArray>> homes;
    return homes;
}

// Beside the program folder rather than in it, so that the program folder holds the program's files only.
QString configHome(const QTemporaryDir &dir)
{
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
