#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// An ini file of the program folder ("SMTP.ini", "BDload.ini"), read value by value and changed as
// a whole.
//
// The file is 8-bit Cyrillic text with CR LF line ends. A line "[" name "]" opens a section and a
// line key "=" value inside a section is an entry; blanks around names, keys and values are ignored,
// and names and keys are compared without regard to letter case. When a name or key occurs twice, the
// first one counts. Lines that are neither are carried along untouched.
//
// Nothing is cached: every read reads the file anew, since the user or another program may edit it
// between calls. A missing file reads as empty.
//
// Writes and erasures are staged: each read of this object sees them over the file as it stands,
// and flush() makes them one change of the file. Under the file's lock (FileLock) it reads the file
// anew, applies the staged changes to it in their order and replaces it atomically, once; so a
// change that another copy of the program saved meanwhile stays, and a crash leaves the file either
// as it was or with every staged change. Changes that are never flushed are dropped with the object,
// as a change that failed halfway must be. The first flush that writes creates the file.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The section names in file order, each name once.
    QStringList sections() const;
    // True when the section holds at least one entry.
    bool sectionExists(const QString &section) const;

    // At most 2047 characters of the value; the default when the section or key is missing.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A decimal number with an optional sign, or a hexadecimal one after "0x" or "0X"; anything else,
    // or a number that does not fit 32 bits, gives the default.
    qint32 readInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    // Any number other than 0 is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // An existing entry is replaced where it stands, a new one goes after the last entry of its
    // section, and a new section is added at the end of the file.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Written in decimal.
    void writeInteger(const QString &section, const QString &key, qint32 value);
    // Written as "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    // Removes every section of that name: its header and all lines up to the next section.
    void eraseSection(const QString &section);
    // The same, only when the section exists (holds an entry) as the change is saved.
    void eraseSectionIfExists(const QString &section);

    // Saves the staged changes as one change of the file, as told above; nothing happens without any,
    // and a file that they leave as it was is not written. Throws FileLock::BusyError when another
    // holder keeps the file's lock too long, GrumbexError "Unable to write to <path>" when the file
    // exists but cannot be read or cannot be written; the file is then as it was. Either way the
    // staged changes are gone afterwards.
    void flush();
    // Drops the staged changes.
    void discard();
    bool hasChanges() const { return !m_changes.isEmpty(); }

    static constexpr int maxValueLength = 2047;

    // The number a value stands for: decimal with an optional sign, or hexadecimal after "0x" or
    // "0X" (up to 32 bits, taken as two's complement); no value for anything else.
    static std::optional<qint32> parseInteger(const QString &text);

private:
    struct Change
    {
        enum Kind { Write, Erase, EraseIfExists } kind;
        QString section;
        QString key;
        QString value;
    };

    class Document;
    // The file as it stands now with the staged changes applied; no value when it cannot be read.
    std::optional<Document> current() const;
    void applyChanges(Document &document) const;

    QString m_path;
    QList<Change> m_changes;
};
