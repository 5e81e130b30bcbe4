#pragma once

#include <QList>
#include <QString>

// The data files that the program carries inside itself and writes out, each one only when it is
// missing from the program folder, so that a deleted file comes back at the next start and a
// changed one is never overwritten.
struct DefaultDataFile
{
    QString path; // relative to the program folder
    QString resourceType;
    QString resourceName;
    bool executable = false;
};

namespace DefaultDataFiles {

// The files in the order in which start-up writes them.
const QList<DefaultDataFile> &table();

// Writes the file from its resource when no file of that name exists, creating its folder first.
// Throws GrumbexError "Cannot create file <path>" when it cannot be written.
void installIfMissing(const DefaultDataFile &file);

// Writes the file of the table with that path (relative to the program folder) from its resource
// again, replacing what is there.
void restore(const QString &relativePath);

// Writes the resource to the path, creating or replacing the file.
void SaveResourceToFile(const QString &resourceType, const QString &resourceName, const QString &path);

} // namespace DefaultDataFiles
