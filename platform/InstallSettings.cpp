#include "platform/InstallSettings.h"

#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

InstallSettings::InstallSettings(SettingsStore store)
    : m_store(std::move(store))
{ }

// Each value may be overridden at run time by a value of the installation key of the settings store;
// the default chosen at build time holds when the key or the value is absent or cannot be read.
template<typename T>
T InstallSettings::installed(const SettingsValue<T> &value) const
{
    try {
        if (const std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::installation(), false))
            return key->read(value);
    } catch (const GrumbexError &) {
        // A damaged store or a value of another type: the default holds.
    }
    return value.absentValue();
}

QString InstallSettings::authorEmail() const
{
    return installed(Settings::Installation::authorMail);
}

QString InstallSettings::defaultSmtpHost() const
{
    return installed(Settings::Installation::smtpHost1);
}

QString InstallSettings::secondSmtpHost() const
{
    return installed(Settings::Installation::smtpHost2);
}

QString InstallSettings::exampleSmtpHost() const
{
    return installed(Settings::Installation::smtpExampleHost);
}

QString InstallSettings::ftpHost() const
{
    return installed(Settings::Installation::ftpHost);
}

int InstallSettings::ftpPort() const
{
    return installed(Settings::Installation::ftpPort);
}

QString InstallSettings::ftpUser() const
{
    return installed(Settings::Installation::ftpUser);
}

QString InstallSettings::ftpPassword() const
{
    return installed(Settings::Installation::ftpPassword);
}

int InstallSettings::ftpTls() const
{
    return installed(Settings::Installation::ftpTls);
}

QString InstallSettings::ftpTlsPin() const
{
    return installed(Settings::Installation::ftpTlsPin);
}

QString InstallSettings::updateKey() const
{
    return installed(Settings::Installation::updateKey);
}

QString InstallSettings::authorSite() const
{
    return installed(Settings::Installation::siteAuthor);
}

QString InstallSettings::downloadSite1() const
{
    return installed(Settings::Installation::siteDownload1);
}

QString InstallSettings::downloadSite2() const
{
    return installed(Settings::Installation::siteDownload2);
}

QString InstallSettings::freewareSite() const
{
    return installed(Settings::Installation::siteFreeware);
}

QString InstallSettings::downloadSite3() const
{
    return installed(Settings::Installation::siteDownload3);
}
