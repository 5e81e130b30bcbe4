#include "sync/FtpClient.h"

#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
#include "platform/net/NetFault.h"
#include "platform/net/SocketWait.h"
#include "platform/net/TlsHandshake.h"
#include "platform/net/TlsListener.h"
#include "platform/net/TlsPolicy.h"
#include "words/FilePath.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A command as the log shows it.
QString shownCommand(QByteArrayView verb, const QString &argument)
{
    return argument.isEmpty() ? QString::fromLatin1(verb) : QString::fromLatin1(verb) + u' ' + argument;
}

// Puts a whole file written without a sync in place of the file at the path.
bool replaceUnsynced(QFile &file, const QString &path)
{
    if (!file.flush()
        || ::rename(FilePath::toNative(file.fileName()).constData(), FilePath::toNative(path).constData()) != 0)
        return false;
    file.close();
    return true;
}

// Thrown out of a wait when abort() or disconnect() asked the operation to end.
struct StopRequested
{
};

// An upload goes to the system in pieces of this size: measured against pyftpdlib, larger writes
// (and sendfile(2)) make the server take the data more slowly.
constexpr qint64 sendPiece = 64 * 1024;

// A listing is kept in memory; a server that sends more than this is flooding.
constexpr qsizetype maxListingBytes = 64 * 1024 * 1024;

const QString notConnectedText = u"Not Connected"_s;

// "AUTH TLS" accepted: the handshake follows.
constexpr int tlsAccepted = 234;

// Why a TLS handshake did not give a connection that may carry the password, in words for the user.
QString tlsProblem(const NetFault &fault, const QString &host)
{
    switch (fault.tls) {
    case TlsFailure::Untrusted:
        return u"Сертификату FTP-сервера нет доверия: он не заверен известным центром сертификации, "
               u"просрочен или отозван"_s;
    case TlsFailure::WrongHost:
        return u"Сертификат FTP-сервера выдан не для %1"_s.arg(host);
    case TlsFailure::PinMismatch:
        return u"Сертификат FTP-сервера не тот, что закреплён в настройке \"FTP TLS Pin\""_s;
    case TlsFailure::Handshake:
    case TlsFailure::None:
        break;
    }
    return u"Не удалось установить шифрованное соединение с FTP-сервером: %1"_s.arg(fault.text);
}

} // namespace

// One data transfer in progress: the data port, the data connection and the local end.
// A connection's descriptor of its own, closed when it goes.
class KeptConnection
{
public:
    KeptConnection() = default;
    KeptConnection(const KeptConnection &) = delete;
    KeptConnection &operator=(const KeptConnection &) = delete;
    ~KeptConnection() { release(); }

    void keep(qintptr descriptor) { m_descriptor = descriptor < 0 ? -1 : ::dup(int(descriptor)); }
    // Once the socket has written its last byte: the end of the stream follows it.
    void endSending()
    {
        if (m_descriptor >= 0 && !m_sendingEnded)
            ::shutdown(m_descriptor, SHUT_WR);
        m_sendingEnded = true;
    }
    void release()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor = -1;
    bool m_sendingEnded = false;
};

struct FtpClient::Transfer
{
    FtpDialogue::Kind kind = FtpDialogue::Kind::Transfer;
    bool sends = false;
    QIODevice *file = nullptr; // the local file; none for a listing
    QString localPath;
    QByteArray *listing = nullptr; // where a listing goes
    bool countAnnounced = false; // whether the preliminary reply announces the byte total
    qint64 limit = -1; // a download never takes more than this many bytes

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<QTcpSocket> data;
    QHostAddress peer; // the only address a data connection is accepted from
    QByteArray block;
    bool commandSent = false; // replies before it answer "PORT"
    bool started = false; // a preliminary reply has come: an upload may send
    bool sourceAtEnd = false;
    // An upload goes from the block straight into the system's socket, past the socket's own buffer.
    bool direct = false;
    qint64 pendingStart = 0; // of the part of the block not sent yet, when direct
    qint64 pendingSize = 0;

    qint64 queued = 0; // bytes handed to the data connection
    // An encrypted upload's connection, held open under a second descriptor after the socket let it
    // go, until the server's final reply: the server's late TLS records (its session tickets, its
    // close alert) then meet an open socket, not a closed one whose reset would make the server's
    // system throw away the file's last bytes still waiting to be read.
    KeptConnection kept;
    bool dataDone = false;
    std::optional<NetFault> dataFault;
    std::optional<FtpReply> finalReply;
    // The first refusal among the commands written ahead of the transfer's, told once the transfer
    // is over when its command went with them; whether it is the allocation's.
    std::optional<FtpReply> leadingRefusal;
    bool allocationRefused = false;

    // The server sends more than the file may hold: the transfer is given up at once.
    bool overflow = false;

    bool refused() const { return finalReply && FtpDialogue::isRefusal(kind, finalReply->code); }
    bool over() const { return refused() || (finalReply && dataDone) || overflow; }
};

FtpClient::FtpClient(QObject *parent)
    : QObject(parent)
    , m_session(ReplyParser::ftp)
{
    m_session.setInterruption([this] { checkStop(); });
}

FtpClient::~FtpClient() = default;

