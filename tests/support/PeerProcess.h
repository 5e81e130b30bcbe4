#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A Python peer (a server for the network tests), started for a test and stopped with it. The peer
// // binds a free port on 127.0.0.1 and announces it as its first line of output, "PORT <n>".
class PeerProcess
{
public:
    // The script by its full path (see peerScript()).
    PeerProcess(const QString &script, const QStringList &arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

#ifdef GRUMBEX_PEERS_DIR
// The full path of a script of the test's own folder of peers.
inline QString peerScript(const QString &name)
{
    return QStringLiteral(GRUMBEX_PEERS_DIR "/") + name;
}
#endif
