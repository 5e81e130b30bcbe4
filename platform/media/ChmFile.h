#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct chmFile;

// A compiled HTML help file (.chm), opened for reading the pages, pictures and style sheets
// stored inside it. Objects are named by their path inside the file, starting with "/"
// ("/Index.htm", "/img/dog.png"); a path without the leading "/" means the same object.
class ChmFile
{
public:
    // Objects larger than this are not read.
    static constexpr qint64 maxObjectSize = 32 * 1024 * 1024;
    static constexpr qint64 maxFileSize = 64 * 1024 * 1024;

    ChmFile() = default;
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    // Opens the file, closing the one open before. False, with the reason in errorString(), when
    // it cannot be read or is no compiled help file.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    QString fileName() const { return m_fileName; }
    QString errorString() const { return m_errorString; }

    bool exists(const QString &objectPath) const;
    // The object's bytes; nothing, with the reason in errorString(), when it is missing or cannot
    // be read.
    std::optional<QByteArray> read(const QString &objectPath);

private:
    chmFile *m_handle = nullptr;
    QString m_fileName;
    QString m_errorString;
};
