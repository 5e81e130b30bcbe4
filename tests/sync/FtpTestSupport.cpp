/*
 * Gives the FTP tests a recorder of an FtpClient's signals, a temporary folder tree and a few
 * small helpers. The recorder only appends, so a test can read its log as a whole or step by step
 * through takeNew(). The files and folders vanish with the FtpTestFolder that owns them.
 */
#include "FtpTestSupport.h"

#include "platform/GrumbexError.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The lambdas refer to this object and to the client and are not disconnected here, so the
// recorder has to outlive the client's last signal.
FtpEvents::FtpEvents(FtpClient &client)
{
    QObject::connect(&client, &FtpClient::status, [this](const QString &text) { log.append(text); });
    QObject::connect(&client, &FtpClient::error,
        [this](int number, const QString &message) { log.append(u"<error %1: %2>"_s.arg(number).arg(message)); });
    QObject::connect(&client, &FtpClient::failure, [this] { log.append(u"<failure>"_s); });
    QObject::connect(&client, &FtpClient::unsupportedFunction, [this] { log.append(u"<unsupported>"_s); });
    QObject::connect(&client, &FtpClient::packetReceived, [this, &client] {
        receivedAtPacket.append(client.bytesReceived());
        totalAtLastPacket = client.bytesTotal();
    });
    QObject::connect(&client, &FtpClient::packetSent, [this, &client] {
        sentAtPacket.append(client.bytesSent());
        totalAtLastPacket = client.bytesTotal();
    });
}

QStringList FtpEvents::takeNew()
{
    // m_taken is an index into log, so log must not be shortened between calls. With nothing new
    // the slice is empty.
    const QStringList events = log.sliced(m_taken);
    m_taken = log.size();
    return events;
}

FtpTestFolder::FtpTestFolder()
{
    EXPECT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkpath(u"root"_s);
    QDir(m_dir.path()).mkpath(u"local"_s);
}

QString FtpTestFolder::root(const QString &name) const
{
    return m_dir.filePath(u"root/"_s + name);
}

QString FtpTestFolder::local(const QString &name) const
{
    return m_dir.filePath(u"local/"_s + name);
}

QString FtpTestFolder::logPath() const
{
    return m_dir.filePath(u"commands.log"_s);
}

QStringList FtpTestFolder::commands() const
{
    QStringList lines = QString::fromUtf8(read(logPath())).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines) {
        // The port can differ between runs, so only the address is checked and the argument then
        // dropped; tests can compare whole command lists.
        if (line.startsWith(u"PORT "_s)) {
            EXPECT_TRUE(line.startsWith(u"PORT 127,0,0,1,"_s)) << line.toStdString();
            line = u"PORT"_s;
        }
    }
    return lines;
}

void FtpTestFolder::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray FtpTestFolder::read(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString errorOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const GrumbexError &error) {
        return error.text();
    }
    ADD_FAILURE() << "no error";
    return {};
}

QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each call, so a shorter result is the start of a
    // longer one.
    QRandomGenerator generator(20240105);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}
