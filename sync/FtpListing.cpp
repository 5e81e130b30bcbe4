#include "sync/FtpListing.h"

#include "platform/Cp1251.h"
#include "platform/TextCompare.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Fields of the long format: attributes, links, owner, group, size, three date fields, name.
constexpr qsizetype minimumFields = 8;
constexpr qsizetype sizeBeforeName = 4;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QList<QStringView> fieldsOf(QStringView line)
{
    QList<QStringView> fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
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
    const int value = sizes.at(i).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void FtpListing::clear()
{
    names.clear();
    sizes.clear();
    attributes.clear();
}

FtpListing FtpListing::parseUnix(QByteArrayView data)
{
    FtpListing listing;
    const QString text = Cp1251::decode(data);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QList<QStringView> fields = fieldsOf(QStringView(text).sliced(start, end - start));
        if (fields.size() >= minimumFields) {
            listing.attributes.append(fields.first().toString());
            listing.sizes.append(fields[fields.size() - 1 - sizeBeforeName].toString());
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
    if (name.size() >= 2 && name[1] == u':' && ((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
