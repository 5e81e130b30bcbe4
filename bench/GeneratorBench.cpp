// One insult over large word bases, against the floor of only reading the same files, decoding
// them and finding their lines. The word pools are kept between insults (WordPoolCache): the first
// insult should cost a small multiple of that floor, every later one with nothing changed next to
// nothing, and the pools of one very large base about the size of its file. The insult built from
// a fresh read of the files on every press (collectWordPools) is measured beside them.

#include "BaseFolders.h"
#include "generator/CurseBuilder.h"
#include "generator/WordPoolCache.h"
#include "platform/Cp1251.h"
#include "platform/ProgramFolder.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"

#include <QFile>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int largeBaseLines = 4'000'000;

// One base of some fifty megabytes and four million lines, written as bytes.
class OneLargeBase : public ProgramFolderFixture
{
public:
    OneLargeBase()
    {
        QByteArray bytes = Cp1251::encode(u"Большая\r\n"_s);
        bytes.reserve(qsizetype(largeBaseLines) * 13);
        const QByteArray stem = Cp1251::encode(u"сл"_s);
        const char *const codes[] = { "11", "12", "21", "22", "3" };
        for (int line = 1; line < largeBaseLines; ++line) {
            bytes += codes[line % 5];
            bytes += stem;
            bytes += QByteArray::number(line);
            bytes += "\r\n";
        }
        QFile file(path(u"BD/1.txt"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        m_size = bytes.size();
    }

    qsizetype size() const { return m_size; }

private:
    qsizetype m_size = 0;
};

ManyBases *manyBases = nullptr;
OneLargeBase *oneLargeBase = nullptr;

// Resident memory of the process from /proc: now, and the peak since resetPeak().
qint64 procStatusKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

bool resetPeak()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Counters of the peak memory that the loop added, and what it still holds after it.
class MemoryWatch
{
public:
    MemoryWatch()
        : m_peakReset(resetPeak())
        , m_startKb(procStatusKb("VmRSS:"))
    { }

    void report(benchmark::State &state, qsizetype fileSize) const
    {
        const double peak = double(procStatusKb("VmHWM:") - m_startKb) * 1024;
        state.counters["peakMB"] = peak / 1e6;
        state.counters["peakPerFile"] = peak / double(fileSize);
        state.counters["peakReset"] = m_peakReset ? 1 : 0;
    }

private:
    bool m_peakReset;
    qint64 m_startKb;
};

// The floor: every base read, decoded through the code page's table and its line starts found,
// all of them held at once as the pools hold their words; no allocation per line.
void BM_Floor(benchmark::State &state)
{
    manyBases->use();
    const QStringList files = BaseFiles::list();
    for (auto _ : state) {
        QList<QString> texts;
        std::vector<std::vector<quint32>> lineStarts;
        for (const QString &file : files) {
            QFile input(file);
            if (!input.open(QIODevice::ReadOnly))
                std::abort();
            const QString &text = texts.emplaceBack(Cp1251::decode(input.readAll()));
            std::vector<quint32> &starts = lineStarts.emplace_back();
            starts.reserve(size_t(text.size() / 8));
            starts.push_back(0);
            const QChar *chars = text.constData();
            const qsizetype size = text.size();
            for (qsizetype i = 0; i < size; ++i) {
                if (chars[i] != u'\r' && chars[i] != u'\n')
                    continue;
                if (chars[i] == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
                    ++i;
                starts.push_back(quint32(i + 1));
            }
        }
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(lineStarts);
    }
}

// Before: every insult reads every file again.
void BM_UncachedInsult(benchmark::State &state)
{
    manyBases->use();
    const QStringList checked = manyBases->names();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CurseBuilder::build(benchPerson, Sex::Male, benchBirthDate, CurseBuilder::collectWordPools(checked)));
}

// After: the first insult of a cache, which reads every file once.
void BM_FirstInsult(benchmark::State &state)
{
    manyBases->use();
    const QStringList checked = manyBases->names();
    for (auto _ : state) {
        WordPoolCache cache;
        benchmark::DoNotOptimize(CurseBuilder::buildFrom(benchPerson, Sex::Male, benchBirthDate, cache.pools(checked)));
    }
}

// After: each later insult with nothing changed, the files examined but none read.
void BM_LaterInsult(benchmark::State &state)
{
    manyBases->use();
    const QStringList checked = manyBases->names();
    WordPoolCache cache;
    cache.pools(checked);
    const qsizetype readBefore = cache.filesRead();
    for (auto _ : state)
        benchmark::DoNotOptimize(CurseBuilder::buildFrom(benchPerson, Sex::Male, benchBirthDate, cache.pools(checked)));
    state.counters["filesRead"] = double(cache.filesRead() - readBefore);
}

// The examination alone: listing "BD", the stamps of every base and of the unused-words list.
void BM_LaterPoolsOnly(benchmark::State &state)
{
    manyBases->use();
    const QStringList checked = manyBases->names();
    WordPoolCache cache;
    cache.pools(checked);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.pools(checked));
}

void BM_LargeBaseUncachedInsult(benchmark::State &state)
{
    oneLargeBase->use();
    const QStringList checked { u"Большая"_s };
    const MemoryWatch memory;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CurseBuilder::build(benchPerson, Sex::Male, benchBirthDate, CurseBuilder::collectWordPools(checked)));
    memory.report(state, oneLargeBase->size());
}

