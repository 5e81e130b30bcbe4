/*
 * Writes data files kept as program resources into the program folder. A fixed table pairs a
 * relative path with the type and name of its resource. Start-up hands the table's entries to
 * installIfMissing(), which leaves existing files alone, while restore() looks one entry up by its
 * path and overwrites the file. Both resolve the path against the program folder and end in
 * writeOut(), which makes the folder and chooses between a plain and an executable file.
 */
#include "app/DefaultDataFiles.h"

#include "platform/AtomicFile.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/Resources.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace DefaultDataFiles {

const QList<DefaultDataFile> &table()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<DefaultDataFile> files = {
        { u"Cursor.ani"_s, u"CURS"_s, u"ANI1"_s },
        { u"DOG.ani"_s, u"CURS"_s, u"ANI2"_s },
        { u"Hand.ani"_s, u"CURS"_s, u"ANI3"_s },
        { u"E-mail.avi"_s, u"AVI"_s, u"AVI"_s },
        { u"Help/Grumbex.chm"_s, u"HELPS"_s, u"HELPS"_s },
        { u"Mask.txt"_s, u"TEXTS"_s, u"MASK"_s },
        { u"BD/1.txt"_s, u"TEXTS"_s, u"BASE1"_s },
        { u"Swaptail"_s, u"UPD"_s, u"UPD"_s, true },
        { u"SMTP.ini"_s, u"TEXTS"_s, u"SMTP"_s },
    };
    return files;
}

namespace {

void writeOut(const DefaultDataFile &file, const QString &path)
{
    // Creating a folder that exists is no error; one that cannot be made shows when the file
    // cannot be written into it.
    QDir().mkpath(QFileInfo(path).path());
    // Swaptail is the one entry with this flag; it gets rwxr-xr-x (0755), since it has to be
    // started as a program.
    if (file.executable) {
        constexpr QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        AtomicFile::write(path, Resources::bytes(file.resourceType, file.resourceName), executable);
    } else {
        SaveResourceToFile(file.resourceType, file.resourceName, path);
    }
}

} // namespace

void installIfMissing(const DefaultDataFile &file)
{
    const QString path = ProgramFolder::resolve(file.path);
    // Existence alone decides: an empty or edited file is kept as it is.
    if (!QFileInfo::exists(path))
        writeOut(file, path);
}

void restore(const QString &relativePath)
{
    // The path must equal the table's spelling, case included: "Help/Grumbex.chm" is found,
    // "help/grumbex.chm" ends in the error below.
    for (const DefaultDataFile &file : table()) {
        if (file.path == relativePath) {
            writeOut(file, ProgramFolder::resolve(file.path));
            return;
        }
    }
    throw GrumbexError(u"The program carries no file %1"_s.arg(relativePath));
}

void SaveResourceToFile(const QString &resourceType, const QString &resourceName, const QString &path)
{
    AtomicFile::write(path, Resources::bytes(resourceType, resourceName));
}

} // namespace DefaultDataFiles
