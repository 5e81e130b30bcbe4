#include "platform/InstallSettings.h"

#include "generated/InstallDefaults.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each value may be overridden at run time by a value of this key of the settings store; the default
// chosen at build time holds when the key or the value is absent or cannot be read.
const QString overrideKey = SettingsKeys::installation();

QString text(const QString &name, const char16_t *defaultValue)
{
    try {
        if (const std::optional<SettingsKey> key = SettingsStore().openKey(overrideKey, false)) {
            if (key->valueExists(name))
                return key->readString(name);
        }
    } catch (const GrumbexError &) {
        // A damaged store or a value of another type: the default holds.
    }
    return QString::fromUtf16(defaultValue);
}

int number(const QString &name, int defaultValue)
{
    try {
        if (const std::optional<SettingsKey> key = SettingsStore().openKey(overrideKey, false)) {
            if (key->valueExists(name))
                return key->readInteger(name);
        }
    } catch (const GrumbexError &) { }
    return defaultValue;
}

} // namespace

QString InstallSettings::authorEmail()
{
    return text(u"Author Mail"_s, InstallDefaults::authorEmail);
}

QString InstallSettings::defaultSmtpHost()
{
    return text(u"SMTP Host 1"_s, InstallDefaults::smtpHost1);
}

QString InstallSettings::secondSmtpHost()
{
    return text(u"SMTP Host 2"_s, InstallDefaults::smtpHost2);
}

QString InstallSettings::exampleSmtpHost()
{
    return text(u"SMTP Example Host"_s, InstallDefaults::smtpExampleHost);
}

QString InstallSettings::ftpHost()
{
    return text(u"FTP Host"_s, InstallDefaults::ftpHost);
}

int InstallSettings::ftpPort()
{
    return number(u"FTP Port"_s, InstallDefaults::ftpPort);
}

QString InstallSettings::ftpUser()
{
    return text(u"FTP User"_s, InstallDefaults::ftpUser);
}

QString InstallSettings::ftpPassword()
{
    return text(u"FTP Password"_s, InstallDefaults::ftpPassword);
}

QString InstallSettings::updateKey()
{
    return text(u"Update Key"_s, InstallDefaults::updateKey);
}

QString InstallSettings::authorSite()
{
    return text(u"Site Author"_s, InstallDefaults::siteAuthor);
}

QString InstallSettings::downloadSite1()
{
    return text(u"Site Download 1"_s, InstallDefaults::siteDownload1);
}

QString InstallSettings::downloadSite2()
{
    return text(u"Site Download 2"_s, InstallDefaults::siteDownload2);
}

QString InstallSettings::freewareSite()
{
    return text(u"Site Freeware"_s, InstallDefaults::siteFreeware);
}

QString InstallSettings::downloadSite3()
{
    return text(u"Site Download 3"_s, InstallDefaults::siteDownload3);
}
