/*
 * Runs programs under "unshare" and collects their exit code and output; the read-only variant
 * only puts a mounting shell script in front.
 */
#include "ReadOnlyMount.h"

#include <QProcess>

ReadOnlyRun runWithReadOnlyFolder(const QString &folder, const QString &program, const QStringList &arguments)
{
    // "$0" is the folder; the program and its arguments follow.
    const QString script
        = QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" && exec \"$@\"");
    // After "-c" and the script, sh takes the next argument as $0 and the rest as "$@".
    return runInMountNamespace(
        QStringLiteral("sh"), QStringList { QStringLiteral("-c"), script, folder, program } + arguments);
}

ReadOnlyRun runInMountNamespace(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("unshare"),
        QStringList { QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"), program }
            + arguments);
    ReadOnlyRun run;
    run.started = process.waitForStarted(-1);
    if (!run.started)
        return run;
    process.waitForFinished(-1);
    // A crash has no exit code of its own and is given as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}
