#include "platform/net/SocketWait.h"

#include <QAbstractSocket>
#include <QTcpServer>

#include <poll.h>

#include <cerrno>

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
    for (const auto &[socket, writing] : std::as_const(m_sockets)) {
        const qintptr descriptor = socket->socketDescriptor();
        if (descriptor < 0 || socket->state() == QAbstractSocket::UnconnectedState)
            continue;
        short events = POLLIN;
        if (writing || socket->state() == QAbstractSocket::ConnectingState || socket->bytesToWrite() > 0)
            events |= POLLOUT;
        fds.append({ int(descriptor), events, 0 });
        polled.append(socket);
    }
    const bool withServer = m_server && m_server->isListening();
    if (withServer)
        fds.append({ int(m_server->socketDescriptor()), POLLIN, 0 });
    if (fds.isEmpty())
        return;

    const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(qMax<qint64>(0, timeout.count())));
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
        if (happened & (POLLIN | POLLHUP | POLLERR))
            socket->waitForReadyRead(0);
        if ((happened & POLLOUT) && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(0);
    }
    if (withServer && fds.last().revents)
        m_server->waitForNewConnection(0);
}
