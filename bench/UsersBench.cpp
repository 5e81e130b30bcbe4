// Many users synchronising with one server at once: 1, 10 and 50 synchronisations started together
// against one local pyftpdlib, each user a program of their own (this executable started with
// "--user <program folder> <port>"), as every user runs their own copy of the program. Each program
// sets up its run (its own program folder and settings store), says it is ready, and starts the
// run when all are ready and told to go; the time of a group is from that moment until the last
// run has ended. The server holds the maker's template file of 5,000 lines, 20 bases of 5,000 words
// and a base that every user has too; each user has the shipped template file with a line of their
// own and the shared base with a word of their own, so every run downloads, merges and uploads the
// templates and the shared base and installs the 20 bases: the same work for each run, however many
// ran before it. (Had each user brought a base of their own, each run would also install the bases
// of the users before it, and the group's work would grow as the square of its users.) Rounds in
// turns; Google Benchmark reports the medians, and the end gives how the time grows with the number
// of users against one user's time, with the runs that failed. A run has failed when its program
// fails, when it gave up waiting for the server's lock, or when the server lacks its word or its
// template line after the group (a lost update); runs holding the lock at the same time are told too
// (from when each run's log tells the lock taken and removed).

#include "SyncBenchSupport.h"

#include "platform/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace SyncBenchData;

