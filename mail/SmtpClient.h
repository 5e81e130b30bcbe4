#pragma once

#include "mail/MailServerSettings.h"
#include "mail/SmtpDialogue.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class MailMessage;
class QEventLoop;
class QTcpSocket;

// Delivers letters to an SMTP server, directly or through a proxy. Each operation runs a local
// event loop until its step is done, so the window stays responsive while the server is slow;
// it reports success as its result and shows nothing itself (the caller logs lastReply()).
// A failed step ends the operation: a reply of the wrong code, garbage, a closed connection or
// no complete reply within the time-out. An operation called while another one waits fails at
// once. The client may be destroyed at any time, also from a slot run during such a wait.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    explicit SmtpClient(QObject *parent = nullptr);
    ~SmtpClient() override;

    const MailServerSettings &serverSettings() const { return m_settings; }
    void setServerSettings(const MailServerSettings &settings);

    // How long one step may wait for its reply (at least one second).
    int timeOutSeconds() const { return m_timeOutSeconds; }
    void setTimeOutSeconds(int seconds);

    // Data longer than this goes out in pieces of this size, with progress after each.
    int packetSize() const { return m_packetSize; }
    void setPacketSize(int bytes);

    // The name sent with HELO; the machine's host name unless set.
    const QString &localHostName() const { return m_localHostName; }
    void setLocalHostName(const QString &name);

    // Opens the connection: TCP to the server (or to the proxy, which is greeted and sent the
    // proxy command), the server's "220", then HELO and its "250". Fails at once when the host is
    // empty or a connection is already open; a connection that fails on the way is closed again.
    bool connectToServer();
    // MAIL FROM, RCPT TO for every distinct recipient and, when all were accepted, DATA and the
    // message. Does nothing on a connection that is not open, and sends nothing for a message with
    // an addressProblem() (it fails at once).
    bool sendMessage(const MailMessage &message);
    // QUIT and its "221"; the connection is closed in any case. Does nothing on a connection that
    // is not open.
    bool quit();

    // Whether HELO has been answered and the connection still stands.
    bool isOpen() const;
    // Whether an operation is waiting for the server.
    bool isBusy() const { return m_busy; }

    // What the server sent since the client's last command, line ends included.
    QString lastReply() const;
    // Why the last operation failed, in words for the user; empty after one that succeeded.
    const QString &lastError() const { return m_lastError; }

signals:
    // While the message data is written: (total, 0) before the first piece, then (total, bytes
    // written so far) after each piece. Only for data longer than packetSize().
    void progress(qint64 total, qint64 current);

private:
    // How an operation's wait ended; Abandoned when the client was destroyed meanwhile, after
    // which nothing of it may be touched.
    enum class Outcome { Succeeded, Failed, Abandoned };

    Outcome runSteps(const QList<SmtpDialogue::Step> &steps);
    Outcome writeData(const QByteArray &data);
    Outcome await(const std::function<SmtpDialogue::Verdict()> &verdict);
    void takeIncoming();
    void closeConnection();

    MailServerSettings m_settings;
    int m_timeOutSeconds = 300;
    int m_packetSize = 1024;
    QString m_localHostName;
    QTcpSocket *m_socket;
    QByteArray m_received;
    bool m_open = false;
    bool m_busy = false;
    QString m_lastError;
    QEventLoop *m_waitLoop = nullptr;
};
