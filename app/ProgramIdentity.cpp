/*
 * Sets the application-wide names and version through static setters, which work without an
 * application object, and builds the window icon from embedded pictures.
 */
#include "app/ProgramIdentity.h"

#include "generated/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

void ProgramIdentity::describe()
{
    QCoreApplication::setOrganizationName(u"Tamzor"_s);
    QCoreApplication::setApplicationName(u"Grumbex"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(GRUMBEX_VERSION));
    QGuiApplication::setDesktopFileName(u"grumbex"_s);
}

QIcon ProgramIdentity::icon()
{
    const QString folder = u":/ICON/"_s;
    QIcon icon;
    // The folder is listed at run time, so another size needs no change here.
    for (const QString &picture : QDir(folder).entryList(QDir::Files))
        icon.addFile(folder + picture);
    return icon;
}
