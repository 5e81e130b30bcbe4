// A 50 MB download and upload against a local pyftpdlib, with our FTP client and with curl in active
// mode, each a whole session (connect, log in, transfer, quit). The two sides are measured alike:
// in turns (ours first in one round, curl first in the next), each into a fresh destination after a
// sync(2) that leaves no other run's writing to the disk behind, each without the start of a
// process (our client in this process; curl's own time_total), and each download ending with its
// file on the disk (our client syncs the file it saves; curl's file is synced after it). The rounds
// are handed to Google Benchmark, which reports their medians. Ends with curl time / our time per
// direction: at least 1 means ours is at least as fast.

#include "PeerProcess.h"
#include "sync/FtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 fileSize = 50 * 1024 * 1024;
const QString user = u"bench"_s;
const QString password = u"bench-word"_s;

// A server root holding the file to download, a local folder with the file to upload.
class BenchServer
{
public:
    BenchServer()
    {
        m_dir.setAutoRemove(true);
        QDir(m_dir.path()).mkpath(u"root"_s);
        QDir(m_dir.path()).mkpath(u"local"_s);
        QByteArray data(fileSize, Qt::Uninitialized);
        QRandomGenerator generator(50);
        generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        for (const QString &path : { root(u"big.bin"_s), local(u"big.bin"_s) }) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                qFatal("cannot write %s", qPrintable(path));
        }
        m_server = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
            QStringList { root(), m_dir.filePath(u"commands.log"_s), u"--user"_s, user, u"--password"_s, password });
    }

    QString root(const QString &name = {}) const { return m_dir.filePath(u"root/"_s + name); }
    QString local(const QString &name = {}) const { return m_dir.filePath(u"local/"_s + name); }
    int port() const { return m_server->port(); }
    QString url(const QString &name) const { return u"ftp://127.0.0.1:%1/%2"_s.arg(port()).arg(name); }

    void check(const QString &path) const
    {
        if (QFileInfo(path).size() != fileSize)
            qFatal("%s has %lld bytes", qPrintable(path), QFileInfo(path).size());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PeerProcess> m_server;
};

BenchServer *server = nullptr;
constexpr int rounds = 11;

// The seconds of each round, by the benchmark's name.
std::map<std::string, std::vector<double>> samples;

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

void freshStart(const QString &destination)
{
    QFile::remove(destination);
    ::sync();
}

double ourSession(const std::function<void(FtpClient &)> &transfer)
{
    QElapsedTimer clock;
    clock.start();
    FtpClient client;
    client.setHost(u"127.0.0.1"_s);
    client.setPort(server->port());
    client.setUserId(user);
    client.setPassword(password);
    if (const qint64 block = qEnvironmentVariableIntValue("BLOCK"))
        client.setBlockSize(block);
    client.connectToServer();
    client.setTransferType();
    transfer(client);
    client.disconnect();
    return seconds(clock);
}

// curl's own time for the whole session.
double curlSession(const QStringList &arguments)
{
    // PORT as our client sends it, not EPRT.
    const QStringList common { u"-s"_s, u"-S"_s, u"--disable-eprt"_s, u"-P"_s, u"-"_s, u"-u"_s, user + u':' + password,
        u"-w"_s, u"%{time_total}"_s };
    QProcess curl;
    curl.start(u"curl"_s, common + arguments);
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    bool ok = false;
    const double time = curl.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok)
        qFatal("curl gave no time");
    return time;
}

// The time to put a file written without a sync on the disk.
double syncFile(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        qFatal("cannot sync %s", qPrintable(path));
    ::close(fd);
    return seconds(clock);
}

void downloadOurs()
{
    const QString destination = server->local(u"down.bin"_s);
    freshStart(destination);
    samples["DownloadOurs"].push_back(
        ourSession([&](FtpClient &client) { client.download(u"big.bin"_s, destination); }));
    server->check(destination);
}

void downloadCurl()
{
    const QString destination = server->local(u"down.bin"_s);
    freshStart(destination);
    const double transfer = curlSession({ server->url(u"big.bin"_s), u"-o"_s, destination });
    samples["DownloadCurl"].push_back(transfer + syncFile(destination));
    server->check(destination);
}

void uploadOurs()
{
    freshStart(server->root(u"up.bin"_s));
    samples["UploadOurs"].push_back(
        ourSession([](FtpClient &client) { client.upload(server->local(u"big.bin"_s), u"up.bin"_s); }));
    server->check(server->root(u"up.bin"_s));
}

void uploadCurl()
{
    freshStart(server->root(u"up.bin"_s));
    samples["UploadCurl"].push_back(curlSession({ u"-T"_s, server->local(u"big.bin"_s), server->url(u"up.bin"_s) }));
    server->check(server->root(u"up.bin"_s));
}

// The rounds, both sides in turns.
void measure()
{
    using Side = void (*)();
    const std::pair<Side, Side> directions[] = { { downloadOurs, downloadCurl }, { uploadOurs, uploadCurl } };
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        for (const auto &[ours, curl] : directions) {
            (oursFirst ? ours : curl)();
            (oursFirst ? curl : ours)();
        }
    }
}

// Hands the measured rounds to Google Benchmark, one repetition each.
void replay(benchmark::State &state, const std::string &name)
{
    static std::map<std::string, size_t> next;
    for (auto _ : state)
        state.SetIterationTime(samples.at(name).at(next[name]++));
    state.SetBytesProcessed(state.iterations() * fileSize);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchServer benchServer;
    server = &benchServer;
    measure();
    for (const char *name : { "DownloadOurs", "DownloadCurl", "UploadOurs", "UploadCurl" }) {
        benchmark::RegisterBenchmark(name, [name](benchmark::State &state) { replay(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(rounds)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedians of %d rounds in turns; aim: curl/ours at least 1.00\n", rounds);
    for (const char *direction : { "Download", "Upload" }) {
        const std::optional<double> ours = reporter.milliseconds(std::string(direction) + "Ours");
        const std::optional<double> curl = reporter.milliseconds(std::string(direction) + "Curl");
        if (ours && curl && *ours > 0)
            std::printf("%s: curl %.0f ms, ours %.0f ms, curl/ours = %.2f\n", direction, *curl, *ours, *curl / *ours);
    }
    benchmark::Shutdown();
    return 0;
}
