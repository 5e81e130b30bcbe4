#pragma once

#include <QString>

// How a letter's connection to the mail server is encrypted, as "SMTP.ini" and the settings store
// number it.
enum class MailEncryption {
    None = 0,
    // RFC 3207: the plain connection is upgraded after the server offered STARTTLS.
    StartTls = 1,
    // TLS from the first byte (SMTPS, port 465 as a rule).
    OnConnect = 2,
    // A value that is none of these: the letter is not sent rather than sent unencrypted.
    Unknown = -1,
};

// The encryption numbered so; any other number is Unknown.
inline MailEncryption mailEncryptionOf(qint64 number)
{
    return number >= 0 && number <= 2 ? MailEncryption(number) : MailEncryption::Unknown;
}

// Where the SMTP client delivers a letter: the server, and optionally a proxy that is first sent a
// command line naming the server; and, for a service that asks for them, the encryption and the
// login. One set for the whole program; the client is given it and never reads the settings store
// itself.
struct MailServerSettings
{
    QString host;
    int port = 25;
    bool proxyUsage = false;
    QString proxyHost;
    int proxyPort = 23;
    // Sent to the proxy once connected; "%h%" stands for the host and "%p%" for the port.
    QString proxyString = QStringLiteral("%h% %p%");

    MailEncryption encryption = MailEncryption::None;
    // The account for SMTP AUTH; empty: no login. A login goes only through an encrypted connection.
    QString login {};
    // The password of the login. Kept by the settings store alone (MailPasswords); put in here only for
    // the sending, never written to "SMTP.ini", the program key or a log.
    QString password {};
    // SHA-256 of the certificate the server must present, as "SMTP.ini" writes it; empty: the
    // certificate is checked against the system's trust store and the host name.
    QString tlsPin {};
    // The name of the service these settings came from, under which its password is kept.
    QString service {};

    // Whether a letter goes out as it always did: no encryption and no login.
    bool isPlain() const { return encryption == MailEncryption::None && login.isEmpty(); }
};
