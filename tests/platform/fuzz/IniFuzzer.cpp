#include "platform/IniFile.h"
#include "platform/TextCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

// The ini reader works on files: each input becomes the file's content. Every write is synced to disk, so the
// file lives in memory where the system offers a folder for it.
QString iniPath()
{
    static const QTemporaryDir folder(QFileInfo(u"/dev/shm"_s).isDir()
            ? u"/dev/shm/grumbex-ini-fuzz-XXXXXX"_s
            : QDir::tempPath() + u"/grumbex-ini-fuzz-XXXXXX"_s);
    check(folder.isValid());
    return folder.filePath(u"fuzz.ini"_s);
}

bool containsFolded(const QStringList &names, const QString &name)
{
    for (const QString &other : names) {
        if (TextCompare::sameText(other, name))
            return true;
    }
    return false;
}

const QString fuzzKey = u"FuzzKey"_s;
const QString fuzzValue = u"fuzz value"_s;

// What every section reads for the keys the program uses, and for the first key of the input.
QStringList everything(const IniFile &ini, const QStringList &sections)
{
    QStringList values;
    for (const QString &section : sections) {
        for (const QString &key : { u"server"_s, u"port"_s, u"proxy"_s, u"proxy_string"_s })
            values.append(section + u'|' + key + u'|' + ini.readString(section, key, u"<none>"_s));
    }
    return values;
}

} // namespace

// Any bytes as an ini file: the sections come once each, values are within their limits, numbers read as they are
// written, and an entry written (or a section erased) changes that entry and nothing else.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = iniPath();
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    IniFile ini(path);
    const QStringList sections = ini.sections();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j)
            check(!TextCompare::sameText(sections[i], sections[j]));
    }

    const QStringList probed = sections.mid(0, 6);
    for (const QString &section : probed) {
        for (const QString &key : { u"server"_s, u"port"_s, u"proxy"_s }) {
            const QString text = ini.readString(section, key, u"<none>"_s);
            check(text.size() <= IniFile::maxValueLength);
            check(text.size() == IniFile::maxValueLength || text == text.trimmed());
            const qint32 number = ini.readInteger(section, key, -77);
            if (const std::optional<qint32> parsed = IniFile::parseInteger(text)) {
                check(number == *parsed);
                check(IniFile::parseInteger(QString::number(*parsed)) == parsed);
            }
        }
    }
    if (sections.isEmpty())
        return 0;

    // An entry written into the first section reads back, and the rest of the file reads as before.
    const QString section = sections.first();
    const QStringList before = everything(ini, probed);
    ini.writeString(section, fuzzKey, fuzzValue);
    check(ini.readString(section, fuzzKey, {}) == fuzzValue);
    check(ini.sectionExists(section));
    check(ini.sections() == sections);
    check(everything(ini, probed) == before);

    // A new section comes at the end.
    const QString added = u"Fuzz section"_s;
    if (!containsFolded(sections, added)) {
        ini.writeInteger(added, fuzzKey, -12345);
        check(ini.sections() == sections + QStringList { added });
        check(ini.readInteger(added, fuzzKey, 0) == -12345);
        check(everything(ini, probed) == before);
    }

    // Erasing the section takes every entry of its name away and leaves the other sections alone.
    ini.eraseSection(section);
    check(!ini.sectionExists(section));
    check(!containsFolded(ini.sections(), section));
    check(ini.readString(section, fuzzKey, u"<none>"_s) == u"<none>"_s);
    return 0;
}
