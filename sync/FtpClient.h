#pragma once

#include "platform/net/LineSession.h"
#include "platform/net/NetTimeOuts.h"
#include "sync/FtpDialogue.h"
#include "sync/FtpListing.h"
#include "sync/FtpReplyParser.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

struct NetFault;
class QTcpSocket;

// Whether the connection to the server is encrypted (explicit FTPS, RFC 4217), as the installation
// setting "FTP TLS" numbers it.
enum class FtpTls {
    // Plain text, as FTP always was.
    Never = 0,
    // "AUTH TLS" after the greeting; a server that refuses it is used in plain text.
    WhenOffered = 1,
    // "AUTH TLS" after the greeting; a refusal, a failed handshake or a certificate that fails its
    // check ends the connection before the login.
    Required = 2,
};

// The mode numbered so; a number that is none of them asks for the strictest, so that a damaged
// setting never sends the password in clear.
inline FtpTls ftpTlsOf(qint64 number)
{
    return number >= 0 && number <= 1 ? FtpTls(number) : FtpTls::Required;
}

// Where the synchronisation connects and as whom.
struct FtpSettings
{
    QString host;
    int port = 21;
    QString userId;
    QString password;
    // An empty host: no proxy. With a proxy the client connects to it and logs in as "user@host".
    QString proxyHost;
    int proxyPort = 0;
    FtpTls tls = FtpTls::Never;
    // SHA-256 of the certificate the server must present (a maker's self-signed one), as people write
    // it ("AB:CD:..."); empty: the certificate must lead to the system's trust store and be made out
    // to the host.
    QString tlsPin {};
    // Authorities trusted besides the system's (a private certificate authority).
    QList<QSslCertificate> tlsAuthorities {};
};

// The synchronisation's FTP client: one control connection to the server (or to an FTP proxy), data
// connections in active mode only (the client listens and sends "PORT"). Each operation blocks the
// calling thread until the server has answered, so the client belongs in a thread of its own (the
// synchronisation's) when a window is to go on meanwhile. A reply that does not come within the idle
// time-out fails, and so does a transfer that stalls or trickles below the time-outs' floor.
//
// Failures throw GrumbexError: "Not Connected" for any operation but connect without a connection; a
// refused command with the server's reply text; a network error with the client's text for it. The
// events of a refusal are unsupportedFunction() (codes 500 to 502, never for RETR) and then failure();
// download and upload pass every error that leaves them through failure() once more. A network error
// is reported by error() with an errno-like number before the operation ends. status() reports each
// command as sent (the password left out, PORT not at all), each reply line, "Received N Bytes" after
// each download and "Disconnected" when a login fails. The events are emitted in the thread of the
// operation, while it runs.
//
// With TLS (FtpSettings::tls) the greeting is followed by "AUTH TLS", the handshake, "PBSZ 0" and
// "PROT P", and only then by the login; the data connections are encrypted too, each one resuming
// the control connection's TLS session (servers may demand that, so that nobody else can connect to
// the data port). In active mode the server opens the data connection, but the client leads its
// handshake. A check that fails before the login ends connect with a text in the user's language
// that names the reason (securityProblem()); the password is then never sent.
//
// abort() and disconnect() may be called from any thread, also from a slot of the client's own
// events; an operation in progress then ends with an error within a fraction of a second. Any other
// operation called during one fails at once. The client must not be destroyed during an operation.
class FtpClient : public QObject
{
    Q_OBJECT

public:
    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    // Connection settings, in force from the next connect.
    const FtpSettings &settings() const { return m_settings; }
    void setSettings(const FtpSettings &settings) { m_settings = settings; }
    const QString &host() const { return m_settings.host; }
    void setHost(const QString &host) { m_settings.host = host; }
    int port() const { return m_settings.port; }
    void setPort(int port) { m_settings.port = port; }
    const QString &userId() const { return m_settings.userId; }
    void setUserId(const QString &userId) { m_settings.userId = userId; }
    void setPassword(const QString &password) { m_settings.password = password; }
    void setProxy(const QString &host, int port);
    const QString &proxyHost() const { return m_settings.proxyHost; }
    int proxyPort() const { return m_settings.proxyPort; }

    // How long the client waits for the server (one minute without progress, and a floor of 1 KiB a
    // minute for transfers, unless set).
    const NetTimeOuts &timeOuts() const { return m_session.timeOuts(); }
    void setTimeOuts(const NetTimeOuts &timeOuts) { m_session.setTimeOuts(timeOuts); }
    // The largest piece of a transfer read or written at once (at least 1 KiB; 256 KiB unless set).
    qint64 blockSize() const { return m_blockSize; }
    void setBlockSize(qint64 bytes);

    // Logged in, and the control connection still stands.
    bool isConnected() const;
    // Whether an operation is under way.
    bool isBusy() const { return m_busy; }
    // How the connection is encrypted, for the log ("Шифрование: TLS 1.3, сертификат проверен"), or
    // that the server refused it when it was only wanted; empty without TLS.
    const QString &encryptionSummary() const { return m_encryptionSummary; }
    // Why the last connect failed when the connection could not be made safe (TLS refused, a
    // certificate that failed its check); empty otherwise.
    const QString &securityProblem() const { return m_securityProblem; }

