#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

// Throw-away certificates for the TLS tests, made once per test program by make_certificates.py in a
// temporary folder: "ca" (an authority), "server" (issued by ca to 127.0.0.1), "other" (issued by ca
// to other.example) and "self" (self-signed, to 127.0.0.1).
class TestCertificates
{
public:
    static const TestCertificates &get();

    // NAME.pem and NAME.key.
    QString certificatePath(const QString &name) const;
    QString keyPath(const QString &name) const;
    QSslCertificate certificate(const QString &name) const;
    // SHA-256 of the certificate, and the same as "AB:CD:..." text.
    QByteArray pin(const QString &name) const;
    QString pinText(const QString &name) const;

private:
    TestCertificates();

    QTemporaryDir m_folder;
};
