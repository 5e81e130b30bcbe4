#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A listing of one server folder: three parallel lists with one entry per listed item, in the
// server's order. Names and sizes are kept as the server wrote them.
struct FtpListing
{
    QStringList names;
    QStringList sizes; // decimal text, as listed
    QStringList attributes; // e.g. "drwxr-xr-x"
    QStringList dates; // the three date fields, e.g. "Jan 05 12:00" or "Jan 05 2001"

    qsizetype count() const { return names.size(); }
    // An item whose attributes begin with "d".
    bool isFolder(qsizetype i) const;
    // The first item whose name equals `name` without regard to letter case; -1 when none does.
    qsizetype indexOf(const QString &name) const;
    // The listed size as a 32-bit number; nothing when the text is no decimal number in range.
    std::optional<qint32> sizeValue(qsizetype i) const;
    // When the item was last changed, read from its date fields as the server's time in UTC (the
    // habit of FTP servers): "Jan 05 12:00" is in the last twelve months before `now`, "Jan 05 2001"
    // at midnight. Nothing for dates in another form.
    std::optional<QDateTime> modified(qsizetype i, const QDateTime &now) const;
    void clear();

    // The listing of the Unix long format ("ls -l"), decoded from the program's code page. Lines end
    // at CR LF, a bare LF or a bare CR; fields are separated by runs of blanks (spaces or tabs). A line
    // with fewer than eight fields (a "total" line, garbage) gives no entry; otherwise the first field
    // is the attributes, the field four before the last is the size and the last is the name (a name
    // with blanks keeps only its last word).
    static FtpListing parseUnix(QByteArrayView data);

    // Whether a listed name can be used as a local file name: not empty, not "." or "..", without a
    // path separator ("/" or "\"), a drive letter ("C:") or a control character.
    static bool isPlainName(const QString &name);
};