    // Opens the control connection, reads the greeting and logs in: "USER", then "PASS" only when the
    // server answers 331. A connection that is open already is closed first. On any failure the
    // connection is left closed; a refused greeting or login reports "Disconnected" and raises no
    // failure event.
    void connectToServer();
    // "QUIT", then closes the connection, also when the reply is an error. Never throws; does nothing
    // when not connected. During an operation (or from another thread) it makes the operation end
    // with "Disconnected"; "QUIT" is then sent without waiting for the answer. Called from another
    // thread between two operations, the next one finds no connection.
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
    // "CWD name", then list(). The commands ahead of "LIST" go in one write and each reply is read in
    // turn: a refused "CWD" fails as changeDirectory() does, once the other replies have come.
    // `written` is called once the commands are on their way, before any reply.
    const FtpListing &changeDirectoryAndList(const QString &name, const std::function<void()> &written = {});
    // "TYPE L 8", then list(), the commands ahead of "LIST" in one write. A refused type fails as
    // setTransferType() does once the other replies have come, and nothing is listed.
    const FtpListing &setTransferTypeAndList();
    // A command, then list(), the commands ahead of "LIST" in one write. The command's reply,
    // whatever it is, goes to `answered` (as exchange() gives it) as soon as it has come, and the
    // listing is made in any case.
    const FtpListing &commandAndList(
        QByteArrayView verb, const QString &argument, const std::function<void(const FtpReply &)> &answered);
    // The last listing, valid until the next list().
    const FtpListing &listing() const { return m_listing; }
    // The server's answer to "SYST" on this connection; empty before it or when it was refused.
    const QString &systemType() const { return m_systemType; }
    // How a downloaded file replaces the local one: synced to the disk first, or only renamed over it
    // (a working copy, read at once and written elsewhere by whoever keeps what it holds).
    enum class Keeping { Synced, Unsynced };
    // "RETR remote" into the local file, which is replaced only when the whole file has come. With an
    // expected size (from a listing, or a signed manifest) no more than that is read, and a file of
    // any other size is an error: nothing of it is kept.
    void download(
        const QString &remote, const QString &localPath, qint64 expectedSize = -1, Keeping keeping = Keeping::Synced);
    // "ALLO bytes".
    void allocate(qint64 bytes);
    // "STOR remote" from the local file.
    void upload(const QString &localPath, const QString &remote);
    // allocate() and then upload(), each failing as it does alone (a refused allocation passes no
    // failure event of the upload's), with the allocation written together with the upload's data
    // port: the upload does not wait a round trip for the server's answer to "ALLO".
    void allocateAndUpload(qint64 bytes, const QString &localPath, const QString &remote);
    // Whether the last operation failed in its allocation, before any upload began.
    bool allocationFailed() const { return m_allocationFailed; }
    // "APPE remote" from the local file: appended to the remote file, which is created if missing.
    void appendUpload(const QString &localPath, const QString &remote);
    // "REIN", then the login once more, so that the connection can be used again.
    void reinitialize();
    // One command ("VERB argument") and its final reply, whatever its code: a refusal raises no event
    // and no error, so that the caller decides (a lock folder that exists, a rename a server refuses).
    // The command and the reply's lines are reported as status; network failures are errors as
    // everywhere.
    FtpReply exchange(QByteArrayView verb, const QString &argument = {});
    // A command and the one after it, as exchange() sends each, written at once: the second does not
    // wait for the first's reply to cross the network. Only for a pair whose second command the
    // server refuses unless the first was done (RNFR and RNTO). Gives both final replies.
    std::pair<FtpReply, FtpReply> exchangeBoth(
        QByteArrayView verb, const QString &argument, QByteArrayView nextVerb, const QString &nextArgument);
    // A last command, as exchange() sends it, written at once with "QUIT"; then the connection is
    // closed as disconnect() closes it. Gives the command's final reply; a network failure before it
    // is an error as everywhere, and the connection is closed all the same.
    FtpReply exchangeAndQuit(QByteArrayView verb, const QString &argument = {});
    // "CWD name" ahead of a last command and "QUIT", all in one write; then the connection is closed
    // as disconnect() closes it. `changed` is called once the change of folder is done, before the
    // last command's reply is read, which is given as exchangeAndQuit() gives it. A refused "CWD"
    // fails as changeDirectory() does once the goodbye has come (and `changed` is not called).
    // `written`, when given, is called as soon as the commands are written, before any reply is
    // waited for: work of the caller's own that goes on while the server answers.
    FtpReply changeDirectoryAndQuitWith(const QString &name, QByteArrayView verb, const QString &argument,
        const std::function<void()> &changed, const std::function<void()> &written = nullptr);
    // "CWD name" and "QUIT" in one write, as changeDirectoryAndQuitWith() sends them without a last
    // command between them.
    void changeDirectoryAndQuit(
        const QString &name, const std::function<void()> &changed, const std::function<void()> &written = nullptr);
    // Waits without a word to the server; a stop ends the wait with its error, as in an operation.
    void pause(std::chrono::milliseconds time);
    // Stops the transfer in progress, which then ends with an error, and closes the connection.
    // Does nothing when no transfer is in progress.
    void abort();

