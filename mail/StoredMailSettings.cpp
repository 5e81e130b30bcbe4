/*
 * Copies mail server settings between a settings key and a MailServerSettings, one stored value
 * per field. store() writes every value that apply() reads. apply() lays the stored values over
 * what the caller passed in, so the caller fills in its defaults first; how a missing value is
 * treated depends on whether the key holds any mail value at all.
 */
#include "mail/StoredMailSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <initializer_list>

namespace Program = Settings::Program;

namespace {

// Whether the key holds any value of the chosen mail service.
bool holdsMailValues(const SettingsKey &key)
{
    // Keep this list in step with store(): a key holding only a value that is not named here would
    // count as having no mail service.
    const std::initializer_list<const char16_t *> names
        = { Program::mailHost.name, Program::mailPort.name, Program::mailProxy.name, Program::mailProxyHost.name,
              Program::mailProxyPort.name, Program::mailProxyString.name, Program::mailTls.name,
              Program::mailLogin.name, Program::mailTlsPin.name, Program::mailService.name };
    return std::any_of(
        names.begin(), names.end(), [&key](const char16_t *name) { return key.valueExists(QString::fromUtf16(name)); });
}

} // namespace

void StoredMailSettings::apply(const SettingsKey &key, MailServerSettings &settings)
{
    // Whether the service was chosen before is looked at first: the values below change it.
    const bool chosen = holdsMailValues(key);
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
    // With no mail value in the key, the caller's encryption, login, pin and service stay as they
    // are.
    if (!chosen)
        return;
    // These three are assigned even when their value is missing, so a stored host is not combined
    // with the login or pin the caller passed in.
    settings.encryption = mailEncryptionOf(key.read(Program::mailTls));
    settings.login = key.read(Program::mailLogin);
    settings.tlsPin = key.read(Program::mailTlsPin);
    if (const std::optional<QString> service = key.readIfPresent(Program::mailService))
        settings.service = *service;
}

void StoredMailSettings::store(SettingsKey &key, const MailServerSettings &settings)
{
    key.write(Program::mailHost, settings.host);
    key.write(Program::mailPort, settings.port);
    key.write(Program::mailProxy, settings.proxyUsage);
    key.write(Program::mailProxyHost, settings.proxyHost);
    key.write(Program::mailProxyPort, settings.proxyPort);
    key.write(Program::mailProxyString, settings.proxyString);
    // Stored as the enumerator's number, which apply() turns back with mailEncryptionOf();
    // renumbering the enum would change the meaning of values already stored.
    key.write(Program::mailTls, qint32(settings.encryption));
    key.write(Program::mailLogin, settings.login);
    key.write(Program::mailTlsPin, settings.tlsPin);
    key.write(Program::mailService, settings.service);
}
