#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// An ini file of the program folder ("SMTP.ini", "BDload.ini"), read and written value by value.
//
// The file is 8-bit Cyrillic text with CR LF line ends. A line "[" name "]" opens a section and a
// line key "=" value inside a section is an entry; blanks around names, keys and values are ignored,
// and names and keys are compared without regard to letter case. When a name or key occurs twice, the
// first one counts. Lines that are neither are carried along untouched.
//
// Nothing is cached: every call reads the file anew, since the user or another program may edit it
// between calls, and every write replaces the file atomically before it returns. A missing file reads
// as empty; the first write creates it. A write that fails throws GrumbexError
// "Unable to write to <path>".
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

    // Every write is on disk when it returns, so there is nothing left to flush; kept for writers that
    // end a series of changes with it.
    void flush();

    static constexpr int maxValueLength = 2047;

    // The number a value stands for: decimal with an optional sign, or hexadecimal after "0x" or
    // "0X" (up to 32 bits, taken as two's complement); no value for anything else.
    static std::optional<qint32> parseInteger(const QString &text);

private:
    QString m_path;
};
