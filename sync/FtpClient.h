#pragma once

#include "sync/FtpDialogue.h"
#include "sync/FtpListing.h"
#include "sync/FtpReplyParser.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class QTcpSocket;

// The synchronisation's FTP client: one control connection to the server (or to an FTP proxy), data
// connections in active mode only (the client listens and sends "PORT"). Each operation sends its
// commands and runs a local event loop until the server has answered, so the window stays
// responsive; every wait that makes no progress for timeOutSeconds() fails.
//
// Failures throw GrumbexError: "Not Connected" for any operation but connect without a connection; a
// refused command with the server's reply text; a network error with the client's text for it. The
// events of a refusal are unsupportedFunction() (codes 500 to 502, never for RETR) and then failure();
// download and upload pass every error that leaves them through failure() once more. A network error
// is reported by error() with an errno-like number before the operation ends. status() reports each
// command as sent (the password left out, PORT not at all), each reply line, "Received N Bytes" after
// each download and "Disconnected" when a login fails.
//
// abort() and disconnect() may be called from a slot while an operation waits; the operation then
// ends with an error at once. Any other operation called meanwhile fails at once. The client may be
// destroyed at any time, also from a slot run during a wait or connected to one of its signals.
class FtpClient : public QObject
{
    Q_OBJECT

public:
    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    // Connection settings, in force from the next connect.
    const QString &host() const { return m_host; }
    void setHost(const QString &host);
    int port() const { return m_port; }
    void setPort(int port);
    const QString &userId() const { return m_userId; }
    void setUserId(const QString &userId);
    void setPassword(const QString &password);
    // An empty host: no proxy. With a proxy the client connects to it and logs in as "user@host".
    void setProxy(const QString &host, int port);
    const QString &proxyHost() const { return m_proxyHost; }
    int proxyPort() const { return m_proxyPort; }

    // How long a wait may go on without any progress (at least one second; 60 unless set).
    int timeOutSeconds() const { return m_timeOutSeconds; }
    void setTimeOutSeconds(int seconds);
    // The largest piece of a transfer read or written at once (at least 1 KiB; 256 KiB unless set).
    qint64 blockSize() const { return m_blockSize; }
    void setBlockSize(qint64 bytes);

    // Logged in, and the control connection still stands.
    bool isConnected() const;
    // Whether an operation is waiting for the server.
    bool isBusy() const { return m_busy; }

    // Opens the control connection, reads the greeting and logs in: "USER", then "PASS" only when the
    // server answers 331. A connection that is open already is closed first. On any failure the
    // connection is left closed; a refused greeting or login reports "Disconnected" and raises no
    // failure event.
    void connectToServer();
    // "QUIT", then closes the connection, also when the reply is an error. Never throws; does nothing
    // when not connected. During a wait it sends "QUIT" without waiting for the answer.
    // (It hides QObject's disconnect() members; signal connections are undone with QObject::disconnect.)
    void disconnect();
    // "TYPE L 8": files go byte for byte.
    void setTransferType();
    // "CWD name"; ".." goes to the parent folder.
    void changeDirectory(const QString &name);
    // "MKD name".
    void makeDirectory(const QString &name);
    // "SYST" once per connection (a refusal is passed over after its events), then "PORT" and "LIST";
    // the listing replaces the previous one.
    const FtpListing &list();
    // The last listing, valid until the next list().
    const FtpListing &listing() const { return m_listing; }
    // The server's answer to "SYST" on this connection; empty before it or when it was refused.
    const QString &systemType() const { return m_systemType; }
    // "RETR remote" into the local file, which is replaced only when the whole file has come. With an
    // expected size (0 or more) no more than that many bytes and one are read, and a file of any
    // other length is an error that leaves no file.
    void download(const QString &remote, const QString &localPath, qint64 expectedSize = -1);
    // "ALLO bytes".
    void allocate(qint64 bytes);
    // "STOR remote" from the local file.
    void upload(const QString &localPath, const QString &remote);
    // "APPE remote" from the local file: appended to the remote file, which is created if missing.
    void appendUpload(const QString &localPath, const QString &remote);
    // "REIN", then the login once more, so that the connection can be used again.
    void reinitialize();
    // Stops the transfer in progress, which then ends with an error, and closes the connection.
    // Does nothing when no transfer is in progress.
    void abort();

    // Counters of the current (or last) data transfer, listings included. The total is the byte
    // count that the server announced for a download (0 when it did not) or the local file's size
    // for an upload.
    qint64 bytesTotal() const { return m_bytesTotal; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 bytesSent() const { return m_bytesSent; }

signals:
    void status(const QString &text);
    void error(int errorNumber, const QString &message);
    void failure();
    void unsupportedFunction();
    // After each block of a download or listing is received / of an upload is sent, with the counters
    // already updated.
    void packetReceived();
    void packetSent();

private:
    struct Transfer;
    enum class Stop { None, Aborted, Disconnected };

    // Runs an operation: the busy mark, the connection check, the error event of a network failure,
    // and the failure event once more for the operations that pass errors through it.
    void runOperation(bool passFailure, bool needsConnection, const std::function<void()> &body);
    void openAndLogIn();
    void logIn();
    [[noreturn]] void turnedAway(const FtpReply &reply);

    // Writes a command line; `shown` (when not empty) is reported as its status.
    void send(const QByteArray &line, const QString &shown);
    // The next complete reply from what has come, its lines reported; nothing while it is incomplete.
    std::optional<FtpReply> takeReply();
    FtpReply finalReply();
    FtpReply command(const QByteArray &line, const QString &shown, FtpDialogue::Kind kind);
    void announceRefusal(const FtpReply &reply, FtpDialogue::Kind kind);
    [[noreturn]] void refuse(const FtpReply &reply, FtpDialogue::Kind kind);
    [[noreturn]] void reportNetworkError(int number, const QString &text);

    void runTransfer(Transfer &transfer, const QByteArray &line, const QString &shown);
    void openDataPort(Transfer &transfer);
    bool pumpTransfer(Transfer &transfer);
    bool acceptDataConnection(Transfer &transfer);
    bool receiveData(Transfer &transfer);
    bool sendData(Transfer &transfer);
    void uploadFile(const QString &localPath, const QString &remote, QByteArrayView verb);

    // Runs a local event loop until done() holds, the wait makes no progress for the time-out, the
    // control connection is lost, or abort() or disconnect() stop the operation.
    void await(const std::function<bool()> &done);
    bool pump();
    void wake();
    void checkStop() const;
    // Emits a signal; when a slot destroyed the client meanwhile, the operation is abandoned.
    void say(const QString &text);
    template<typename Signal>
    void notify(Signal signal);
    void closeControl();

    QString m_host;
    int m_port = 21;
    QString m_userId;
    QString m_password;
    QString m_proxyHost;
    int m_proxyPort = 0;
    int m_timeOutSeconds = 60;
    qint64 m_blockSize = 256 * 1024;

    // Shared with the operation in progress, which keeps the socket until it has unwound even when
    // the client is destroyed from a slot run inside one of the socket's own signals.
    std::shared_ptr<QTcpSocket> m_control;
    QByteArray m_received;
    bool m_loggedIn = false;
    bool m_busy = false;
    bool m_systemAsked = false;
    // The user name of the login, kept for the login after "REIN".
    QString m_loginName;
    QString m_systemType;
    Stop m_stop = Stop::None;
    FtpListing m_listing;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;

    Transfer *m_transfer = nullptr;
    QEventLoop *m_waitLoop = nullptr;
    std::function<void()> *m_react = nullptr;
};
