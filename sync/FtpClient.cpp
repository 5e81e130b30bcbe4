#include "sync/FtpClient.h"

#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Thrown through an operation whose client was destroyed by a slot: nothing of the client may be
// touched any more.
struct Abandoned
{
};

// A failed connection or a server that stopped answering: reported by the error event, then the
// operation ends with an error of its text.
struct NetworkFault
{
    int number = 0;
    QString text;
};

// A listing is kept in memory; a server that sends more than this is flooding.
constexpr qsizetype maxListingBytes = 64 * 1024 * 1024;

const QString notConnectedText = u"Not Connected"_s;

NetworkFault faultOf(QAbstractSocket::SocketError error, const QString &detail)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return { ECONNREFUSED, u"Connection refused"_s };
    case QAbstractSocket::RemoteHostClosedError:
        return { ECONNRESET, u"Connection closed by the server"_s };
    case QAbstractSocket::HostNotFoundError:
        return { EHOSTUNREACH, u"Host not found"_s };
    case QAbstractSocket::SocketTimeoutError:
        return { ETIMEDOUT, u"Connection timed out"_s };
    case QAbstractSocket::NetworkError:
        return { ENETDOWN, u"Network error"_s };
    case QAbstractSocket::SocketAccessError:
        return { EACCES, u"Permission denied"_s };
    case QAbstractSocket::SocketResourceError:
        return { ENOBUFS, u"Out of network resources"_s };
    case QAbstractSocket::UnknownSocketError:
        return { ENOTCONN, notConnectedText };
    default:
        return { EIO, detail };
    }
}

NetworkFault faultOf(const QAbstractSocket &socket)
{
    return faultOf(socket.error(), socket.errorString());
}

QString stopText(bool aborted)
{
    return aborted ? u"Transfer aborted"_s : u"Disconnected"_s;
}

} // namespace

// One data transfer in progress: the data port, the data connection and the local end.
struct FtpClient::Transfer
{
    FtpDialogue::Kind kind = FtpDialogue::Kind::Transfer;
    bool sends = false;
    QIODevice *file = nullptr; // the local file; none for a listing
    QString localPath;
    QByteArray *listing = nullptr; // where a listing goes
    qint64 limit = -1; // the most bytes a download may bring; none when negative
    bool countAnnounced = false; // whether the preliminary reply announces the byte total

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<QTcpSocket> data;
    QHostAddress peer; // the only address a data connection is accepted from
    QByteArray block;
    bool commandSent = false; // replies before it answer "PORT"
    bool started = false; // a preliminary reply has come: an upload may send
    bool sourceAtEnd = false;
    qint64 queued = 0; // bytes handed to the data connection
    bool dataDone = false;
    std::optional<NetworkFault> dataFault;
    std::optional<FtpReply> finalReply;

    bool refused() const { return finalReply && FtpDialogue::isRefusal(kind, finalReply->code); }
};

FtpClient::FtpClient(QObject *parent)
    : QObject(parent)
    , m_control(std::make_shared<QTcpSocket>())
{
    // The program has its own proxy setting; the system's must not apply.
    m_control->setProxy(QNetworkProxy::NoProxy);
    connect(m_control.get(), &QIODevice::readyRead, this, &FtpClient::wake);
    connect(m_control.get(), &QIODevice::bytesWritten, this, &FtpClient::wake);
    connect(m_control.get(), &QAbstractSocket::connected, this, &FtpClient::wake);
    connect(m_control.get(), &QAbstractSocket::disconnected, this, &FtpClient::wake);
    connect(m_control.get(), &QAbstractSocket::errorOccurred, this, &FtpClient::wake);
}

FtpClient::~FtpClient()
{
    // An operation waiting in its loop finds the client gone and unwinds without touching it.
    if (m_waitLoop)
        m_waitLoop->exit();
}

void FtpClient::setHost(const QString &host)
{
    m_host = host;
}

void FtpClient::setPort(int port)
{
    m_port = port;
}

void FtpClient::setUserId(const QString &userId)
{
    m_userId = userId;
}

void FtpClient::setPassword(const QString &password)
{
    m_password = password;
}

void FtpClient::setProxy(const QString &host, int port)
{
    m_proxyHost = host;
    m_proxyPort = port;
}

void FtpClient::setTimeOutSeconds(int seconds)
{
    m_timeOutSeconds = qMax(1, seconds);
}

void FtpClient::setBlockSize(qint64 bytes)
{
    m_blockSize = qMax<qint64>(1024, bytes);
}

