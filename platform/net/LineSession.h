#pragma once

#include "platform/net/NetTimeOuts.h"
#include "platform/net/ReplyParser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProgressWatch;
class QTcpSocket;

// The control connection of a line protocol client (the FTP client's, the SMTP client's): commands
// go out as lines, replies come back framed by the protocol's rules. Every wait blocks the calling
// thread, in slices, until it is over, its time-outs run out (NetFault::timedOut()) or the
// interruption check throws (a cancel from another thread or from a slot). Network failures throw
// NetFault. Used from one thread at a time.
class LineSession
{
public:
    explicit LineSession(const ReplyParser::Rules &rules);
    ~LineSession();
    LineSession(const LineSession &) = delete;
    LineSession &operator=(const LineSession &) = delete;

    const NetTimeOuts &timeOuts() const { return m_timeOuts; }
    void setTimeOuts(const NetTimeOuts &timeOuts) { m_timeOuts = timeOuts; }
    // Runs before each slice of every wait; throws to end the wait.
    void setInterruption(std::function<void()> check) { m_interruption = std::move(check); }
    void checkInterruption() const;

    // Looks the host up (a blocking lookup) and connects; with ipv4Only an IPv4 address is taken.
    // A connection that is open already is closed first.
    void open(const QString &host, quint16 port, bool ipv4Only);
    bool isOpen() const;
    QTcpSocket &socket() const { return *m_socket; }

    // Queues bytes to the server; they leave during the next wait or flush(). Throws when the
    // connection is gone.
    void write(QByteArrayView bytes);
    // Waits until every queued byte has left.
    void flush(ProgressWatch &watch);

    // What has come and has not been taken yet.
    QByteArray &received() { return m_received; }
    const QByteArray &received() const { return m_received; }
    // Moves what the socket holds into received(); gives the number of bytes.
    qint64 pump();
    // The next complete reply at the start of received(), taken out of it; none while it is
    // incomplete. Garbage throws NetFault::protocol().
    std::optional<ServerReply> takeReply();
    // Waits for the next complete reply, preliminary ones included.
    ServerReply nextReply();
    // Waits until done() holds, taking in what comes; done() looks at received().
    void waitUntil(const std::function<bool()> &done, ProgressWatch &watch);

    // Sends what is queued and closes the connection; never throws.
    void close();

private:
    const ReplyParser::Rules &m_rules;
    NetTimeOuts m_timeOuts;
    std::function<void()> m_interruption;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
};
