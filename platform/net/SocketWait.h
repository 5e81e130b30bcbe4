#pragma once

#include <QVarLengthArray>

#include <chrono>

class QAbstractSocket;
class QTcpServer;

// Waits on a few sockets at once without an event loop, so that a client can block in a thread of
// its own: poll(2) on their descriptors, then each socket that is ready takes in what has come,
// sends what it holds or completes its connection, and a listening server takes its connection.
// Qt's own waits cannot watch two sockets at once, nor wait for a connection in slices.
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

private:
    struct Watched
    {
        QAbstractSocket *socket;
        bool writing;
    };
    QVarLengthArray<Watched, 2> m_sockets;
    QTcpServer *m_server = nullptr;
};
