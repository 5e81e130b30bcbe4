#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One of the Python peers of this folder, started for a test and stopped with it. The peer binds a
// free port on 127.0.0.1 and announces it as its first line of output, "PORT <n>".
class PeerProcess
{
public:
    PeerProcess(const QString &script, const QStringList &arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};
