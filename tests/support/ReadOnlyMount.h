#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a program run in its own mount namespace did.
struct ReadOnlyRun
{
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a program with one folder mounted read-only for it alone: a user and mount namespace of its
// own ("unshare") in which the folder is bound onto itself and remounted read-only. Writes there fail
// with "read-only file system" even for root, as file permissions would not (the tests run as
// root). Nothing outside the child changes.
ReadOnlyRun runWithReadOnlyFolder(const QString &folder, const QString &program, const QStringList &arguments);
// Runs a program in a user and mount namespace of its own, where it may mount as root.
ReadOnlyRun runInMountNamespace(const QString &program, const QStringList &arguments);
