/*
 * Installs Qt's Russian texts once, using a named child of the application object as the mark that
 * this is done.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

bool QtTranslations::install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    // The translator's object name doubles as the "already installed" flag.
    if (application->findChild<QTranslator *>(u"qtbase_ru"_s, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(application);
    translator->setObjectName(u"qtbase_ru"_s);
    // The window speaks Russian whatever the system's language is, and so do Qt's texts in it.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s, folder())
        || !QCoreApplication::installTranslator(translator)) {
        // Deleting it also removes the mark, so a later call tries again instead of reporting
        // success.
        delete translator;
        return false;
    }
    return true;
}

QString QtTranslations::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
