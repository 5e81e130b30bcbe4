// The merge of the synchronisation's two template files, each of a hundred thousand lines, against
// the floor of only reading both files. Lines are compared whole and without regard to letter case
// through one hash set per side, so the merge stays linear in the number of lines.

#include "sync/SyncExchange.h"
#include "words/LineFile.h"

#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int lineCount = 100000;

// Two template files that share half of their lines, a part of those in another letter case.
class TwoTemplateFiles
{
public:
    TwoTemplateFiles()
    {
        QStringList mine;
        QStringList theirs;
        for (int i = 0; i < lineCount; ++i) {
            const QString line = u"%1, ты %5 %6 номер %2, а %0 — %7 %6."_s.arg(i);
            mine.append(line);
            if (i % 2 == 0)
                theirs.append(i % 4 == 0 ? line.toUpper() : line);
            else
                theirs.append(u"%0 и %1 — %7 %5 из строки %2"_s.arg(i));
        }
        LineFile::save(local(), mine);
        LineFile::save(server(), theirs);
    }

    QString local() const { return m_dir.filePath(u"Mask.txt"_s); }
    QString server() const { return m_dir.filePath(u"Temp-Mask.txt"_s); }

private:
    QTemporaryDir m_dir;
};

const TwoTemplateFiles &files()
{
    static const TwoTemplateFiles made;
    return made;
}

void BM_ReadBoth(benchmark::State &state)
{
    for (auto _ : state) {
        const QStringList mine = LineFile::load(files().local());
        const QStringList theirs = LineFile::load(files().server());
        benchmark::DoNotOptimize(mine.size() + theirs.size());
    }
}

void BM_Merge(benchmark::State &state)
{
    int added = 0;
    for (auto _ : state) {
        QStringList mine = LineFile::load(files().local());
        QStringList theirs = LineFile::load(files().server());
        added = SyncExchange::mergeTemplates(mine, theirs);
        benchmark::DoNotOptimize(mine.size() + theirs.size());
    }
    state.counters["new lines"] = added;
}

} // namespace

int main(int argc, char **argv)
{
    files();
    benchmark::RegisterBenchmark("ReadBoth", BM_ReadBoth)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Merge", BM_Merge)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMerge of two template files of %d lines each:\n", lineCount);
    reporter.printTime("reading both (the floor)", "ReadBoth");
    reporter.printTime("merge", "Merge");
    reporter.printRatio("merge / floor (at most 3)", "Merge", "ReadBoth");
    benchmark::Shutdown();
    return 0;
}