namespace {

constexpr int serverBases = 20;
// The base that the server and every user have, each user with a word of their own.
constexpr int sharedNumber = 1000;
const QString sharedBase = u"shared.txt"_s;
constexpr int rounds = 5;
const int userCounts[] = { 1, 10, 50 };

// A program of its own: one user's run, started on the word "go".
int runUser(const QString &folder, int port)
{
    BenchUser user(folder);
    const FtpSettings connection = BenchFtpServer::connectionAt(port);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16] = {};
    if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "go", 2) != 0)
        return 2;
    const double time = user.synchronise(connection);
    std::printf("%.3f %lld %lld %d\n", time, static_cast<long long>(user.lockTaken()),
        static_cast<long long>(user.lockReleased()), user.gaveUpWaiting() ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

// What one group of users gave.
struct Group
{
    double milliseconds = 0;
    std::vector<double> runs;
    // When each run held the server's lock (the monotonic clock's milliseconds).
    std::vector<std::pair<qint64, qint64>> holds;
    int failed = 0;

    // The time between one run's release of the lock and the next run's taking it, while the others
    // waited for their next try: the lock's waits.
    double lockWaits() const
    {
        std::vector<std::pair<qint64, qint64>> sorted = holds;
        std::sort(sorted.begin(), sorted.end());
        double waits = 0;
        for (size_t i = 1; i < sorted.size(); ++i)
            waits += double(std::max<qint64>(0, sorted[i].first - sorted[i - 1].second));
        return waits;
    }
    // How long the longest time was that two runs' logs told the lock held by both: the log reaches
    // each program's window a moment after the run's thread, so a few milliseconds are its delay.
    qint64 overlap() const
    {
        std::vector<std::pair<qint64, qint64>> sorted = holds;
        std::sort(sorted.begin(), sorted.end());
        qint64 longest = 0;
        for (size_t i = 1; i < sorted.size(); ++i)
            longest = std::max(longest, sorted[i - 1].second - sorted[i].first);
        return longest;
    }
};

class Bench
{
public:
    Bench()
        : m_server((QDir(m_dir.path()).mkpath(u"root/BD"_s), m_dir.filePath(u"root"_s)))
    { }

    Group run(int users)
    {
        prepare(users);
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int user = 0; user < users; ++user) {
            auto &program = programs.emplace_back(std::make_unique<QProcess>());
            program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program->start(QCoreApplication::applicationFilePath(),
                { u"--user"_s, userFolder(user), QString::number(m_server.connection().port) });
        }
        for (auto &program : programs) {
            while (!program->canReadLine()) {
                if (!program->waitForReadyRead(60000))
                    qFatal("a user's program did not get ready");
            }
            if (program->readLine().trimmed() != "ready")
                qFatal("a user's program failed to set up");
        }

        Group group;
        int ended = 0;
        QEventLoop loop;
        QElapsedTimer clock;
        for (auto &program : programs) {
            QObject::connect(program.get(), &QProcess::finished, &loop,
                [&, process = program.get()](int exitCode, QProcess::ExitStatus status) {
                    // "<milliseconds> <lock taken> <lock released> <gave up waiting>"
                    const QList<QByteArray> fields = process->readAllStandardOutput().trimmed().split(' ');
                    bool ok = fields.size() == 4;
                    const double time = ok ? fields[0].toDouble(&ok) : 0;
                    const qint64 taken = ok ? fields[1].toLongLong() : -1;
                    const qint64 released = ok ? fields[2].toLongLong() : -1;
                    if (status != QProcess::NormalExit || exitCode != 0 || !ok || taken < 0 || released < taken
                        || fields[3] != "0") {
                        ++group.failed;
                    } else {
                        group.runs.push_back(time);
                        group.holds.emplace_back(taken, released);
                    }
                    if (++ended == users) {
                        group.milliseconds = double(clock.nsecsElapsed()) / 1e6;
                        loop.quit();
                    }
                });
        }
        clock.start();
        for (auto &program : programs)
            program->write("go\n");
        loop.exec();
        group.failed += missingOnServer(users);
        return group;
    }

private:
    QString root(const QString &name = {}) const { return m_dir.filePath(u"root/"_s + name); }

    // The users whose run left the server without their word or without their template line.
    int missingOnServer(int users) const
    {
        const auto bytesOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray templates = bytesOf(root(u"Mask.txt"_s));
        const QByteArray shared = bytesOf(root(u"BD/"_s + sharedBase));
        int missing = 0;
        for (int user = 0; user < users; ++user) {
            if (!shared.contains(userWord(user) + "\r\n") || !templates.contains(userLine(user)))
                ++missing;
        }
        return missing;
    }

    static QByteArray userLine(int user) { return Cp1251::encode(u"%0, ты %5 пользователя %1.\r\n"_s.arg(user)); }
    // A run takes a base of the same size on both sides as the same base: each user's word is of a
    // length of its own, and shorter than any two of them, so that the shared base never has the
    // same size here and on the server.
    static QByteArray userWord(int user)
    {
        return Cp1251::encode(u"11слово"_s + QString(60 + user, u'ж') + QString::number(user));
    }
    QString userFolder(int user) const { return m_dir.filePath(u"users/%1/"_s.arg(user)); }

    // The server and the users' folders as a round starts, on the disk.
    void prepare(int users)
    {
        empty(root(u"BD"_s));
        write(root(u"Mask.txt"_s), templates());
        for (int number = 0; number < serverBases; ++number)
            write(root(u"BD/"_s + baseName(number)), base(number));
        write(root(u"BD/"_s + sharedBase), base(sharedNumber));
        empty(m_dir.filePath(u"users"_s));
        const QByteArray shipped = [] {
            QFile file(QStringLiteral(GRUMBEX_DATA_DIR "/Mask.txt"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        for (int user = 0; user < users; ++user) {
            QDir().mkpath(userFolder(user) + u"BD"_s);
            write(userFolder(user) + u"Mask.txt"_s, shipped + userLine(user));
            write(userFolder(user) + u"BD/"_s + sharedBase, base(sharedNumber, userWord(user)));
        }
        ::sync();
    }

    QTemporaryDir m_dir;
    BenchFtpServer m_server;
};

// The milliseconds of each round, by the benchmark's name.
std::map<std::string, std::vector<double>> samples;
std::map<int, int> failures;
std::map<int, qint64> overlaps;
// The lock's waits of each round.
std::map<int, std::vector<double>> lockWaits;
std::map<int, std::vector<double>> withoutWaits;
std::map<int, std::vector<double>> runTimes;

std::string groupName(int users)
{
    return "Users" + std::to_string(users);
}

void replay(benchmark::State &state, const std::string &name)
{
    static std::map<std::string, size_t> next;
    for (auto _ : state)
        state.SetIterationTime(samples.at(name).at(next[name]++) / 1e3);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--user") == 0)
        return runUser(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));

    benchmark::Initialize(&argc, argv);
    Bench bench;
    for (int round = 0; round < rounds; ++round) {
        for (const int users : userCounts) {
            const Group group = bench.run(users);
            samples[groupName(users)].push_back(group.milliseconds);
            failures[users] += group.failed;
            overlaps[users] = std::max(overlaps[users], group.overlap());
            lockWaits[users].push_back(group.lockWaits());
            withoutWaits[users].push_back(group.milliseconds - group.lockWaits());
            runTimes[users].insert(runTimes[users].end(), group.runs.begin(), group.runs.end());
        }
    }
    for (const int users : userCounts) {
        const std::string name = groupName(users);
        benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State &state) { replay(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(rounds)
            ->ReportAggregatesOnly(true);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSynchronisations started at once, medians of %d rounds. Aim: N users within N times one user's "
                "time plus the lock's waits (the time between one run's release of the lock and the next run's "
                "taking it), no failed run\n",
        rounds);
    const std::optional<double> one = reporter.milliseconds(groupName(1));
    for (const int users : userCounts) {
        const std::optional<double> time = reporter.milliseconds(groupName(users));
        if (!time || !one || *one <= 0)
            continue;
        const double waits = median(lockWaits[users]);
        std::printf("%2d users: all done in %7.0f ms = %5.1f x one user's %.0f ms; lock's waits %6.0f ms; "
                    "(all done - lock's waits) / (%d x one user's) = %.2f; each run: median %.0f ms, longest %.0f "
                    "ms; failed runs: %d; longest time two runs' logs told the lock held by both: %lld ms\n",
            users, *time, *time / *one, *one, waits, users, median(withoutWaits[users]) / (users * *one),
            median(runTimes[users]),
            runTimes[users].empty() ? 0.0 : *std::max_element(runTimes[users].begin(), runTimes[users].end()),
            failures[users], static_cast<long long>(overlaps[users]));
    }
    benchmark::Shutdown();
    return 0;
}
