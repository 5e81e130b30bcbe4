#include "mail/StoredMailSettings.h"

#include "platform/SettingsStore.h"

namespace Program = Settings::Program;

void StoredMailSettings::apply(const SettingsKey &key, MailServerSettings &settings)
{
    if (const std::optional<QString> host = key.readIfPresent(Program::mailHost))
        settings.host = *host;
    if (const std::optional<qint32> port = key.readIfPresent(Program::mailPort))
        settings.port = *port;
    if (const std::optional<bool> proxy = key.readIfPresent(Program::mailProxy))
        settings.proxyUsage = *proxy;
    if (const std::optional<QString> proxyHost = key.readIfPresent(Program::mailProxyHost))
        settings.proxyHost = *proxyHost;
    if (const std::optional<qint32> proxyPort = key.readIfPresent(Program::mailProxyPort))
        settings.proxyPort = *proxyPort;
    if (const std::optional<QString> proxyString = key.readIfPresent(Program::mailProxyString))
        settings.proxyString = *proxyString;
}

void StoredMailSettings::store(SettingsKey &key, const MailServerSettings &settings)
{
    key.write(Program::mailHost, settings.host);
    key.write(Program::mailPort, settings.port);
    key.write(Program::mailProxy, settings.proxyUsage);
    key.write(Program::mailProxyHost, settings.proxyHost);
    key.write(Program::mailProxyPort, settings.proxyPort);
    key.write(Program::mailProxyString, settings.proxyString);
}
