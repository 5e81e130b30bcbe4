#include "app/TForm1.h"
#include "platform/InstanceLock.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Held for the whole run: the update finisher waits for it before replacing the program file.
    InstanceLock instanceLock;
    instanceLock.hold(QCoreApplication::applicationFilePath());

    TForm1 mainWindow;
    mainWindow.show();
    return QApplication::exec();
}
