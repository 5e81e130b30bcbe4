#pragma once

#include <QString>

// Settings of the installation: the maker's addresses and servers. Their defaults are chosen when
// the program is built.
class InstallSettings
{
public:
    static QString authorEmail();
    static QString defaultSmtpHost();
    static QString secondSmtpHost();
    static QString exampleSmtpHost();
    static QString ftpHost();
    static int ftpPort();
    static QString ftpUser();
    static QString ftpPassword();
    static int ftpTls();
    static QString ftpTlsPin();
    static QString updateKey();
    static QString authorSite();
    static QString downloadSite1();
    static QString downloadSite2();
    static QString freewareSite();
    static QString downloadSite3();
};