void FtpClient::setProxy(const QString &host, int port)
{
    m_settings.proxyHost = host;
    m_settings.proxyPort = port;
}

void FtpClient::setBlockSize(qint64 bytes)
{
    m_blockSize = qMax<qint64>(1024, bytes);
}

bool FtpClient::isConnected() const
{
    return m_loggedIn && m_session.isOpen();
}

// --- Operations

void FtpClient::runOperation(bool passFailure, bool needsConnection, const std::function<void()> &body)
{
    try {
        if (m_busy.exchange(true))
            throw GrumbexError(u"The FTP client is busy with another command"_s);
        m_allocationFailed = false;
        try {
            // A disconnect asked for from another thread between two operations: this one finds no
            // connection.
            if (m_stop.exchange(Stop::None) == Stop::Disconnected) {
                endStopped(Stop::Disconnected);
                throw GrumbexError(notConnectedText);
            }
            if (needsConnection && !isConnected())
                throw GrumbexError(notConnectedText);
            body();
        } catch (const StopRequested &) {
            const Stop stop = m_stop.exchange(Stop::None);
            endStopped(stop);
            m_busy = false;
            throw GrumbexError(stop == Stop::Aborted ? u"Transfer aborted"_s : u"Disconnected"_s);
        } catch (const NetFault &fault) {
            closeControl();
            m_stop = Stop::None;
            m_busy = false;
            reportNetworkError(fault);
        } catch (...) {
            if (const Stop stop = m_stop.exchange(Stop::None); stop != Stop::None)
                endStopped(stop);
            m_busy = false;
            throw;
        }
        m_stop = Stop::None;
        m_busy = false;
    } catch (const GrumbexError &) {
        if (passFailure && !m_allocationFailed)
            emit failure();
        throw;
    }
}

void FtpClient::endStopped(Stop stop)
{
    // A disconnect still says goodbye; whatever the server answers is not waited for.
    if (stop == Stop::Disconnected && m_session.isOpen()) {
        try {
            m_session.write(FtpDialogue::commandLine("QUIT"));
            emit status(u"QUIT"_s);
        } catch (const NetFault &) { }
    }
    closeControl();
}

void FtpClient::connectToServer()
{
    if (isConnected() && !m_busy)
        disconnect();
    // A stop asked for during an earlier operation does not reach into a new connection.
    if (!m_busy)
        m_stop = Stop::None;
    runOperation(false, false, [this] {
        try {
            openAndLogIn();
        } catch (const GrumbexError &) {
            closeControl();
            throw;
        }
    });
}

void FtpClient::openAndLogIn()
{
    m_protectData = false;
    m_encryptionSummary.clear();
    m_securityProblem.clear();
    const bool throughProxy = !m_settings.proxyHost.isEmpty();
    const QString host = throughProxy ? m_settings.proxyHost : m_settings.host;
    const int port = throughProxy ? m_settings.proxyPort : m_settings.port;
    if (host.isEmpty())
        throw GrumbexError(u"No FTP server is set"_s);
    if (port < 1 || port > 65535)
        throw GrumbexError(u"%1 is no TCP port"_s.arg(port));

    closeControl();
    m_systemAsked = false;
    m_systemType.clear();
    m_loginName = FtpDialogue::loginName(m_settings.userId, m_settings.host, throughProxy);
    if (m_settings.tls == FtpTls::Never) {
        m_session.setTlsPolicy(std::nullopt);
    } else {
        TlsPolicy policy;
        if (!m_settings.tlsPin.trimmed().isEmpty()) {
            const std::optional<QByteArray> pin = TlsPolicy::parsePin(m_settings.tlsPin);
            if (!pin)
                insecure(u"Закреплённый сертификат FTP-сервера (настройка \"FTP TLS Pin\") записан неверно: "
                         u"нужен его SHA-256, 64 шестнадцатеричные цифры"_s);
            policy.pin = *pin;
        }
        policy.extraAuthorities = m_settings.tlsAuthorities;
        m_session.setTlsPolicy(policy);
    }
    // "PORT" can only name an IPv4 address.
    m_session.open(host, static_cast<quint16>(port), true);
    const FtpReply greeting = finalReply();
    if (FtpDialogue::afterGreeting(greeting.code) != FtpDialogue::Login::LoggedIn)
        turnedAway(greeting);
    // Through a proxy, the proxy is the peer of the encryption (it reads the login to learn the
    // server), so its certificate is the one checked.
    if (m_settings.tls != FtpTls::Never)
        secure(host);
    logIn();
}

