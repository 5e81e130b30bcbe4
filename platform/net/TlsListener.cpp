/*
 * Wraps each accepted descriptor in a QSslSocket and queues it until the caller takes it over.
 */
#include "platform/net/TlsListener.h"

#include <QNetworkProxy>
#include <QSslSocket>

#include <unistd.h>

std::unique_ptr<QSslSocket> TlsListener::nextTlsConnection()
{
    QTcpSocket *next = nextPendingConnection();
    if (!next)
        return nullptr;
    // Without this the listener, as parent, would delete the socket as well.
    next->setParent(nullptr);
    // The cast holds because incomingConnection() queues nothing but QSslSockets.
    return std::unique_ptr<QSslSocket>(static_cast<QSslSocket *>(next));
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    addPendingConnection(socket);
}
