/*
 * Has a Python script fill a temporary folder with certificates and keys, then reads them from
 * there by name.
 */
#include "TestCertificates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <stdexcept>

const TestCertificates &TestCertificates::get()
{
    // Made at the first call and shared from then on; if the constructor throws, the next call
    // tries again.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    QProcess maker;
    // Merged, so that the exception below also carries what the script wrote to its error output.
    maker.setProcessChannelMode(QProcess::MergedChannels);
    maker.start(QStringLiteral(GRUMBEX_PEER_PYTHON),
        { QStringLiteral(GRUMBEX_SUPPORT_DIR "/make_certificates.py"), m_folder.path() });
    // A script that could not be started fails here too, as waitForFinished() then returns false.
    if (!m_folder.isValid() || !maker.waitForFinished(60000) || maker.exitStatus() != QProcess::NormalExit
        || maker.exitCode() != 0)
        throw std::runtime_error("make_certificates.py failed: " + maker.readAll().toStdString());
}

QString TestCertificates::certificatePath(const QString &name) const
{
    return m_folder.filePath(name + QStringLiteral(".pem"));
}

QString TestCertificates::keyPath(const QString &name) const
{
    return m_folder.filePath(name + QStringLiteral(".key"));
}

QSslCertificate TestCertificates::certificate(const QString &name) const
{
    QFile file(certificatePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no certificate " + name.toStdString());
    return QSslCertificate(file.readAll(), QSsl::Pem);
}

QByteArray TestCertificates::pin(const QString &name) const
{
    return certificate(name).digest(QCryptographicHash::Sha256);
}

QString TestCertificates::pinText(const QString &name) const
{
    // The bytes ab cd become "AB:CD".
    return QString::fromLatin1(pin(name).toHex(':').toUpper());
}
