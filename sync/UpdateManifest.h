#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The maker's signed list of the files of a program update, published as "Manifest.txt" in the
// server's "GXUpdate" folder (a ".txt" file, so the update never takes it for an update file).
// UTF-8 text with LF line ends:
//
//     grumbex-update-manifest 1
//     <size> <SHA-256 in lower-case hex> <path>
//     ...
//     signature <base64 of the 64-byte Ed25519 signature>
//
// One line per update file: every file of GXUpdate and of its sub-folders (one level) whose name is
// a plain file name and whose extension is not ".txt". The path is relative to GXUpdate with "/"
// between a sub-folder and its file, and runs from after the second blank to the end of the line.
// The signature covers every byte before the line "signature ...".
class UpdateManifest
{
public:
    struct Entry
    {
        QString path;
        qint64 size = 0;
        QByteArray sha256; // 32 raw bytes
    };

    // The manifest's name in the update folder.
    static QString fileName();

    // Parses the manifest and checks its signature with the base64 public key. Throws GrumbexError
    // for a missing key (no update is accepted then), a key that is not 32 bytes of base64, a
    // malformed manifest, a missing or bad signature.
    static UpdateManifest verified(QByteArrayView manifest, const QString &publicKeyBase64);

    const QList<Entry> &entries() const { return m_entries; }
    // The entry of exactly that path.
    std::optional<Entry> entry(const QString &path) const;

    // Checks a downloaded file against the manifest: listed, of the same size and the same SHA-256
    // (read in blocks, never whole). Throws GrumbexError naming the file otherwise.
    void check(const QString &path, const QString &localFile) const;

    // The signed manifest of a folder laid out as GXUpdate, for the maker's signing tool; the secret
    // key is libsodium's 64 bytes. Throws GrumbexError for a folder or file that cannot be read, a
    // name that a manifest line cannot hold, or a key of the wrong length.
    static QByteArray build(const QString &folder, QByteArrayView secretKey);

private:
    QList<Entry> m_entries;
};
