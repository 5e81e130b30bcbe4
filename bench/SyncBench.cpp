// A whole synchronisation (from the start of the run to its end: connect, the exchange of templates
// and bases, disconnect, the closing steps) against a local pyftpdlib holding 200 bases of 5,000
// words (some 12 MB) and a template file of 5,000 lines, in three cases, each beside a floor measured
// with curl in one session over the same files:
//   - NoBases: the program folder holds none of the bases; floor: downloading them;
//   - Unchanged: it holds them all as the server does; floor: listing both folders;
//   - OneWordMoreEachSide: every base has a word more on the server and another here; floor:
//     downloading and uploading them.
// The template file is the same on both sides, as the run then leaves it alone. The run is the
// window's (a SyncJob, bases checked, no update looked for, every base taken, the catalogue rebuilt),
// started a few seconds after the user's files were written and the window's catalogue built over
// them, as a user's files and window stand when the run starts; each floor is measured after the
// same wait, from a machine as idle.
// Both sides are measured alike: in turns (ours first in one round, curl first in the next), each
// from the same files on both sides after a sync(2) that leaves no earlier writing to the disk
// behind, without the start of a process (the run in this process; curl's own times), and each
// download ending on the disk (the run syncs the files it writes; curl's downloads are synced after
// it, and that time is added). The rounds are handed to Google Benchmark, which reports their
// medians; the end gives the run's time over its floor, case by case. Beside the third floor, curl
// also uploads each base as the run must, under a hidden name renamed over the server's copy (two
// commands more and a rename on the server for each base).

#include "SyncBenchSupport.h"
#include "words/BaseDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace SyncBenchData;

namespace {

constexpr int baseCount = 200;

enum class Case { NoBases, Unchanged, OneWordMoreEachSide };

const char *caseName(Case c)
{
    switch (c) {
    case Case::NoBases:
        return "NoBases";
    case Case::Unchanged:
        return "Unchanged";
    case Case::OneWordMoreEachSide:
        return "OneWordMoreEachSide";
    }
    return "";
}

// Rounds of each case: the short one, some 10 ms against a server that itself varies by a few, is
// measured in more of them for a median that holds from one run of the benchmark to the next.
int roundsOf(Case c)
{
    return c == Case::Unchanged ? 15 : 5;
}
constexpr int mostRounds = 15;

QByteArray serverLine(int number)
{
    return "11server" + QByteArray::number(number);
}

QByteArray localLine(int number)
{
    return "12local" + QByteArray::number(number);
}

// The server's root, the user's program folder and curl's folder, set anew before each run.
class Bench
{
public:
    Bench()
        : m_server((QDir(m_dir.path()).mkpath(u"root/BD"_s), m_dir.filePath(u"root"_s)))
        , m_user(m_dir.filePath(u"user"_s))
    { }

    QString root(const QString &name = {}) const { return m_dir.filePath(u"root/"_s + name); }
    QString local(const QString &name = {}) const { return m_user.folder() + name; }
    QString curlFolder(const QString &name = {}) const { return m_dir.filePath(u"curl/"_s + name); }

    // Both sides as the case has them, on the disk.
    void prepare(Case c)
    {
        write(root(u"Mask.txt"_s), templates());
        const bool more = c == Case::OneWordMoreEachSide;
        for (int number = 0; number < baseCount; ++number)
            write(root(u"BD/"_s + baseName(number)), base(number, more ? serverLine(number) : QByteArray()));
        // The program folder is used by the run as it is: only its files are set anew.
        QDir(local()).mkpath(u"BD"_s);
        empty(local(u"BD"_s));
        empty(local(u"Temp"_s));
        write(local(u"Mask.txt"_s), templates());
        if (c != Case::NoBases) {
            for (int number = 0; number < baseCount; ++number)
                write(local(u"BD/"_s + baseName(number)), base(number, more ? localLine(number) : QByteArray()));
        }
        empty(curlFolder());
        ::sync();
    }

    double ours(Case c)
    {
        prepare(c);
        // As a user's folder: its files written a while before the run (long enough for their stamps
        // to be trusted), the window started over them.
        std::this_thread::sleep_for(BaseDirectory::defaultSettle + std::chrono::seconds(1));
        m_user.startWindow();
        const double time = m_user.synchronise(m_server.connection());
        // The run did what the case asks.
        const int expectedWords = c == Case::OneWordMoreEachSide ? baseCount : 0;
        if (m_user.newWords() != expectedWords || QDir(local(u"BD"_s)).entryList(QDir::Files).size() != baseCount)
            qFatal("%s: %d new words", caseName(c), m_user.newWords());
        return time;
    }

