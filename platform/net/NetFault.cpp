/*
 * Brings a network failure from a socket, an errno value, a protocol check or a TLS check into one
 * NetFault shape. of() maps Qt's socket errors to errno numbers, and ofErrno() goes the other way,
 * from a number to a Qt error. The remaining makers fix the number and error themselves and take
 * at most the text from the caller.
 */
#include "platform/net/NetFault.h"

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

NetFault NetFault::of(const QAbstractSocket &socket)
{
    const QAbstractSocket::SocketError error = socket.error();
    const auto fault = [error](int number, const QString &text) { return NetFault { number, text, error }; };
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return fault(ECONNREFUSED, u"Connection refused"_s);
    case QAbstractSocket::RemoteHostClosedError:
        return fault(ECONNRESET, u"Connection closed by the server"_s);
    case QAbstractSocket::HostNotFoundError:
        return fault(EHOSTUNREACH, u"Host not found"_s);
    case QAbstractSocket::SocketTimeoutError:
        return fault(ETIMEDOUT, u"Connection timed out"_s);
    case QAbstractSocket::NetworkError:
        return fault(ENETDOWN, u"Network error"_s);
    case QAbstractSocket::SocketAccessError:
        return fault(EACCES, u"Permission denied"_s);
    case QAbstractSocket::SocketResourceError:
        return fault(ENOBUFS, u"Out of network resources"_s);
    // Qt also reports this value for a socket that has recorded no error, so such a socket reads
    // as not connected.
    case QAbstractSocket::UnknownSocketError:
        return fault(ENOTCONN, u"Not Connected"_s);
    default:
        return fault(EIO, socket.errorString());
    }
}

NetFault NetFault::ofErrno(int number)
{
    switch (number) {
    case ECONNREFUSED:
        return { number, u"Connection refused"_s, QAbstractSocket::ConnectionRefusedError };
    case ETIMEDOUT:
        return timedOut();
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        // The three share a text, but the number passed in is kept, so a caller can still tell
        // them apart.
        return { number, u"Network unreachable"_s, QAbstractSocket::NetworkError };
    case EACCES:
    case EPERM:
        return { number, u"Permission denied"_s, QAbstractSocket::SocketAccessError };
    default:
        // strerror() answers in the locale's encoding and may reuse its buffer, so the text is
        // copied at once.
        return { number, QString::fromLocal8Bit(std::strerror(number)), QAbstractSocket::UnknownSocketError };
    }
}

NetFault NetFault::timedOut()
{
    return { ETIMEDOUT, u"Connection timed out"_s, QAbstractSocket::SocketTimeoutError };
}

NetFault NetFault::protocol(const QString &text)
{
    return { EPROTO, text, QAbstractSocket::UnknownSocketError };
}

NetFault NetFault::tlsFailure(TlsFailure reason, const QString &text)
{
    // Only a failed handshake counts as a protocol error; a PinMismatch, for example, gives
    // EACCES.
    return { reason == TlsFailure::Handshake ? EPROTO : EACCES, text, QAbstractSocket::SslHandshakeFailedError,
        reason };
}
