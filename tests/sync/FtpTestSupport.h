#pragma once

#include "sync/FtpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// What the client reported through its six signals, in order: status texts as they are, and the
// other events as "<error N: text>", "<failure>" and "<unsupported>". Packets are counted apart,
// with the counters seen at each.
class FtpEvents
{
public:
    explicit FtpEvents(FtpClient &client);

    QStringList log;
    QList<qint64> receivedAtPacket;
    QList<qint64> sentAtPacket;
    qint64 totalAtLastPacket = -1;

    qsizetype count(const QString &event) const { return log.count(event); }
    // The events since the last call.
    QStringList takeNew();

private:
    qsizetype m_taken = 0;
};

// A temporary folder with the server's root, the local files and the server's command log.
class FtpTestFolder
{
public:
    FtpTestFolder();

    QString root(const QString &name = {}) const;
    QString local(const QString &name = {}) const;
    QString logPath() const;

    // The commands the server received, one each, with the argument of PORT left out.
    QStringList commands() const;

    static void write(const QString &path, const QByteArray &bytes);
    static QByteArray read(const QString &path);

private:
    QTemporaryDir m_dir;
};

// Runs `body` and gives the text of the GrumbexError it throws; fails the test when it throws none.
QString errorOf(const std::function<void()> &body);

// Bytes that do not repeat in short periods, so a shifted or dropped block shows.
QByteArray patternBytes(qsizetype size);