    // With `replacing`, each upload goes as the run sends it: under a hidden name, then renamed over
    // the server's copy.
    double floor(Case c, bool replacing = false)
    {
        prepare(c);
        // After the same wait as the run's, so that both start from a machine as idle.
        std::this_thread::sleep_for(BaseDirectory::defaultSettle + std::chrono::seconds(1));
        QList<QStringList> operations;
        QStringList downloaded;
        if (c == Case::Unchanged) {
            operations << QStringList { m_server.url(QString()), u"-o"_s, u"/dev/null"_s }
                       << QStringList { m_server.url(u"BD/"_s), u"-o"_s, u"/dev/null"_s };
        } else {
            for (int number = 0; number < baseCount; ++number) {
                downloaded << curlFolder(baseName(number));
                operations << QStringList { m_server.url(u"BD/"_s + baseName(number)), u"-o"_s, downloaded.last() };
            }
        }
        if (c == Case::OneWordMoreEachSide) {
            for (int number = 0; number < baseCount; ++number) {
                const QString name = baseName(number);
                if (replacing) {
                    const QString hidden = u"."_s + name + u".part"_s;
                    operations << QStringList { u"-T"_s, local(u"BD/"_s + name), m_server.url(u"BD/"_s + hidden),
                        u"-Q"_s, u"-RNFR "_s + hidden, u"-Q"_s, u"-RNTO "_s + name };
                } else {
                    operations << QStringList { u"-T"_s, local(u"BD/"_s + name), m_server.url(u"BD/"_s + name) };
                }
            }
        }
        const double time = curlSession(m_server, operations) + syncFiles(downloaded);
        for (const QString &path : std::as_const(downloaded)) {
            if (QFileInfo(path).size() < wordsPerBase * 8)
                qFatal("curl's download %s is short", qPrintable(path));
        }
        return time;
    }

private:
    QTemporaryDir m_dir;
    BenchFtpServer m_server;
    BenchUser m_user;
};

Bench *bench = nullptr;

// The milliseconds of each round, by the benchmark's name.
std::map<std::string, std::vector<double>> samples;

// Whether the benchmark filter (--benchmark_filter) asks for the case: a case left out is not
// measured at all, as each of its rounds costs seconds.
bool wanted(Case c)
{
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all" || filter == ".")
        return true;
    const std::string name = caseName(c);
    const std::regex expression(filter);
    return std::regex_search(name + "Run", expression) || std::regex_search(name + "Curl", expression);
}

void measure()
{
    for (int round = 0; round < mostRounds; ++round) {
        for (const Case c : { Case::NoBases, Case::Unchanged, Case::OneWordMoreEachSide }) {
            if (round >= roundsOf(c) || !wanted(c))
                continue;
            const std::string name = caseName(c);
            const std::function<void()> ours = [&] { samples[name + "Run"].push_back(bench->ours(c)); };
            const std::function<void()> floor = [&] { samples[name + "Curl"].push_back(bench->floor(c)); };
            std::vector<std::function<void()>> sides { ours, floor };
            if (c == Case::OneWordMoreEachSide)
                sides.push_back([&] { samples[name + "CurlReplacing"].push_back(bench->floor(c, true)); });
            std::rotate(sides.begin(), sides.begin() + round % sides.size(), sides.end());
            for (const std::function<void()> &side : sides)
                side();
        }
    }
}

// Hands the measured rounds to Google Benchmark, one repetition each.
void replay(benchmark::State &state, const std::string &name)
{
    static std::map<std::string, size_t> next;
    for (auto _ : state)
        state.SetIterationTime(samples.at(name).at(next[name]++) / 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench made;
    bench = &made;
    measure();
    for (const Case c : { Case::NoBases, Case::Unchanged, Case::OneWordMoreEachSide }) {
        for (const char *side : { "Run", "Curl", "CurlReplacing" }) {
            const std::string name = std::string(caseName(c)) + side;
            if (!samples.count(name))
                continue;
            benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State &state) { replay(state, name); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(roundsOf(c))
                ->ReportAggregatesOnly(true);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nA whole synchronisation over its floor (curl in one session), medians; aim: at most 1.50\n");
    for (const Case c : { Case::NoBases, Case::Unchanged, Case::OneWordMoreEachSide }) {
        const std::string name = caseName(c);
        const std::optional<double> run = reporter.milliseconds(name + "Run");
        const std::optional<double> floor = reporter.milliseconds(name + "Curl");
        if (run && floor && *floor > 0)
            std::printf("%-22s run %8.1f ms, floor %8.1f ms, run/floor = %.2f (%d rounds)\n", name.c_str(), *run,
                *floor, *run / *floor, roundsOf(c));
        const std::optional<double> replacing = reporter.milliseconds(name + "CurlReplacing");
        if (run && replacing && *replacing > 0)
            std::printf("%-22s beside curl uploading each base under a hidden name and renaming it, as the run "
                        "does: %8.0f ms, run/that = %.2f\n",
                "", *replacing, *run / *replacing);
    }
    benchmark::Shutdown();
    return 0;
}
