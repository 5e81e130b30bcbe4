#include "InstallSettings.h"

#include "InstallDefaults.h"

QString InstallSettings::authorEmail()
{
    return QString::fromUtf16(InstallDefaults::authorEmail);
}

QString InstallSettings::defaultSmtpHost()
{
    return QString::fromUtf16(InstallDefaults::smtpHost1);
}

QString InstallSettings::secondSmtpHost()
{
    return QString::fromUtf16(InstallDefaults::smtpHost2);
}

QString InstallSettings::exampleSmtpHost()
{
    return QString::fromUtf16(InstallDefaults::smtpExampleHost);
}

QString InstallSettings::ftpHost()
{
    return QString::fromUtf16(InstallDefaults::ftpHost);
}

int InstallSettings::ftpPort()
{
    return InstallDefaults::ftpPort;
}

QString InstallSettings::ftpUser()
{
    return QString::fromUtf16(InstallDefaults::ftpUser);
}

QString InstallSettings::ftpPassword()
{
    return QString::fromUtf16(InstallDefaults::ftpPassword);
}

QString InstallSettings::updateKey()
{
    return QString::fromUtf16(InstallDefaults::updateKey);
}

QString InstallSettings::authorSite()
{
    return QString::fromUtf16(InstallDefaults::siteAuthor);
}

QString InstallSettings::downloadSite1()
{
    return QString::fromUtf16(InstallDefaults::siteDownload1);
}

QString InstallSettings::downloadSite2()
{
    return QString::fromUtf16(InstallDefaults::siteDownload2);
}

QString InstallSettings::freewareSite()
{
    return QString::fromUtf16(InstallDefaults::siteFreeware);
}

QString InstallSettings::downloadSite3()
{
    return QString::fromUtf16(InstallDefaults::siteDownload3);
}