void FtpClient::secure(const QString &peerName)
{
    send(FtpDialogue::commandLine("AUTH", u"TLS"_s), u"AUTH TLS"_s);
    const FtpReply reply = finalReply();
    if (reply.code != tlsAccepted) {
        if (m_settings.tls == FtpTls::Required)
            insecure(u"FTP-сервер не принимает шифрование (AUTH TLS), а без него пароль не отправляется"_s);
        m_encryptionSummary = u"Сервер не принимает шифрование (AUTH TLS): соединение не шифруется"_s;
        emit status(m_encryptionSummary);
        return;
    }
    try {
        m_session.startTls(peerName);
    } catch (const NetFault &fault) {
        // A server that said yes and then failed the handshake or the check is not used in clear
        // either: the connection is gone.
        emit error(fault.number, fault.text);
        insecure(fault.tls == TlsFailure::None
                ? u"Не удалось установить шифрованное соединение с FTP-сервером: %1"_s.arg(fault.text)
                : tlsProblem(fault, peerName));
    }
    m_tlsPeer = peerName;
    m_encryptionSummary = m_session.tls()->logLine();
    emit status(m_encryptionSummary);
    // RFC 4217: no buffer for the protection, and the data connections protected as well.
    const auto accepted = [this](QByteArrayView verb, const QString &argument) {
        send(FtpDialogue::commandLine(verb, argument), QString::fromLatin1(verb) + u' ' + argument);
        return !FtpDialogue::isRefusal(FtpDialogue::Kind::Plain, finalReply().code);
    };
    if (accepted("PBSZ", u"0"_s) && accepted("PROT", u"P"_s)) {
        m_protectData = true;
        return;
    }
    if (m_settings.tls == FtpTls::Required)
        insecure(u"FTP-сервер не шифрует передачу файлов (PROT P)"_s);
    m_encryptionSummary += u"; файлы передаются без шифрования: сервер не принял PROT P"_s;
    emit status(m_encryptionSummary);
}

void FtpClient::insecure(const QString &why)
{
    closeControl();
    m_securityProblem = why;
    emit status(why);
    emit status(u"Disconnected"_s);
    throw GrumbexError(why);
}

void FtpClient::logIn()
{
    send(FtpDialogue::commandLine("USER", m_loginName), u"USER "_s + m_loginName);
    FtpReply reply = finalReply();
    FtpDialogue::Login step = FtpDialogue::afterUser(reply.code);
    if (step == FtpDialogue::Login::SendPassword) {
        send(FtpDialogue::commandLine("PASS", m_settings.password), u"PASS "_s);
        reply = finalReply();
        step = FtpDialogue::afterPassword(reply.code);
    }
    if (step != FtpDialogue::Login::LoggedIn)
        turnedAway(reply);
    m_loggedIn = true;
}

void FtpClient::turnedAway(const FtpReply &reply)
{
    closeControl();
    emit status(u"Disconnected"_s);
    throw GrumbexError(reply.text());
}

void FtpClient::disconnect()
{
    if (m_busy || QThread::currentThread() != thread()) {
        // An operation is under way (this is a slot of its events, or another thread): it ends,
        // and the connection is closed as it unwinds.
        // After an abort the connection goes as the transfer unwinds already.
        m_loggedIn = false;
        requestStop(Stop::Disconnected);
        return;
    }
    if (!isConnected()) {
        closeControl();
        return;
    }
    try {
        runOperation(false, true, [this] {
            send(FtpDialogue::commandLine("QUIT"), u"QUIT"_s);
            finalReply();
        });
    } catch (const GrumbexError &) {
        // The connection goes in any case.
    }
    closeControl();
}

void FtpClient::setTransferType()
{
    runOperation(false, true,
        [this] { command(FtpDialogue::commandLine("TYPE", u"L 8"_s), u"TYPE L 8"_s, FtpDialogue::Kind::Plain); });
}

void FtpClient::changeDirectory(const QString &name)
{
    runOperation(false, true,
        [&] { command(FtpDialogue::commandLine("CWD", name), u"CWD "_s + name, FtpDialogue::Kind::Plain); });
}

void FtpClient::makeDirectory(const QString &name)
{
    runOperation(false, true,
        [&] { command(FtpDialogue::commandLine("MKD", name), u"MKD "_s + name, FtpDialogue::Kind::Plain); });
}

void FtpClient::allocate(qint64 bytes)
{
    const QString count = QString::number(bytes);
    runOperation(false, true, [&] { allocateNow(count); });
}

void FtpClient::allocateNow(const QString &count)
{
    command(FtpDialogue::commandLine("ALLO", count), u"ALLO "_s + count, FtpDialogue::Kind::Plain);
}

void FtpClient::reinitialize()
{
    runOperation(false, true, [this] {
        command(FtpDialogue::commandLine("REIN"), u"REIN"_s, FtpDialogue::Kind::Plain);
        // The server has forgotten the login; the connection is of use only with a new one.
        m_loggedIn = false;
        logIn();
    });
}

const FtpListing &FtpClient::list()
{
    return listAfter({});
}

const FtpListing &FtpClient::changeDirectoryAndList(const QString &name, const std::function<void()> &written)
{
    Leading leading;
    leading.folder = name;
    leading.written = written;
    return listAfter(std::move(leading));
}

const FtpListing &FtpClient::setTransferTypeAndList()
{
    Leading leading;
    leading.type = true;
    return listAfter(std::move(leading));
}

const FtpListing &FtpClient::commandAndList(
    QByteArrayView verb, const QString &argument, const std::function<void(const FtpReply &)> &answered)
{
    Leading leading;
    leading.verb = verb;
    leading.argument = argument;
    leading.answered = answered;
    return listAfter(std::move(leading));
}

const FtpListing &FtpClient::listAfter(Leading leading)
{
    runOperation(false, true, [&] {
        leading.system = !m_systemAsked;
        m_systemAsked = true;
        QByteArray data;
        Transfer transfer;
        transfer.listing = &data;
        runTransfer(transfer, FtpDialogue::commandLine("LIST"), u"LIST"_s, leading);
        m_listing = FtpListing::parseUnix(data);
    });
    return m_listing;
}

