#include "app/CommandLine.h"
#include "app/ProgramIdentity.h"
#include "app/QtTranslations.h"
#include "app/StopSignals.h"
#include "app/TForm1.h"
#include "platform/InstanceLock.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    ProgramIdentity::describe();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(arguments);
    if (!commandLine.opensWindow()) {
        // Answered on the terminal, without a window and so without a display.
        const QCoreApplication application(argc, argv);
        const CommandLine::Answer answer = commandLine.answer();
        std::fputs(answer.output.toLocal8Bit().constData(), stdout);
        std::fputs(answer.error.toLocal8Bit().constData(), stderr);
        return answer.exitStatus;
    }

    QApplication application(argc, argv);
    QtTranslations::install();
    // Every window and dialog without an icon of its own shows the program's icon.
    QApplication::setWindowIcon(ProgramIdentity::icon());
    // Asked to stop by the system, the program ends as if its window were closed; a dialog open
    // meanwhile (the profile at the first start) is given up.
    const StopSignals stopSignals;
    bool stopping = false;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &application, [&stopping] {
        stopping = true;
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    // Held for the whole run: the update finisher waits for it before replacing the program file.
    InstanceLock instanceLock;
    instanceLock.hold(QCoreApplication::applicationFilePath());

    // The settings store of the user, the one the whole run works with.
    TForm1 mainWindow { SettingsStore() };
    if (stopping)
        return 0;
    mainWindow.show();
    return QApplication::exec();
}
