#include "platform/net/SocketWait.h"

#include <QAbstractSocket>
#include <QSslSocket>
#include <QTcpServer>

#include <poll.h>

#include <cerrno>

QSslSocket *SocketWait::underTls(QAbstractSocket *socket)
{
    auto *tls = qobject_cast<QSslSocket *>(socket);
    return tls && tls->mode() != QSslSocket::UnencryptedMode ? tls : nullptr;
}

qint64 SocketWait::bytesQueued(QAbstractSocket *socket)
{
    const QSslSocket *tls = underTls(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

bool SocketWait::settle(QAbstractSocket *socket)
{
    QSslSocket *tls = underTls(socket);
    if (!tls || tls->state() != QAbstractSocket::ConnectedState)
        return false;
    const qint64 before = tls->bytesAvailable();
    tls->flush();
    return tls->bytesAvailable() > before;
}

void SocketWait::watch(QAbstractSocket *socket, bool writing)
{
    m_sockets.append({ socket, writing });
}

void SocketWait::watch(QTcpServer *server)
{
    m_server = server;
}

void SocketWait::wait(std::chrono::milliseconds timeout)
{
    QVarLengthArray<pollfd, 3> fds;
    QVarLengthArray<QAbstractSocket *, 2> polled;
    // Bytes that became readable without the network end the wait at once.
    bool settled = false;
    for (const auto &[socket, writing] : std::as_const(m_sockets)) {
        const qintptr descriptor = socket->socketDescriptor();
        if (descriptor < 0 || socket->state() == QAbstractSocket::UnconnectedState)
            continue;
        settled = settle(socket) || settled;
        short events = POLLIN;
        if (writing || socket->state() == QAbstractSocket::ConnectingState || bytesQueued(socket) > 0)
            events |= POLLOUT;
        fds.append({ int(descriptor), events, 0 });
        polled.append(socket);
    }
    const bool withServer = m_server && m_server->isListening();
    if (withServer)
        fds.append({ int(m_server->socketDescriptor()), POLLIN, 0 });
    if (fds.isEmpty())
        return;

    const int ready = ::poll(fds.data(), nfds_t(fds.size()), settled ? 0 : int(qMax<qint64>(0, timeout.count())));
    if (ready <= 0)
        return;
    for (qsizetype i = 0; i < polled.size(); ++i) {
        const short happened = fds[i].revents;
        if (!happened)
            continue;
        QAbstractSocket *socket = polled[i];
        if (socket->state() == QAbstractSocket::ConnectingState) {
            // Writable (or failed): the connection has come about, one way or the other, and Qt's
            // wait returns at once. (Qt gives up a connection whose wait times out, so it is never
            // asked to wait without this.)
            socket->waitForConnected(1000);
            continue;
        }
        // Under TLS, what is read is decrypted (or taken by the handshake) at once.
        if (happened & (POLLIN | POLLHUP | POLLERR))
            socket->waitForReadyRead(0);
        if (!(happened & POLLOUT) || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (QSslSocket *tls = underTls(socket)) {
            if (bytesQueued(tls) > 0)
                tls->flush();
        } else if (socket->bytesToWrite() > 0) {
            socket->waitForBytesWritten(0);
        }
    }
    if (withServer && fds.last().revents)
        m_server->waitForNewConnection(0);
}