void FtpClient::takeSystemType(const FtpReply &reply)
{
    // Only the Unix long format is read; the answer is kept for the caller.
    if (FtpDialogue::isRefusal(FtpDialogue::Kind::Plain, reply.code))
        announceRefusal(reply, FtpDialogue::Kind::Plain);
    else
        m_systemType = Cp1251::decode(
            QByteArrayView(reply.lines.first()).sliced(qMin<qsizetype>(4, reply.lines.first().size())));
}

void FtpClient::download(const QString &remote, const QString &localPath, qint64 expectedSize, Keeping keeping)
{
    runOperation(true, true, [&] {
        const QByteArray line = FtpDialogue::commandLine("RETR", remote);
        // The file in place stays as it is until the whole file has come: the new one is written beside
        // it and renamed over it.
        QSaveFile synced(localPath);
        // Made as any new file of the program is (its permissions those the system gives), and gone
        // unless it took the place of the file.
        QFile unsynced(localPath + u".part-"_s + QString::number(QRandomGenerator::global()->generate64(), 36));
        const auto leftOver = qScopeGuard([&unsynced] {
            if (unsynced.isOpen())
                unsynced.remove();
        });
        QFileDevice &file = keeping == Keeping::Synced ? static_cast<QFileDevice &>(synced) : unsynced;
        if (!file.open(keeping == Keeping::Synced ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::NewOnly))
            throw GrumbexError::cannotCreateFile(localPath);
        Transfer transfer;
        transfer.kind = FtpDialogue::Kind::Retrieve;
        transfer.file = &file;
        transfer.localPath = localPath;
        transfer.countAnnounced = true;
        // One byte more than expected is enough to tell a longer file.
        transfer.limit = expectedSize >= 0 ? expectedSize + 1 : -1;
        runTransfer(transfer, line, u"RETR "_s + remote, Leading());
        const qint64 expected = expectedSize >= 0 ? expectedSize : m_bytesTotal;
        if (m_bytesReceived < expected) {
            reportNetworkError(
                { ECONNABORTED, u"Data connection closed after %1 of %2 bytes"_s.arg(m_bytesReceived).arg(expected) });
        }
        if (expectedSize >= 0 && m_bytesReceived > expectedSize)
            reportNetworkError({ EMSGSIZE, u"The server sends more than the %1 bytes expected"_s.arg(expectedSize) });
        if (keeping == Keeping::Synced ? !synced.commit() : !replaceUnsynced(unsynced, localPath))
            throw GrumbexError::cannotCreateFile(localPath);
        emit status(u"Received %1 Bytes"_s.arg(m_bytesReceived));
    });
}

void FtpClient::upload(const QString &localPath, const QString &remote)
{
    runOperation(true, true, [&] { uploadFile(localPath, remote, "STOR"); });
}

void FtpClient::allocateAndUpload(qint64 bytes, const QString &localPath, const QString &remote)
{
    runOperation(true, true, [&] { uploadFile(localPath, remote, "STOR", QString::number(bytes)); });
}

void FtpClient::appendUpload(const QString &localPath, const QString &remote)
{
    runOperation(false, true, [&] { uploadFile(localPath, remote, "APPE"); });
}

void FtpClient::uploadFile(
    const QString &localPath, const QString &remote, QByteArrayView verb, const QString &allocation)
{
    const QByteArray line = FtpDialogue::commandLine(verb, remote);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // The allocation goes all the same, as it would before an upload of its own.
        if (!allocation.isEmpty()) {
            m_allocationFailed = true;
            allocateNow(allocation);
            m_allocationFailed = false;
        }
        throw GrumbexError::cannotOpenFile(localPath);
    }
    Transfer transfer;
    transfer.sends = true;
    transfer.file = &file;
    transfer.localPath = localPath;
    // Through TLS every byte goes through the socket's encryption.
    transfer.direct = !m_protectData;
    Leading leading;
    leading.allocation = allocation;
    runTransfer(transfer, line, QString::fromLatin1(verb) + u' ' + remote, leading);
}

FtpReply FtpClient::exchange(QByteArrayView verb, const QString &argument)
{
    std::optional<FtpReply> reply;
    runOperation(false, true, [&] {
        send(FtpDialogue::commandLine(verb, argument), shownCommand(verb, argument));
        reply = finalReply();
    });
    return std::move(*reply);
}

std::pair<FtpReply, FtpReply> FtpClient::exchangeBoth(
    QByteArrayView verb, const QString &argument, QByteArrayView nextVerb, const QString &nextArgument)
{
    std::optional<std::pair<FtpReply, FtpReply>> replies;
    runOperation(false, true, [&] {
        send(FtpDialogue::commandLine(verb, argument) + FtpDialogue::commandLine(nextVerb, nextArgument),
            shownCommand(verb, argument));
        emit status(shownCommand(nextVerb, nextArgument));
        FtpReply first = finalReply();
        FtpReply second = finalReply();
        replies.emplace(std::move(first), std::move(second));
    });
    return std::move(*replies);
}

