/*
 * Runs a Python script as a child process for as long as the object lives. The constructor blocks
 * until the script has printed its port and throws if it does not.
 */
#include "PeerProcess.h"

#include <stdexcept>

namespace {

// Only a bound on a peer that never starts; starting takes well under a second.
constexpr int startLimitMs = 30000;

} // namespace

PeerProcess::PeerProcess(const QString &script, const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(GRUMBEX_PEER_PYTHON));
    m_process.setArguments(QStringList { script } + arguments);
    m_process.start();
    // Output may come in pieces, so it waits until a whole line is there or a wait fails.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(startLimitMs)) { }
    const QByteArray line = m_process.readLine().trimmed();
    bool ok = false;
    if (line.startsWith("PORT "))
        m_port = line.sliced(5).toInt(&ok);
    if (!ok) {
        // No destructor runs after a throwing constructor, so the child is ended here.
        m_process.kill();
        m_process.waitForFinished();
        throw std::runtime_error("peer " + script.toStdString() + " did not start: " + line.toStdString() + ' '
            + m_process.readAllStandardError().toStdString());
    }
}

PeerProcess::~PeerProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(startLimitMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
