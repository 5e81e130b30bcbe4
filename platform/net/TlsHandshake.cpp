/*
 * Runs a client's TLS handshake to its end in the calling thread, without an event loop. run()
 * configures the socket, starts the encryption and then loops: it tests for each way the handshake
 * can end, and otherwise lets SocketWait move the bytes for a short slice. A slot on the encrypted
 * signal compares the pin and leaves its finding in a local variable that the loop reads. Failures
 * leave as exceptions, after the socket has been aborted.
 */
#include "platform/net/TlsHandshake.h"

#include "platform/net/NetFault.h"
#include "platform/net/NetTimeOuts.h"
#include "platform/net/SocketWait.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isTrustProblem(QSslError::SslError error)
{
    switch (error) {
    case QSslError::HostNameMismatch:
    case QSslError::NoError:
        return false;
    default:
        return true;
    }
}

// Why the handshake ended without a connection that may be used.
NetFault failureOf(const QSslSocket &socket, const QString &peerName)
{
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    // A self-signed certificate with the wrong name brings both kinds of error; the lack of trust
    // is then the one reported, wherever it stands in the list.
    const auto untrusted = std::find_if(
        errors.begin(), errors.end(), [](const QSslError &error) { return isTrustProblem(error.error()); });
    if (untrusted != errors.end())
        return NetFault::tlsFailure(
            TlsFailure::Untrusted, u"The server's certificate is not trusted: %1"_s.arg(untrusted->errorString()));
    // No trust problem is in the list, so what remains concerns the name.
    if (!errors.isEmpty())
        return NetFault::tlsFailure(
            TlsFailure::WrongHost, u"The server's certificate is not made out to %1"_s.arg(peerName));
    switch (socket.error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return NetFault::tlsFailure(TlsFailure::Handshake, u"TLS handshake failed: %1"_s.arg(socket.errorString()));
    default:
        return NetFault::tlsFailure(TlsFailure::Handshake, u"TLS handshake failed: the server closed the connection"_s);
    }
}

bool handshakeFailed(const QSslSocket &socket)
{
    switch (socket.error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return true;
    default:
        // Other errors count only once the connection is gone: a zero-length wait that finds
        // nothing to read may leave a time-out error on a socket that is still working.
        return socket.state() != QAbstractSocket::ConnectedState;
    }
}

} // namespace

QString TlsOutcome::versionText() const
{
    switch (protocol) {
    case QSsl::TlsV1_2:
        return u"TLS 1.2"_s;
    case QSsl::TlsV1_3:
        return u"TLS 1.3"_s;
    default:
        return u"TLS"_s;
    }
}

QString TlsOutcome::description() const
{
    return versionText() + (pinned ? u", pinned certificate matched"_s : u", certificate checked"_s);
}

QString TlsOutcome::logLine() const
{
    return u"Шифрование: %1, %2"_s.arg(
        versionText(), pinned ? u"сертификат совпал с закреплённым"_s : u"сертификат проверен"_s);
}

TlsOutcome TlsHandshake::run(QSslSocket &socket, const QString &peerName, const TlsPolicy &policy, ProgressWatch &watch,
    const std::function<void()> &interruption)
{
    // The pin is compared the moment the handshake is done, before the client's last handshake
    // message leaves: a server with another certificate never has a connection.
    std::optional<QByteArray> refusedCertificate;
    // The slot refers to local variables of run(), so it must not outlive the call; the guard
    // below disconnects it on a return and on an exception alike.
    const QMetaObject::Connection pinCheck = QObject::connect(
        &socket, &QSslSocket::encrypted, &socket,
        [&] {
            const QByteArray presented = socket.peerCertificate().digest(QCryptographicHash::Sha256);
            // Both sides are raw digests, not hexadecimal text. Without a pin the slot does
            // nothing, and Qt's own verification decides.
            if (!policy.pin.isEmpty() && presented != policy.pin) {
                refusedCertificate = presented;
                // An exception must not pass through Qt's signal delivery, so the slot only notes
                // the digest and aborts; the loop throws.
                socket.abort();
            }
        },
        Qt::DirectConnection);
    const auto noMorePinCheck = qScopeGuard([&pinCheck] { QObject::disconnect(pinCheck); });
    try {
        if (!QSslSocket::supportsSsl())
            throw NetFault::tlsFailure(TlsFailure::Handshake, u"TLS handshake failed: no TLS library"_s);
        configure(socket, peerName, policy);
        socket.startClientEncryption();
        for (;;) {
            if (interruption)
                interruption();
            // Comes before the general failure test: the slot's abort has left the socket
            // unconnected, which would otherwise be reported as a connection closed by the server.
            if (refusedCertificate)
                throw NetFault::tlsFailure(TlsFailure::PinMismatch,
                    u"The server's certificate is not the pinned one: its SHA-256 is %1"_s.arg(
                        TlsPolicy::pinText(*refusedCertificate)));
            // Success is tested before the clock, so a handshake that finishes just as the time
            // runs out still counts.
            if (socket.isEncrypted())
                return { socket.sessionProtocol(), !policy.pin.isEmpty() };
            if (handshakeFailed(socket))
                throw failureOf(socket, peerName);
            if (watch.expired())
                throw NetFault::timedOut();
            SocketWait wait;
            wait.watch(&socket);
            // With 20 ms left the wait is 20 ms; with more than a slice left it is one slice, so
            // that the interruption check runs again soon.
            wait.wait(std::min(watch.left(), SocketWait::slice));
        }
    } catch (...) {
        // Covers exceptions from the interruption check too, and the bare rethrow keeps their type
        // for the caller.
        socket.abort();
        throw;
    }
}

void TlsHandshake::configure(QSslSocket &socket, const QString &peerName, const TlsPolicy &policy)
{
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setProtocol(QSsl::SecureProtocols);
    // A pinned certificate stands for itself: the chain and the name are not asked for, the digest is.
    configuration.setPeerVerifyMode(policy.pin.isEmpty() ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
    // Setting the list replaces the default one, so the system's authorities have to be put in
    // again beside the extra ones.
    if (!policy.extraAuthorities.isEmpty())
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + policy.extraAuthorities);
    // The session is kept, so that data connections can resume it.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!policy.resumeSession.isEmpty())
        configuration.setSessionTicket(policy.resumeSession);
    // The socket has its own copy of the configuration, so the changes take effect only here, and
    // this must precede startClientEncryption().
    socket.setSslConfiguration(configuration);
    // A data connection that was accepted has no host name of its own to check the certificate
    // against.
    socket.setPeerVerifyName(peerName);
}