FtpReply FtpClient::exchangeAndQuit(QByteArrayView verb, const QString &argument)
{
    return *lastExchange(std::nullopt, verb, argument, nullptr, nullptr);
}

FtpReply FtpClient::changeDirectoryAndQuitWith(const QString &name, QByteArrayView verb, const QString &argument,
    const std::function<void()> &changed, const std::function<void()> &written)
{
    return *lastExchange(name, verb, argument, changed, written);
}

void FtpClient::changeDirectoryAndQuit(
    const QString &name, const std::function<void()> &changed, const std::function<void()> &written)
{
    lastExchange(name, {}, {}, changed, written);
}

std::optional<FtpReply> FtpClient::lastExchange(const std::optional<QString> &folder, QByteArrayView verb,
    const QString &argument, const std::function<void()> &changed, const std::function<void()> &written)
{
    std::optional<FtpReply> reply;
    const auto closed = qScopeGuard([this] { closeControl(); });
    runOperation(false, true, [&] {
        QByteArray lines;
        QStringList shown;
        if (folder) {
            lines += FtpDialogue::commandLine("CWD", *folder);
            shown.append(u"CWD "_s + *folder);
        }
        if (!verb.isEmpty()) {
            lines += FtpDialogue::commandLine(verb, argument);
            shown.append(shownCommand(verb, argument));
        }
        lines += FtpDialogue::commandLine("QUIT");
        shown.append(u"QUIT"_s);
        send(lines, shown.first());
        for (qsizetype i = 1; i < shown.size(); ++i)
            emit status(shown[i]);
        if (written)
            written();
        std::optional<FtpReply> entered;
        if (folder) {
            entered = finalReply();
            if (!FtpDialogue::isRefusal(FtpDialogue::Kind::Plain, entered->code) && changed)
                changed();
        }
        if (!verb.isEmpty())
            reply = finalReply();
        // The goodbye is waited for as disconnect() waits for it, and the connection goes whatever it is.
        try {
            finalReply();
        } catch (const NetFault &) { }
        if (entered && FtpDialogue::isRefusal(FtpDialogue::Kind::Plain, entered->code))
            refuse(*entered, FtpDialogue::Kind::Plain);
    });
    return reply;
}

void FtpClient::pause(std::chrono::milliseconds time)
{
    runOperation(false, false, [&] {
        // Asleep for the whole time, unless a stop wakes it: many users waiting for the server's
        // lock cost the processor nothing meanwhile.
        std::unique_lock lock(m_pauseMutex);
        m_pauseWake.wait_for(lock, time, [this] { return m_stop != Stop::None; });
        lock.unlock();
        checkStop();
    });
}

void FtpClient::abort()
{
    if (!m_transferring)
        return;
    // The transfer ends, and the connection is closed as it unwinds: whatever the server still sends
    // for it would otherwise be taken for the answer to the next command.
    m_loggedIn = false;
    requestStop(Stop::Aborted);
}

void FtpClient::requestStop(Stop stop)
{
    Stop none = Stop::None;
    m_stop.compare_exchange_strong(none, stop);
    // Taken and let go so that a pause that has just seen no stop is asleep before it is woken.
    {
        const std::lock_guard lock(m_pauseMutex);
    }
    m_pauseWake.notify_all();
}

// --- Commands and replies

void FtpClient::send(const QByteArray &line, const QString &shown)
{
    checkStop();
    // Replies that came unasked (a server's notice before it closes) are shown, not taken as the
    // answer to this command.
    m_session.pump();
    while (takeReply()) { }
    m_session.write(line);
    if (!shown.isEmpty())
        emit status(shown);
}

std::optional<FtpReply> FtpClient::takeReply()
{
    std::optional<FtpReply> reply = m_session.takeReply();
    if (reply) {
        for (const QByteArray &line : std::as_const(reply->lines))
            emit status(Cp1251::decode(line));
    }
    return reply;
}

FtpReply FtpClient::finalReply()
{
    std::optional<FtpReply> reply;
    ProgressWatch watch(m_session.timeOuts(), ProgressWatch::Kind::Reply);
    m_session.waitUntil(
        [&] {
            while ((reply = takeReply())) {
                if (!reply->isPreliminary())
                    return true;
                watch.replied();
            }
            return false;
        },
        watch);
    return std::move(*reply);
}

FtpReply FtpClient::command(const QByteArray &line, const QString &shown, FtpDialogue::Kind kind)
{
    send(line, shown);
    FtpReply reply = finalReply();
    if (FtpDialogue::isRefusal(kind, reply.code))
        refuse(reply, kind);
    return reply;
}

void FtpClient::announceRefusal(const FtpReply &reply, FtpDialogue::Kind kind)
{
    if (FtpDialogue::isUnsupported(kind, reply.code))
        emit unsupportedFunction();
    emit failure();
}

void FtpClient::refuse(const FtpReply &reply, FtpDialogue::Kind kind)
{
    announceRefusal(reply, kind);
    throw GrumbexError(reply.text());
}

void FtpClient::reportNetworkError(const NetFault &fault)
{
    emit error(fault.number, fault.text);
    throw GrumbexError(fault.text);
}

// --- Data transfers

