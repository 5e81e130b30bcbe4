/*
 * Reads and changes an ini file through a Document, a list of lines that each keep their raw
 * bytes, line end and decoded text. Every read loads the file, replays the staged changes in
 * memory and scans for the value. The write and erase methods only add to m_changes; flush()
 * replays that list on a fresh load under the file lock and replaces the file if its bytes differ.
 * Meanings are worked out from the text at each look, so no index needs updating when lines move.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/FileLock.h"
#include "platform/GrumbexError.h"
#include "platform/TextCompare.h"

#include <QFile>
#include <QScopeGuard>

#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

struct Line
{
    QByteArray bytes; // the line as it stands in the file, without its line end
    QByteArray end; // "\r\n", "\r", "\n", or empty for a last line without a line end
    // The bytes decoded, from which meanings are read; insert() and replace() set both, so that
    // reads agree with what is written.
    QString text;
};

// What a line means.
struct Meaning
{
    enum Kind { Other, Header, Entry } kind = Other;
    QString name; // the section name of a header, the key of an entry
    QString value; // the value of an entry
};

// The first "]" closes a header and the rest is ignored, so "[ Mail ] x" names "Mail"; a line that
// opens with "[" but never closes is Other even when it holds an "=". The first "=" splits an
// entry: "a=b=c" has the value "b=c". No comment sign is known here, so ";a=1" is an entry with
// the key ";a".
Meaning meaningOf(const QString &text)
{
    const QString line = text.trimmed();
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        if (close > 0)
            return { Meaning::Header, line.mid(1, close - 1).trimmed(), {} };
        return {};
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0)
        return {};
    const QString key = line.left(equals).trimmed();
    if (key.isEmpty())
        return {};
    return { Meaning::Entry, key, line.mid(equals + 1).trimmed() };
}

GrumbexError cannotWrite(const QString &path)
{
    return GrumbexError(u"Unable to write to %1"_s.arg(path));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// The file as a list of lines. Lines that are not touched are written back byte for byte.
class IniFile::Document
{
public:
    QList<Line> lines;

    // Lines of the file; an empty document when the file does not exist. No value when the file
    // exists but cannot be read.
    static std::optional<Document> load(const QString &path)
    {
        Document document;
        QFile file(path);
        if (!file.exists())
            return document;
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        // readAll() returns what it got before an error; taken as the whole file, that part would
        // be written back by flush() and the rest lost.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        qsizetype start = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c != '\r' && c != '\n')
                continue;
            // A lone CR or LF is a line end too. In "a\r\nb" the end at 1 has length 2, so i moves
            // to 2 and start to 3, and the LF does not make a second, empty line.
            qsizetype endLength = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            document.append(bytes.mid(start, i - start), bytes.mid(i, endLength));
            i += endLength - 1;
            start = i + 1;
        }
        // A file that closes with a line end gets no extra empty line here, so bytes() of an
        // unchanged document equals the file.
        if (start < bytes.size())
            document.append(bytes.mid(start), {});
        return document;
    }

    QByteArray bytes() const
    {
        QByteArray result;
        for (const Line &line : lines)
            result += line.bytes + line.end;
        return result;
    }

    Meaning meaning(qsizetype index) const { return meaningOf(lines[index].text); }

    // The index of the first header of the section, or -1.
    qsizetype findSection(const QString &section, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < lines.size(); ++i) {
            const Meaning m = meaning(i);
            if (m.kind == Meaning::Header && TextCompare::sameText(m.name, section))
                return i;
        }
        return -1;
    }

    // The index after the last line of the section that starts at the header.
    qsizetype sectionEnd(qsizetype header) const
    {
        // A second header of the same name ends the section as well, so value() does not see the
        // entries below it.
        qsizetype i = header + 1;
        while (i < lines.size() && meaning(i).kind != Meaning::Header)
            ++i;
        return i;
    }

    // The index of the first entry of the key in the section, or -1.
    qsizetype findKey(qsizetype header, const QString &key) const
    {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const Meaning m = meaning(i);
            if (m.kind == Meaning::Entry && TextCompare::sameText(m.name, key))
                return i;
        }
        return -1;
    }

    std::optional<QString> value(const QString &section, const QString &key) const
    {
        const qsizetype header = findSection(section);
        if (header < 0)
            return std::nullopt;
        const qsizetype entry = findKey(header, key);
        if (entry < 0)
            return std::nullopt;
        return meaning(entry).value;
    }

    void append(const QByteArray &bytes, const QByteArray &end) { insert(lines.size(), bytes, end); }

    void insert(qsizetype index, const QByteArray &bytes, const QByteArray &end)
    {
        // A last line without a line end must not run into the new one.
        if (index > 0 && lines[index - 1].end.isEmpty())
            lines[index - 1].end = crlf;
        lines.insert(index, Line { bytes, end, Cp1251::decode(bytes) });
    }

    void replace(qsizetype index, const QByteArray &bytes)
    {
        lines[index].bytes = bytes;
        lines[index].text = Cp1251::decode(bytes);
    }

    // Whether the first section of that name holds at least one entry.
    bool holdsEntries(const QString &section) const
    {
        const qsizetype header = findSection(section);
        if (header < 0)
            return false;
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (meaning(i).kind == Meaning::Entry)
                return true;
        }
        return false;
    }

    void write(const QString &section, const QString &key, const QString &value)
    {
        const qsizetype header = findSection(section);
        if (header < 0) {
            append(Cp1251::encode(u'[' + section + u']'), crlf);
            append(Cp1251::encode(key + u'=' + value), crlf);
        } else if (const qsizetype entry = findKey(header, key); entry >= 0) {
            // The key keeps the spelling it has in the file.
            replace(entry, Cp1251::encode(meaning(entry).name + u'=' + value));
        } else {
            // Without entries the new line goes right under the header. With entries at 1 and 2
            // and a blank line at 3, `after` is 2 and the new line takes index 3, which keeps the
            // blank line below it.
            qsizetype after = header;
            const qsizetype end = sectionEnd(header);
            for (qsizetype i = header + 1; i < end; ++i) {
                if (meaning(i).kind == Meaning::Entry)
                    after = i;
            }
            insert(after + 1, Cp1251::encode(key + u'=' + value), crlf);
        }
    }

    // Removes every section of that name.
    void erase(const QString &section)
    {
        // After a removal the line that followed the section stands at `header`, so the search
        // goes on from that index; starting one later would miss a section of the same name
        // directly behind.
        for (qsizetype header = findSection(section); header >= 0; header = findSection(section, header))
            lines.remove(header, sectionEnd(header) - header);
    }
};

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{ }

std::optional<IniFile::Document> IniFile::current() const
{
    std::optional<Document> document = Document::load(m_path);
    if (document)
        applyChanges(*document);
    return document;
}

// The order of the changes matters: an erasure followed by a write leaves a section with just the
// new entry, the reverse leaves none. EraseIfExists is judged on the document as the earlier
// changes left it, so a write staged before it can make the section exist.
void IniFile::applyChanges(Document &document) const
{
    for (const Change &change : m_changes) {
        switch (change.kind) {
        case Change::Write:
            document.write(change.section, change.key, change.value);
            break;
        case Change::EraseIfExists:
            if (document.holdsEntries(change.section))
                document.erase(change.section);
            break;
        case Change::Erase:
            document.erase(change.section);
            break;
        }
    }
}

// A repeated name keeps its first spelling. A header without entries is listed too, although
// sectionExists() is false for it.
QStringList IniFile::sections() const
{
    const std::optional<Document> document = current();
    QStringList names;
    if (!document)
        return names;
    QStringList seen;
    for (qsizetype i = 0; i < document->lines.size(); ++i) {
        const Meaning m = document->meaning(i);
        if (m.kind != Meaning::Header)
            continue;
        const QString folded = TextCompare::foldCase(m.name);
        if (seen.contains(folded))
            continue;
        seen.append(folded);
        names.append(m.name);
    }
    return names;
}

bool IniFile::sectionExists(const QString &section) const
{
    const std::optional<Document> document = current();
    return document && document->holdsEntries(section);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<Document> document = current();
    const std::optional<QString> text = document ? document->value(section, key) : std::nullopt;
    // The cut applies to the default as well as to a value from the file.
    return text.value_or(defaultValue).left(maxValueLength);
}

qint32 IniFile::readInteger(const QString &section, const QString &key, qint32 defaultValue) const
{
    const std::optional<Document> document = current();
    const std::optional<QString> text = document ? document->value(section, key) : std::nullopt;
    if (!text)
        return defaultValue;
    return parseInteger(text->left(maxValueLength)).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // A value that is no number, such as "yes", falls back to the 1 or 0 passed here and so gives
    // the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_changes.append({ Change::Write, section, key, value });
}

void IniFile::writeInteger(const QString &section, const QString &key, qint32 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? u"1"_s : u"0"_s);
}

void IniFile::eraseSection(const QString &section)
{
    m_changes.append({ Change::Erase, section, {}, {} });
}

void IniFile::eraseSectionIfExists(const QString &section)
{
    m_changes.append({ Change::EraseIfExists, section, {}, {} });
}

void IniFile::discard()
{
    m_changes.clear();
}

void IniFile::flush()
{
    if (m_changes.isEmpty())
        return;
    // Set up before the lock is taken, so that a BusyError drops the changes too; a caller that
    // tries again must stage them anew.
    const auto dropChanges = qScopeGuard([this] { m_changes.clear(); });
    // Held from the read to the rename: another copy's change is read here, not overwritten.
    const FileLock lock(m_path);
    // A file that exists but cannot be read is not overwritten: its content would be lost.
    std::optional<Document> document = Document::load(m_path);
    if (!document)
        throw cannotWrite(m_path);
    const QByteArray before = document->bytes();
    applyChanges(*document);
    const QByteArray after = document->bytes();
    // Writing a value that already stands there in the same form leaves the file alone, and
    // erasing from a missing file does not create it. "Port = 25" written again as 25 does count
    // as a change, since replace() puts "Port=25".
    if (after == before)
        return;
    try {
        AtomicFile::write(m_path, after);
    } catch (const GrumbexError &) {
        throw cannotWrite(m_path);
    }
}

// Blanks are not skipped, so " 5" is no number; values from the file arrive trimmed by
// meaningOf().
std::optional<qint32> IniFile::parseInteger(const QString &text)
{
    // A bare "0x" falls through to the decimal branch and fails there at the "x", as does a signed
    // "-0x10".
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        quint64 value = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + quint64(digit);
            // Checked after each digit, so the 64-bit sum cannot overflow however long the text
            // is; leading zeros do no harm.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // "0xFFFFFFFF" gives -1.
        return qint32(quint32(value));
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // The bound is one above the largest qint32, to let the digits of "-2147483648" through.
        // Without the minus sign the same digits are turned down by the check after the loop.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}
