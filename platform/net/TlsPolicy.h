#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <optional>

// What a client connection demands of the server's TLS. Without a pin, the server's certificate
// must lead to an authority of the system's trust store and be made out to the host name the client
// asked for. With a pin, it must be exactly the pinned certificate, whoever issued it and whatever
// name it carries: the way to trust one self-signed server and nothing else.
struct TlsPolicy
{
    // SHA-256 of the server's certificate (its DER form), 32 bytes; empty for none.
    QByteArray pin;
    // Authorities trusted besides the system's (a private certificate authority).
    QList<QSslCertificate> extraAuthorities;
    // A TLS session of another connection to the same server, as LineSession::tlsSession() gives it,
    // for this connection to resume (the data connections of FTPS); empty for a new session.
    QByteArray resumeSession;

    // A pin as people write it: 64 hexadecimal digits, in any case, blanks and colons between them
    // allowed, after a label ending in "=" too ("sha256 Fingerprint=AB:CD:..." as
    // `openssl x509 -noout -fingerprint -sha256` prints it). None for anything else.
    static std::optional<QByteArray> parsePin(const QString &text);
    // The digest as "AB:CD:...", for messages.
    static QString pinText(const QByteArray &digest);
};