void FtpClient::runTransfer(Transfer &transfer, const QByteArray &line, const QString &shown, const Leading &leading)
{
    m_bytesTotal = transfer.sends ? transfer.file->size() : 0;
    m_bytesReceived = 0;
    m_bytesSent = 0;
    transfer.block.resize(m_blockSize);
    m_transferring = true;
    try {
        // A listing only reads a folder: its command goes with the port's, not a round trip later.
        // Should a command ahead of it be refused, the listing (of some other folder, or the
        // server's refusal) is taken and thrown away before the refusal is told. A transfer of a
        // file waits for the port's reply.
        if (transfer.listing) {
            openDataPort(transfer, leading, line, shown);
        } else {
            openDataPort(transfer, leading, {}, {});
            send(line, shown);
        }
        transfer.commandSent = true;
        ProgressWatch watch(m_session.timeOuts(), ProgressWatch::Kind::Transfer);
        for (;;) {
            checkStop();
            watch.moved(pumpTransfer(transfer));
            if (transfer.over())
                break;
            if (!m_session.isOpen())
                throw NetFault::of(m_session.socket());
            if (watch.expired())
                throw NetFault::timedOut();
            SocketWait wait;
            wait.watch(&m_session.socket());
            if (transfer.data)
                wait.watch(transfer.data.get(), transfer.direct && transfer.started);
            else
                wait.watch(transfer.server.get());
            wait.wait(std::min(watch.left(), SocketWait::slice));
        }
    } catch (...) {
        m_transferring = false;
        // Cut off in the middle, the server's answers to the transfer would come out of turn.
        if (transfer.commandSent)
            closeControl();
        throw;
    }
    m_transferring = false;
    transfer.data.reset();
    transfer.server.reset();
    transfer.kept.release();
    if (transfer.overflow) {
        closeControl();
        reportNetworkError({ EMSGSIZE, u"The server sends more than the %1 bytes expected"_s.arg(transfer.limit - 1) });
    }
    // A command ahead of the transfer was refused: whatever the transfer brought is thrown away.
    refuseLeading(transfer);
    if (transfer.refused())
        refuse(*transfer.finalReply, transfer.kind);
    if (transfer.dataFault)
        reportNetworkError(*transfer.dataFault);
}

void FtpClient::openDataPort(
    Transfer &transfer, const Leading &leading, const QByteArray &transferLine, const QString &transferShown)
{
    const QHostAddress local = m_session.socket().localAddress();
    bool isIpv4 = false;
    const quint32 address = local.toIPv4Address(&isIpv4);
    if (!isIpv4)
        throw NetFault { EAFNOSUPPORT, u"Active mode needs an IPv4 connection"_s };
    transfer.peer = m_session.socket().peerAddress();
    // Under TLS its connections come as sockets that can lead a handshake.
    transfer.server = m_protectData ? std::make_unique<TlsListener>() : std::make_unique<QTcpServer>();
    transfer.server->setProxy(QNetworkProxy::NoProxy);
    if (!transfer.server->listen(local, 0))
        throw NetFault { EADDRNOTAVAIL, u"Cannot open a data port: %1"_s.arg(transfer.server->errorString()) };
    // The data port is not shown.
    const QByteArray port = FtpDialogue::portCommand(address, transfer.server->serverPort());
    // The commands ahead of the port go in the same write: each reply answers its own command, in
    // the order written. A refusal among them ends the operation once the port's reply has come
    // too (and the transfer's, when its command went with them), so that the next command meets
    // its own reply.
    QByteArray lines;
    QStringList shownLines;
    if (leading.type) {
        lines += FtpDialogue::commandLine("TYPE", u"L 8"_s);
        shownLines.append(u"TYPE L 8"_s);
    }
    if (!leading.verb.isEmpty()) {
        lines += FtpDialogue::commandLine(leading.verb, leading.argument);
        shownLines.append(shownCommand(leading.verb, leading.argument));
    }
    if (!leading.allocation.isEmpty()) {
        lines += FtpDialogue::commandLine("ALLO", leading.allocation);
        shownLines.append(u"ALLO "_s + leading.allocation);
    }
    if (!leading.folder.isEmpty()) {
        lines += FtpDialogue::commandLine("CWD", leading.folder);
        shownLines.append(u"CWD "_s + leading.folder);
    }
    if (leading.system) {
        lines += FtpDialogue::commandLine("SYST");
        shownLines.append(u"SYST"_s);
    }
    if (lines.isEmpty() && transferLine.isEmpty()) {
        command(port, {}, FtpDialogue::Kind::Plain);
        return;
    }
    lines += port;
    if (!transferLine.isEmpty()) {
        lines += transferLine;
        shownLines.append(transferShown);
    }
    send(lines, shownLines.first());
    for (qsizetype i = 1; i < shownLines.size(); ++i)
        emit status(shownLines[i]);
    // From here, a failure to read a reply leaves the transfer command's own reply to come: the
    // connection is out of step and is closed.
    transfer.commandSent = !transferLine.isEmpty();
    if (leading.written)
        leading.written();
    std::optional<FtpReply> typed;
    if (leading.type)
        typed = finalReply();
    if (!leading.verb.isEmpty()) {
        const FtpReply reply = finalReply();
        if (leading.answered)
            leading.answered(reply);
    }
    // Until the allocation's reply has come, a failure is the allocation's.
    std::optional<FtpReply> allocated;
    if (!leading.allocation.isEmpty()) {
        m_allocationFailed = true;
        allocated = finalReply();
        m_allocationFailed = false;
    }
    std::optional<FtpReply> entered;
    if (!leading.folder.isEmpty())
        entered = finalReply();
    // The system's answer is taken as it comes: a refusal is passed over after its events.
    if (leading.system)
        takeSystemType(finalReply());
    const FtpReply ported = finalReply();
    const auto refused = [](const std::optional<FtpReply> &reply) {
        return reply && FtpDialogue::isRefusal(FtpDialogue::Kind::Plain, reply->code);
    };
    for (const std::optional<FtpReply> *reply : { &typed, &allocated, &entered }) {
        if (refused(*reply)) {
            transfer.leadingRefusal = *reply;
            transfer.allocationRefused = reply == &allocated;
            break;
        }
    }
    if (!transfer.leadingRefusal && refused(ported))
        transfer.leadingRefusal = ported;
    // Told at once, unless the transfer's command went too: that one is answered first, so that the
    // next command meets its own reply.
    if (transferLine.isEmpty())
        refuseLeading(transfer);
}

