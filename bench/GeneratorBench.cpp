// One insult over large word bases, against the floor of only reading and splitting the same
// files. The insult should cost no more than a small multiple of that floor.

#include "generator/CurseBuilder.h"
#include "platform/ProgramFolder.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int baseCount = 200;
constexpr int wordsPerBase = 5000;
constexpr int unusedWordCount = 10000;

const QString codes[] = { u"11"_s, u"12"_s, u"21"_s, u"22"_s, u"3"_s };

// A program folder with the shipped templates, many large bases and a long unused-words list.
class LargeBases
{
public:
    LargeBases()
    {
        ProgramFolder::setOverride(m_dir.path());
        QDir().mkpath(m_dir.path() + u"/BD"_s);
        QFile::copy(QStringLiteral(GRUMBEX_DATA_DIR "/Mask.txt"), m_dir.path() + u"/Mask.txt"_s);
        for (int base = 0; base < baseCount; ++base) {
            QStringList lines { u"База %1"_s.arg(base) };
            for (int word = 0; word < wordsPerBase; ++word)
                lines.append(codes[word % 5] + u"слово%1_%2"_s.arg(base).arg(word));
            LineFile::save(m_dir.path() + u"/BD/%1.txt"_s.arg(base), lines);
            m_names.append(lines.first());
        }
        QStringList unused;
        for (int word = 0; word < unusedWordCount; ++word)
            unused.append(u"СЛОВО%1_%2"_s.arg(word % baseCount).arg(word));
        LineFile::save(m_dir.path() + u"/DontUsed.lst"_s, unused);
    }

    const QStringList &names() const { return m_names; }

private:
    QTemporaryDir m_dir;
    QStringList m_names;
};

LargeBases &fixture()
{
    static LargeBases bases;
    return bases;
}

// The floor: every base read and split into lines, all of them held at once as an insult holds
// its words.
void BM_ReadAndSplitBases(benchmark::State &state)
{
    const QStringList files = BaseFiles::list();
    for (auto _ : state) {
        QList<QStringList> bases;
        for (const QString &file : files)
            bases.append(LineFile::load(file));
        benchmark::DoNotOptimize(bases);
    }
}

void BM_CollectWordPools(benchmark::State &state)
{
    const QStringList checked = fixture().names();
    for (auto _ : state) {
        WordPools pools = CurseBuilder::collectWordPools(checked);
        benchmark::DoNotOptimize(pools);
    }
}

void BM_OneInsult(benchmark::State &state)
{
    const QStringList checked = fixture().names();
    const PersonNames names { u"Вася"_s, u"Пупкин"_s, u""_s, u"Кабан"_s };
    for (auto _ : state) {
        QString insult = CurseBuilder::build(
            names, Sex::Male, SeedRule { true, 37517.0 }, CurseBuilder::collectWordPools(checked));
        benchmark::DoNotOptimize(insult);
    }
}

} // namespace

int main(int argc, char **argv)
{
    fixture();
    benchmark::RegisterBenchmark("ReadAndSplitBases", BM_ReadAndSplitBases)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CollectWordPools", BM_CollectWordPools)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OneInsult", BM_OneInsult)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
