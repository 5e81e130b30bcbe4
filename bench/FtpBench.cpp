// A 50 MB download and upload against a local pyftpdlib, with our FTP client and with curl in active
// mode, each a whole session (connect, log in, transfer, quit). Ends with the ratio curl time / our
// time per direction: at least 1 means ours is at least as fast.

#include "PeerProcess.h"
#include "sync/FtpClient.h"

#include <QCoreApplication>
#include <QDir>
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

void ourSession(const std::function<void(FtpClient &)> &transfer)
{
    FtpClient client;
    client.setHost(u"127.0.0.1"_s);
    client.setPort(server->port());
    client.setUserId(user);
    client.setPassword(password);
    client.connectToServer();
    client.setTransferType();
    transfer(client);
    client.disconnect();
}

void runCurl(const QStringList &arguments)
{
    // PORT as our client sends it, not EPRT.
    const QStringList common { u"-s"_s, u"-S"_s, u"--disable-eprt"_s, u"-P"_s, u"-"_s, u"-u"_s,
        user + u':' + password };
    if (QProcess::execute(u"curl"_s, common + arguments) != 0)
        qFatal("curl failed");
}

void BM_DownloadOurs(benchmark::State &state)
{
    for (auto _ : state) {
        ourSession([](FtpClient &client) { client.download(u"big.bin"_s, server->local(u"down.bin"_s)); });
        server->check(server->local(u"down.bin"_s));
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_DownloadCurl(benchmark::State &state)
{
    for (auto _ : state) {
        runCurl({ server->url(u"big.bin"_s), u"-o"_s, server->local(u"down.bin"_s) });
        server->check(server->local(u"down.bin"_s));
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_UploadOurs(benchmark::State &state)
{
    for (auto _ : state) {
        ourSession([](FtpClient &client) { client.upload(server->local(u"big.bin"_s), u"up.bin"_s); });
        server->check(server->root(u"up.bin"_s));
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_UploadCurl(benchmark::State &state)
{
    for (auto _ : state) {
        runCurl({ u"-T"_s, server->local(u"big.bin"_s), server->url(u"up.bin"_s) });
        server->check(server->root(u"up.bin"_s));
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchServer benchServer;
    server = &benchServer;
    using Function = void (*)(benchmark::State &);
    const std::pair<const char *, Function> benchmarks[] = { { "DownloadOurs", BM_DownloadOurs },
        { "DownloadCurl", BM_DownloadCurl }, { "UploadOurs", BM_UploadOurs }, { "UploadCurl", BM_UploadCurl } };
    for (const auto &[name, function] : benchmarks)
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *direction : { "Download", "Upload" }) {
        const std::optional<double> ours = reporter.milliseconds(std::string(direction) + "Ours");
        const std::optional<double> curl = reporter.milliseconds(std::string(direction) + "Curl");
        if (ours && curl && *ours > 0)
            std::printf("%s: curl %.0f ms, ours %.0f ms, curl/ours = %.2f\n", direction, *curl, *ours, *curl / *ours);
    }
    benchmark::Shutdown();
    return 0;
}
