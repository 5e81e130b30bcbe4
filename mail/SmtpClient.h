#pragma once

#include "mail/MailServerSettings.h"
#include "mail/SmtpDialogue.h"
#include "platform/net/LineSession.h"
#include "platform/net/NetTimeOuts.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class MailMessage;
class ProgressWatch;

// Delivers letters to an SMTP server, directly or through a proxy, in clear or (as the service asks)
// encrypted with STARTTLS (RFC 3207) or TLS from the start, and logged in with SMTP AUTH (RFC 4954,
// PLAIN or LOGIN, only ever through TLS). Each operation blocks the calling
// thread until its steps are done, so the client belongs in a thread of its own (the letter's) when a
// window is to go on meanwhile; it reports success as its result and shows nothing itself (the caller
// logs lastReply()). A failed step ends the operation: a reply of the wrong code, garbage, a closed
// connection, no complete reply within the idle time-out, or data that trickle out below the
// time-outs' floor. An operation called while another one runs fails at once; cancel() ends the one
// in progress from any thread. The client must not be destroyed during an operation.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    explicit SmtpClient(QObject *parent = nullptr);
    ~SmtpClient() override;

    const MailServerSettings &serverSettings() const { return m_settings; }
    void setServerSettings(const MailServerSettings &settings);

    // How long a step may wait: five minutes for each reply unless set, and a floor of 1 KiB a
    // minute while the letter's data go out.
    const NetTimeOuts &timeOuts() const { return m_session.timeOuts(); }
    void setTimeOuts(const NetTimeOuts &timeOuts) { m_session.setTimeOuts(timeOuts); }

    // Data longer than this goes out in pieces of this size, with progress after each.
    int packetSize() const { return m_packetSize; }
    void setPacketSize(int bytes);

    // The name sent with HELO; the machine's host name unless set.
    const QString &localHostName() const { return m_localHostName; }
    void setLocalHostName(const QString &name);

    // Opens the connection: TCP to the server (or to the proxy, which is greeted and sent the
    // proxy command), the server's "220", then HELO and its "250". Fails at once when the host is
    // empty or a connection is already open; a connection that fails on the way is closed again.
    //
    // A service with encryption or a login says EHLO instead. With STARTTLS, a server that does not
    // offer it fails the connection there, before anything else is sent; otherwise STARTTLS, the TLS
    // handshake and EHLO again follow. With TLS from the start, the handshake comes before the
    // greeting. A login follows the last EHLO: AUTH PLAIN, or AUTH LOGIN where only that is offered.
    // The server's certificate is checked for the host (or against the service's pin), and one
    // that fails the check ends the connection before the first command. Settings that cannot be
    // honoured (a login without encryption, a login without a password, an unknown encryption, a
    // pin that is not a SHA-256) fail at once, before any connection.
    bool connectToServer();
    // MAIL FROM, RCPT TO for every distinct recipient and, when all were accepted, DATA and the
    // message. Does nothing on a connection that is not open, and sends nothing for a message with
    // an addressProblem() (it fails at once).
    bool sendMessage(const MailMessage &message);
    // QUIT and its "221"; the connection is closed in any case. Does nothing on a connection that
    // is not open; after cancel() it only closes.
    bool quit();
    // Ends the operation in progress (from any thread) and every later one but quit(), until the
    // next connect.
    void cancel();

    // Whether HELO has been answered and the connection still stands.
    bool isOpen() const;
    // Whether an operation is under way.
    bool isBusy() const { return m_busy; }

    // What the server sent since the client's last command, line ends included.
    QString lastReply() const;
    // How the open connection is encrypted, for the log ("Шифрование: TLS 1.3, сертификат
    // проверен"); empty for a plain one.
    const QString &encryptionSummary() const { return m_encryptionSummary; }
    // Why the last operation failed, in words for the user; empty after one that succeeded.
    const QString &lastError() const { return m_lastError; }

signals:
    // While the message data is written: (total, 0) before the first piece, then (total, bytes
    // written so far) after each piece. Only for data longer than packetSize().
    void progress(qint64 total, qint64 current);

private:
    // Runs steps of the exchange; false, with lastError() set, when one failed.
    bool attempt(const std::function<void()> &steps);
    void runSteps(const QList<SmtpDialogue::Step> &steps);
    // The connection of a service with encryption or a login, after TCP is open.
    void openSecured(const MailServerSettings &settings);
    SmtpDialogue::Extensions ehlo();
    void startTls(const MailServerSettings &settings);
    // Why the settings cannot be honoured; empty when they can.
    static QString settingsProblem(const MailServerSettings &settings);
    void writeData(const QByteArray &data);
    void awaitStep(const SmtpDialogue::Step &step);
    bool begin();
    void closeConnection();

    MailServerSettings m_settings;
    int m_packetSize = 1024;
    QString m_localHostName;
    LineSession m_session;
    bool m_open = false;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_cancelled = false;
    QString m_lastError;
    QString m_encryptionSummary;
};
