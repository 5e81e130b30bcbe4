#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh, empty program folder for one test, removed afterwards. While it lives, the program's
// operations work in it.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    // Full path of a name relative to the folder.
    QString path(const QString &relativeName = {}) const;

    void writeBytes(const QString &relativeName, const QByteArray &bytes) const;
    // Lines in the program's encoding, each ended by CR LF.
    void writeLines(const QString &relativeName, const QStringList &lines) const;
    QByteArray readBytes(const QString &relativeName) const;
    QStringList readLines(const QString &relativeName) const;
    bool exists(const QString &relativeName) const;

private:
    QTemporaryDir m_dir;
};
