#pragma once

#include "platform/SettingsStore.h"

#include <QString>

// Settings of the installation: the maker's addresses and servers. Their defaults are chosen when
// the program is built; each may be overridden by a value under the installation key of the settings
// store it is given. A value is read from the store when it is asked for, so that a change of the
// store takes effect at the next use, as it always has; a store that cannot be read leaves the
// build's default.
class InstallSettings
{
public:
    explicit InstallSettings(SettingsStore store);

    QString authorEmail() const;
    QString defaultSmtpHost() const;
    QString secondSmtpHost() const;
    QString exampleSmtpHost() const;
    QString ftpHost() const;
    int ftpPort() const;
    QString ftpUser() const;
    QString ftpPassword() const;
    int ftpTls() const;
    QString ftpTlsPin() const;
    QString updateKey() const;
    QString authorSite() const;
    QString downloadSite1() const;
    QString downloadSite2() const;
    QString freewareSite() const;
    QString downloadSite3() const;

private:
    template<typename T>
    T installed(const SettingsValue<T> &value) const;

    SettingsStore m_store;
};
