/*
 * Builds temporary program folders on disk for benchmarks to run against. The base constructor
 * creates "BD" before the derived one writes its numbered files there. Building a folder doesn't
 * select it; use() does, and the object must outlive that use because its folder is deleted with
 * it.
 */
#include "BaseFolders.h"

#include "generator/WordPoolCache.h"
#include "platform/ProgramFolder.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

const PersonNames benchPerson { u"Вася"_s, u"Пупкин"_s, u""_s, u"Кабан"_s };
const SeedRule benchBirthDate { true, 37517.0 };

ProgramFolderFixture::ProgramFolderFixture()
{
    if (!m_dir.isValid() || !QDir().mkpath(path(u"BD"_s))
        || !QFile::copy(QStringLiteral(GRUMBEX_DATA_DIR "/Mask.txt"), path(u"Mask.txt"_s)))
        std::abort();
}

void ProgramFolderFixture::use() const
{
    ProgramFolder::setOverride(m_dir.path());
}

void ProgramFolderFixture::letSettle()
{
    const auto settle = std::chrono::duration_cast<std::chrono::seconds>(WordPoolCache::defaultSettle);
    // The cast drops fractions of a second, so one more is added: 2.5 s would become 2, then 3.
    QThread::sleep(static_cast<unsigned long>(settle.count() + 1));
}

ManyBases::ManyBases()
{
    const QString codes[] = { u"11"_s, u"12"_s, u"21"_s, u"22"_s, u"3"_s };
    for (int base = 0; base < manyBasesCount; ++base) {
        // The title comes first; the five codes then cycle, giving 1,000 words each.
        QStringList lines { u"База %1"_s.arg(base) };
        for (int word = 0; word < wordsPerBase; ++word)
            lines.append(codes[word % 5] + u"слово%1_%2"_s.arg(base).arg(word));
        const QString file = path(u"BD/%1.txt"_s.arg(base));
        LineFile::save(file, lines);
        m_names.append(lines.first());
        m_bytes += QFileInfo(file).size();
    }
    // Number 201 matches base 1's word except for case; 5001 matches none, since word numbers end
    // at 4999.
    QStringList unused;
    for (int word = 0; word < unusedWordCount; ++word)
        unused.append(u"СЛОВО%1_%2"_s.arg(word % manyBasesCount).arg(word));
    LineFile::save(path(u"DontUsed.lst"_s), unused);
}
