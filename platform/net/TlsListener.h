#pragma once

#include <QTcpServer>

#include <memory>

class QSslSocket;

// A listening socket whose connections come as QSslSockets that are still plain: the data
// connections of active-mode FTPS, where the server connects to the client but the client leads the
// TLS handshake (TlsHandshake::run(), resuming the control connection's session). SocketWait watches
// it like any QTcpServer.
class TlsListener : public QTcpServer
{
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

    // The next connection, owned by the caller; none while none is pending.
    std::unique_ptr<QSslSocket> nextTlsConnection();

protected:
    void incomingConnection(qintptr descriptor) override;
};
