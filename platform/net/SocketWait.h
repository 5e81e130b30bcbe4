#pragma once

#include <QVarLengthArray>

#include <chrono>

class QAbstractSocket;
class QSslSocket;
class QTcpServer;

// Waits on a few sockets at once without an event loop, so that a client can block in a thread of
// its own: poll(2) on their descriptors, then each socket that is ready takes in what has come,
// sends what it holds or completes its connection, and a listening server takes its connection.
// Qt's own waits cannot watch two sockets at once, nor wait for a connection in slices.
//
// A socket under TLS (a QSslSocket past startClientEncryption()) does part of its work only when it
// is asked, since no event loop runs for it: bytes it has taken in but not decrypted yet (held back
// behind a full read buffer, while the descriptor has nothing more to say), and bytes written to it
// but not yet encrypted and sent. Each wait asks it first (settle()), ends at once when that made
// bytes readable, and waits for room to send while encrypted bytes are queued.
class SocketWait
{
public:
    // A socket is waited on for what comes in, and for room to send when it holds bytes to send or
    // when its owner writes to it past Qt (`writing`).
    void watch(QAbstractSocket *socket, bool writing = false);
    void watch(QTcpServer *server);

    // Returns once one of them has become ready, or after the time-out.
    void wait(std::chrono::milliseconds timeout);

    // The longest single wait between two looks at a cancel.
    static constexpr std::chrono::milliseconds slice { 50 };

    // The socket as a QSslSocket when it is under TLS (handshake under way or done); none when it is
    // plain or not upgraded yet.
    static QSslSocket *underTls(QAbstractSocket *socket);
    // Bytes written to the socket that have not left yet: for a socket under TLS, those still to be
    // encrypted and the encrypted ones queued.
    static qint64 bytesQueued(QAbstractSocket *socket);
    // Lets a socket under TLS encrypt and send what is written and decrypt what it holds; whether
    // that made more bytes readable. Nothing for a plain socket.
    static bool settle(QAbstractSocket *socket);

private:
    struct Watched
    {
        QAbstractSocket *socket;
        bool writing;
    };
    QVarLengthArray<Watched, 2> m_sockets;
    QTcpServer *m_server = nullptr;
};
