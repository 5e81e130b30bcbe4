#pragma once

#include "platform/net/NetTimeOuts.h"
#include "platform/net/ReplyParser.h"
#include "platform/net/TlsHandshake.h"
#include "platform/net/TlsPolicy.h"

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
//
// A connection can be encrypted when a TLS policy was set before it was opened: startTls() then
// upgrades it (after STARTTLS or AUTH TLS, or at once for a protocol that is encrypted from the
// start), and every wait, write and read goes through TLS from there on. Without a policy the
// connection is plain TCP, as it always was.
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

    // The policy for the connections opened from now on; none: plain connections, no TLS.
    void setTlsPolicy(std::optional<TlsPolicy> policy);
    const std::optional<TlsPolicy> &tlsPolicy() const { return m_tlsPolicy; }
    // Bytes the socket may hold unread, 0 for no limit; for this connection and the next ones.
    void setReadBufferSize(qint64 bytes);

    // Looks the host up (a blocking lookup) and connects; with ipv4Only an IPv4 address is taken.
    // A connection that is open already is closed first.
    void open(const QString &host, quint16 port, bool ipv4Only);
    bool isOpen() const;
    // The connection's socket (a QSslSocket when a TLS policy was set).
    QTcpSocket &socket() const { return *m_socket; }

    // The TLS handshake on the open connection (TlsHandshake), bound by the reply time-out; the
    // server's certificate is checked for peerName, the host the user named. Nothing may wait unread
    // when it starts (received() empty, nothing in the socket): bytes that came before the
    // encryption could have been put there by anyone on the way, so they fail it
    // (NetFault::protocol()). Any failure closes the connection. Needs a TLS policy (setTlsPolicy()
    // before open()); without one it throws NetFault::tlsFailure().
    void startTls(const QString &peerName);
    // Whether the connection is open and encrypted.
    bool isEncrypted() const;
    // What the handshake of this connection settled, for a log line; none before startTls() succeeded.
    const std::optional<TlsOutcome> &tls() const { return m_tls; }
    // The TLS session of this connection, for a data connection to resume (TlsPolicy::resumeSession);
    // empty until the server has granted one (with TLS 1.3, once a reply after the handshake was read).
    QByteArray tlsSession() const;

    // Queues bytes to the server; they leave during the next wait or flush(). Throws when the
    // connection is gone.
    void write(QByteArrayView bytes);
    // Waits until every queued byte has left.
    void flush(ProgressWatch &watch);

    // What has come and has not been taken yet.
    QByteArray &received() { return m_received; }
    const QByteArray &received() const { return m_received; }
    // Moves what the socket holds into received(), decrypted bytes held back by TLS included; gives
    // the number of bytes.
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
    // A socket of the kind the policy asks for, fresh for every TLS connection.
    void prepareSocket();

    const ReplyParser::Rules &m_rules;
    NetTimeOuts m_timeOuts;
    std::function<void()> m_interruption;
    std::optional<TlsPolicy> m_tlsPolicy;
    qint64 m_readBufferSize = 0;
    std::unique_ptr<QTcpSocket> m_socket;
    std::optional<TlsOutcome> m_tls;
    QByteArray m_received;
};
