#include "TestFolder.h"

#include "Cp1251.h"
#include "LineFile.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TestFolder::TestFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    ProgramFolder::setOverride(m_dir.path());
}

TestFolder::~TestFolder()
{
    ProgramFolder::setOverride({});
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
