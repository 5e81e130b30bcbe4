#include "mail/StoredMailSettings.h"

#include "platform/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString hostValue = u"Mail Host"_s;
const QString portValue = u"Mail Port"_s;
const QString proxyValue = u"Mail Proxy"_s;
const QString proxyHostValue = u"Mail Proxy Host"_s;
const QString proxyPortValue = u"Mail Proxy Port"_s;
const QString proxyStringValue = u"Mail Proxy Str"_s;

} // namespace

void StoredMailSettings::apply(const SettingsKey &key, MailServerSettings &settings)
{
    if (key.valueExists(hostValue))
        settings.host = key.readString(hostValue);
    if (key.valueExists(portValue))
        settings.port = key.readInteger(portValue);
    if (key.valueExists(proxyValue))
        settings.proxyUsage = key.readBool(proxyValue);
    if (key.valueExists(proxyHostValue))
        settings.proxyHost = key.readString(proxyHostValue);
    if (key.valueExists(proxyPortValue))
        settings.proxyPort = key.readInteger(proxyPortValue);
    if (key.valueExists(proxyStringValue))
        settings.proxyString = key.readString(proxyStringValue);
}

void StoredMailSettings::store(SettingsKey &key, const MailServerSettings &settings)
{
    key.writeString(hostValue, settings.host);
    key.writeInteger(portValue, settings.port);
    key.writeBool(proxyValue, settings.proxyUsage);
    key.writeString(proxyHostValue, settings.proxyHost);
    key.writeInteger(proxyPortValue, settings.proxyPort);
    key.writeString(proxyStringValue, settings.proxyString);
}
