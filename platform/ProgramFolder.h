#pragma once

#include <QString>

// The folder of the running program file. Every data file, folder and ini file of the program is
// named relative to it. Names are matched without regard to letter case, as on the system the
// data files come from: an existing entry of any letter case is the one meant.
// path() is fixed for a run by where the program file lies, so it stays a static: the main window
// reads it once and hands it to the synchronisation, which works in the folder it is given; the
// override is for tests and benchmarks only.
class ProgramFolder
{
public:
    // The program folder, ending with "/".
    static QString path();
    // Lets tests run the program's operations in a folder of their own; empty restores the default.
    static void setOverride(const QString &folder);

    // Full path of a name relative to the program folder ("BD/1.txt"), resolved case-insensitively.
    static QString resolve(const QString &relativeName);
    // The same inside any folder.
    static QString resolveIn(const QString &folder, const QString &relativeName);
};
