#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

// The maker's signed list of the files of a program update, published as "Manifest.txt" in the
// server's "GXUpdate" folder (a ".txt" file, so the update never takes it for an update file).
// UTF-8 text with LF line ends:
//
//     grumbex-update-manifest 2
//     release <number>
//     <size> <SHA-256 in lower-case hex> <path>
//     ...
//     signature <base64 of the 64-byte Ed25519 signature>
//
// The release is a whole number from 1 that the maker raises with every manifest he signs; an
// installation takes no release lower than or equal to one it has accepted. One line per update
// file, in the order of the paths: the path is relative to GXUpdate with "/" between a sub-folder
// and its file, and runs from after the second blank to the end of the line. The signature covers
// every byte before the line "signature ...".
class UpdateManifest
{
public:
    struct Entry
    {
        QString path;
        qint64 size = 0;
        QByteArray sha256; // 32 raw bytes
    };

    // Releases run from 1 to the largest number the settings store holds.
    static constexpr qint32 maxRelease = std::numeric_limits<qint32>::max();

    // The manifest's name in the update folder.
    static QString fileName();

    // Parses the manifest and checks its signature with the base64 public key. Throws GrumbexError
    // for a missing key (no update is accepted then), a key that is not 32 bytes of base64, a
    // malformed manifest, a missing or bad signature.
    static UpdateManifest verified(QByteArrayView manifest, const QString &publicKeyBase64);

    qint32 release() const { return m_release; }
    const QList<Entry> &entries() const { return m_entries; }
    // The entry of exactly that path.
    std::optional<Entry> entry(const QString &path) const;

    // Checks a downloaded file against the manifest: listed, of the same size and the same SHA-256
    // (read in blocks, never whole). Throws GrumbexError naming the file otherwise.
    void check(const QString &path, const QString &localFile) const;

    // The entry that a regular file would have under the path: its size and SHA-256, read in
    // blocks. None when it is no regular file or cannot be read.
    static std::optional<Entry> entryOf(const QString &path, const QString &localFile);
    // Whether the local file is the entry's file: a regular file of the same size and SHA-256.
    static bool matches(const Entry &entry, const QString &localFile);

    // The signed manifest of the entries (their paths in order, each at most once) as the given
    // release; the secret key is libsodium's 64 bytes. Throws GrumbexError for a key of the wrong
    // length, a release out of range or a path that a manifest line cannot hold.
    static QByteArray sign(const QList<Entry> &entries, qint32 release, QByteArrayView secretKey);
    // The signed manifest of a folder laid out as GXUpdate (see UpdateFolder, which throws for a
    // folder it refuses).
    static QByteArray build(const QString &folder, QByteArrayView secretKey, qint32 release);

private:
    qint32 m_release = 0;
    QList<Entry> m_entries;
};
