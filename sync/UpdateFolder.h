#pragma once

#include "sync/UpdateManifest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The maker's update folder, laid out as the server's "GXUpdate", as the signing tool reads it: the
// files that go into the manifest, the entries passed over, and a refusal of anything that an
// installation could never receive.
//
// Every file of the folder and of its sub-folders (one level) goes into the manifest, except what
// is passed over, with the reason: hidden entries (the name begins with "."), backup files (the name
// ends with "~", ".bak", ".orig", ".swp" or ".tmp"), ".txt" files (the update never takes them;
// "Manifest.txt" itself without a word) and folders inside a sub-folder. Refused (GrumbexError with
// the reason): a name that an FTP listing cannot carry unchanged, two names of one folder that
// differ only in letter case, a symbolic link that leads out of the folder or nowhere, anything
// that is neither a file nor a folder, and a file or folder that cannot be read.
class UpdateFolder
{
public:
    struct Skipped
    {
        QString path; // relative to the folder, with "/" after a sub-folder
        QString reason;
    };

    explicit UpdateFolder(const QString &folder);

    // In the order of their paths: the folder's own files first, then each sub-folder's.
    const QList<UpdateManifest::Entry> &entries() const { return m_entries; }
    const QList<Skipped> &skipped() const { return m_skipped; }

    // Why a file or folder name cannot reach an installation through the listing of an FTP server:
    // the listing cuts a name at its blanks, and only ASCII letters, digits and ". _ - +" pass every
    // server's listing and the program's code page unchanged. None when it can.
    static std::optional<QString> undeliverable(const QString &name);

private:
    // Reads one level; gives the names of the sub-folders to read.
    QStringList readLevel(const QString &folder, const QString &prefix);
    void requireInside(const QString &path, const QString &filePath) const;

    QString m_root; // the folder's canonical path
    QList<UpdateManifest::Entry> m_entries;
    QList<Skipped> m_skipped;
};
