/*
 * Holds a conversation of commands and replies over one TCP or TLS connection, with waits that
 * block the caller. open() resolves the name, connects a system socket by polling and hands the
 * descriptor to a Qt socket, which startTls() may then encrypt. pump() moves incoming bytes into
 * m_received, takeReply() cuts complete replies from its front, and waitUntil() repeats the two
 * for nextReply(). The waiting loops run the interruption check before each slice, so a cancel
 * takes effect between slices and not in the middle of one.
 */
#include "platform/net/LineSession.h"

#include "platform/net/NetFault.h"
#include "platform/net/SocketWait.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The address to connect to: a literal address as it is, a name through the system's resolver.
QHostAddress addressOf(const QString &host, bool ipv4Only)
{
    QHostAddress literal;
    // A literal address needs no lookup and is returned whatever its family, even when ipv4Only is
    // set.
    if (literal.setAddress(host))
        return literal;
    const QHostInfo info = QHostInfo::fromName(host);
    const QList<QHostAddress> addresses = info.addresses();
    const auto found = std::find_if(addresses.begin(), addresses.end(), [ipv4Only](const QHostAddress &address) {
        return !ipv4Only || address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    return found == addresses.end() ? QHostAddress() : *found;
}

// A socket of the system that connects to the address without blocking; -1 with errno set when it
// cannot even start.
int startConnecting(const QHostAddress &address, quint16 port)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        // toIPv4Address() gives the number in host byte order, while the structure wants network
        // order.
        ipv4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::copy(std::begin(bytes.c), std::end(bytes.c), ipv6->sin6_addr.s6_addr);
        ipv6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    }
    // Non-blocking, so that connect() returns at once and open() can do the waiting in slices;
    // close-on-exec keeps the descriptor out of programs started later.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // EINPROGRESS is the usual answer of a non-blocking connect() and means that the attempt is
    // under way.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0 && errno != EINPROGRESS) {
        // Saved because close() may overwrite errno, which the caller reads to build its fault.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::unique_ptr<QTcpSocket> makeSocket(bool tls, qint64 readBufferSize)
{
    std::unique_ptr<QTcpSocket> socket = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    // The program has a proxy setting of its own; the system's must not apply.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(readBufferSize);
    return socket;
}

// The system's socket, closed unless handed over.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

LineSession::LineSession(const ReplyParser::Rules &rules)
    : m_rules(rules)
    , m_socket(makeSocket(false, 0))
{ }

LineSession::~LineSession()
{
    // Drops the connection without sending what is still queued; callers who want that sent call
    // close() first.
    m_socket->abort();
}

void LineSession::checkInterruption() const
{
    if (m_interruption)
        m_interruption();
}

void LineSession::setTlsPolicy(std::optional<TlsPolicy> policy)
{
    m_tlsPolicy = std::move(policy);
}

void LineSession::setReadBufferSize(qint64 bytes)
{
    m_readBufferSize = bytes;
    // Applies to the present socket at once; the stored value is for the sockets that
    // prepareSocket() makes later.
    m_socket->setReadBufferSize(bytes);
}

void LineSession::prepareSocket()
{
    // A plain socket serves one plain connection after the other; a TLS socket keeps the state of
    // its last handshake, so every TLS connection has a new one.
    if (!m_tlsPolicy && !qobject_cast<QSslSocket *>(m_socket.get()))
        return;
    // Also reached when the policy has been removed but the last socket was a TLS one; a plain
    // socket then takes its place.
    m_socket = makeSocket(m_tlsPolicy.has_value(), m_readBufferSize);
}

void LineSession::open(const QString &host, quint16 port, bool ipv4Only)
{
    close();
    // Bytes left over from the previous connection would otherwise be parsed as replies of the new
    // server, and its TLS outcome would be reported for this one.
    m_received.clear();
    m_tls.reset();
    checkInterruption();
    const QHostAddress address = addressOf(host, ipv4Only);
    if (address.isNull())
        throw NetFault { EHOSTUNREACH, QStringLiteral("Host not found"), QAbstractSocket::HostNotFoundError };
    // Connected here rather than by Qt, whose wait for a connection cannot be given up and taken up
    // again: a cancel must not wait for a server that never answers.
    Descriptor socket { startConnecting(address, port) };
    if (socket.fd < 0)
        throw NetFault::ofErrno(errno);
    ProgressWatch watch(m_timeOuts, ProgressWatch::Kind::Reply);
    for (;;) {
        checkInterruption();
        if (watch.expired())
            throw NetFault::timedOut();
        pollfd wanted { socket.fd, POLLOUT, 0 };
        // Waits for the shorter of the time left and one slice, so the checks above run again
        // soon. A signal (EINTR) or an empty slice simply starts the next round.
        const int ready = ::poll(&wanted, 1, int(std::min(watch.left(), SocketWait::slice).count()));
        if (ready > 0)
            break;
        if (ready < 0 && errno != EINTR)
            throw NetFault::ofErrno(errno);
    }
    // Being writable only says that the attempt has ended; SO_ERROR tells whether it succeeded or
    // why it failed.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0)
        throw NetFault::ofErrno(error);
    prepareSocket();
    if (!m_socket->setSocketDescriptor(socket.fd))
        throw NetFault::of(*m_socket);
    // The Qt socket owns the descriptor from here on. If it were not given up, the destructor of
    // Descriptor would close it under the running connection.
    socket.fd = -1;
    // Commands are short and each waits for its answer: none waits for more to send.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

bool LineSession::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void LineSession::startTls(const QString &peerName)
{
    auto *tls = qobject_cast<QSslSocket *>(m_socket.get());
    // Fails when the socket was opened without a policy, even if one has been set since, when the
    // policy has been removed, or when a handshake has already begun on this connection.
    if (!tls || !m_tlsPolicy || tls->mode() != QSslSocket::UnencryptedMode) {
        close();
        throw NetFault::tlsFailure(TlsFailure::Handshake, u"TLS handshake failed: the connection cannot take TLS"_s);
    }
    if (!isOpen())
        throw NetFault::of(*m_socket);
    // Empties the socket into m_received first, so the single test below covers both bytes taken
    // in earlier and bytes still waiting in the socket.
    pump();
    if (!m_received.isEmpty()) {
        close();
        throw NetFault::protocol(u"The server sent data before the TLS handshake"_s);
    }
    ProgressWatch watch(m_timeOuts, ProgressWatch::Kind::Reply);
    try {
        // m_tls is assigned only when the handshake returns; if it throws, an outcome is not
        // recorded and the connection is closed before the fault goes on to the caller.
        m_tls = TlsHandshake::run(*tls, peerName, *m_tlsPolicy, watch, m_interruption);
    } catch (...) {
        close();
        throw;
    }
}

bool LineSession::isEncrypted() const
{
    const auto *tls = qobject_cast<const QSslSocket *>(m_socket.get());
    return tls && tls->isEncrypted() && isOpen();
}

QByteArray LineSession::tlsSession() const
{
    const auto *tls = qobject_cast<const QSslSocket *>(m_socket.get());
    return tls ? tls->sslConfiguration().sessionTicket() : QByteArray();
}

void LineSession::write(QByteArrayView bytes)
{
    if (!isOpen())
        throw NetFault::of(*m_socket);
    // The Qt socket buffers what the system does not take at once, so a smaller count means
    // failure and not a partial write to be continued. The flush() below starts sending but does
    // not wait for the rest.
    if (m_socket->write(bytes.data(), bytes.size()) != bytes.size())
        throw NetFault::of(*m_socket);
    m_socket->flush();
}

void LineSession::flush(ProgressWatch &watch)
{
    qint64 queued = SocketWait::bytesQueued(m_socket.get());
    while (queued > 0) {
        checkInterruption();
        if (!isOpen())
            throw NetFault::of(*m_socket);
        if (watch.expired())
            throw NetFault::timedOut();
        SocketWait wait;
        wait.watch(m_socket.get());
        wait.wait(std::min(watch.left(), SocketWait::slice));
        const qint64 left = SocketWait::bytesQueued(m_socket.get());
        // Reports how much left during this round: 5000 bytes queued before and 3000 after count
        // as 2000.
        watch.moved(queued - left);
        queued = left;
    }
}

qint64 LineSession::pump()
{
    qint64 taken = 0;
    for (;;) {
        const qint64 available = m_socket->bytesAvailable();
        if (available > 0) {
            m_received += m_socket->read(available);
            taken += available;
        }
        // Bytes that TLS held back behind a full buffer are decrypted now that there is room.
        const QSslSocket *tls = SocketWait::underTls(m_socket.get());
        // A plain socket leaves after one pass. Under TLS the loop goes round again only while
        // encrypted bytes are held back and settle() returns true, so it cannot spin on an
        // incomplete record that settle() gives up on.
        if (!tls || tls->encryptedBytesAvailable() == 0 || !SocketWait::settle(m_socket.get()))
            return taken;
    }
}

std::optional<ServerReply> LineSession::takeReply()
{
    // Parses from the start of m_received on each call, so an incomplete reply stays there
    // untouched until more bytes have come.
    ReplyParser::Result result = ReplyParser::parse(m_received, m_rules);
    switch (result.status) {
    case ReplyParser::Status::Incomplete:
        return std::nullopt;
    case ReplyParser::Status::Error:
        throw NetFault::protocol(result.error);
    case ReplyParser::Status::Complete:
        break;
    }
    // Removes just the bytes of this reply; a second one that arrived with it waits for the next
    // call.
    m_received.remove(0, result.size);
    return std::move(result.reply);
}

ServerReply LineSession::nextReply()
{
    std::optional<ServerReply> reply;
    ProgressWatch watch(m_timeOuts, ProgressWatch::Kind::Reply);
    // The condition itself stores the reply. waitUntil() returns only once it holds and throws
    // otherwise, so the optional is filled when it is dereferenced below.
    waitUntil([&] { return (reply = takeReply()).has_value(); }, watch);
    return std::move(*reply);
}

void LineSession::waitUntil(const std::function<bool()> &done, ProgressWatch &watch)
{
    for (;;) {
        checkInterruption();
        // Bytes are taken in and done() is asked before the connection state is looked at, so a
        // last reply sent just before the server hung up is still delivered instead of being lost
        // to a fault.
        watch.moved(pump());
        if (done())
            return;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw NetFault::of(*m_socket);
        if (watch.expired())
            throw NetFault::timedOut();
        SocketWait wait;
        wait.watch(m_socket.get());
        wait.wait(std::min(watch.left(), SocketWait::slice));
    }
}

// m_received and m_tls are left as they are, so bytes already taken in can still be read after
// closing; the next open() clears both.
void LineSession::close()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // A last command written (QUIT) still goes out.
        m_socket->flush();
        // Asked before disconnectFromHost(), which may change the state that the answer depends
        // on.
        const bool underTls = SocketWait::underTls(m_socket.get()) != nullptr;
        m_socket->disconnectFromHost();
        // And so does the TLS close alert that the disconnection queued.
        if (underTls)
            m_socket->flush();
    }
    // A socket with bytes still queued can remain in the closing state after disconnectFromHost().
    // abort() ends that at once, so closing does not wait for the peer.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}