bool FtpClient::isConnected() const
{
    return m_loggedIn && m_control->state() == QAbstractSocket::ConnectedState;
}

// --- Operations

void FtpClient::runOperation(bool passFailure, bool needsConnection, const std::function<void()> &body)
{
    const QPointer<FtpClient> self(this);
    // Keeps the control socket until the operation has unwound, even when the client goes.
    const std::shared_ptr<QTcpSocket> control = m_control;
    const auto settle = [&self](bool closeConnection) {
        if (!self)
            return;
        if (closeConnection || self->m_stop != Stop::None)
            self->closeControl();
        self->m_busy = false;
        self->m_stop = Stop::None;
    };
    try {
        if (m_busy)
            throw GrumbexError(u"The FTP client is busy with another command"_s);
        m_busy = true;
        m_stop = Stop::None;
        try {
            if (needsConnection && !isConnected())
                throw GrumbexError(notConnectedText);
            body();
        } catch (const NetworkFault &fault) {
            settle(true);
            if (!self)
                throw Abandoned {};
            reportNetworkError(fault.number, fault.text);
        } catch (...) {
            settle(false);
            throw;
        }
        settle(false);
    } catch (const Abandoned &) {
        throw GrumbexError(u"The FTP client was closed"_s);
    } catch (const GrumbexError &) {
        if (passFailure && self)
            emit failure();
        throw;
    }
}

void FtpClient::connectToServer()
{
    if (isConnected() && !m_busy)
        disconnect();
    runOperation(false, false, [this] {
        const QPointer<FtpClient> self(this);
        try {
            openAndLogIn();
        } catch (const GrumbexError &) {
            if (self)
                closeControl();
            throw;
        }
    });
}

void FtpClient::openAndLogIn()
{
    const bool throughProxy = !m_proxyHost.isEmpty();
    const QString host = throughProxy ? m_proxyHost : m_host;
    const int port = throughProxy ? m_proxyPort : m_port;
    if (host.isEmpty())
        throw GrumbexError(u"No FTP server is set"_s);
    if (port < 1 || port > 65535)
        throw GrumbexError(u"%1 is no TCP port"_s.arg(port));

    closeControl();
    m_systemAsked = false;
    m_systemType.clear();
    m_loginName = FtpDialogue::loginName(m_userId, m_host, throughProxy);
    // "PORT" can only name an IPv4 address.
    m_control->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    await([this] { return m_control->state() == QAbstractSocket::ConnectedState; });
    const FtpReply greeting = finalReply();
    if (FtpDialogue::afterGreeting(greeting.code) != FtpDialogue::Login::LoggedIn)
        turnedAway(greeting);
    logIn();
}