    // Counters of the current (or last) data transfer, listings included. The total is the byte
    // count that the server announced for a download (0 when it did not) or the local file's size
    // for an upload. Read them in the operation's thread (from its events).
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

    // Runs an operation: the busy mark, the connection check, a stop asked for meanwhile, the error
    // event of a network failure, and the failure event once more for the operations that pass
    // errors through it.
    void runOperation(bool passFailure, bool needsConnection, const std::function<void()> &body);
    void endStopped(Stop stop);
    void openAndLogIn();
    // "AUTH TLS", the handshake, "PBSZ 0" and "PROT P", as the settings ask.
    void secure(const QString &peerName);
    [[noreturn]] void insecure(const QString &why);
    void logIn();
    [[noreturn]] void turnedAway(const FtpReply &reply);

    // Writes a command line; `shown` (when not empty) is reported as its status.
    void send(const QByteArray &line, const QString &shown);
    // The next complete reply from what has come, its lines reported; nothing while it is incomplete.
    std::optional<FtpReply> takeReply();
    FtpReply finalReply();
    FtpReply command(const QByteArray &line, const QString &shown, FtpDialogue::Kind kind);
    // A last command (when a verb is given) and "QUIT" in one write, with "CWD folder" ahead of them
    // when a folder is given (see changeDirectoryAndQuitWith()); gives the last command's reply.
    std::optional<FtpReply> lastExchange(const std::optional<QString> &folder, QByteArrayView verb,
        const QString &argument, const std::function<void()> &changed, const std::function<void()> &written);
    void announceRefusal(const FtpReply &reply, FtpDialogue::Kind kind);
    [[noreturn]] void refuse(const FtpReply &reply, FtpDialogue::Kind kind);
    [[noreturn]] void reportNetworkError(const NetFault &fault);

    // Commands written in the same write as the data port, ahead of it, in this order; each is
    // answered before the port.
    struct Leading
    {
        // Whether "TYPE L 8" goes first, and the command behind it (if any, with or without the type)
        // whose reply goes to `answered`.
        bool type = false;
        QByteArrayView verb;
        QString argument;
        std::function<void(const FtpReply &)> answered;
        // The byte count of an "ALLO", if any.
        QString allocation;
        // The folder of a "CWD", if any.
        QString folder;
        // Whether "SYST" goes too.
        bool system = false;
        // Called once the commands have been written, before their replies are read.
        std::function<void()> written;
    };
    void runTransfer(Transfer &transfer, const QByteArray &line, const QString &shown, const Leading &leading);
    // Writes the leading commands and "PORT" (and the transfer's command behind them, when given) and
    // takes their replies; a refusal among them ends the operation once they have come, or is kept
    // for the end of the transfer when its command went too.
    void openDataPort(
        Transfer &transfer, const Leading &leading, const QByteArray &transferLine, const QString &transferShown);
    // Ends the operation with the refusal kept by openDataPort(), if any.
    void refuseLeading(const Transfer &transfer);
    // Keeps the answer to "SYST", or passes over its refusal after its events.
    void takeSystemType(const FtpReply &reply);
    const FtpListing &listAfter(Leading leading);
    // "ALLO bytes" alone, as allocate() sends it.
    void allocateNow(const QString &count);
    qint64 pumpTransfer(Transfer &transfer);
    void acceptDataConnection(Transfer &transfer);
    qint64 receiveData(Transfer &transfer);
    qint64 sendData(Transfer &transfer);
    qint64 sendDirect(Transfer &transfer);
    qint64 sendBuffered(Transfer &transfer);
    // Ends the data connection from the client's side, through TLS's close alert when encrypted.
    void closeData(QTcpSocket &data);
    void uploadFile(
        const QString &localPath, const QString &remote, QByteArrayView verb, const QString &allocation = {});

    // Throws to end the wait in progress when a stop has been asked for.
    void checkStop() const;
    // Asks for a stop (from any thread) and wakes a pause.
    void requestStop(Stop stop);
    void closeControl();

    FtpSettings m_settings;
    qint64 m_blockSize = 256 * 1024;

    LineSession m_session;
    std::atomic<bool> m_loggedIn = false;
    std::atomic<bool> m_busy = false;
    // The operation's error came from its allocation, which passes no failure event of the upload's.
    bool m_allocationFailed = false;
    std::atomic<bool> m_transferring = false;
    std::atomic<Stop> m_stop = Stop::None;
    // A pause sleeps on this until its time is up or a stop is asked for.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    bool m_systemAsked = false;
    // The data connections go through TLS, with the control connection's peer name.
    bool m_protectData = false;
    QString m_tlsPeer;
    QString m_encryptionSummary;
    QString m_securityProblem;
    // The user name of the login, kept for the login after "REIN".
    QString m_loginName;
    QString m_systemType;
    FtpListing m_listing;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
};