void FtpClient::refuseLeading(const Transfer &transfer)
{
    if (!transfer.leadingRefusal)
        return;
    if (transfer.allocationRefused)
        m_allocationFailed = true;
    refuse(*transfer.leadingRefusal, FtpDialogue::Kind::Plain);
}

qint64 FtpClient::pumpTransfer(Transfer &transfer)
{
    qint64 moved = m_session.pump();
    acceptDataConnection(transfer);
    while (transfer.commandSent && !transfer.finalReply) {
        std::optional<FtpReply> reply = takeReply();
        if (!reply)
            break;
        if (!reply->isPreliminary()) {
            transfer.finalReply = std::move(reply);
        } else if (!transfer.started) {
            transfer.started = true;
            if (transfer.countAnnounced)
                m_bytesTotal = FtpDialogue::announcedBytes(*reply);
        }
    }
    if (transfer.refused())
        return moved;
    return moved + (transfer.sends ? sendData(transfer) : receiveData(transfer));
}

void FtpClient::acceptDataConnection(Transfer &transfer)
{
    if (!transfer.server)
        return;
    while (transfer.server->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(transfer.server->nextPendingConnection());
        socket->setParent(nullptr);
        // One data connection per transfer, and only from the server: anyone else is turned away.
        if (transfer.data || !socket->peerAddress().isEqual(transfer.peer, QHostAddress::TolerantConversion)) {
            socket->abort();
            continue;
        }
        // The socket holds little more than one block ahead of the file.
        socket->setReadBufferSize(4 * m_blockSize);
        // The last piece of an upload goes at once, not after the server's acknowledgement of the one before.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_protectData) {
            // RFC 4217: the client leads the handshake, though the server connected; the session of
            // the control connection is resumed, which proves to the server that the data connection
            // is this client's.
            TlsPolicy policy = m_session.tlsPolicy().value_or(TlsPolicy());
            policy.resumeSession = m_session.tlsSession();
            ProgressWatch watch(m_session.timeOuts(), ProgressWatch::Kind::Reply);
            TlsHandshake::run(
                *static_cast<QSslSocket *>(socket.get()), m_tlsPeer, policy, watch, [this] { checkStop(); });
        }
        if (transfer.sends && transfer.direct) {
            // The system holds no more than a piece that has not gone out yet: the file is sent
            // from here as the connection takes it, not from a long queue that the server's
            // acknowledgements then have to push out in the server's own time.
            const int unsent = int(sendPiece);
            ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
        }
        transfer.data = std::move(socket);
    }
}

qint64 FtpClient::receiveData(Transfer &transfer)
{
    if (!transfer.data || transfer.dataDone)
        return 0;
    QTcpSocket &data = *transfer.data;
    QSslSocket *tls = SocketWait::underTls(&data);
    qint64 moved = 0;
    // Under TLS, bytes held back behind a full buffer are decrypted once there is room again.
    do {
        while (data.bytesAvailable() > 0) {
            qint64 wanted = transfer.block.size();
            if (transfer.limit >= 0)
                wanted = qMin(wanted, transfer.limit - m_bytesReceived);
            if (wanted <= 0) {
                transfer.overflow = true;
                return moved;
            }
            const qint64 count = data.read(transfer.block.data(), wanted);
            if (count <= 0)
                break;
            if (transfer.listing) {
                if (transfer.listing->size() + count > maxListingBytes)
                    throw GrumbexError(u"The listing is longer than %1 bytes"_s.arg(maxListingBytes));
                transfer.listing->append(transfer.block.constData(), count);
            } else if (transfer.file->write(transfer.block.constData(), count) != count) {
                throw GrumbexError::cannotCreateFile(transfer.localPath);
            }
            m_bytesReceived += count;
            moved += count;
            emit packetReceived();
            checkStop();
        }
    } while (tls && tls->encryptedBytesAvailable() > 0 && SocketWait::settle(&data));
    // The server closes the data connection when all has been sent; under TLS the socket may still
    // be closing when nothing is left to read.
    const bool closed = data.state() == QAbstractSocket::UnconnectedState
        || (tls && data.error() == QAbstractSocket::RemoteHostClosedError && data.bytesAvailable() == 0
            && tls->encryptedBytesAvailable() == 0);
    if (closed) {
        transfer.dataDone = true;
        // A server that ended TLS with its close alert may wait for the client's before it answers
        // (vsftpd does): the client closes its side at once.
        if (tls && data.state() == QAbstractSocket::ConnectedState)
            closeData(data);
        if (data.error() != QAbstractSocket::RemoteHostClosedError
            && data.error() != QAbstractSocket::UnknownSocketError
            && data.error() != QAbstractSocket::SocketTimeoutError)
            transfer.dataFault = NetFault::of(data);
    }
    return moved;
}

