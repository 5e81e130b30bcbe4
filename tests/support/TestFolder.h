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

    // A file under a name of the system's bytes, which need not be valid UTF-8 (a name written by
    // Windows in its Cyrillic code page); removed with the folder.
    void writeNativeBytes(const QByteArray &relativeName, const QByteArray &bytes);
    QByteArray readNativeBytes(const QByteArray &relativeName) const;

private:
    QTemporaryDir m_dir;
    // Qt's listing, which removes the folder, passes over such names: they are removed by name.
    QList<QByteArray> m_nativeFiles;
};
