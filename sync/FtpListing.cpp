/*
 * Turns the text of an FTP server's folder listing into parallel lists and answers questions about
 * single entries. parseUnix() cuts the decoded text into lines and fields and appends to all four
 * lists together, so one index means the same item in each of them. Sizes and dates stay text
 * until sizeValue() or modified() reads them, and a value that cannot be read gives nothing there
 * instead of failing the whole listing. isPlainName() stands apart: it judges a name by itself,
 * and parseUnix() does not apply it.
 */
#include "sync/FtpListing.h"

#include "platform/Cp1251.h"
#include "platform/TextCompare.h"

#include <QVarLengthArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fields of the long format: attributes, links, owner, group, size, three date fields, name.
constexpr qsizetype minimumFields = 8;
// Counted back from the name, past the three date fields, so a line without a group column still
// gives its size.
constexpr qsizetype sizeBeforeName = 4;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The fields of a line; the long format has nine, a name with blanks more.
using Fields = QVarLengthArray<QStringView, 16>;

// The views point into the text behind `line`, which must outlive them.
Fields fieldsOf(QStringView line)
{
    Fields fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // Blanks at the end of a line leave an empty run here, which must not count as a field.
        if (i > start)
            fields.append(line.sliced(start, i - start));
    }
    return fields;
}

} // namespace

bool FtpListing::isFolder(qsizetype i) const
{
    return attributes.at(i).startsWith(u'd');
}

qsizetype FtpListing::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (TextCompare::sameText(names[i], name))
            return i;
    }
    return -1;
}

std::optional<qint32> FtpListing::sizeValue(qsizetype i) const
{
    bool ok = false;
    // Text such as "3000000000", above 2147483647, fails here instead of wrapping to a wrong size.
    const int value = sizes.at(i).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QDateTime> FtpListing::modified(qsizetype i, const QDateTime &now) const
{
    static const QStringList months = { u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s, u"jul"_s, u"aug"_s,
        u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s };
    const QStringList fields = dates.at(i).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() != 3)
        return std::nullopt;
    // An unknown month gives -1 from indexOf(), so 0 here, which the check below refuses.
    const int month = int(months.indexOf(fields[0].toLower())) + 1;
    bool dayOk = false;
    const int day = fields[1].toInt(&dayOk);
    if (month < 1 || !dayOk)
        return std::nullopt;
    const QDateTime utcNow = now.toUTC();
    // A colon tells a time from a year in the third field.
    if (!fields[2].contains(u':')) {
        bool yearOk = false;
        const int year = fields[2].toInt(&yearOk);
        const QDate date(year, month, day);
        if (!yearOk || !date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    const QTime time = QTime::fromString(fields[2], u"H:mm"_s);
    // The current year is a first guess: with `now` at 10 January 2024, "Dec 30 12:00" becomes 30
    // December 2024, which is more than a day ahead, and so moves back to 2023.
    QDate date(utcNow.date().year(), month, day);
    if (!time.isValid() || !date.isValid())
        return std::nullopt;
    QDateTime when(date, time, Qt::UTC);
    // A date without a year lies within the last twelve months; a day ahead allows for clocks apart.
    if (when > utcNow.addDays(1))
        when = QDateTime(QDate(date.year() - 1, month, day), time, Qt::UTC);
    return when;
}

// The four lists must be emptied together, since an index is shared between them.
void FtpListing::clear()
{
    names.clear();
    sizes.clear();
    attributes.clear();
    dates.clear();
}

FtpListing FtpListing::parseUnix(QByteArrayView data)
{
    FtpListing listing;
    const QString text = Cp1251::decode(data);
    // A line per entry, save a "total" line; a folder of many bases is listed with no growing lists.
    const qsizetype lines = data.count('\n');
    listing.attributes.reserve(lines);
    listing.sizes.reserve(lines);
    listing.dates.reserve(lines);
    listing.names.reserve(lines);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const Fields fields = fieldsOf(QStringView(text).sliced(start, end - start));
        if (fields.size() >= minimumFields) {
            listing.attributes.append(fields.first().toString());
            // With nine fields the index is 9 - 1 - 4 = 4, after the group; with eight it is 3,
            // after the owner.
            listing.sizes.append(fields[fields.size() - 1 - sizeBeforeName].toString());
            const QStringView month = fields[fields.size() - 4];
            const QStringView day = fields[fields.size() - 3];
            const QStringView timeOrYear = fields[fields.size() - 2];
            QString date;
            date.reserve(month.size() + day.size() + timeOrYear.size() + 2);
            // Joined with single blanks whatever the server's spacing was, the form that
            // modified() splits again.
            date.append(month).append(u' ').append(day).append(u' ').append(timeOrYear);
            listing.dates.append(std::move(date));
            listing.names.append(fields.last().toString());
        }
        // CR LF ends one line, not two.
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return listing;
}

bool FtpListing::isPlainName(const QString &name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    const char16_t first = name[0].unicode();
    // Only an ASCII letter before the colon makes a drive: "C:" and "a:b" are refused, "1:b"
    // passes.
    if (name.size() >= 2 && name[1] == u':' && ((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
