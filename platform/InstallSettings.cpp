#include "platform/InstallSettings.h"

#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each value may be overridden at run time by a value of this key of the settings store; the default
// chosen at build time holds when the key or the value is absent or cannot be read.
template<typename T>
T installed(const SettingsValue<T> &value)
{
    try {
        if (const std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::installation(), false))
            return key->read(value);
    } catch (const GrumbexError &) {
        // A damaged store or a value of another type: the default holds.
    }
    return value.absentValue();
}

} // namespace

QString InstallSettings::authorEmail()
{
    return installed(Settings::Installation::authorMail);
}

QString InstallSettings::defaultSmtpHost()
{
    return installed(Settings::Installation::smtpHost1);
}

QString InstallSettings::secondSmtpHost()
{
    return installed(Settings::Installation::smtpHost2);
}

QString InstallSettings::exampleSmtpHost()
{
    return installed(Settings::Installation::smtpExampleHost);
}

QString InstallSettings::ftpHost()
{
    return installed(Settings::Installation::ftpHost);
}

int InstallSettings::ftpPort()
{
    return installed(Settings::Installation::ftpPort);
}

QString InstallSettings::ftpUser()
{
    return installed(Settings::Installation::ftpUser);
}

QString InstallSettings::ftpPassword()
{
    return installed(Settings::Installation::ftpPassword);
}

int InstallSettings::ftpTls()
{
    return installed(Settings::Installation::ftpTls);
}

QString InstallSettings::ftpTlsPin()
{
    return installed(Settings::Installation::ftpTlsPin);
}

QString InstallSettings::updateKey()
{
    return installed(Settings::Installation::updateKey);
}

QString InstallSettings::authorSite()
{
    return installed(Settings::Installation::siteAuthor);
}

QString InstallSettings::downloadSite1()
{
    return installed(Settings::Installation::siteDownload1);
}

QString InstallSettings::downloadSite2()
{
    return installed(Settings::Installation::siteDownload2);
}

QString InstallSettings::freewareSite()
{
    return installed(Settings::Installation::siteFreeware);
}

QString InstallSettings::downloadSite3()
{
    return installed(Settings::Installation::siteDownload3);
}
