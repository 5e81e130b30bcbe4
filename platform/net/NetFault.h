#pragma once

#include <QAbstractSocket>
#include <QString>

// Why a TLS handshake did not give a connection that may be trusted.
enum class TlsFailure {
    None,
    // The certificate does not lead to an authority of the system's trust store (self-signed, unknown
    // issuer, expired, revoked).
    Untrusted,
    // The certificate is sound but made out to another host name.
    WrongHost,
    // A certificate was pinned, and the server presented another one.
    PinMismatch,
    // The handshake itself failed: no common protocol, a peer that does not speak TLS, a closed
    // connection, no TLS library.
    Handshake,
};

// A failure of the network: an errno-like number, the client's short text for it ("Connection
// refused"), and the socket's own error where one caused it. Thrown by the waits on sockets; each
// client turns it into its own report.
struct NetFault
{
    int number = 0;
    QString text;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
    // Set for a failed TLS handshake; `text` then names the reason in a sentence.
    TlsFailure tls = TlsFailure::None;

    // Why a socket that stopped working did.
    static NetFault of(const QAbstractSocket &socket);
    // A failure of the system's own socket calls.
    static NetFault ofErrno(int number);
    // A wait that saw no progress within its time-outs.
    static NetFault timedOut();
    // The peer sent something that is no reply.
    static NetFault protocol(const QString &text);
    // A TLS handshake that failed for that reason.
    static NetFault tlsFailure(TlsFailure reason, const QString &text);
};
