#pragma once

#include <QAbstractSocket>
#include <QString>

// A failure of the network: an errno-like number, the client's short text for it ("Connection
// refused"), and the socket's own error where one caused it. Thrown by the waits on sockets; each
// client turns it into its own report.
struct NetFault
{
    int number = 0;
    QString text;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;

    // Why a socket that stopped working did.
    static NetFault of(const QAbstractSocket &socket);
    // A failure of the system's own socket calls.
    static NetFault ofErrno(int number);
    // A wait that saw no progress within its time-outs.
    static NetFault timedOut();
    // The peer sent something that is no reply.
    static NetFault protocol(const QString &text);
};