void BM_LargeBaseFirstInsult(benchmark::State &state)
{
    oneLargeBase->use();
    const QStringList checked { u"Большая"_s };
    const MemoryWatch memory;
    qsizetype held = 0;
    for (auto _ : state) {
        WordPoolCache cache;
        benchmark::DoNotOptimize(CurseBuilder::buildFrom(benchPerson, Sex::Male, benchBirthDate, cache.pools(checked)));
        held = cache.memoryBytes();
    }
    memory.report(state, oneLargeBase->size());
    state.counters["poolsMB"] = double(held) / 1e6;
    state.counters["poolsPerFile"] = double(held) / double(oneLargeBase->size());
}

void BM_LargeBaseLaterInsult(benchmark::State &state)
{
    oneLargeBase->use();
    const QStringList checked { u"Большая"_s };
    WordPoolCache cache;
    cache.pools(checked);
    for (auto _ : state)
        benchmark::DoNotOptimize(CurseBuilder::buildFrom(benchPerson, Sex::Male, benchBirthDate, cache.pools(checked)));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ManyBases many;
    OneLargeBase large;
    manyBases = &many;
    oneLargeBase = &large;
    ProgramFolderFixture::letSettle();

    benchmark::RegisterBenchmark("Floor", BM_Floor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("UncachedInsult", BM_UncachedInsult)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstInsult", BM_FirstInsult)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LaterInsult", BM_LaterInsult)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LaterPoolsOnly", BM_LaterPoolsOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LargeBaseUncachedInsult", BM_LargeBaseUncachedInsult)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("LargeBaseFirstInsult", BM_LargeBaseFirstInsult)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("LargeBaseLaterInsult", BM_LargeBaseLaterInsult)->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios of real time (200 bases of 5,000 words, 10,000 unused words):\n");
    reporter.printRatio("first insult / floor (at most 5)", "FirstInsult", "Floor");
    reporter.printRatio("uncached insult / floor", "UncachedInsult", "Floor");
    reporter.printRatio("uncached insult / first insult", "UncachedInsult", "FirstInsult");
    reporter.printRatio("uncached insult / later insult", "UncachedInsult", "LaterInsult");
    reporter.printRatio("large base: uncached / first insult", "LargeBaseUncachedInsult", "LargeBaseFirstInsult");
    std::printf("large base file: %.1f MB\n", double(large.size()) / 1e6);
    benchmark::Shutdown();
    return 0;
}
