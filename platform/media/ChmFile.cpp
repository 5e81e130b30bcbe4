/*
 * Opens a compiled help file through chm_lib and copies single objects out of it into byte arrays.
 * open() first loads the whole file for ChmCheck and gives the path to the library only when that
 * check passes. exists() and read() both look names up through resolve(), which answers false when
 * no file is open. A failed open() leaves the object closed, because the previous file is given up
 * before the new one is tried.
 */
#include "platform/media/ChmFile.h"

#include "platform/media/ChmCheck.h"

#include <QFile>

#include <chm_lib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The path as the file's directory names it: UTF-8, starting with "/".
QByteArray objectName(const QString &objectPath)
{
    QByteArray name = objectPath.toUtf8();
    if (!name.startsWith('/'))
        name.prepend('/');
    return name;
}

// Finds a stored object; folders ("/img/") are no objects.
bool resolve(chmFile *handle, const QString &objectPath, chmUnitInfo *info)
{
    const QByteArray name = objectName(objectPath);
    // The library takes a C string, so a name with an embedded NUL would end there and could find
    // a different object. The length is counted in UTF-8 bytes, not in characters.
    if (!handle || name.endsWith('/') || name.size() > CHM_MAX_PATHLEN || name.contains('\0'))
        return false;
    return chm_resolve_object(handle, name.constData(), info) == CHM_RESOLVE_SUCCESS;
}

} // namespace

ChmFile::~ChmFile()
{
    close();
}

bool ChmFile::open(const QString &path)
{
    close();
    m_errorString.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = u"cannot open %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    // A sequential source such as a pipe has no fixed size to hold against the limit, so it is
    // refused before readAll().
    if (file.isSequential() || file.size() > maxFileSize) {
        m_errorString = u"%1 is no regular file or too large for a help file"_s.arg(path);
        return false;
    }
    // The library trusts what the file says; it gets only files whose structure has been checked.
    const QByteArray bytes = file.readAll();
    file.close();
    QString reason;
    if (!ChmCheck::isSafe(bytes, &reason)) {
        m_errorString = u"%1 is not a readable compiled help file: %2"_s.arg(path, reason);
        return false;
    }
    m_handle = chm_open(QFile::encodeName(path).constData());
    if (!m_handle) {
        m_errorString = u"%1 is not a readable compiled help file"_s.arg(path);
        return false;
    }
    m_fileName = path;
    return true;
}

void ChmFile::close()
{
    if (m_handle)
        chm_close(m_handle);
    m_handle = nullptr;
    m_fileName.clear();
}

bool ChmFile::exists(const QString &objectPath) const
{
    chmUnitInfo info {};
    return resolve(m_handle, objectPath, &info);
}

std::optional<QByteArray> ChmFile::read(const QString &objectPath)
{
    chmUnitInfo info {};
    if (!m_handle) {
        m_errorString = u"no help file is open"_s;
        return std::nullopt;
    }
    if (!resolve(m_handle, objectPath, &info)) {
        m_errorString = u"%1 has no %2"_s.arg(m_fileName, objectPath);
        return std::nullopt;
    }
    if (info.length > quint64(maxObjectSize)) {
        m_errorString = u"%1 in %2 is too large"_s.arg(objectPath, m_fileName);
        return std::nullopt;
    }
    // The buffer can stay uninitialized because a short read below returns nothing instead of the
    // buffer. An empty object skips the library call and gives an empty array, which callers can
    // tell from the nullopt of a missing one.
    QByteArray bytes(qsizetype(info.length), Qt::Uninitialized);
    if (info.length > 0) {
        const LONGINT64 got = chm_retrieve_object(
            m_handle, &info, reinterpret_cast<unsigned char *>(bytes.data()), 0, LONGINT64(info.length));
        if (got != LONGINT64(info.length)) {
            m_errorString = u"cannot read %1 from %2"_s.arg(objectPath, m_fileName);
            return std::nullopt;
        }
    }
    return bytes;
}
