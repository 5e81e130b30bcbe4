#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The program's command line. Two options answer without opening a window and end the program:
// "--help" ("-h") prints a short usage and "--version" ("-v") the program's name and version.
// Qt's own options ("-session", "-style", "-platform" and the others of qt6options(7)) are left
// to the application object, which takes them off the command line and applies them. Anything else
// is an error, reported with the usage.
class CommandLine
{
public:
    // The answer to a command line that opens no window: what to print and the exit status.
    struct Answer
    {
        QString output;
        QString error;
        int exitStatus = 0;
    };

    // The arguments as the program got them, its own name first. Parsing needs no application object.
    explicit CommandLine(const QStringList &arguments);

    bool opensWindow() const { return m_opensWindow; }
    // Only for a command line that opens no window. The application's name and version must be set,
    // and an application object must exist. The usage names the program "grumbex", the command
    // that starts it, however the program file was started.
    Answer answer() const;

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QString m_error;
    bool m_opensWindow = false;
};