qint64 FtpClient::sendData(Transfer &transfer)
{
    // Data go out only once the server has accepted the command.
    if (!transfer.data || !transfer.started || transfer.dataDone)
        return 0;
    QTcpSocket &data = *transfer.data;
    qint64 moved = 0;
    if (data.state() == QAbstractSocket::ConnectedState) {
        moved = transfer.direct ? sendDirect(transfer) : sendBuffered(transfer);
        if (transfer.sourceAtEnd && transfer.pendingSize == 0 && SocketWait::bytesQueued(&data) == 0
            && data.state() == QAbstractSocket::ConnectedState) {
            if (SocketWait::underTls(&data))
                transfer.kept.keep(data.socketDescriptor());
            closeData(data);
        }
    } else if (data.state() == QAbstractSocket::ClosingState) {
        // The TLS close alert is still on its way.
        data.flush();
    }
    if (data.state() == QAbstractSocket::UnconnectedState) {
        transfer.dataDone = true;
        transfer.kept.endSending();
        if (!transfer.sourceAtEnd || m_bytesSent != transfer.queued) {
            transfer.dataFault = data.error() == QAbstractSocket::RemoteHostClosedError
                ? NetFault { ECONNRESET, u"Data connection closed by the server"_s }
                : NetFault::of(data);
        }
    }
    return moved;
}

void FtpClient::closeData(QTcpSocket &data)
{
    const bool underTls = SocketWait::underTls(&data) != nullptr;
    data.disconnectFromHost();
    // Without an event loop, the close alert that TLS queued leaves only when pushed.
    if (underTls)
        data.flush();
}

qint64 FtpClient::sendDirect(Transfer &transfer)
{
    const int connection = int(transfer.data->socketDescriptor());
    qint64 moved = 0;
    for (;;) {
        if (transfer.pendingSize == 0) {
            if (transfer.sourceAtEnd)
                break;
            const qint64 count = transfer.file->read(transfer.block.data(), qMin(sendPiece, transfer.block.size()));
            if (count < 0)
                throw GrumbexError::cannotOpenFile(transfer.localPath);
            if (count == 0) {
                transfer.sourceAtEnd = true;
                break;
            }
            transfer.pendingStart = 0;
            transfer.pendingSize = count;
        }
        const ssize_t sent = ::send(
            connection, transfer.block.constData() + transfer.pendingStart, size_t(transfer.pendingSize), MSG_NOSIGNAL);
        if (sent > 0) {
            transfer.pendingStart += sent;
            transfer.pendingSize -= sent;
            transfer.queued += sent;
            m_bytesSent += sent;
            moved += sent;
            emit packetSent();
            checkStop();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            transfer.dataFault = NetFault::ofErrno(errno);
            transfer.data->abort();
        }
        break;
    }
    return moved;
}

qint64 FtpClient::sendBuffered(Transfer &transfer)
{
    QTcpSocket &data = *transfer.data;
    qint64 moved = 0;
    const qint64 sent = transfer.queued - SocketWait::bytesQueued(&data);
    if (sent > m_bytesSent) {
        moved = sent - m_bytesSent;
        m_bytesSent = sent;
        emit packetSent();
        checkStop();
    }
    // The file goes to the system as fast as it takes it; a few blocks wait in the socket when it
    // takes no more, and the file is never read ahead by more.
    do {
        while (!transfer.sourceAtEnd && SocketWait::bytesQueued(&data) < 4 * m_blockSize) {
            const qint64 count = transfer.file->read(transfer.block.data(), transfer.block.size());
            if (count < 0)
                throw GrumbexError::cannotOpenFile(transfer.localPath);
            if (count == 0) {
                transfer.sourceAtEnd = true;
                break;
            }
            data.write(transfer.block.constData(), count);
            transfer.queued += count;
        }
        data.flush();
    } while (!transfer.sourceAtEnd && SocketWait::bytesQueued(&data) == 0
        && data.state() == QAbstractSocket::ConnectedState);
    if (transfer.sourceAtEnd && SocketWait::bytesQueued(&data) == 0 && transfer.queued > m_bytesSent) {
        moved += transfer.queued - m_bytesSent;
        m_bytesSent = transfer.queued;
        emit packetSent();
        checkStop();
    }
    return moved;
}

// --- Stopping

void FtpClient::checkStop() const
{
    if (m_stop != Stop::None)
        throw StopRequested {};
}

void FtpClient::closeControl()
{
    m_loggedIn = false;
    m_session.close();
    m_session.received().clear();
}