void FtpClient::logIn()
{
    send(FtpDialogue::commandLine("USER", m_loginName), u"USER "_s + m_loginName);
    FtpReply reply = finalReply();
    FtpDialogue::Login step = FtpDialogue::afterUser(reply.code);
    if (step == FtpDialogue::Login::SendPassword) {
        send(FtpDialogue::commandLine("PASS", m_password), u"PASS "_s);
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
    say(u"Disconnected"_s);
    throw GrumbexError(reply.text());
}

void FtpClient::disconnect()
{
    if (m_busy) {
        // Called from a slot while an operation waits: that operation ends, and the connection
        // is closed as it unwinds.
        if (m_stop != Stop::None || m_control->state() == QAbstractSocket::UnconnectedState)
            return;
        m_stop = Stop::Disconnected;
        m_loggedIn = false;
        if (m_waitLoop)
            m_waitLoop->quit();
        if (m_control->state() == QAbstractSocket::ConnectedState) {
            m_control->write(FtpDialogue::commandLine("QUIT"));
            emit status(u"QUIT"_s);
        }
        return;
    }
    if (!isConnected()) {
        closeControl();
        return;
    }
    const QPointer<FtpClient> self(this);
    try {
        runOperation(false, true, [this] {
            send(FtpDialogue::commandLine("QUIT"), u"QUIT"_s);
            finalReply();
        });
    } catch (const GrumbexError &) {
        // The connection goes in any case.
    }
    if (self)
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
    runOperation(false, true,
        [&] { command(FtpDialogue::commandLine("ALLO", count), u"ALLO "_s + count, FtpDialogue::Kind::Plain); });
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
    runOperation(false, true, [this] {
        if (!m_systemAsked) {
            m_systemAsked = true;
            send(FtpDialogue::commandLine("SYST"), u"SYST"_s);
            const FtpReply reply = finalReply();
            // Only the Unix long format is read; the answer is kept for the caller.
            if (FtpDialogue::isRefusal(FtpDialogue::Kind::Plain, reply.code))
                announceRefusal(reply, FtpDialogue::Kind::Plain);
            else
                m_systemType = Cp1251::decode(
                    QByteArrayView(reply.lines.first()).sliced(qMin<qsizetype>(4, reply.lines.first().size())));
        }
        QByteArray data;
        Transfer transfer;
        transfer.listing = &data;
        runTransfer(transfer, FtpDialogue::commandLine("LIST"), u"LIST"_s);
        m_listing = FtpListing::parseUnix(data);
    });
    return m_listing;
}

void FtpClient::download(const QString &remote, const QString &localPath, qint64 expectedSize)
{
    runOperation(true, true, [&] {
        const QByteArray line = FtpDialogue::commandLine("RETR", remote);
        // The file in place stays as it is until the whole file has come.
        QSaveFile file(localPath);
        if (!file.open(QIODevice::WriteOnly))
            throw GrumbexError::cannotCreateFile(localPath);
        Transfer transfer;
        transfer.kind = FtpDialogue::Kind::Retrieve;
        transfer.file = &file;
        transfer.localPath = localPath;
        transfer.countAnnounced = true;
        // One byte more than expected is enough to tell a longer file.
        if (expectedSize >= 0)
            transfer.limit = expectedSize + 1;
        runTransfer(transfer, line, u"RETR "_s + remote);
        if (m_bytesReceived < m_bytesTotal) {
            reportNetworkError(
                ECONNABORTED, u"Data connection closed after %1 of %2 bytes"_s.arg(m_bytesReceived).arg(m_bytesTotal));
        }
        if (expectedSize >= 0 && m_bytesReceived != expectedSize) {
            throw GrumbexError(u"%1: %2 bytes received instead of the %3 expected"_s.arg(remote)
                                   .arg(m_bytesReceived)
                                   .arg(expectedSize));
        }
        if (!file.commit())
            throw GrumbexError::cannotCreateFile(localPath);
        say(u"Received %1 Bytes"_s.arg(m_bytesReceived));
    });
}

void FtpClient::upload(const QString &localPath, const QString &remote)
{
    runOperation(true, true, [&] { uploadFile(localPath, remote, "STOR"); });
}

void FtpClient::appendUpload(const QString &localPath, const QString &remote)
{
    runOperation(false, true, [&] { uploadFile(localPath, remote, "APPE"); });
}

void FtpClient::uploadFile(const QString &localPath, const QString &remote, QByteArrayView verb)
{
    const QByteArray line = FtpDialogue::commandLine(verb, remote);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw GrumbexError::cannotOpenFile(localPath);
    Transfer transfer;
    transfer.sends = true;
    transfer.file = &file;
    transfer.localPath = localPath;
    runTransfer(transfer, line, QString::fromLatin1(verb) + u' ' + remote);
}

void FtpClient::abort()
{
    if (!m_busy || !m_transfer || m_stop != Stop::None)
        return;
    // The transfer ends at once and the connection is closed as it unwinds: whatever the server
    // still sends for it would otherwise be taken for the answer to the next command.
    m_stop = Stop::Aborted;
    m_loggedIn = false;
    if (m_waitLoop)
        m_waitLoop->quit();
}

// --- Commands and replies

void FtpClient::send(const QByteArray &line, const QString &shown)
{
    checkStop();
    // Replies that came unasked (a server's notice before it closes) are shown, not taken as the
    // answer to this command.
    while (takeReply()) { }
    if (m_control->state() != QAbstractSocket::ConnectedState)
        throw faultOf(*m_control);
    if (m_control->write(line) != line.size())
        throw faultOf(*m_control);
    if (!shown.isEmpty())
        say(shown);
}

std::optional<FtpReply> FtpClient::takeReply()
{
    FtpReplyParser::Result result = FtpReplyParser::parse(m_received);
    switch (result.status) {
    case FtpReplyParser::Status::Incomplete:
        return std::nullopt;
    case FtpReplyParser::Status::Error:
        throw NetworkFault { EPROTO, result.error };
    case FtpReplyParser::Status::Complete:
        break;
    }
    m_received.remove(0, result.size);
    for (const QByteArray &line : std::as_const(result.reply.lines))
        say(Cp1251::decode(line));
    return std::move(result.reply);
}

FtpReply FtpClient::finalReply()
{
    std::optional<FtpReply> reply;
    await([&] {
        while ((reply = takeReply())) {
            if (!reply->isPreliminary())
                return true;
        }
        return false;
    });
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
        notify(&FtpClient::unsupportedFunction);
    notify(&FtpClient::failure);
}

void FtpClient::refuse(const FtpReply &reply, FtpDialogue::Kind kind)
{
    announceRefusal(reply, kind);
    throw GrumbexError(reply.text());
}

void FtpClient::reportNetworkError(int number, const QString &text)
{
    emit error(number, text);
    throw GrumbexError(text);
}

// --- Data transfers

void FtpClient::runTransfer(Transfer &transfer, const QByteArray &line, const QString &shown)
{
    const QPointer<FtpClient> self(this);
    m_bytesTotal = transfer.sends ? transfer.file->size() : 0;
    m_bytesReceived = 0;
    m_bytesSent = 0;
    transfer.block.resize(m_blockSize);
    m_transfer = &transfer;
    try {
        openDataPort(transfer);
        send(line, shown);
        transfer.commandSent = true;
        await([&transfer] { return transfer.refused() || (transfer.finalReply && transfer.dataDone); });
    } catch (...) {
        if (self) {
            m_transfer = nullptr;
            // Cut off in the middle, the server's answers to the transfer would come out of turn.
            if (transfer.commandSent)
                closeControl();
        }
        throw;
    }
    m_transfer = nullptr;
    transfer.data.reset();
    transfer.server.reset();
    if (transfer.refused())
        refuse(*transfer.finalReply, transfer.kind);
    if (transfer.dataFault)
        reportNetworkError(transfer.dataFault->number, transfer.dataFault->text);
}

void FtpClient::openDataPort(Transfer &transfer)
{
    const QHostAddress local = m_control->localAddress();
    bool isIpv4 = false;
    const quint32 address = local.toIPv4Address(&isIpv4);
    if (!isIpv4)
        throw NetworkFault { EAFNOSUPPORT, u"Active mode needs an IPv4 connection"_s };
    transfer.peer = m_control->peerAddress();
    transfer.server = std::make_unique<QTcpServer>();
    transfer.server->setProxy(QNetworkProxy::NoProxy);
    connect(transfer.server.get(), &QTcpServer::newConnection, this, &FtpClient::wake);
    if (!transfer.server->listen(local, 0))
        throw NetworkFault { EADDRNOTAVAIL, u"Cannot open a data port: %1"_s.arg(transfer.server->errorString()) };
    // The data port is not shown.
    command(FtpDialogue::portCommand(address, transfer.server->serverPort()), {}, FtpDialogue::Kind::Plain);
}

bool FtpClient::pumpTransfer(Transfer &transfer)
{
    bool moved = acceptDataConnection(transfer);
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
    if (transfer.refused() || m_stop != Stop::None)
        return moved;
    if (transfer.sends)
        moved = sendData(transfer) || moved;
    else
        moved = receiveData(transfer) || moved;
    return moved;
}

bool FtpClient::acceptDataConnection(Transfer &transfer)
{
    if (!transfer.server)
        return false;
    bool moved = false;
    while (transfer.server->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(transfer.server->nextPendingConnection());
        socket->setParent(nullptr);
        moved = true;
        // One data connection per transfer, and only from the server: anyone else is turned away.
        if (transfer.data || !socket->peerAddress().isEqual(transfer.peer, QHostAddress::TolerantConversion)) {
            socket->abort();
            continue;
        }
        // The socket holds little more than what one wake-up moves to the file.
        socket->setReadBufferSize(4 * m_blockSize);
        connect(socket.get(), &QIODevice::readyRead, this, &FtpClient::wake);
        connect(socket.get(), &QIODevice::bytesWritten, this, &FtpClient::wake);
        connect(socket.get(), &QAbstractSocket::disconnected, this, &FtpClient::wake);
        connect(socket.get(), &QAbstractSocket::errorOccurred, this, &FtpClient::wake);
        transfer.data = std::move(socket);
    }
    return moved;
}

bool FtpClient::receiveData(Transfer &transfer)
{
    if (!transfer.data || transfer.dataDone)
        return false;
    QTcpSocket &data = *transfer.data;
    bool moved = false;
    while (data.bytesAvailable() > 0) {
        qint64 wanted = transfer.block.size();
        if (transfer.limit >= 0)
            wanted = qMin(wanted, transfer.limit - m_bytesReceived);
        if (wanted <= 0)
            throw GrumbexError(u"The file is longer than the %1 bytes expected"_s.arg(transfer.limit - 1));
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
        moved = true;
        notify(&FtpClient::packetReceived);
        if (m_stop != Stop::None)
            return moved;
    }
    if (data.state() == QAbstractSocket::UnconnectedState) {
        // The server closes the data connection when all has been sent.
        transfer.dataDone = true;
        if (data.error() != QAbstractSocket::RemoteHostClosedError
            && data.error() != QAbstractSocket::UnknownSocketError)
            transfer.dataFault = faultOf(data);
    }
    return moved;
}

bool FtpClient::sendData(Transfer &transfer)
{
    // Data go out only once the server has accepted the command.
    if (!transfer.data || !transfer.started || transfer.dataDone)
        return false;
    QTcpSocket &data = *transfer.data;
    bool moved = false;
    if (data.state() == QAbstractSocket::ConnectedState) {
        const qint64 sent = transfer.queued - data.bytesToWrite();
        if (sent > m_bytesSent) {
            m_bytesSent = sent;
            moved = true;
            notify(&FtpClient::packetSent);
            if (m_stop != Stop::None)
                return moved;
        }
        // A few blocks wait in the socket, enough to keep the connection busy; the file is never read
        // ahead by more.
        while (!transfer.sourceAtEnd && data.bytesToWrite() < 4 * m_blockSize) {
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
        if (transfer.sourceAtEnd && data.bytesToWrite() == 0)
            data.disconnectFromHost();
    }
    if (data.state() == QAbstractSocket::UnconnectedState) {
        transfer.dataDone = true;
        if (!transfer.sourceAtEnd || m_bytesSent != transfer.queued) {
            transfer.dataFault = data.error() == QAbstractSocket::RemoteHostClosedError
                ? NetworkFault { ECONNRESET, u"Data connection closed by the server"_s }
                : faultOf(data);
        }
    }
    return moved;
}

// --- Waiting

void FtpClient::await(const std::function<bool()> &done)
{
    checkStop();
    const QPointer<FtpClient> self(this);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(std::chrono::seconds(m_timeOutSeconds));
    std::exception_ptr failure;
    bool finished = false;
    bool reacting = false;
    bool again = false;

    const auto finish = [&] {
        finished = true;
        loop.quit();
    };
    // Moves what has come or can go, then looks whether the wait is over. Signals that the work
    // itself raises (a socket closed on the way) only ask for another round.
    std::function<void()> react = [&] {
        if (finished)
            return;
        if (reacting) {
            again = true;
            return;
        }
        reacting = true;
        try {
            do {
                again = false;
                if (pump())
                    timer.start();
                if (m_stop != Stop::None || done()) {
                    finish();
                    break;
                }
                if (m_control->state() == QAbstractSocket::UnconnectedState)
                    throw faultOf(*m_control);
            } while (again);
        } catch (...) {
            failure = std::current_exception();
            finish();
        }
        reacting = false;
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (finished)
            return;
        failure = std::make_exception_ptr(NetworkFault { ETIMEDOUT, u"Connection timed out"_s });
        finish();
    });

    react();
    if (!self)
        throw Abandoned {};
    if (!finished) {
        std::function<void()> *const outerReact = m_react;
        QEventLoop *const outerLoop = m_waitLoop;
        m_react = &react;
        m_waitLoop = &loop;
        timer.start();
        loop.exec();
        if (!self)
            throw Abandoned {};
        m_react = outerReact;
        m_waitLoop = outerLoop;
    }
    checkStop();
    if (failure)
        std::rethrow_exception(failure);
}

bool FtpClient::pump()
{
    bool moved = false;
    if (m_control->bytesAvailable() > 0) {
        m_received += m_control->readAll();
        moved = true;
    }
    if (m_transfer)
        moved = pumpTransfer(*m_transfer) || moved;
    return moved;
}

void FtpClient::wake()
{
    if (m_react)
        (*m_react)();
}

void FtpClient::checkStop() const
{
    if (m_stop != Stop::None)
        throw GrumbexError(stopText(m_stop == Stop::Aborted));
}

void FtpClient::say(const QString &text)
{
    const QPointer<FtpClient> self(this);
    emit status(text);
    if (!self)
        throw Abandoned {};
}

template<typename Signal>
void FtpClient::notify(Signal signal)
{
    const QPointer<FtpClient> self(this);
    (this->*signal)();
    if (!self)
        throw Abandoned {};
}

void FtpClient::closeControl()
{
    m_loggedIn = false;
    m_received.clear();
    if (m_control->state() == QAbstractSocket::ConnectedState) {
        // A "QUIT" written last still goes out.
        m_control->flush();
        m_control->disconnectFromHost();
    }
    if (m_control->state() != QAbstractSocket::UnconnectedState)
        m_control->abort();
}
