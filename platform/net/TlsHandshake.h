#pragma once

#include "platform/net/TlsPolicy.h"

#include <QSsl>
#include <QString>

#include <functional>

class ProgressWatch;
class QSslSocket;

// What a TLS handshake settled: the protocol version, and how the server's certificate was accepted.
struct TlsOutcome
{
    QSsl::SslProtocol protocol = QSsl::UnknownProtocol;
    // The certificate was the pinned one (rather than checked against the trust store and the name).
    bool pinned = false;

    // "TLS 1.3"
    QString versionText() const;
    // "TLS 1.3, certificate checked" or "TLS 1.2, pinned certificate matched", for a log line.
    QString description() const;
    // The line the clients show in their logs: "Шифрование: TLS 1.3, сертификат проверен".
    QString logLine() const;
};

// The TLS handshake of a client on a connected socket that is still plain: a control connection
// after STARTTLS or AUTH TLS, one that is encrypted from its start, or a data connection, which may
// resume the control connection's session. It blocks the calling thread in slices like every wait of
// the engine (SocketWait), until it is done, the watch runs out (NetFault::timedOut()) or the
// interruption check throws.
//
// A server that cannot be trusted under the policy throws NetFault::tlsFailure() naming the reason,
// before anything has been sent through the connection; so does a failed handshake. Whatever ends
// the handshake early (a failure, a time-out, an interruption) aborts the socket.
class TlsHandshake
{
public:
    static TlsOutcome run(QSslSocket &socket, const QString &peerName, const TlsPolicy &policy, ProgressWatch &watch,
        const std::function<void()> &interruption);

private:
    static void configure(QSslSocket &socket, const QString &peerName, const TlsPolicy &policy);
};
